// The window's alerts on a real desktop: an X server (Xvfb), a D-Bus
// session with the notification server dunst, whose history is read back
// with dunstctl, and the tray trayer. run-desktop-tests.sh starts them; each
// suite runs only in the set-up it is meant for (ZENTROVIA_DESKTOP).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTest>
#include <QThread>

#include <functional>

#include "IcmpEcho.h"
#include "IpAddress.h"
#include "QtPrinters.h"
#include "TestWindow.h"
#include "TrayIcon.h"

namespace {

bool InSetUp(const char* Mode) {
  return qEnvironmentVariable("ZENTROVIA_DESKTOP") == QLatin1String(Mode);
}

#define SKIP_UNLESS_DESKTOP(Mode)                                   \
  do {                                                              \
    if (!InSetUp(Mode))                                             \
      GTEST_SKIP() << "runs under run-desktop-tests.sh " << (Mode); \
  } while (0)

bool WaitFor(const std::function<bool()>& Done, int Ms = 5000) {
  QElapsedTimer Clock;
  Clock.start();
  while (Clock.elapsed() < Ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (Done()) return true;
    QThread::msleep(20);
  }
  return Done();
}

QByteArray Dunstctl(const QStringList& Args) {
  QProcess P;
  P.start(QStringLiteral("dunstctl"), Args);
  P.waitForFinished(5000);
  return P.readAllStandardOutput();
}

// One field ("message", "body") of every notification dunst showed,
// oldest first. Closes what is displayed, so that it moves into the
// history.
QStringList ShownField(const QString& Field) {
  Dunstctl({QStringLiteral("close-all")});
  QThread::msleep(100);
  const QJsonArray All =
      QJsonDocument::fromJson(Dunstctl({QStringLiteral("history")}))
          .object()
          .value(QStringLiteral("data"))
          .toArray()
          .at(0)
          .toArray();
  QStringList Values;
  for (const QJsonValue& Entry : All)
    Values.prepend(Entry.toObject()
                       .value(Field)
                       .toObject()
                       .value(QStringLiteral("data"))
                       .toString());
  return Values;
}

// The formatted messages ("kritisch: …" or "normal: …" by urgency, see
// dunstrc).
QStringList ShownMessages() { return ShownField(QStringLiteral("message")); }
QStringList ShownBodies() { return ShownField(QStringLiteral("body")); }

// Messages that arrive after the ones already there.
QStringList NewMessages(qsizetype Before, int WaitMs = 3000,
                        qsizetype Expected = 1) {
  QStringList Shown;
  WaitFor(
      [&] {
        Shown = ShownMessages();
        return Shown.size() >= Before + Expected;
      },
      WaitMs);
  return Shown.mid(Before);
}

const QString Targets5 = QStringLiteral(
    "[Ueberwachung]\r\nAusfallNach=1\r\nErreichbarNach=1\r\nAutostart=0\r\n"
    "[Benachrichtigung]\r\nSignalton=0\r\n%1"
    "[Ziele]\r\nAnzahl=5\r\n"
    "[Ziel.1]\r\nAdresse=192.0.2.1\r\nBezeichnung=Router Büro\r\n%2"
    "[Ziel.2]\r\nAdresse=192.0.2.2\r\nBezeichnung=Drucker\r\n{3}"
    "[Ziel.3]\r\nAdresse=192.0.2.3\r\nBezeichnung=NAS\r\n{3}"
    "[Ziel.4]\r\nAdresse=192.0.2.4\r\nBezeichnung=Kamera\r\n{3}"
    "[Ziel.5]\r\nAdresse=192.0.2.5\r\nBezeichnung=Telefon\r\n{3}");

// The finished trace of R: 198.18.0.2 answers at hop 1, hops 2 to 4 are
// silent.
TPathTrace EndsAfterHop1(const TTraceRequest& R) {
  TPathTrace Done;
  Done.Request = R;
  Done.Done = true;
  for (int32_t Number = 1; Number <= 4; ++Number) {
    TPathHop Hop;
    Hop.Hop = Number;
    Hop.Asked = 3;
    if (Number == 1) {
      TryParseIpLiteral(QStringLiteral("198.18.0.2"), Hop.Address);
      Hop.Answered = 3;
      Hop.RttMs = 0.5;
      Hop.IcmpStatus = IcmpStatus::TtlExpiredTransit;
    }
    Done.Hops.append(Hop);
  }
  return Done;
}

class TDesktopWindow : public TSessionWindow {
 public:
  // OtherKeys go into the sections of the four targets after the first.
  explicit TDesktopWindow(const QString& Settings = {},
                          const QString& RouterKeys = {},
                          const QString& OtherKeys = {})
      : TSessionWindow(QString(Targets5)
                           .replace(QStringLiteral("{3}"), OtherKeys)
                           .arg(Settings, RouterKeys)) {}

  const TTarget& At(int Index) const { return Session().Targets().At(Index); }
  // One check a second later for every target; the listed ones fail.
  void Cycle(const QList<int>& Failing) {
    S.Clock.AdvanceSeconds(2);
    QList<TProbeResult> Results;
    for (int I = 0; I < Session().Targets().Count(); ++I)
      Results.append(S.Result(At(I), !Failing.contains(I)));
    S.Queue(Results);
    Session().Tick();
  }
};

// --- With dunst and trayer
// -----------------------------------------------------

TEST(DesktopWithServer, OutagesAndReturnsReachTheDesktop) {
  SKIP_UNLESS_DESKTOP("full");
  TDesktopWindow W;
  W.Session().StartMonitoring();
  W.Cycle({});
  const qsizetype Before = ShownMessages().size();

  W.Cycle({0});
  EXPECT_EQ(NewMessages(Before), QStringList{"kritisch: Ausfall: Router Büro"});
  EXPECT_TRUE(ShownBodies().last().startsWith(
      QStringLiteral("192.0.2.1 – Zeitüberschreitung · seit ")));

  W.Cycle({0, 1, 2, 3, 4});
  EXPECT_EQ(
      NewMessages(Before + 1),
      QStringList{"kritisch: 4 Ziele ausgefallen: Drucker, NAS, Kamera …"});

  W.Cycle({1, 2, 3, 4});
  EXPECT_EQ(NewMessages(Before + 2),
            QStringList{"normal: Wieder erreichbar: Router Büro (192.0.2.1) "
                        "nach 4 s"});
  W.Cycle({});
  EXPECT_EQ(
      NewMessages(Before + 3),
      QStringList{"normal: 4 Ziele wieder erreichbar: Drucker, NAS, Kamera …"});
}

TEST(DesktopWithServer, ClickShowsTheWindowWithTheTargetSelected) {
  SKIP_UNLESS_DESKTOP("full");
  TDesktopWindow W;
  W.Session().StartMonitoring();
  W.Cycle({});
  W.Window->hide();
  ShownMessages();  // nothing displayed any more

  W.Cycle({2});
  ASSERT_TRUE(WaitFor([] {
    return Dunstctl({"count", "displayed"}).trimmed() == "1";
  }));
  Dunstctl({QStringLiteral("action"), QStringLiteral("0")});
  EXPECT_TRUE(WaitFor([&] { return W.Window->isVisible(); }));
  EXPECT_EQ(W->TargetsPanel().Selected(), &W.At(2));
}

TEST(DesktopWithServer, SettingOffSendsNothing) {
  SKIP_UNLESS_DESKTOP("full");
  TDesktopWindow W(QStringLiteral("Desktopbenachrichtigung=0\r\n"));
  W.Session().StartMonitoring();
  const qsizetype Before = ShownMessages().size();
  W.Cycle({0, 1});
  W.Cycle({});
  WaitFor([] { return false; }, 800);
  EXPECT_EQ(ShownMessages().size(), Before);
}

TEST(DesktopWithServer, LostOwnConnectionIsOneNotification) {
  SKIP_UNLESS_DESKTOP("full");
  TDesktopWindow W({}, QStringLiteral("Referenzziel=1\r\n"));
  W.Session().StartMonitoring();
  W.Cycle({});
  const qsizetype Before = ShownMessages().size();

  W.Cycle({0, 1, 2, 3, 4});
  EXPECT_EQ(NewMessages(Before),
            QStringList{"kritisch: Eigene Verbindung unterbrochen"});
  W.Cycle({});
  EXPECT_EQ(NewMessages(Before + 1),
            QStringList{"normal: Eigene Verbindung wieder da"});
  WaitFor([] { return false; }, 500);
  EXPECT_EQ(ShownMessages().size(), Before + 2);  // nothing of the targets
}

// The notification of the lost own connection takes the path of the
// reference target once its trace is done.
TEST(DesktopWithServer, LostOwnConnectionNamesWhereTheReferencePathEnds) {
  SKIP_UNLESS_DESKTOP("full");
  TDesktopWindow W({}, QStringLiteral("Referenzziel=1\r\n"));
  W.Session().StartMonitoring();
  W.Cycle({});
  const qsizetype Before = ShownMessages().size();
  W.Cycle({0, 1, 2, 3, 4});
  ASSERT_TRUE(WaitFor([] {
    return Dunstctl({"count", "displayed"}).trimmed() == "1";
  }));
  QList<TTraceRequest> Own;
  for (const TTraceRequest& R : W.S.Sources.TraceRequests)
    if (R.Reference) Own.append(R);
  ASSERT_EQ(Own.size(), 1);
  W.S.Sources.TraceQueue.push_back(EndsAfterHop1(Own[0]));
  W.Session().Tick();
  WaitFor([] { return false; }, 800);

  EXPECT_EQ(ShownMessages().mid(Before),
            QStringList{"kritisch: Eigene Verbindung unterbrochen"});
  const QString Body = ShownBodies().last();
  EXPECT_TRUE(
      Body.contains("\nüber Router Büro: bis Hop 1 (198.18.0.2) "
                    "erreichbar, ab Hop 2 keine Antwort\n"))
      << Body.toStdString();
}

TEST(DesktopWithServer, FailingNameServersAreOneNotification) {
  SKIP_UNLESS_DESKTOP("full");
  TDesktopWindow W;
  W.Session().StartMonitoring();
  const qsizetype Before = ShownMessages().size();
  Q_EMIT W.Session().NameResolutionDisturbed(
      QStringLiteral("keine Antwort vom Namensserver"));
  EXPECT_EQ(NewMessages(Before),
            QStringList{QString::fromUtf8("normal: Namensauflösung gestört")});
}

TEST(DesktopWithServer, TrayIconShowsTheWorstState) {
  SKIP_UNLESS_DESKTOP("full");
  ASSERT_TRUE(WaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }))
      << "trayer did not start";
  TDesktopWindow W;
  TTrayIcon& Tray = *(&W->TrayAlerts().Tray());
  Tray.Refresh();
  ASSERT_TRUE(Tray.Shown());
  EXPECT_EQ(Tray.Color(), 0xFF8A8A8Au);
  EXPECT_EQ(Tray.ToolTip(), "KP-Zentrovia – Überwachung gestoppt");

  W.Session().StartMonitoring();
  W.Cycle({});
  Tray.Refresh();
  EXPECT_EQ(Tray.Color(), W->Skin().Colors().StateUp);
  EXPECT_EQ(Tray.ToolTip(), "KP-Zentrovia – 5 erreichbar");
  W.Cycle({3});
  Tray.Refresh();
  EXPECT_EQ(Tray.Color(), 0xFFE5484Du);
  EXPECT_EQ(Tray.ToolTip(), "KP-Zentrovia – 1 Ausfall, 4 erreichbar");
  EXPECT_EQ(Tray.Icon()->toolTip(), Tray.ToolTip());

  // What the tray shows on the screen: the green logo mark, and the red
  // badge over its lower right corner.
  QRect Where;
  ASSERT_TRUE(WaitFor([&] {
    Where = Tray.Icon()->geometry();
    return Where.width() > 4;
  })) << "the icon was not embedded";
  // Asked again each time: the tray may still move the icon into place.
  int MarkPixels = 0, BadgePixels = 0;
  EXPECT_TRUE(WaitFor(
      [&] {
        Where = Tray.Icon()->geometry();
        const QImage Shot = QGuiApplication::primaryScreen()
                                ->grabWindow(0, Where.x(), Where.y(),
                                             Where.width(), Where.height())
                                .toImage();
        MarkPixels = BadgePixels = 0;
        for (int Y = 0; Y < Shot.height(); ++Y)
          for (int X = 0; X < Shot.width(); ++X) {
            const QColor C = Shot.pixelColor(X, Y);
            const bool Lower = X > Shot.width() / 2 && Y > Shot.height() / 2;
            MarkPixels += !Lower && C.green() > 120 &&
                          C.green() > C.red() + 40 && C.green() > C.blue() + 40;
            BadgePixels +=
                Lower && C.red() > 180 && C.green() < 120 && C.blue() < 120;
          }
        return MarkPixels > 8 && BadgePixels > 8;
      },
      10000))
      << MarkPixels << " pixels of the mark, " << BadgePixels
      << " of the badge";

  QStringList Items;
  for (const QAction* A : Tray.Menu()->actions()) Items.append(A->text());
  EXPECT_EQ(Items, (QStringList{"Fenster anzeigen", "Überwachung stoppen", "",
                                "Beenden"}));
}

// A shown window that closes into the tray, monitoring on.
class TTrayWindow : public TDesktopWindow {
 public:
  TTrayWindow()
      : TDesktopWindow(QStringLiteral("SchliessenInInfobereich=1\r\n")) {
    Window->TrayAlerts().Refresh();
    Session().StartMonitoring();
    Window->show();
  }
};

TEST(DesktopWithServer, ClosingGoesToTheTrayAndBeendenEnds) {
  SKIP_UNLESS_DESKTOP("full");
  ASSERT_TRUE(WaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
  TTrayWindow W;
  QSignalSpy Closed(W.Window.get(), &TfrmMain::Closed);
  ASSERT_TRUE(WaitFor([&] { return W.Window->isVisible(); }));

  EXPECT_FALSE(W.Window->close());
  EXPECT_FALSE(W.Window->isVisible());
  EXPECT_TRUE(W.Session().Running());  // monitoring goes on
  EXPECT_EQ(Closed.count(), 0);
  W.Cycle({1});
  EXPECT_EQ(W.Session().Targets().At(1).State, tsDown);

  const QList<QAction*> Items = (&W->TrayAlerts().Tray())->Menu()->actions();
  Items[0]->trigger();  // "Fenster anzeigen"
  EXPECT_TRUE(W.Window->isVisible());
  Items[1]->trigger();  // "Überwachung stoppen"
  EXPECT_FALSE(W.Session().Running());
  Items[1]->trigger();
  EXPECT_TRUE(W.Session().Running());

  Items[3]->trigger();  // "Beenden"
  EXPECT_EQ(Closed.count(), 1);
  EXPECT_FALSE(W.Session().Running());
  EXPECT_EQ(W.Session().Events().last().Kind, ekStop);
  EXPECT_TRUE(
      W.Session().Events().last().Details.startsWith("Programm beendet"));
}

// The window manager's close goes to the tray; Ctrl+Q and "Beenden" end the
// program. The close event is the one the platform sends the window when
// the window manager asks it to close.
TEST(DesktopWithServer, WindowManagerCloseGoesToTheTrayCtrlQEnds) {
  SKIP_UNLESS_DESKTOP("full");
  ASSERT_TRUE(WaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
  TTrayWindow W;
  QSignalSpy Closed(W.Window.get(), &TfrmMain::Closed);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W.Window.get()));

  QCloseEvent ByWindowManager;
  QGuiApplication::sendEvent(W.Window->windowHandle(), &ByWindowManager);
  EXPECT_FALSE(ByWindowManager.isAccepted());
  EXPECT_FALSE(W.Window->isVisible());
  EXPECT_TRUE(W.Session().Running());
  EXPECT_EQ(Closed.count(), 0);

  Q_EMIT W->TrayAlerts().ShowWindowRequested(0);  // the tray icon's click
  ASSERT_TRUE(QTest::qWaitForWindowActive(W.Window.get()));
  QTest::keyClick(W.Ui().sgTargets, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(Closed.count(), 1);
  EXPECT_FALSE(W.Session().Running());
}

// The outage notification names where the path ends once the trace is
// done: the notification shown is replaced, not joined by a second one.
TEST(DesktopWithServer, TheFinishedTraceUpdatesTheOutageNotification) {
  SKIP_UNLESS_DESKTOP("full");
  TDesktopWindow W;
  TMonSettings NoChecks = W.Session().Settings();
  NoChecks.PathCheckMin = 0;
  W.Session().ApplySettings(NoChecks);
  W.Session().StartMonitoring();
  W.Cycle({});
  const qsizetype Before = ShownMessages().size();

  W.Cycle({0});
  ASSERT_TRUE(WaitFor([] {
    return Dunstctl({"count", "displayed"}).trimmed() == "1";
  }));
  ASSERT_EQ(W.S.Sources.TraceRequests.size(), 1);
  const TPathTrace Done = EndsAfterHop1(W.S.Sources.TraceRequests[0]);
  W.S.Sources.TraceQueue.push_back(Done);
  W.Session().Tick();
  // The replacement travels over the bus; dunst keeps one notification.
  WaitFor([] { return false; }, 800);
  EXPECT_EQ(Dunstctl({"count", "displayed"}).trimmed(), "1");

  const QStringList Messages = ShownMessages();
  ASSERT_EQ(Messages.size(), Before + 1);
  EXPECT_EQ(Messages.last(), "kritisch: Ausfall: Router Büro");
  const QString Body = ShownBodies().last();
  EXPECT_TRUE(Body.startsWith("192.0.2.1 – Zeitüberschreitung · seit "))
      << Body.toStdString();
  EXPECT_TRUE(
      Body.endsWith("\nbis Hop 1 (198.18.0.2) erreichbar, ab Hop 2 "
                    "keine Antwort"))
      << Body.toStdString();

  // Once closed, a later trace of the same outage brings nothing back.
  WaitFor([] { return false; }, 300);  // the server's word that it closed
  W.S.Sources.TraceQueue.push_back(Done);
  W.Session().Tick();
  WaitFor([] { return false; }, 500);
  EXPECT_EQ(ShownMessages().size(), Before + 1);
}

// A branch router and the targets behind it: one alert that counts them.
TEST(DesktopWithServer, ABranchRouterIsOneAlertNamingItsDependants) {
  SKIP_UNLESS_DESKTOP("full");
  TDesktopWindow W({}, {}, QStringLiteral("AbhaengigVon=192.0.2.1\r\n"));
  W.Session().StartMonitoring();
  W.Cycle({});
  const qsizetype Before = ShownMessages().size();
  W.Cycle({0, 1, 2, 3, 4});
  EXPECT_EQ(NewMessages(Before),
            QStringList{"kritisch: Ausfall: Router Büro – 4 abhängige Ziele "
                        "nicht erreichbar"});
  WaitFor([] { return false; }, 500);
  EXPECT_EQ(ShownMessages().size(), Before + 1);
}

// During maintenance outages are logged with "(Wartung)" and alert nobody,
// nor do their returns.
TEST(DesktopWithServer, MaintenanceKeepsTheAlertsAway) {
  SKIP_UNLESS_DESKTOP("full");
  TDesktopWindow W;
  W.Session().StartMonitoring();
  W.Cycle({});
  W.Session().StartMaintenance(TMonitorSession::TMaintenanceScope::OfAll(),
                               mlOneHour);
  const qsizetype Before = ShownMessages().size();
  W.Cycle({0, 2});
  W.Cycle({});
  WaitFor([] { return false; }, 800);
  EXPECT_EQ(ShownMessages().mid(Before), QStringList{});
  int Noted = 0;
  for (const TMonEvent& E : W.Session().Events())
    Noted += E.Kind == ekDown && E.Details.contains("(Wartung)");
  EXPECT_EQ(Noted, 2);
}

// A flapping target gives one "Ziel unstabil", and no more notifications
// of its outages and returns while it flaps.
TEST(DesktopWithServer, AFlappingTargetAlertsOnce) {
  SKIP_UNLESS_DESKTOP("full");
  TDesktopWindow W;
  TAlertSettings Rule = W.Session().AlertSettings();
  Rule.FlapChanges = 2;
  Rule.FlapMinutes = 10;
  W.Session().ApplyAlertSettings(Rule);
  QSignalSpy Unstable(&W.Session(), &TMonitorSession::UnstableAlert);
  W.Session().StartMonitoring();
  W.Cycle({});
  for (int I = 0; I < 6 && Unstable.isEmpty(); ++I) {
    W.Cycle({0});
    W.Cycle({});
  }
  ASSERT_EQ(Unstable.count(), 1);
  WaitFor([] { return false; }, 500);
  const QStringList Shown = ShownMessages();
  EXPECT_EQ(Shown.count("kritisch: Ziel unstabil: Router Büro (192.0.2.1)"), 1)
      << Shown.join(" | ").toStdString();
  EXPECT_TRUE(ShownBodies().contains(
      "mehr als 2 Wechsel in 10 min – Ausfälle werden nicht einzeln "
      "gemeldet, bis das Ziel 10 min ruhig bleibt."))
      << ShownBodies().join(" | ").toStdString();

  for (int I = 0; I < 3; ++I) {
    W.Cycle({0});
    W.Cycle({});
  }
  WaitFor([] { return false; }, 800);
  EXPECT_EQ(ShownMessages().mid(Shown.size()), QStringList());
}

// dunst as set up here reads no markup ("body-markup" is not among its
// capabilities): the body goes out as it is, quotes, ampersand and angle
// brackets unescaped. Read on the bus, as the server receives it.
TEST(DesktopWithServer, BodyIsPlainTextForAServerWithoutMarkup) {
  SKIP_UNLESS_DESKTOP("full");
  QProcess Monitor;
  Monitor.start(QStringLiteral("dbus-monitor"),
                {QStringLiteral("--session"),
                 QStringLiteral("interface='org.freedesktop.Notifications',"
                                "member='Notify'")});
  ASSERT_TRUE(Monitor.waitForStarted(5000));
  WaitFor([] { return false; }, 500);  // its match rule is in place

  TDesktopWindow W;
  const QString Name = QStringLiteral("Lager \"Sued\" & <Halle>");
  const TTarget& First = W.At(0);
  W.Session().ChangeTarget(First.Id, First.Address, Name, ckIcmp, 0);
  W.Session().StartMonitoring();
  W.Cycle({});
  const qsizetype Before = ShownMessages().size();
  W.Cycle({0, 1});
  ASSERT_EQ(NewMessages(Before).size(), 1);

  QByteArray Seen;
  const QByteArray Expected = "string \"Ausfall: " + Name.toUtf8() +
                              " \xc2\xb7 192.0.2.1 \xe2\x80\x93 ";
  WaitFor([&] {
    Seen += Monitor.readAllStandardOutput();
    return Seen.contains(Expected);
  });
  Monitor.terminate();
  Monitor.waitForFinished(2000);
  EXPECT_TRUE(Seen.contains(Expected)) << Seen.toStdString();
  EXPECT_FALSE(Seen.contains("&quot;")) << Seen.toStdString();
}

// --- Without a notification service, without a bus, without a tray -----------

// Outages, returns and a lost connection raise alerts that have nowhere to
// go: nothing may fail, and nothing may be printed.
void NothingFailsAndNothingIsPrinted() {
  EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  TDesktopWindow W(QStringLiteral("SchliessenInInfobereich=1\r\n"),
                   QStringLiteral("Referenzziel=1\r\n"));
  static int Printed = 0;
  Printed = 0;
  const QtMessageHandler Old = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString&) { ++Printed; });
  W.Session().StartMonitoring();
  for (int I = 0; I < 5; ++I) {
    W.Cycle({1, 2});
    W.Cycle({});
  }
  W.Cycle({0, 1, 2, 3, 4});
  W.Cycle({});
  WaitFor([] { return false; }, 1000);
  qInstallMessageHandler(Old);
  EXPECT_EQ(Printed, 0);
  int Lost = 0;
  for (const TMonEvent& E : W.Session().Events()) Lost += E.Kind == ekOwnLost;
  EXPECT_EQ(Lost, 1);

  // Without a tray, closing ends the program as always.
  QSignalSpy Closed(W.Window.get(), &TfrmMain::Closed);
  W.Window->show();
  EXPECT_TRUE(W.Window->close());
  EXPECT_EQ(Closed.count(), 1);
  EXPECT_FALSE(W.Session().Running());
}

TEST(DesktopWithoutService, NothingFailsAndNothingIsPrinted) {
  SKIP_UNLESS_DESKTOP("noservice");
  NothingFailsAndNothingIsPrinted();
}

TEST(DesktopWithoutBus, NothingFailsAndNothingIsPrinted) {
  SKIP_UNLESS_DESKTOP("nobus");
  NothingFailsAndNothingIsPrinted();
}

}  // namespace
