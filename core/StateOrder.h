#pragma once
// The order of the target states from worst to best, as the targets
// table's state column and the agent's status page sort them.

#include "uMonitor.h"

// Outages first, then loss, checking, slow, reachable, paused, stopped
// (1 … 7).
int StateSortRank(TTargetState State);
