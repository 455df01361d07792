#pragma once
// What a command of the alert rules did (groups, dependencies, maintenance,
// the flapping rule), as a value: the session says it with a kind and the
// names it concerns, and the German text and its severity are made from it
// here and nowhere else.

#include <QString>

#include <cstdint>

#include "SessionOutcome.h"

enum TRuleOutcomeKind : uint8_t {
  // The target is no longer in the list (it went while a prompt was open):
  // nothing to tell.
  roTargetGone,
  roNoChange,
  // Subject: how many targets ("3 Ziele"); Object: the group.
  roGroupSet,
  roGroupCleared,
  // Subject: the target; Object: its parent.
  roDependencySet,
  roDependencyCleared,
  // Refusals of a parent: Subject the target, Object the parent chosen.
  roReferenceHasNoParent,
  roOwnParent,
  roDependencyCycle,
  // Refusals of a maintenance: nothing chosen; Object the empty group.
  roNothingChosen,
  roEmptyGroup,
  // Subject: what the maintenance is for; Object: its length; Detail: its
  // end ("hh:mm").
  roMaintenanceStarted,
  roMaintenanceUntilEnded,
  roMaintenanceEnded,
  // Ended by command while a weekly window goes on.
  roMaintenanceEndedWindowGoesOn,
  // Detail: the reader's message naming the entry.
  roWindowsUnreadable,
  roWindowsSaved,
  // Subject: the changes that make a target unstable; Object: within how
  // many minutes; Detail: the weekly windows for all.
  roAlertSettingsSaved,
};

// The outcome of a command of the alert rules: the text and severity made
// from Kind, and Kind itself for callers that decide by it.
struct TRuleOutcome : TOutcome {
  TRuleOutcomeKind Kind = roTargetGone;
};

TRuleOutcome MakeRuleOutcome(TRuleOutcomeKind Kind, const QString& Subject = {},
                             const QString& Object = {},
                             const QString& Detail = {});
