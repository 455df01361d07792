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
inline constexpr std::array<std::string_view, 14> EventKindNames{
    "start",    "stop",
    "down",     "up",
    "slow",     "normal",
    "paused",   "resumed",
    "added",    "removed",
    "changed",  "own_lost",
    "own_back", "icmp_unavailable"};

// "icmp" or "tcp:443".
std::string CheckName(TCheckKind Kind, uint16_t Port);
