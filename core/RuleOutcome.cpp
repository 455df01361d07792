// The German texts of the outcomes of the alert-rule commands.
#include "RuleOutcome.h"

namespace {

// Each text places the arguments as its own sentence needs them, so %1 is not always Subject: the
// empty group fills it with Object. Arguments that a kind does not use are ignored.
QString RuleText(TRuleOutcomeKind Kind, const QString& Subject,
                 const QString& Object, const QString& Detail) {
  switch (Kind) {
    case roTargetGone:
      return {};
    case roNoChange:
      return QStringLiteral("Keine Änderung.");
    case roGroupSet:
      // Both names go into one arg call, which fills all places in a single pass. A target whose
      // name contains "%2" keeps it, whereas a second, chained arg would put the group there.
      return QStringLiteral("%1 in der Gruppe %2.").arg(Subject, Object);
    case roGroupCleared:
      return QStringLiteral("%1 ohne Gruppe.").arg(Subject);
    case roDependencySet:
      return QStringLiteral("%1 hängt jetzt von %2 ab.").arg(Subject, Object);
    case roDependencyCleared:
      return QStringLiteral("%1 hängt von keinem Ziel mehr ab.").arg(Subject);
    case roReferenceHasNoParent:
      return QStringLiteral(
                 "%1 ist Referenzziel der eigenen Verbindung und hängt von "
                 "keinem anderen Ziel ab.")
          .arg(Subject);
    case roOwnParent:
      return QStringLiteral("Ein Ziel kann nicht von sich selbst abhängen.");
    case roDependencyCycle:
      // Repeated places are filled by the same call: for A and B the text says that A cannot
      // depend on B because B itself depends on A.
      return QStringLiteral(
                 "%1 kann nicht von %2 abhängen: %2 hängt selbst von %1 ab, "
                 "das ergäbe einen Kreis.")
          .arg(Subject, Object);
    case roNothingChosen:
      return QStringLiteral("Bitte zuerst Ziele auswählen.");
    case roEmptyGroup:
      return QStringLiteral("Die Gruppe %1 hat keine Ziele.").arg(Object);
    case roMaintenanceStarted:
      return QStringLiteral("Wartung für %1: %2, bis %3.")
          .arg(Subject, Object, Detail);
    case roMaintenanceUntilEnded:
      return QStringLiteral("Wartung für %1 bis auf Weiteres.").arg(Subject);
    case roMaintenanceEnded:
      return QStringLiteral("Wartung für %1 beendet.").arg(Subject);
    case roMaintenanceEndedWindowGoesOn:
      return QStringLiteral(
                 "Wartung für %1 beendet – ein wöchentliches Wartungsfenster "
                 "läuft weiter.")
          .arg(Subject);
    case roWindowsUnreadable:
      return Detail;
    case roWindowsSaved:
      return QStringLiteral("Wartungsfenster von %1 gespeichert.").arg(Subject);
    case roAlertSettingsSaved:
      return QStringLiteral(
                 "Einstellungen gespeichert: unstabil ab %1 Wechseln in %2 "
                 "min · Wartungsfenster: %3")
          .arg(Subject, Object, Detail);
  }
  // Reached only by a value outside the enumeration, since every case above returns.
  return {};
}

// Refusals and unreadable input are errors, everything else is information. A new kind that
// refuses something has to be listed here, or it is reported as mere information.
TSeverity RuleSeverity(TRuleOutcomeKind Kind) {
  switch (Kind) {
    case roReferenceHasNoParent:
    case roOwnParent:
    case roDependencyCycle:
    case roNothingChosen:
    case roEmptyGroup:
    case roWindowsUnreadable:
      return svError;
    default:
      return svInfo;
  }
}

}  // namespace

// Severity and text both come from the one Kind, so they cannot contradict each other.
TRuleOutcome MakeRuleOutcome(TRuleOutcomeKind Kind, const QString& Subject,
                             const QString& Object, const QString& Detail) {
  TRuleOutcome Outcome;
  Outcome.Kind = Kind;
  Outcome.Severity = RuleSeverity(Kind);
  Outcome.Text = RuleText(Kind, Subject, Object, Detail);
  return Outcome;
}
