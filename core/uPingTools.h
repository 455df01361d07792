#pragma once
// Everything that touches the network, in one include: IPv4 text, the
// integer grammar, name look-ups, the ICMP status texts, the one-shot
// probes and the bounded parallel loop. Each lives in a header of its own;
// code of the core includes those it needs.

#include "IPv4Text.h"
#include "IntGrammar.h"
#include "NameLookup.h"
#include "OneShotProbes.h"
#include "ProbeOutcomeKind.h"
#include "RunParallel.h"
