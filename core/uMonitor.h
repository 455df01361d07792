#pragma once
// The monitoring core's vocabulary in one include: date-times, records and
// display texts, text formatting, CSV, file appending, the settings, the
// target and the engine. Each lives in a header of its own; code of the
// core includes those it needs.

#include "AppendLines.h"
#include "CsvCells.h"
#include "DateTime.h"
#include "MonSettings.h"
#include "MonitorEngine.h"
#include "MonitorRecords.h"
#include "Target.h"
#include "TextFormat.h"
