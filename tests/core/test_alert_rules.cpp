// Groups, dependencies, maintenance and flapping, judged by the session
// with a scripted clock and probe source: which outages alert, which are
// logged with a note, and what the INI file keeps. (A router in a network
// namespace in front of its targets: test_alert_rules_netns.cpp.)
#include <functional>

#include <gtest/gtest.h>

#include "IniFile.h"
#include "QtPrinters.h"
#include "TestSession.h"

namespace {

// Two failures make an outage, one answer ends it.
const QString BaseIni = QStringLiteral(
    "[Ueberwachung]\r\nAusfallNach=2\r\nErreichbarNach=1\r\nAutostart=0\r\n"
    "%1"
    "[Benachrichtigung]\r\nSignalton=0\r\n");

// A router and three targets of its branch behind it, and one elsewhere.
QString Branch(const QString& Monitor = {}) {
  return BaseIni.arg(Monitor) +
         QStringLiteral(
             "[Ziele]\r\nAnzahl=5\r\n"
             "[Ziel.1]\r\nAdresse=192.0.2.1\r\nBezeichnung=Router Lindtal\r\n"
             "Gruppe=Filiale Lindtal\r\n"
             "[Ziel.2]\r\nAdresse=192.0.2.10\r\nBezeichnung=Kasse\r\n"
             "Gruppe=Filiale Lindtal\r\nAbhaengigVon=192.0.2.1\r\n"
             "[Ziel.3]\r\nAdresse=192.0.2.11\r\nBezeichnung=Drucker\r\n"
             "TcpPort=9100\r\nGruppe=Filiale Lindtal\r\n"
             "AbhaengigVon=192.0.2.1\r\n"
             "[Ziel.4]\r\nAdresse=192.0.2.12\r\nBezeichnung=Kamera\r\n"
             "AbhaengigVon=192.0.2.11:9100\r\n"
             "[Ziel.5]\r\nAdresse=198.51.100.1\r\nBezeichnung=Zentrale\r\n");
}

// Tests open a session on an INI text, start the monitoring and drive it with Cycle, which moves
// the scripted clock and feeds the probe results. What the session tells is gathered in S and, for
// unstable targets, in Unstable.
class AlertRules : public ::testing::Test {
 protected:
  // The INI has to be on disk before the session opens, and Follow needs the opened session to
  // connect to.
  void Open(const QString& Ini) {
    S.WriteIni(Ini);
    S.Open();
    Follow();
  }
  // The connection belongs to the session object that S holds at this moment, which is why the
  // maintenance test calls this again after S.Reopen().
  void Follow() {
    QObject::connect(&*S, &TMonitorSession::UnstableAlert,
                     [this](const QList<int32_t>& Ids) { Unstable += Ids; });
  }
  // The index counts from zero, so Target(0) is [Ziel.1]. Removing a target moves the later ones
  // up: after the camera at index 3 is gone, Target(3) is the head office.
  const TTarget& Target(int Index) const { return S->Targets().At(Index); }
  const TTarget& Router() const { return Target(0); }

  // One check cycle a second later: the named targets fail, the others
  // answer.
  void Cycle(std::initializer_list<const TTarget*> Failing,
             double Seconds = 1) {
    S.Cycle(Failing, Seconds);
  }
  void Cycles(int Count, std::initializer_list<const TTarget*> Failing,
              double Seconds = 1) {
    for (int I = 0; I < Count; ++I) Cycle(Failing, Seconds);
  }
  // The first outage logged under the target's display name, or an empty event when there is none.
  // A missing outage then shows as a failed check on the note and not as a crash.
  TMonEvent DownOf(const TTarget& T) const {
    for (const TMonEvent& E : S.EventsOf(ekDown))
      if (E.Target == T.DisplayName()) return E;
    return {};
  }
  // Batches are joined in the order they came and repeats are kept, so a second alert for the same
  // target makes the comparison fail. S.Alerts.size() counts batches instead.
  QList<int32_t> AllAlerted() const {
    QList<int32_t> Ids;
    for (const auto& Batch : S.Alerts) Ids += Batch;
    return Ids;
  }
  QStringList TargetsOf(TEventKind Kind) const {
    QStringList Names;
    for (const TMonEvent& E : S.EventsOf(Kind)) Names.append(E.Target);
    return Names;
  }

  TTestSession S;
  // Ids from the signal are appended and never cleared, so a target reported unstable twice would
  // appear twice.
  QList<int32_t> Unstable;
};

// --- Weekly windows ----------------------------------------------------------

TEST(WeeklyWindows, ParseStrictlyWithGermanMessages) {
  // A good text is compared with its normal form: "  so 2:05   15 " comes back as "So 02:05 15".
  // The duration may be 1 to 10080 minutes, the latter being 7 * 1440, a whole week. Commas part
  // the windows, so "So 02:00 1,5" is a valid first window of one minute followed by a second one,
  // "5", and the message counts that one as number 2.
  const struct {
    const char* Text;
    bool Ok;
    const char* Shown;  // as written back, or the start of the message
  } Cases[] = {
      {"", true, ""},
      {"So 02:00 120, Mi 22:30 60", true, "So 02:00 120, Mi 22:30 60"},
      {"  so 2:05   15 ", true, "So 02:05 15"},
      {"Mo 00:00 10080", true, "Mo 00:00 10080"},
      {"Sonntag 02:00 120", false,
       "Wartungsfenster 1: unbekannter Wochentag \"Sonntag\""},
      {"So 24:00 60", false, "Wartungsfenster 1: ungültige Uhrzeit \"24:00\""},
      {"So 02:60 60", false, "Wartungsfenster 1: ungültige Uhrzeit"},
      {"So 02:00 0", false, "Wartungsfenster 1: ungültige Dauer \"0\""},
      {"So 02:00 10081", false, "Wartungsfenster 1: ungültige Dauer"},
      {"So 02:00 1,5", false, "Wartungsfenster 2: \"5\" ist kein Fenster"},
      {"So 02:00 120,", false, "Wartungsfenster 2: \"\" ist kein Fenster"},
      {"So 02:00", false, "Wartungsfenster 1: \"So 02:00\" ist kein Fenster"},
      {"So 02:00 -5", false, "Wartungsfenster 1: ungültige Dauer"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    QList<TWeeklyWindow> Windows;
    QString Error;
    EXPECT_EQ(ParseWeeklyWindows(QString::fromUtf8(C.Text), Windows, Error),
              C.Ok);
    if (C.Ok) {
      EXPECT_EQ(WeeklyWindowsText(Windows), QString::fromUtf8(C.Shown));
      EXPECT_TRUE(Error.isEmpty());
    } else {
      // One bad entry leaves no windows at all, even where an earlier entry could be read, as in
      // "So 02:00 120,".
      EXPECT_TRUE(Windows.isEmpty());
      // Only the start is compared, so a row may leave out the end of the message.
      EXPECT_TRUE(Error.startsWith(QString::fromUtf8(C.Shown)))
          << Error.toStdString();
    }
  }
}

TEST(WeeklyWindows, ReachPastMidnightAndPastSunday) {
  // Day 46005 of the date-time count is a Sunday.
  const TDateTime Sunday = 46005;
  QList<TWeeklyWindow> Windows;
  QString Error;
  ASSERT_TRUE(ParseWeeklyWindows(QStringLiteral("So 23:00 120, Mi 22:30 60"),
                                 Windows, Error));
  // A day is 1440 minutes, so the minutes since midnight become a fraction of a day: 23:00 is 1380
  // / 1440.
  const auto At = [](TDateTime Day, int Hour, int Minute) {
    return Day + (Hour * 60 + Minute) / 1440.0;
  };
  // The start belongs to a window and the end does not. Sunday 23:00 plus 120 minutes ends on
  // Monday at 01:00, so 00:59 is inside and 01:00 outside. Sunday + 3 is Wednesday, where 22:30
  // plus 60 minutes ends at 23:30. The last row, a week earlier, shows that a window is tied to
  // the weekday and not to a date.
  const struct {
    TDateTime Time;
    bool Inside;
  } Cases[] = {
      {At(Sunday, 22, 59), false},     {At(Sunday, 23, 0), true},
      {At(Sunday + 1, 0, 59), true},   {At(Sunday + 1, 1, 0), false},
      {At(Sunday + 3, 22, 30), true},  {At(Sunday + 3, 23, 29), true},
      {At(Sunday + 3, 23, 30), false}, {At(Sunday - 7, 23, 30), true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(FormatDateTime(QStringLiteral("dd.MM.yyyy hh:mm"), C.Time)
                     .toStdString());
    EXPECT_EQ(InWeeklyWindow(Windows, C.Time), C.Inside);
  }
}

// --- Dependencies ------------------------------------------------------------

TEST_F(AlertRules, AnOutageOfTheRouterAlertsOnceNamingTheTargetsBehindIt) {
  Open(Branch());
  S->StartMonitoring();
  // Everything answers first, so that the failures that follow are a change from reachable to
  // down.
  Cycles(2, {});
  const TTarget& Kasse = Target(1);
  const TTarget& Drucker = Target(2);
  const TTarget& Kamera = Target(3);
  // With AusfallNach=2 the second failing cycle makes the outages; the third shows that a target
  // that stays down is not alerted again.
  Cycles(3, {&Router(), &Kasse, &Drucker, &Kamera});

  EXPECT_EQ(AllAlerted(), QList<int32_t>{Router().Id})
      << "one alert for the branch";
  // The count of three takes in the camera, which depends on the router only by way of the
  // printer.
  EXPECT_EQ(
      S->OutageAlertText(Router().Id),
      QString::fromUtf8(
          "Ausfall: Router Lindtal – 3 abhängige Ziele nicht erreichbar"));
  // The router has nothing in front of it, so its own outage carries no note.
  EXPECT_EQ(DownOf(Router()).Details.contains("hinter"), false);
  // The note names the router for the camera too, although its direct parent is the printer: while
  // the whole chain is down, the topmost target that failed is given as the cause.
  for (const TTarget* T : {&Kasse, &Drucker, &Kamera})
    EXPECT_TRUE(DownOf(*T).Details.endsWith(
        QString::fromUtf8(" (hinter Router Lindtal nicht erreichbar)")))
        << DownOf(*T).Details.toStdString();

  // The router returns; the printer does not: it and the camera behind it
  // are alerted once the recovery streak has had its time.
  Cycle({&Drucker, &Kamera});
  // One batch with two entries, as both targets came back in the same cycle.
  ASSERT_EQ(S.Returns.size(), 1);
  EXPECT_EQ(S.Returns.last().size(), 2) << "the router and the till: shown";
  EXPECT_EQ(S.Alerts.size(), 1) << "not yet";
  // The printer's outage was held back while the router was down. It is not alerted in the cycle
  // of the router's return, since a target behind it may just need a moment longer to answer.
  Cycles(6, {&Drucker, &Kamera});
  ASSERT_EQ(S.Alerts.size(), 2);
  EXPECT_EQ(S.Alerts.last(), QList<int32_t>{Drucker.Id})
      << "the camera is still behind the printer";
  // With the router back, the printer is the topmost failure, so the camera now counts as its
  // dependant.
  EXPECT_EQ(S->OutageAlertText(Drucker.Id),
            QString::fromUtf8(
                "Ausfall: Drucker – 1 abhängiges Ziel nicht erreichbar"));
  Cycles(6, {&Drucker, &Kamera});
  EXPECT_EQ(S.Alerts.size(), 2) << "each held outage is alerted once";
}

TEST_F(AlertRules, AChoiceThatWouldCloseACycleIsRefused) {
  Open(Branch());
  const TTarget& Kasse = Target(1);
  const TTarget& Kamera = Target(3);
  // The first row closes a ring of three steps, router to camera to printer to router, so the
  // check has to follow the whole chain and not just the direct parent. The second row is the
  // shortest ring and has a kind and message of its own.
  const struct {
    const char* What;
    int32_t Id;
    int32_t Parent;
    TRuleOutcomeKind Kind;
    const char* Message;
  } Cases[] = {
      {"router behind the camera behind the printer behind the router",
       Router().Id, Kamera.Id, roDependencyCycle,
       "Router Lindtal kann nicht von Kamera abhängen: Kamera hängt selbst "
       "von Router Lindtal ab, das ergäbe einen Kreis."},
      {"itself", Kasse.Id, Kasse.Id, roOwnParent,
       "Ein Ziel kann nicht von sich selbst abhängen."},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    // The list is compared as a whole below, so messages of the row before must not remain in it.
    S.Messages.clear();
    const TRuleOutcome Refused = S->SetDependency(C.Id, C.Parent);
    EXPECT_EQ(Refused.Kind, C.Kind);
    EXPECT_EQ(Refused.Severity, svError);
    EXPECT_EQ(Refused.Text, QString::fromUtf8(C.Message));
    EXPECT_EQ(S.Messages, QStringList{QString::fromUtf8(C.Message)});
  }
  // A refusal changes nothing: the router still has no parent.
  EXPECT_TRUE(S->AlertRules().Of(Router().Id).Parent.isEmpty());

  // A reference target stays the root of its tree.
  S->SetReference(Router().Id, true);
  S.Messages.clear();
  // The head office has no parent, so no ring could arise here; being a reference target is the
  // sole ground for the refusal.
  EXPECT_EQ(S->SetDependency(Router().Id, Target(4).Id).Kind,
            roReferenceHasNoParent);
  EXPECT_EQ(S.Messages.size(), 1);

  const TRuleOutcome Set = S->SetDependency(Kasse.Id, Target(4).Id);
  EXPECT_EQ(Set.Kind, roDependencySet);
  EXPECT_TRUE(Set.Ok());
  // The parent is given as an id but kept as its address, the same form the INI uses.
  EXPECT_EQ(S->AlertRules().Of(Kasse.Id).Parent, "198.51.100.1");
  EXPECT_EQ(S.EventsOf(ekChanged).last().Details,
            "abhängig von Zentrale (198.51.100.1)");
}

// Each command returns the outcome it told, its kind and severity with it.
TEST_F(AlertRules, EveryRuleCommandReturnsTheOutcomeItTold) {
  Open(Branch());
  using TScope = TMonitorSession::TMaintenanceScope;
  const int32_t Zentrale = Target(4).Id;
  // The rows run in order on one session and build on each other: "same group" is no change only
  // because "group" ran before it, "no parent" clears what "parent" set, and "ended" needs the
  // maintenance begun by "until ended". A new row must leave the state that the next one expects.
  const struct {
    const char* What;
    std::function<TRuleOutcome()> Command;
    TRuleOutcomeKind Kind;
    TSeverity Severity;
    const char* Text;
  } Cases[] = {
      {"group", [&] { return S->SetGroup({Zentrale}, "Nord"); }, roGroupSet,
       svInfo, "1 Ziel in der Gruppe \"Nord\"."},
      {"same group", [&] { return S->SetGroup({Zentrale}, "Nord"); },
       roNoChange, svInfo, "Keine Änderung."},
      {"no group", [&] { return S->SetGroup({Zentrale}, " "); }, roGroupCleared,
       svInfo, "1 Ziel ohne Gruppe."},
      {"parent", [&] { return S->SetDependency(Zentrale, Router().Id); },
       roDependencySet, svInfo, "Zentrale hängt jetzt von Router Lindtal ab."},
      {"no parent", [&] { return S->SetDependency(Zentrale, 0); },
       roDependencyCleared, svInfo, "Zentrale hängt von keinem Ziel mehr ab."},
      {"nothing chosen",
       [&] { return S->StartMaintenance(TScope::OfTargets({}), mlOneHour); },
       roNothingChosen, svError, "Bitte zuerst Ziele auswählen."},
      {"empty group",
       [&] { return S->StartMaintenance(TScope::OfGroup("Süd"), mlOneHour); },
       roEmptyGroup, svError, "Die Gruppe \"Süd\" hat keine Ziele."},
      {"until ended",
       [&] {
         return S->StartMaintenance(TScope::OfTargets({Zentrale}),
                                    mlUntilEnded);
       },
       roMaintenanceUntilEnded, svInfo,
       "Wartung für Zentrale bis auf Weiteres."},
      {"ended",
       [&] { return S->EndMaintenance(TScope::OfTargets({Zentrale})); },
       roMaintenanceEnded, svInfo, "Wartung für Zentrale beendet."},
      {"windows unreadable",
       [&] { return S->SetMaintenanceWindows(Zentrale, "Xy 02:00 60"); },
       roWindowsUnreadable, svError, nullptr},
      {"windows",
       [&] { return S->SetMaintenanceWindows(Zentrale, "So 02:00 60"); },
       roWindowsSaved, svInfo, "Wartungsfenster von Zentrale gespeichert."},
      {"gone", [&] { return S->SetDependency(987654, 0); }, roTargetGone,
       svInfo, ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    S.Messages.clear();
    // Both lists are emptied because the check below compares a whole list with the single text of
    // this command.
    S.Statuses.clear();
    const TRuleOutcome Outcome = C.Command();
    EXPECT_EQ(Outcome.Kind, C.Kind);
    EXPECT_EQ(Outcome.Severity, C.Severity);
    // A row without a text leaves the wording open; kind, severity and the telling are still
    // checked.
    if (C.Text) {
      EXPECT_EQ(Outcome.Text, QString::fromUtf8(C.Text));
    }
    // Errors arrive as messages, everything else as status texts.
    const QStringList& Told = C.Severity == svError ? S.Messages : S.Statuses;
    // An empty outcome text, as for a target that is gone, means that nothing was told at all.
    EXPECT_EQ(Told, Outcome.Text.isEmpty() ? QStringList()
                                           : QStringList{Outcome.Text});
  }
}

TEST_F(AlertRules, GroupsAndParentsSurviveRenumberingAndRestart) {
  Open(Branch());
  // The first section goes: every section is numbered anew.
  S->RemoveTarget(Target(3).Id);  // the camera
  // This is the head office, which moved up from index 4. The group name is tidied on the way in:
  // the tab becomes a blank and the trailing blank is dropped.
  S->SetGroup({Target(3).Id}, QStringLiteral("Zentrale\tNord "));
  // From here on groups and parents are those of the reopened session, so they must have been kept
  // in the INI file.
  S.Reopen();
  ASSERT_EQ(S->Targets().Count(), 4);
  EXPECT_EQ(S->AlertRules().Of(Target(1).Id).Parent, "192.0.2.1");
  EXPECT_EQ(S->AlertRules().Of(Target(2).Id).Group, "Filiale Lindtal");
  EXPECT_EQ(S->AlertRules().Of(Target(3).Id).Group, "Zentrale Nord")
      << "control characters blanked";
  // ParentOf turns the stored address back into a target of the list, hence the comparison of
  // pointers.
  EXPECT_EQ(S->AlertRules().ParentOf(S->Targets(), Target(2)), &Router());

  // The parent's new address carries its dependants along.
  ASSERT_TRUE(S->ChangeTarget(Router().Id, QStringLiteral("192.0.2.254"),
                              Router().Name, ckIcmp, 0)
                  .Ok());
  // Dependants hold the address as text, so a changed parent has to be rewritten in each of them;
  // otherwise the till would name an address that no target has.
  EXPECT_EQ(S->AlertRules().Of(Target(1).Id).Parent, "192.0.2.254");
  // The file is read directly to see the change written at once, without another restart. [Ziel.4]
  // is now the head office, which was [Ziel.5] before the removal.
  const TMemIniFile Ini(S.IniPath());
  EXPECT_EQ(Ini.ReadString("Ziel.2", "AbhaengigVon", ""), "192.0.2.254");
  EXPECT_EQ(Ini.ReadString("Ziel.4", "Gruppe", ""), "Zentrale Nord");
}

// --- Maintenance -------------------------------------------------------------

TEST_F(AlertRules, MaintenanceByLengthKeepsAlertsAwayAndOutlastsARestart) {
  Open(Branch());
  S->StartMonitoring();
  Cycles(2, {});
  const TTarget& Zentrale = Target(4);
  S->StartMaintenance(
      TMonitorSession::TMaintenanceScope::OfTargets({Zentrale.Id}), mlTwoHours);
  EXPECT_TRUE(S->InMaintenance(Zentrale.Id));
  EXPECT_FALSE(S->InMaintenance(Router().Id));
  ASSERT_EQ(S.EventsOf(ekMaintenanceBegan).size(), 1);
  EXPECT_EQ(S.EventsOf(ekMaintenanceBegan).first().Target, "Zentrale");

  // The outage is still recorded, with a note, and only the alert is left out.
  Cycles(3, {&Zentrale});
  EXPECT_TRUE(S.Alerts.isEmpty());
  EXPECT_TRUE(DownOf(Zentrale).Details.endsWith(" (Wartung)"));
  // Back while the maintenance runs: its return alerts nobody either.
  Cycles(6, {});
  ASSERT_EQ(Zentrale.State, tsUp);
  EXPECT_TRUE(S.Returns.isEmpty());

  // A restart an hour later: the maintenance still runs.
  S.Clock.AdvanceSeconds(3600);
  S.Reopen();
  Follow();
  S->StartMonitoring();
  // The target is fetched anew from the reopened session; Zentrale refers into the list of the
  // session before.
  const TTarget& Again = Target(4);
  EXPECT_TRUE(S->InMaintenance(Again.Id));
  Cycles(3, {&Again});
  EXPECT_TRUE(S.Alerts.isEmpty());

  // Its end: one event; still down, the target is alerted after the
  // recovery streak's time.
  Cycle({&Again}, 3600);
  EXPECT_FALSE(S->InMaintenance(Again.Id));
  ASSERT_EQ(S.EventsOf(ekMaintenanceEnded).size(), 1);
  Cycles(6, {&Again});
  // One id over the whole test: neither the outage before the restart nor the one held back during
  // the maintenance was alerted earlier.
  EXPECT_EQ(AllAlerted(), QList<int32_t>{Again.Id});
  EXPECT_EQ(TMemIniFile(S.IniPath()).ReadString("Ziel.5", "WartungBis", ""), "")
      << "nothing left to run on after the next restart";
}

TEST_F(AlertRules, MaintenanceOfAGroupIsOneEventAndCanBeEnded) {
  Open(Branch());
  S->StartMonitoring();
  Cycles(2, {});
  S->StartMaintenance(TMonitorSession::TMaintenanceScope::OfGroup(
                          QStringLiteral("Filiale Lindtal")),
                      mlUntilEnded);
  // Three targets enter maintenance, yet the log gets one event for the group, not one for each
  // member.
  ASSERT_EQ(S.EventsOf(ekMaintenanceBegan).size(), 1);
  const TMonEvent Began = S.EventsOf(ekMaintenanceBegan).first();
  EXPECT_EQ(Began.Target, "Gruppe Filiale Lindtal");
  // Members are counted by group alone, so the camera behind the printer is not among them.
  EXPECT_EQ(Began.Details, "3 Ziele, bis auf Weiteres");
  Cycles(3, {&Router(), &Target(1), &Target(2)});
  EXPECT_TRUE(S.Alerts.isEmpty());

  S->EndMaintenance(TMonitorSession::TMaintenanceScope::OfGroup(
      QStringLiteral("Filiale Lindtal")));
  ASSERT_EQ(S.EventsOf(ekMaintenanceEnded).size(), 1);
  EXPECT_EQ(S.EventsOf(ekMaintenanceEnded).first().Target,
            "Gruppe Filiale Lindtal");
  EXPECT_FALSE(S->InMaintenance(Router().Id));
}

TEST_F(AlertRules, AWeeklyWindowForAllFollowsTheSessionsClock) {
  // Sunday 01:59, one minute before the window.
  S.Clock.Set(46005 + 119 / 1440.0);
  Open(Branch(QStringLiteral("Wartung=So 02:00 120\r\n")));
  S->StartMonitoring();
  Cycles(2, {});
  EXPECT_FALSE(S->InMaintenance(Router().Id));
  // Two cycles of one second and this one of sixty lead from 01:59:00 to 02:00:02, just inside the
  // window.
  Cycle({}, 60);
  EXPECT_TRUE(S->InMaintenance(Router().Id));
  // A window in [Ueberwachung] holds for every target and is logged once under that name.
  EXPECT_EQ(TargetsOf(ekMaintenanceBegan), QStringList{"Alle Ziele"});
  EXPECT_EQ(S.EventsOf(ekMaintenanceBegan).first().Details,
            QString::fromUtf8("wöchentliches Wartungsfenster"));
  // Ending the maintenance by command leaves the window alone.
  S->EndMaintenance(TMonitorSession::TMaintenanceScope::OfAll());
  EXPECT_TRUE(S->InMaintenance(Router().Id));
  EXPECT_EQ(S.Statuses.last(),
            QString::fromUtf8("Wartung für alle Ziele beendet – ein "
                              "wöchentliches Wartungsfenster läuft weiter."));
  Cycles(3, {&Target(4)});
  EXPECT_TRUE(S.Alerts.isEmpty());
  EXPECT_TRUE(DownOf(Target(4)).Details.endsWith(" (Wartung)"));

  // 240 minutes after midnight is 04:00, the end of the window of 120 minutes from 02:00. The
  // cycle that follows runs one second later.
  S.Clock.Set(46005 + 240 / 1440.0);
  Cycle({&Target(4)});
  EXPECT_EQ(TargetsOf(ekMaintenanceEnded), QStringList{"Alle Ziele"});
  // The target has been down since the window, so its alert was held back and comes after the same
  // wait as behind a returning router.
  Cycles(6, {&Target(4)});
  EXPECT_EQ(AllAlerted(), QList<int32_t>{Target(4).Id});
}

TEST_F(AlertRules, WindowsThatCannotBeReadAreToldAndDoNotApply) {
  Open(Branch(QStringLiteral("Wartung=Sonntag 02:00 120\r\n")));
  // The session opens in spite of the bad entry; it is listed as a load problem and leaves the
  // windows empty.
  ASSERT_EQ(S->LoadProblems().size(), 1);
  EXPECT_TRUE(S->LoadProblems().first().contains(
      QString::fromUtf8("unbekannter Wochentag \"Sonntag\"")))
      << S->LoadProblems().first().toStdString();
  EXPECT_TRUE(S->AlertSettings().Windows.isEmpty());
}

TEST_F(AlertRules, AvailabilityWithAndWithoutMaintenance) {
  Open(Branch());
  S->StartMonitoring();
  const TTarget& Zentrale = Target(4);
  // Sixty-one checks a second apart span sixty seconds, so the first minute is complete.
  Cycles(61, {});  // a minute up
  S->StartMaintenance(
      TMonitorSession::TMaintenanceScope::OfTargets({Zentrale.Id}), mlOneHour);
  Cycles(60, {&Zentrale});  // a minute down in maintenance
  S->EndMaintenance(
      TMonitorSession::TMaintenanceScope::OfTargets({Zentrale.Id}));
  Cycles(60, {});  // a minute up
  // Two minutes up of three in all. The tolerance allows for a shift of a few seconds where the
  // state changes, as one second is about 0.006 of the 180.
  EXPECT_NEAR(Zentrale.Availability(), 2.0 / 3, 0.02);
  // The outage ran one second past the end of the maintenance: one second
  // of the two minutes outside it.
  EXPECT_NEAR(S->AlertRules().AvailabilityWithoutMaintenance(Zentrale),
              1 - 1.0 / 120, 0.001);
  // The router had no maintenance, so leaving maintenance out must not change its figure.
  EXPECT_NEAR(S->AlertRules().AvailabilityWithoutMaintenance(Router()),
              Router().Availability(), 1e-9);
  S->ResetStats(Zentrale.Id);
  // Without any measured time the figure is -1, not 0, which would read as down throughout.
  EXPECT_EQ(S->AlertRules().AvailabilityWithoutMaintenance(Zentrale), -1);
}

// --- Flapping ----------------------------------------------------------------

TEST_F(AlertRules, AFlappingTargetAlertsOnceUntilItHoldsStill) {
  Open(Branch(QStringLiteral("UnstabilWechsel=3\r\nUnstabilMinuten=5\r\n")));
  S->StartMonitoring();
  const TTarget& Zentrale = Target(4);
  Cycles(2, {});
  // Two failures and one answer make a round of three seconds with two changes. All ten changes
  // fall within 15 seconds and so well within the five minutes watched.
  for (int I = 0; I < 5; ++I) {  // five outages, ten changes
    Cycles(2, {&Zentrale});
    Cycle({});
  }
  // Three changes are allowed: the first two outages alert, the fourth
  // change makes the target unstable, and the last three outages do not.
  EXPECT_EQ(AllAlerted(), (QList<int32_t>{Zentrale.Id, Zentrale.Id}));
  // Changes that follow while the target is already unstable do not report it again.
  EXPECT_EQ(Unstable, QList<int32_t>{Zentrale.Id});
  EXPECT_TRUE(S->IsUnstable(Zentrale.Id));
  ASSERT_EQ(S.EventsOf(ekUnstable).size(), 1);
  EXPECT_EQ(S.EventsOf(ekUnstable).first().Details,
            "4 Wechsel zwischen Ausfall und Erreichbarkeit in 5 min");
  EXPECT_EQ(S.EventsOf(ekDown).size(), 5) << "logged as always";
  EXPECT_EQ(S.EventsOf(ekUp).size(), 5);
  // The second return is itself the fourth change, the one that makes the target unstable, and it
  // is still shown; the three after it are not.
  EXPECT_EQ(S.Returns.size(), 2) << "the returns before it became unstable";

  // The last change was the answer that ended the loop. Four minutes without a change are too few;
  // the next cycle completes the five.
  Cycles(4, {}, 60);
  EXPECT_TRUE(S->IsUnstable(Zentrale.Id));
  Cycle({}, 60);
  EXPECT_FALSE(S->IsUnstable(Zentrale.Id));
  ASSERT_EQ(S.EventsOf(ekStable).size(), 1);
  EXPECT_EQ(S.EventsOf(ekStable).first().Details, "seit 5 min ohne Wechsel");

  Cycles(2, {&Zentrale});
  EXPECT_EQ(AllAlerted().size(), 3) << "stable again: alerted as always";
}

TEST_F(AlertRules, TheNewEventsAreReadBackFromTheOutageLog) {
  Open(Branch());
  S->StartMonitoring();
  Cycles(2, {});
  S->StartMaintenance(TMonitorSession::TMaintenanceScope::OfAll(), mlHalfHour);
  // Half an hour is 1800 seconds, so this one step reaches the end of the maintenance.
  Cycle({}, 1800);
  S.Reopen();
  QStringList Kinds;
  // The filter keeps the comparison independent of other events in the log, such as those of
  // starting to monitor.
  for (const TMonEvent& E : S->Events())
    if (E.Kind == ekMaintenanceBegan || E.Kind == ekMaintenanceEnded)
      Kinds.append(QString::fromUtf8(EventKindTexts[E.Kind]));
  EXPECT_EQ(Kinds, (QStringList{"Wartung begonnen", "Wartung beendet"}));
  TEventKind Kind;
  // The text is matched without regard to case: "ziel unstabil" stands for the kind written with a
  // capital.
  ASSERT_TRUE(EventKindFromText(QStringLiteral("ziel unstabil"), Kind));
  EXPECT_EQ(Kind, ekUnstable);
  ASSERT_TRUE(EventKindFromText(QStringLiteral("Ziel wieder stabil"), Kind));
  EXPECT_EQ(Kind, ekStable);
}

// --- Import and export -------------------------------------------------------

TEST_F(AlertRules, TheTargetListCarriesGroupsAsAnOptionalColumn) {
  Open(BaseIni.arg(QString()));
  const QString In = S.Folder() + "/liste.csv";
  QFile File(In);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  // The two escaped bytes are the UTF-8 form of ü. The literal is split after them because the f
  // of the next part is a hexadecimal digit and would be taken into the escape. The last row ends
  // after two columns, without check or group.
  File.write(
      "Adresse;Bezeichnung;Pr\xC3\xBC"
      "fung;Gruppe\r\n"
      "192.0.2.1;Router;ICMP;Filiale Lindtal\r\n"
      "192.0.2.2-3;;TCP 443;\"=Filiale\"\r\n"
      "192.0.2.9;ohne\r\n");
  // Closing writes out what is still buffered; the import opens the file by its name and would
  // otherwise miss it.
  File.close();
  ASSERT_EQ(S->ImportTargets(In).Added, 4);
  QStringList Groups;
  for (const auto& T : S->Targets().Items())
    Groups.append(S->AlertRules().Of(T->Id).Group);
  EXPECT_EQ(Groups,
            (QStringList{"Filiale Lindtal", "=Filiale", "=Filiale", ""}));

  const QString Out = S.Folder() + "/aus.csv";
  S->ExportTargetList(Out);
  QFile Exported(Out);
  ASSERT_TRUE(Exported.open(QIODevice::ReadOnly));
  // The first three bytes are the UTF-8 byte order mark and would otherwise stick to the first
  // heading.
  const QStringList Lines = QString::fromUtf8(Exported.readAll().mid(3))
                                .split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(Lines.size(), 5);
  EXPECT_EQ(Lines[0], QString::fromUtf8("Adresse;Bezeichnung;Prüfung;Gruppe"));
  EXPECT_EQ(Lines[1], "\"192.0.2.1\";\"Router\";ICMP;\"Filiale Lindtal\"");
  // The row imported without a check comes out as ICMP, and a missing group is written as an empty
  // quoted field.
  EXPECT_EQ(Lines[4], "\"192.0.2.9\";\"ohne\";ICMP;\"\"");
}

}  // namespace
