// The session's commands of the alert rules: groups, dependencies,
// maintenance and the flapping rule (AlertRules.h decides; this records
// the events, saves and tells the front ends).
#include "MonitorSession.h"

#include <algorithm>

#include "RuleOutcome.h"

namespace {

QString Quoted(const QString& Text) {
  return QLatin1Char('"') + ShownText(Text) + QLatin1Char('"');
}

// Only exactly 1 takes the singular; 0 reads "0 Ziele".
QString Count(int N) {
  return N == 1 ? QStringLiteral("1 Ziel") : QStringLiteral("%1 Ziele").arg(N);
}

}  // namespace

// The leading :: is needed: inside the member, the plain name would find the member itself and not
// the free function that builds the text. An Id without a target gives an empty text.
QString TMonitorSession::OutageAlertText(int32_t Id) const {
  const TTarget* T = FTargets.ById(Id);
  return T ? ::OutageAlertText(*T, FRules.AlertedDependants(Id)) : QString();
}

// Entries must belong to the last targets of FTargets, in the same order, because they are matched
// by position. With 10 targets and 3 entries First is 7, and entries 0 to 2 go to targets 7 to 9.
void TMonitorSession::TakeTargetRules(const QList<TTargetEntry>& Entries) {
  const int First = FTargets.Count() - int(Entries.size());
  for (int I = 0; I < Entries.size(); ++I) {
    const TTarget& T = FTargets.At(First + I);
    const TTargetRules& Rules = Entries[I].Rules;
    FRules.Set(T.Id, Rules);
    // The rules are stored even when their windows had a problem; the problem is only collected
    // here, with the target's name, for FLoadProblems.
    if (!Rules.WindowsProblem.isEmpty())
      FLoadProblems.append(
          WindowsProblemText(Rules.WindowsProblem, T.DisplayName()));
  }
}

// Works on the stored rules and FAlertSettings as they are now, so the commands below store their
// change first and call this afterwards.
void TMonitorSession::JudgeMaintenance() {
  TAlertRules::TOutcome Outcome;
  FRules.JudgeMaintenance(FTargets, Now(), FAlertSettings, Outcome);
  RecordEvents(Outcome.Events);
  // Only an end is saved from here; commands that change rules call Save themselves.
  if (Outcome.MaintenanceEnded) Save();
  if (!Outcome.Events.isEmpty()) Q_EMIT TargetsUpdated({{}, true, false});
}

// --- Groups and dependencies -------------------------------------------------

TRuleOutcome TMonitorSession::SetGroup(const QList<int32_t>& Ids,
                                       const QString& AnyGroup) {
  // Cleaned before the comparison below, so " Ops " for a target already in "Ops" is no change. A
  // text of blanks only becomes empty and clears the group.
  const QString Group = BlankControlChars(AnyGroup).trimmed();
  QList<TTarget*> Changed;
  for (const int32_t Id : Ids) {
    TTarget* T = FTargets.ById(Id);
    // Also keeps an id given twice from being counted twice: the second time its group already
    // matches.
    if (!T || FRules.Of(Id).Group == Group) continue;
    TTargetRules Rules = FRules.Of(Id);
    Rules.Group = Group;
    FRules.Set(Id, Rules);
    Changed.append(T);
  }
  if (Changed.isEmpty()) return TellRule(MakeRuleOutcome(roNoChange));
  const QString Details = Group.isEmpty()
                              ? QStringLiteral("keine Gruppe mehr")
                              : QStringLiteral("Gruppe: ") + ShownText(Group);
  // One target gets an event of its own; several share one global event that carries their count.
  if (Changed.size() == 1)
    AddTargetEvent(*Changed.first(), ekChanged, Details);
  else
    AddGlobalEvent(ekChanged, Count(int(Changed.size())), QString(), Details);
  Save();
  // Signalled after all groups are set and saved, so a receiver that reads another target of the
  // command finds its new group too.
  for (const TTarget* T : Changed) Q_EMIT TargetChanged(T->Id);
  const QString Subject = Count(int(Changed.size()));
  return TellRule(Group.isEmpty()
                      ? MakeRuleOutcome(roGroupCleared, Subject)
                      : MakeRuleOutcome(roGroupSet, Subject, Quoted(Group)));
}

TRuleOutcome TMonitorSession::SetDependency(int32_t Id, int32_t ParentId) {
  TTarget* T = FTargets.ById(Id);
  // ParentId 0 means that the dependency is to be removed. An id that is not 0 but has no target
  // is refused on the next line, so a vanished parent does not clear the dependency by accident.
  const TTarget* Parent = ParentId != 0 ? FTargets.ById(ParentId) : nullptr;
  if (!T || (ParentId != 0 && !Parent)) return MakeRuleOutcome(roTargetGone);
  const QString Name = ShownText(T->DisplayName());
  const QString ParentName =
      Parent ? ShownText(Parent->DisplayName()) : QString();
  // Only setting a parent is refused for a reference; clearing one passes, as Parent is null then.
  if (Parent && T->Reference)
    return TellRule(MakeRuleOutcome(roReferenceHasNoParent, Name, ParentName));
  // Tested before the cycle, so that this case gets its own message. T is not null here, so
  // clearing never matches.
  if (Parent == T) return TellRule(MakeRuleOutcome(roOwnParent, Name));
  if (Parent && FRules.WouldCycle(FTargets, *T, *Parent))
    return TellRule(MakeRuleOutcome(roDependencyCycle, Name, ParentName));
  const QString ParentText = Parent ? Parent->AddressText() : QString();
  TTargetRules Rules = FRules.Of(Id);
  // The rule holds the parent's address text and not its id, so the comparison is one of
  // addresses.
  if (SameAddress(Rules.Parent, ParentText))
    return TellRule(MakeRuleOutcome(roNoChange));
  Rules.Parent = ParentText;
  FRules.Set(Id, Rules);
  AddTargetEvent(*T, ekChanged,
                 Parent ? QStringLiteral("abhängig von %1 (%2)")
                              .arg(ParentName, ShownText(ParentText))
                        : QStringLiteral("von keinem Ziel mehr abhängig"));
  Save();
  Q_EMIT TargetChanged(Id);
  return TellRule(Parent ? MakeRuleOutcome(roDependencySet, Name, ParentName)
                         : MakeRuleOutcome(roDependencyCleared, Name));
}

// --- Maintenance -------------------------------------------------------------

QList<TTarget*> TMonitorSession::ScopeTargets(const TMaintenanceScope& Scope) {
  // A group takes precedence over Ids. Scope.All is not looked at here, so callers must handle it
  // themselves.
  QList<TTarget*> Targets;
  if (!Scope.Group.isEmpty()) {
    for (const auto& T : FTargets.Items())
      if (FRules.Of(T->Id).Group == Scope.Group)
        Targets.append(FTargets.ById(T->Id));
    return Targets;
  }
  // Ids whose target is gone are skipped silently; an id given twice stays in the list twice.
  for (const int32_t Id : Scope.Ids)
    if (TTarget* T = FTargets.ById(Id)) Targets.append(T);
  return Targets;
}

// The widest scope wins: all, then the group, then the name of a single target, then a count.
QString TMonitorSession::ScopeText(const TMaintenanceScope& Scope,
                                   const QList<TTarget*>& Targets) const {
  if (Scope.All) return QStringLiteral("alle Ziele");
  if (!Scope.Group.isEmpty())
    return QStringLiteral("Gruppe ") + Quoted(Scope.Group);
  if (Targets.size() == 1) return ShownText(Targets.first()->DisplayName());
  return Count(int(Targets.size()));
}

TRuleOutcome TMonitorSession::StartMaintenance(const TMaintenanceScope& Scope,
                                               TMaintenanceLength Length) {
  const TDateTime Until = MaintenanceEnd(Length, Now());
  const QList<TTarget*> Targets = ScopeTargets(Scope);
  // Maintenance of all targets is one global end; the rules of the single targets stay as they
  // are. The test for an empty list therefore applies only to the other scopes.
  if (Scope.All) {
    FRules.SetGlobalUntil(Until);
  } else if (Targets.isEmpty()) {
    return TellRule(
        Scope.Group.isEmpty()
            ? MakeRuleOutcome(roNothingChosen)
            : MakeRuleOutcome(roEmptyGroup, QString(), Quoted(Scope.Group)));
  }
  // A command for a group begins and ends as one event.
  const QString Label = Scope.Group.isEmpty() ? QString()
                                              : QStringLiteral("Gruppe ") +
                                                    ShownText(Scope.Group);
  // Starts from each target's present rules, so its group, parent and windows survive. For targets
  // chosen singly the label is empty, which also replaces a group label left from before.
  for (TTarget* T : Scope.All ? QList<TTarget*>() : Targets) {
    TTargetRules Rules = FRules.Of(T->Id);
    Rules.MaintenanceUntil = Until;
    Rules.MaintenanceScope = Label;
    FRules.Set(T->Id, Rules);
  }
  Save();
  JudgeMaintenance();
  // JudgeMaintenance signals only when it has events; this covers a command that raises none.
  Q_EMIT TargetsUpdated({{}, true, false});
  const QString Subject = ScopeText(Scope, Targets);
  // An end at or beyond MaintenanceOpenEnd has no clock time worth showing, so the answer leaves
  // it out.
  if (Until >= MaintenanceOpenEnd)
    return TellRule(MakeRuleOutcome(roMaintenanceUntilEnded, Subject));
  return TellRule(
      MakeRuleOutcome(roMaintenanceStarted, Subject,
                      QString::fromUtf8(MaintenanceLengthTexts[Length]),
                      FormatDateTime(QStringLiteral("hh:mm"), Until)));
}

TRuleOutcome TMonitorSession::EndMaintenance(const TMaintenanceScope& Scope) {
  // An end of now: the next judgement ends it with its event and clears it.
  const TDateTime Time = Now();
  const QList<TTarget*> Targets = ScopeTargets(Scope);
  // 0 means that no global end is set. Without this test, ending would store one where no
  // maintenance had been commanded.
  if (Scope.All && FRules.GlobalUntil() != 0) FRules.SetGlobalUntil(Time);
  for (TTarget* T : Scope.All ? QList<TTarget*>() : Targets) {
    TTargetRules Rules = FRules.Of(T->Id);
    // The same rule per target: one without a commanded end is left alone.
    if (Rules.MaintenanceUntil == 0) continue;
    Rules.MaintenanceUntil = Time;
    FRules.Set(T->Id, Rules);
  }
  // Judged before saving, the reverse of StartMaintenance, so that the saved rules already have
  // the ended maintenance cleared.
  JudgeMaintenance();
  Save();
  Q_EMIT TargetsUpdated({{}, true, false});
  // A weekly window is no command: it goes on, and the user is told.
  const bool Lasting = Scope.All
                           ? FRules.GlobalMaintenance()
                           : std::any_of(Targets.cbegin(), Targets.cend(),
                                         [this](const TTarget* T) {
                                           return FRules.InMaintenance(T->Id);
                                         });
  // One target still in maintenance is enough for the longer answer. With no targets any_of gives
  // false, and the plain end is told.
  return TellRule(MakeRuleOutcome(
      Lasting ? roMaintenanceEndedWindowGoesOn : roMaintenanceEnded,
      ScopeText(Scope, Targets)));
}

TRuleOutcome TMonitorSession::SetMaintenanceWindows(int32_t Id,
                                                    const QString& Text) {
  TTarget* T = FTargets.ById(Id);
  if (!T) return MakeRuleOutcome(roTargetGone);
  QList<TWeeklyWindow> Windows;
  QString Error;
  // All or nothing: unreadable text returns here with the stored windows unchanged.
  if (!ParseWeeklyWindows(BlankControlChars(Text), Windows, Error))
    return TellRule(
        MakeRuleOutcome(roWindowsUnreadable, QString(), QString(), Error));
  TTargetRules Rules = FRules.Of(Id);
  // Equal windows still count as a change while a problem is noted, so that entering them again
  // clears it.
  if (Rules.Windows == Windows && Rules.WindowsProblem.isEmpty())
    return TellRule(MakeRuleOutcome(roNoChange));
  Rules.Windows = Windows;
  Rules.WindowsProblem.clear();
  FRules.Set(Id, Rules);
  AddTargetEvent(*T, ekChanged,
                 Windows.isEmpty() ? QStringLiteral("keine Wartungsfenster")
                                   : QStringLiteral("Wartungsfenster: ") +
                                         WeeklyWindowsText(Windows));
  Save();
  // The new windows may begin or end maintenance at this very moment, so they are judged at once.
  JudgeMaintenance();
  Q_EMIT TargetChanged(Id);
  return TellRule(MakeRuleOutcome(roWindowsSaved, ShownText(T->DisplayName())));
}

TRuleOutcome TMonitorSession::ApplyAlertSettings(const TAlertSettings& Given) {
  TAlertSettings S = Given;
  // Stored, judged and told are the clamped values of S, not those of Given.
  S.Clamp();
  S.WindowsProblem.clear();
  FAlertSettings = S;
  Save();
  JudgeMaintenance();
  Q_EMIT SettingsChanged();
  // The message gets FlapChanges + 1: a stored 3 is told as 4.
  return TellRule(
      MakeRuleOutcome(roAlertSettingsSaved, QString::number(S.FlapChanges + 1),
                      QString::number(S.FlapMinutes),
                      S.Windows.isEmpty() ? QStringLiteral("keine")
                                          : WeeklyWindowsText(S.Windows)));
}
