// The own connection judged by the session, with a scripted clock, probe
// source and route state: one event and one alert when the connection
// fails, the note on the outages it explains, its return, and the outages
// that outlast it. (The same with the real engine and the kernel's routes:
// test_own_connection_netns.cpp.)
#include <gtest/gtest.h>

#include "IniFile.h"
#include "QtPrinters.h"
#include "ScriptedRoutes.h"
#include "TestSession.h"

namespace {

const QString Note = QString::fromUtf8(OwnConnectionNote);

// Two failures make an outage, one answer ends it; no sound.
const QString BaseIni = QStringLiteral(
    "[Ueberwachung]\r\nAusfallNach=2\r\nErreichbarNach=1\r\nAutostart=0\r\n"
    "[Benachrichtigung]\r\nSignalton=0\r\n");

// Four targets: the gateway as reference, two servers behind it, and the
// machine itself. Nothing is probed: the results are the test's.
QString FourTargets(bool GatewayIsReference) {
  return BaseIni +
         QStringLiteral(
             "[Ziele]\r\nAnzahl=4\r\n"
             "[Ziel.1]\r\nAdresse=192.0.2.1\r\nBezeichnung=Gateway\r\n"
             "Referenzziel=%1\r\n"
             "[Ziel.2]\r\nAdresse=192.0.2.10\r\nBezeichnung=Server A\r\n"
             "[Ziel.3]\r\nAdresse=192.0.2.11\r\nBezeichnung=Server B\r\n"
             "[Ziel.4]\r\nAdresse=127.0.0.1\r\nBezeichnung=Selbst\r\n")
             .arg(GatewayIsReference ? 1 : 0);
}

class OwnConnection : public ::testing::Test {
 protected:
  void Open(const QString& Ini) {
    S.Routes = &Routes;
    S.WriteIni(Ini);
    S.Open();
  }
  TTarget& Target(int Index) const { return S->StartingTargets().At(Index); }
  TTarget& Gateway() const { return Target(0); }
  TTarget& A() const { return Target(1); }
  TTarget& B() const { return Target(2); }
  TTarget& Self() const { return Target(3); }

  // One check cycle a second later: the named targets fail, the others
  // answer.
  void Cycle(std::initializer_list<const TTarget*> Failing) {
    S.Cycle(Failing);
  }
  void Cycles(int Count, std::initializer_list<const TTarget*> Failing) {
    for (int I = 0; I < Count; ++I) Cycle(Failing);
  }
  // An update cycle without results (the route may still change).
  void EmptyTick() {
    S.Clock.AdvanceSeconds(0.25);
    S->Tick();
  }

  TMonEvent DownOf(const TTarget& T) const {
    for (const TMonEvent& E : S.EventsOf(ekDown))
      if (E.Target == T.DisplayName()) return E;
    return {};
  }
  int IndexOfFirst(TEventKind Kind) const {
    const QList<TMonEvent>& Events = S->Events();
    for (int I = 0; I < Events.size(); ++I)
      if (Events[I].Kind == Kind) return I;
    return -1;
  }

  TTestSession S;
  TScriptedRoutes Routes;
};

TEST_F(OwnConnection, AllReferencesDownGiveOneEventOneAlertAndNotedOutages) {
  Open(FourTargets(true));
  S->StartMonitoring();
  Cycles(2, {});
  Cycles(2, {&Gateway(), &A(), &B()});

  ASSERT_EQ(S.EventsOf(ekOwnLost).size(), 1);
  const TMonEvent Lost = S.EventsOf(ekOwnLost).first();
  EXPECT_EQ(Lost.Target, "Eigene Verbindung");
  EXPECT_EQ(Lost.Details, "alle Referenzziele im Ausfall: Gateway (192.0.2.1)");
  EXPECT_EQ(Lost.Time, Gateway().DownSince);  // dated back like an outage
  EXPECT_EQ(S.OwnLost, QStringList{Lost.Details});
  EXPECT_TRUE(S->IsOwnConnectionLost());
  // The failure of the connection reads before the outages it explains.
  EXPECT_LT(IndexOfFirst(ekOwnLost), IndexOfFirst(ekDown));

  // The reference is the reason; the others were disturbed by it.
  EXPECT_EQ(DownOf(Gateway()).Details,
            "Zeitüberschreitung – 2 Prüfungen ohne Antwort");
  EXPECT_EQ(DownOf(A()).Details,
            "Zeitüberschreitung – 2 Prüfungen ohne Antwort" + Note);
  EXPECT_EQ(DownOf(B()).Details,
            "Zeitüberschreitung – 2 Prüfungen ohne Antwort" + Note);
  EXPECT_TRUE(S.Alerts.isEmpty());

  // Later outages of the phase are noted too, loopback is judged as always.
  Cycles(2, {&Gateway(), &A(), &B(), &Self()});
  EXPECT_EQ(DownOf(Self()).Details,
            "Zeitüberschreitung – 2 Prüfungen ohne Antwort");
  EXPECT_EQ(S.Alerts, QList<QList<int32_t>>{{Self().Id}});
  EXPECT_EQ(S.EventsOf(ekOwnLost).size(), 1);
  EXPECT_EQ(S.OwnLost.size(), 1);

  // The connection returns with its reference; the noted outages end
  // without an alert, the one of the machine itself with one.
  const TDateTime LostSince = S->OwnConnectionLostSince();
  Cycle({});
  ASSERT_EQ(S.EventsOf(ekOwnBack).size(), 1);
  const TMonEvent Back = S.EventsOf(ekOwnBack).first();
  EXPECT_EQ(Back.Duration, S.Clock.Now() - LostSince);
  EXPECT_TRUE(Back.Details.startsWith("unterbrochen seit "));
  EXPECT_TRUE(Back.Details.endsWith(
      "(alle Referenzziele im Ausfall: Gateway (192.0.2.1)), 2 Ausfälle in "
      "dieser Zeit"))
      << qPrintable(Back.Details);
  EXPECT_EQ(S.OwnRestored, QList<double>{Back.Duration});
  EXPECT_FALSE(S->IsOwnConnectionLost());
  ASSERT_EQ(S.Returns.size(), 1);
  ASSERT_EQ(S.Returns[0].size(), 1);
  EXPECT_EQ(S.Returns[0][0].Id, Self().Id);
  EXPECT_EQ(S.Returns[0][0].Duration, S.EventsOf(ekUp).last().Duration);
  // The return reads after the returns that end it.
  EXPECT_EQ(S->Events().last().Kind, ekOwnBack);
}

TEST_F(OwnConnection, NotedOutageThatOutlastsThePhaseIsAlertedOnce) {
  Open(FourTargets(true));
  S->StartMonitoring();
  Cycles(2, {&Gateway(), &A(), &B()});
  ASSERT_TRUE(S->IsOwnConnectionLost());
  ASSERT_TRUE(S.Alerts.isEmpty());

  // The connection is back, but B stays down: a fault of its own, told
  // once the time it would have needed to return has passed (two checks
  // and two seconds with these settings).
  Cycle({&B()});
  ASSERT_FALSE(S->IsOwnConnectionLost());
  Cycles(2, {&B()});
  EXPECT_TRUE(S.Alerts.isEmpty());
  Cycles(3, {&B()});
  EXPECT_EQ(S.Alerts, QList<QList<int32_t>>{{B().Id}});
  Cycles(3, {&B()});
  EXPECT_EQ(S.Alerts.size(), 1);
  // A returned with the connection, silently; B's return, being alerted,
  // is told.
  EXPECT_TRUE(S.Returns.isEmpty());
  Cycle({});
  ASSERT_EQ(S.Returns.size(), 1);
  EXPECT_EQ(S.Returns[0][0].Id, B().Id);
}

TEST_F(OwnConnection, OutageBeforeThePhaseIsAnOutageOfItsOwn) {
  Open(FourTargets(true));
  S->StartMonitoring();
  Cycles(2, {&A()});
  EXPECT_EQ(S.Alerts, QList<QList<int32_t>>{{A().Id}});
  EXPECT_FALSE(DownOf(A()).Details.endsWith(Note));

  Cycles(2, {&Gateway(), &A(), &B()});
  EXPECT_EQ(S.EventsOf(ekOwnLost).size(), 1);
  EXPECT_TRUE(DownOf(B()).Details.endsWith(Note));
  EXPECT_EQ(S.Alerts.size(), 1);
  // A was alerted, so its return is told, also during the phase.
  Cycle({&Gateway(), &B()});
  ASSERT_EQ(S.Returns.size(), 1);
  EXPECT_EQ(S.Returns[0][0].Id, A().Id);
}

TEST_F(OwnConnection, EveryActiveReferenceMustBeDown) {
  QString Ini = FourTargets(true);
  Ini.replace("Bezeichnung=Server A\r\n",
              "Bezeichnung=Server A\r\nReferenzziel=1\r\n");
  Open(Ini);
  S->StartMonitoring();
  Cycles(2, {&Gateway(), &B()});
  EXPECT_FALSE(S->IsOwnConnectionLost());
  EXPECT_EQ(S.Alerts, (QList<QList<int32_t>>{{Gateway().Id, B().Id}}));

  // A paused reference does not count: the remaining one decides.
  S->TogglePause(A().Id);
  Cycle({&Gateway(), &B()});
  EXPECT_TRUE(S->IsOwnConnectionLost());
  EXPECT_EQ(S.EventsOf(ekOwnLost).first().Details,
            "alle Referenzziele im Ausfall: Gateway (192.0.2.1)");
}

TEST_F(OwnConnection, RouteLostAtTheStartIsToldAtOnce) {
  Open(FourTargets(false));
  Routes.Lose("keine Netzwerkschnittstelle aktiv (nur Loopback)");
  S->StartMonitoring();

  ASSERT_EQ(S->Events().size(), 2);
  EXPECT_EQ(S->Events()[0].Kind, ekStart);
  EXPECT_EQ(S->Events()[1].Kind, ekOwnLost);
  EXPECT_EQ(S->Events()[1].Details,
            "keine Netzwerkschnittstelle aktiv (nur Loopback)");
  EXPECT_EQ(S.OwnLost.size(), 1);

  Cycles(2, {&Gateway(), &A(), &B()});
  for (const TTarget* T : {&Gateway(), &A(), &B()})
    EXPECT_TRUE(DownOf(*T).Details.endsWith(Note))
        << qPrintable(T->DisplayName());
  EXPECT_TRUE(S.Alerts.isEmpty());

  // Without references the route alone decides: back with the next cycle.
  Routes.Restore();
  EmptyTick();
  ASSERT_EQ(S.EventsOf(ekOwnBack).size(), 1);
  EXPECT_EQ(S.OwnRestored.size(), 1);
  Cycle({});
  EXPECT_TRUE(S.Returns.isEmpty());
}

TEST_F(OwnConnection, RouteBackWhileReferencesStillDownKeepsThePhase) {
  Open(FourTargets(true));
  S->StartMonitoring();
  Cycle({});
  Routes.Lose();
  Cycles(2, {&Gateway(), &A()});
  EXPECT_EQ(S.EventsOf(ekOwnLost).first().Details, "keine Route ins Netz");
  // During a phase of the route the reference's outage is disturbed too.
  EXPECT_TRUE(DownOf(Gateway()).Details.endsWith(Note));

  Routes.Restore();
  EmptyTick();
  EXPECT_TRUE(S->IsOwnConnectionLost());  // the gateway has not answered yet
  Cycle({});
  EXPECT_FALSE(S->IsOwnConnectionLost());
  EXPECT_EQ(S.EventsOf(ekOwnLost).size(), 1);
  EXPECT_EQ(S.EventsOf(ekOwnBack).size(), 1);
  EXPECT_EQ(S.OwnLost.size(), 1);
}

TEST_F(OwnConnection, WithoutReferencesAndWithARouteNothingChanges) {
  Open(FourTargets(false));
  S->StartMonitoring();
  Cycles(2, {&Gateway(), &A(), &B()});
  EXPECT_EQ(S.Alerts, (QList<QList<int32_t>>{{Gateway().Id, A().Id, B().Id}}));
  EXPECT_TRUE(S.EventsOf(ekOwnLost).isEmpty());
  for (const TMonEvent& E : S.EventsOf(ekDown))
    EXPECT_FALSE(E.Details.endsWith(Note));
  EXPECT_GT(Routes.Checks, 0);

  S.Clock.AdvanceSeconds(60);
  Cycle({});
  ASSERT_EQ(S.Returns.size(), 1);
  ASSERT_EQ(S.Returns[0].size(), 3);
  for (int I = 0; I < 3; ++I)
    EXPECT_EQ(S.Returns[0][I].Duration, S.EventsOf(ekUp)[I].Duration);
  EXPECT_TRUE(S.OwnLost.isEmpty());
}

TEST_F(OwnConnection, StopEndsAPhaseWithoutAReturnEvent) {
  Open(FourTargets(true));
  S->StartMonitoring();
  Cycles(2, {&Gateway(), &A()});
  ASSERT_TRUE(S->IsOwnConnectionLost());
  S->StopMonitoring(QStringLiteral("vom Anwender gestoppt"));
  EXPECT_FALSE(S->IsOwnConnectionLost());
  EXPECT_TRUE(S.EventsOf(ekOwnBack).isEmpty());

  // The next run starts afresh: its outages are alerted again.
  S->StartMonitoring();
  Cycles(2, {&A()});
  EXPECT_EQ(S.Alerts, QList<QList<int32_t>>{{A().Id}});
}

TEST_F(OwnConnection, SourceThatAlertsNobodyRaisesNoneOfTheNewAlerts) {
  S.Sources.Alerts = false;
  Open(FourTargets(true));
  S->StartMonitoring();
  Cycles(2, {&Gateway(), &A(), &Self()});
  Cycle({});
  EXPECT_EQ(S.EventsOf(ekOwnLost).size(), 1);  // the log says it all the same
  EXPECT_TRUE(S.Alerts.isEmpty());
  EXPECT_TRUE(S.Returns.isEmpty());
  EXPECT_TRUE(S.OwnLost.isEmpty());
  EXPECT_TRUE(S.OwnRestored.isEmpty());
}

TEST_F(OwnConnection, NewEventsAreOrdinaryLogLinesReadBackAsTheirKinds) {
  Open(FourTargets(true));
  S->StartMonitoring();
  Cycles(2, {&Gateway(), &A()});
  Cycle({});
  S.Reopen();
  QStringList Kinds;
  for (const TMonEvent& E : S->Events())
    if (E.Target == "Eigene Verbindung") Kinds.append(EventKindTexts[E.Kind]);
  EXPECT_EQ(Kinds, (QStringList{"Eigene Verbindung unterbrochen",
                                "Eigene Verbindung wieder da"}));
  TEventKind Kind = ekStart;
  EXPECT_TRUE(EventKindFromText("Eigene Verbindung wieder da", Kind));
  EXPECT_EQ(Kind, ekOwnBack);
}

// --- Persistence -------------------------------------------------------------

TEST(ReferenceTargets, KeyStoredOnlyForReferencesAndReadBack) {
  TTestSession S;
  S.WriteIni(FourTargets(true));
  S.Open();
  EXPECT_TRUE(S->Targets().At(0).Reference);
  EXPECT_FALSE(S->Targets().At(1).Reference);

  S->SetReference(S->Targets().At(1).Id, true);
  S->SetReference(S->Targets().At(0).Id, false);
  S->SetReference(S->Targets().At(0).Id, false);  // so already: nothing
  const QList<TMonEvent> Changed = S.EventsOf(ekChanged);
  ASSERT_EQ(Changed.size(), 2);
  EXPECT_EQ(Changed[0].Details, "als Referenzziel markiert");
  EXPECT_EQ(Changed[1].Details, "kein Referenzziel mehr");

  const TMemIniFile Ini(S.IniPath());
  EXPECT_FALSE(Ini.ReadBool("Ziel.1", "Referenzziel", false));
  EXPECT_EQ(Ini.ReadString("Ziel.1", "Referenzziel", "none"), "none");
  EXPECT_TRUE(Ini.ReadBool("Ziel.2", "Referenzziel", false));
  S.Reopen();
  EXPECT_FALSE(S->Targets().At(0).Reference);
  EXPECT_TRUE(S->Targets().At(1).Reference);
}

TEST(AlertSettings, StoredBesideTheOtherAlertKeys) {
  struct TCase {
    const char* Ini;
    bool Desktop, Tray;
  } Cases[] = {
      {"", true, false},  // defaults: notifications on, closing ends
      {"[Benachrichtigung]\r\nDesktopbenachrichtigung="
       "0\r\nSchliessenInInfobereich=1\r\n",
       false, true},
      {"[Benachrichtigung]\r\nDesktopbenachrichtigung="
       "ja\r\nSchliessenInInfobereich=2\r\n",
       true, true},
  };
  for (const TCase& C : Cases) {
    TTestSession S;
    S.WriteIni(QString::fromUtf8(C.Ini));
    S.Open();
    EXPECT_EQ(S->Settings().DesktopNotify, C.Desktop) << C.Ini;
    EXPECT_EQ(S->Settings().CloseToTray, C.Tray) << C.Ini;
    TMonSettings Changed = S->Settings();
    Changed.DesktopNotify = !C.Desktop;
    Changed.CloseToTray = !C.Tray;
    S->ApplySettings(Changed);
    const TMemIniFile Ini(S.IniPath());
    EXPECT_EQ(
        Ini.ReadBool("Benachrichtigung", "Desktopbenachrichtigung", C.Desktop),
        !C.Desktop);
    EXPECT_EQ(
        Ini.ReadBool("Benachrichtigung", "SchliessenInInfobereich", C.Tray),
        !C.Tray);
  }
}

}  // namespace
