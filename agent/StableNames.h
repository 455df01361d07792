#pragma once
// English names of the program's states, checks and events that stay the
// same whatever the user interface calls them: the label values of
// /metrics and the field values of the JSON interface.

#include <array>
#include <string>
#include <string_view>

#include "uMonitor.h"

// Indexed by TTargetState.
inline constexpr std::array<std::string_view, 7> StateNames{
    "unknown", "up", "loss", "slow", "down", "paused", "stopped"};

// Indexed by TEventKind.
inline constexpr std::array<std::string_view, 24> EventKindNames{
    "start",
    "stop",
    "down",
    "up",
    "slow",
    "normal",
    "paused",
    "resumed",
    "added",
    "removed",
    "changed",
    "own_lost",
    "own_back",
    "icmp_unavailable",
    "path_at_outage",
    "path_changed",
    "maintenance_began",
    "maintenance_ended",
    "unstable",
    "stable",
    "address_changed",
    "resolve_failed",
    "resolve_back",
    "resolve_disturbed"};
// Every event kind has its name: the views index by the kind.
static_assert(EventKindNames.size() == EventKindTexts.size());

// "icmp" or "tcp:443".
std::string CheckName(TCheckKind Kind, uint16_t Port);
