// The monitoring run: probe orders, start and stop with their events,
// applying a batch of results (stale ones dropped, one alert per batch), the
// update cycle, and a real run against loopback targets.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "TempConfig.h"
#include "TestWindow.h"

#include "uMain.h"

namespace {

QString U(const char* Utf8) { return QString::fromUtf8(Utf8); }

class Monitoring : public ::testing::Test {
 protected:
  // The prompts object is handed over to the window, and the raw pointer kept here is how a test
  // reads messages and beeps afterwards. It may be used only while W lives. Logs go to the
  // temporary folder, and FEvents is emptied so that a test can count events from zero.
  void SetUp() override {
    auto P = std::make_unique<TScriptedPrompts>();
    Prompts = P.get();
    W = std::make_unique<TfrmMain>(QStringList{}, std::move(P));
    W->FSettings.LogDir = Dir.path() + "/logs";
    W->FEvents.clear();
  }

  // Registers a target by hand in the three containers of the window, past the input checks, so
  // tests may use addresses such as "A" or the same address twice. FTargets owns the object, while
  // FById and FView hold raw pointers to it. The returned reference survives later additions,
  // because a growing vector moves the unique_ptr and not the target.
  TTarget& AddTarget(const QString& Address, TCheckKind Kind = ckIcmp,
                     uint16_t Port = 0, bool Active = true) {
    auto T = std::make_unique<TTarget>();
    T->Id = ++W->FNextId;
    T->Address = Address;
    T->Kind = Kind;
    T->Port = Port;
    T->Active = Active;
    TTarget& Ref = *T;
    W->FById.insert(T->Id, T.get());
    W->FView.prepend(T.get());  // table order differs from adding order
    // Comes last because the move empties T; the pointers for FById and FView have to be taken
    // before it.
    W->FTargets.push_back(std::move(T));
    return Ref;
  }

  // Builds the answer to an order as it stands at this moment: the Gen of the target is copied
  // now, so raising it later makes this result stale. No success is ever set, so the result counts
  // as a failure by the defaults of TProbeResult.
  static TProbeResult Failed(const TTarget& T, const QString& Info,
                             TDateTime Time = Now()) {
    TProbeResult R;
    R.Id = T.Id;
    R.Gen = T.Gen;
    R.Time = Time;
    R.Info = Info;
    return R;
  }

  // Returns the data lines of the raw log, or an empty list if the file cannot be opened. A file
  // "header, a, b" with a line end after each splits into four pieces, the last one empty, and
  // leaves a and b. This relies on the file having a header and ending with a line end.
  QStringList RawLines() const {
    QFile F(W->RawLogPath(Now()));
    if (!F.open(QIODevice::ReadOnly)) return {};
    QStringList Lines = QString::fromUtf8(F.readAll()).split("\r\n");
    Lines.removeFirst();  // header
    Lines.removeLast();   // after the last line end
    return Lines;
  }

  QList<TMonEvent> EventsOf(TEventKind Kind) const {
    QList<TMonEvent> Found;
    for (const TMonEvent& E : W->FEvents)
      if (E.Kind == Kind) Found.append(E);
    return Found;
  }

  TTempConfig Config;
  QTemporaryDir Dir;
  TScriptedPrompts* Prompts = nullptr;
  // Declared last so that it is destroyed first, while the temporary folder and configuration it
  // works with still exist.
  std::unique_ptr<TfrmMain> W;
};

// The targets get the ids 1, 2 and 3, and the second is inactive, so orders 1 and 3 remain. FView
// holds them as 3, 2, 1, which shows that BuildJobs follows FTargets and not the table.
TEST_F(Monitoring, OrdersForActiveTargetsInAddingOrder) {
  AddTarget("127.0.0.1");
  AddTarget("127.0.0.2", ckIcmp, 0, false);
  TTarget& C = AddTarget("127.0.0.3", ckTcp, 8080);
  C.Gen = 4;
  const QList<TProbeJob> Jobs = W->BuildJobs();
  ASSERT_EQ(Jobs.size(), 2);
  EXPECT_EQ(Jobs[0].Id, 1);
  EXPECT_EQ(Jobs[0].Address, "127.0.0.1");
  EXPECT_EQ(Jobs[0].Kind, ckIcmp);
  EXPECT_EQ(Jobs[1].Id, 3);
  // The order carries the generation of its target, so that ApplyResults can later tell whether
  // the result still fits.
  EXPECT_EQ(Jobs[1].Gen, 4);
  EXPECT_EQ(Jobs[1].Kind, ckTcp);
  EXPECT_EQ(Jobs[1].Port, 8080);
  W->PushJobs();  // without an engine: nothing to hand over
}

TEST_F(Monitoring, StartWithoutTargetsIsRefused) {
  W->StartMonitoring();
  EXPECT_EQ(Prompts->Messages,
            QStringList{U("Bitte zuerst mindestens ein Ziel hinzufügen.")});
  EXPECT_FALSE(W->FRunning);
  EXPECT_FALSE(W->FEngine);
  EXPECT_TRUE(W->FEvents.isEmpty());
}

// A target is present, so the refusal cannot come from the empty list.
TEST_F(Monitoring, DemoModeNeverStartsARun) {
  AddTarget("127.0.0.1");
  W->FDemo = true;
  W->StartMonitoring();
  EXPECT_FALSE(W->FRunning);
  EXPECT_FALSE(W->FEngine);
}

// With its only target paused, the run has a real engine but nothing to probe, so the event list
// stays predictable: exactly one start and one stop event.
TEST_F(Monitoring, StartAndStopWithAllTargetsPaused) {
  TTarget& A = AddTarget("127.0.0.1", ckIcmp, 0, false);
  // Taken before the click as the lower bound for FStartTime.
  const TDateTime Before = Now();
  W->btnStartClick();
  ASSERT_TRUE(W->FRunning);
  EXPECT_TRUE(W->FEngine);
  EXPECT_GE(W->FStartTime, Before);
  EXPECT_EQ(A.State, tsPaused);
  EXPECT_EQ(W->FStatusMsg, U("Überwachung gestartet: 0 Ziele."));
  EXPECT_EQ(W->FMiStart->text(), U("Überwachung stoppen"));
  ASSERT_EQ(W->FEvents.size(), 1);
  const TMonEvent Start = W->FEvents[0];
  EXPECT_EQ(Start.Kind, ekStart);
  EXPECT_EQ(Start.Target, "Alle Ziele");
  EXPECT_EQ(Start.Address, "");
  EXPECT_EQ(Start.Details, U("0 aktive Ziele  ·  ") + W->FSettings.Summary());
  W->btnStartClick();  // start twice does not happen: this one stops
  EXPECT_FALSE(W->FRunning);
  EXPECT_FALSE(W->FEngine);
  ASSERT_EQ(W->FEvents.size(), 2);
  EXPECT_EQ(W->FEvents[1].Kind, ekStop);
  EXPECT_TRUE(
      W->FEvents[1].Details.startsWith(U("vom Anwender gestoppt, Laufzeit ")))
      << W->FEvents[1].Details.toStdString();
  EXPECT_EQ(A.State, tsPaused);
  EXPECT_EQ(W->FStatusMsg, U("Überwachung gestoppt."));
  W->StopMonitoring("Programm beendet");  // outside a run: nothing
  EXPECT_EQ(W->FEvents.size(), 2);
}

// An active target goes from stopped to unknown at the start and back to stopped at the end, while
// an inactive one is paused throughout. Only active targets are counted, hence 1 of the 2.
TEST_F(Monitoring, StartCountsActiveTargetsAndResetsStates) {
  TTarget& A = AddTarget("127.0.0.1");
  TTarget& B = AddTarget("127.0.0.1", ckIcmp, 0, false);
  A.State = tsStopped;
  W->StartMonitoring();
  EXPECT_EQ(A.State, tsUnknown);
  EXPECT_EQ(B.State, tsPaused);
  ASSERT_FALSE(W->FEvents.isEmpty());
  EXPECT_TRUE(W->FEvents[0].Details.startsWith(U("1 aktive Ziele  ·  ")));
  W->StopMonitoring("Programm beendet");
  EXPECT_EQ(A.State, tsStopped);
  EXPECT_EQ(B.State, tsPaused);
}

// A simulated run (no engine) stopped while A and B are in outage.
TEST_F(Monitoring, StopNamesTheTargetsInOutage) {
  // C is added between the two and is not down, so it must be missing from the text. The names
  // come in adding order, A before B, although FView holds them the other way round.
  TTarget& A = AddTarget("A");
  AddTarget("C");
  TTarget& B = AddTarget("B");
  W->FRunning = true;
  // A TDateTime counts in days, so 125 seconds are the fraction 125 / SecsPerDay. The details must
  // then read 2 min 05 s.
  W->FStartTime = Now() - 125 / SecsPerDay;
  A.Down = B.Down = true;
  W->StopMonitoring("vom Anwender gestoppt");
  ASSERT_EQ(W->FEvents.size(), 1);
  const TMonEvent& E = W->FEvents[0];
  EXPECT_EQ(E.Kind, ekStop);
  // A stop event carries a negative Duration; the run time appears only in its details.
  EXPECT_LT(E.Duration, 0);
  EXPECT_EQ(E.Details, U("vom Anwender gestoppt, Laufzeit 2 min 05 s – zu "
                         "diesem Zeitpunkt im Ausfall: A, B"));
  EXPECT_EQ(A.State, tsStopped);
  EXPECT_FALSE(W->FRunning);
}

// Results of orders issued before a removal, a pause or a change of the
// target never reach it; only applied results reach the raw data.
TEST_F(Monitoring, StaleResultsAreDropped) {
  W->FSettings.RawLog = true;
  TTarget& Kept = AddTarget("127.0.0.1");
  TTarget& Paused = AddTarget("127.0.0.2");
  TTarget& Changed = AddTarget("127.0.0.3", ckTcp, 80);
  TTarget Removed;
  Removed.Id = 99;
  // The batch has to be built before the changes below, so that its results carry the state in
  // which the orders were issued.
  const QList<TProbeResult> Batch{
      Failed(Removed, "entfernt"), Failed(Paused, "pausiert"),
      Failed(Changed, "alter Port"), Failed(Kept, "frisch")};
  // Gen stays as it was here, so the inactive state alone has to be enough to drop the result.
  Paused.Active = false;
  Changed.Port = 81;
  // This is what separates the two results for this target: the one in Batch has the old
  // generation, the one built in the next statement has the new one.
  ++Changed.Gen;
  // Five results go in and two are applied: "frisch" and "neuer Port", in the order of the batch.
  W->ApplyResults(Batch + QList{Failed(Changed, "neuer Port")});
  const QStringList Lines = RawLines();
  ASSERT_EQ(Lines.size(), 2);
  EXPECT_TRUE(Lines[0].endsWith("\"frisch\""));
  EXPECT_TRUE(Lines[1].endsWith("\"neuer Port\""));
  EXPECT_TRUE(W->FTargetsDirty);
}

TEST_F(Monitoring, EmptyBatchDoesNothing) {
  W->FTargetsDirty = false;
  W->ApplyResults({});
  EXPECT_FALSE(W->FTargetsDirty);
  W->ProcessResults();  // no engine
  EXPECT_FALSE(W->FTargetsDirty);
}

// A and B fail in one batch: two events, one beep. Their second failure is no new outage and stays
// silent, then C brings the second beep. With Beep off, D still gets its event, which ends the
// count at four events and two beeps.
TEST_F(Monitoring, OneAlertPerBatchWithNewOutages) {
  // A single failure is enough for an outage, so each first result below takes effect at once.
  W->FSettings.FailCount = 1;
  W->FSettings.Beep = true;
  TTarget& A = AddTarget("127.0.0.1");
  TTarget& B = AddTarget("127.0.0.2");
  TTarget& C = AddTarget("127.0.0.3");
  W->ApplyResults({Failed(A, "x"), Failed(B, "x")});
  EXPECT_EQ(EventsOf(ekDown).size(), 2);
  EXPECT_EQ(Prompts->Beeps, 1);
  W->ApplyResults({Failed(A, "x"), Failed(B, "x")});  // still down
  EXPECT_EQ(Prompts->Beeps, 1);
  W->ApplyResults({Failed(C, "x")});
  EXPECT_EQ(Prompts->Beeps, 2);
  W->FSettings.Beep = false;
  TTarget& D = AddTarget("127.0.0.4");
  W->ApplyResults({Failed(D, "x")});
  EXPECT_EQ(Prompts->Beeps, 2);
  EXPECT_EQ(EventsOf(ekDown).size(), 4);
}

TEST_F(Monitoring, AlertRestoresAMinimizedWindowWhenSet) {
  W->FSettings.Beep = false;
  W->show();
  W->showMinimized();
  // Lets pending window events be handled before the minimized state is relied on.
  QCoreApplication::processEvents();
  W->FSettings.BringToFront = false;
  W->Alert();
  EXPECT_TRUE(W->isMinimized());
  W->FSettings.BringToFront = true;
  W->Alert();
  QCoreApplication::processEvents();
  EXPECT_FALSE(W->isMinimized());
  EXPECT_EQ(Prompts->Beeps, 0);
}

TEST_F(Monitoring, UpdateCycleRedrawsWhenDirtyOrOnceASecond) {
  W->FTargetsDirty = true;
  // A fresh time stamp rules out the one-second rule, so only the dirty flag can cause this
  // redraw.
  W->FLastRefresh = TickCount64();
  W->tmrUpdateTimer();
  EXPECT_FALSE(W->FTargetsDirty);
  const uint64_t Redrawn = W->FLastRefresh;
  W->tmrUpdateTimer();  // clean and less than a second later
  EXPECT_EQ(W->FLastRefresh, Redrawn);
  // Moves the last redraw a second into the past instead of waiting. Without a redraw the stamp
  // would stay at Redrawn - 1000 and fail the check below.
  W->FLastRefresh -= 1000;
  W->tmrUpdateTimer();
  EXPECT_GE(W->FLastRefresh, Redrawn);
}

// --- A real run against loopback targets, driven by the window's timer ------

// Runs the event loop (and so the 250 ms timer) until Done or the time is up.
template <typename TDone>
bool RunUntil(TDone Done, int TimeoutMs) {
  QElapsedTimer Clock;
  Clock.start();
  while (!Done() && Clock.elapsed() < TimeoutMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents returns as soon as nothing is pending; the pause keeps the loop from using a
    // full core.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Asked once more, so that a state reached in the last round still counts after the time is up.
  return Done();
}

// A TCP socket listening on a free loopback port; connects to it succeed
// (the kernel completes them) until it is closed, then they are refused.
class TLoopbackListener {
 public:
  // Binds to port 0, which lets the kernel pick a free port, and reads the choice back with
  // getsockname. If a step fails, Port stays 0, and that is the only sign of it, so callers have
  // to check it.
  TLoopbackListener() {
    FSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Addr{};
    Addr.sin_family = AF_INET;
    Addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Len = sizeof(Addr);
    if (FSocket < 0 ||
        bind(FSocket, reinterpret_cast<sockaddr*>(&Addr), sizeof(Addr)) != 0 ||
        listen(FSocket, 64) != 0 ||
        getsockname(FSocket, reinterpret_cast<sockaddr*>(&Addr), &Len) != 0)
      return;
    Port = ntohs(Addr.sin_port);
  }
  ~TLoopbackListener() { Close(); }
  // May be called repeatedly: the handle is set to -1, so the destructor does not close it again
  // after an early Close. Port keeps its value.
  void Close() {
    if (FSocket >= 0) close(FSocket);
    FSocket = -1;
  }
  uint16_t Port = 0;

 private:
  int FSocket = -1;
};

// Adds a target the way a user does. The check kind serves as the index in the method box, so both
// must keep the same order.
void AddThroughInput(TTestWindow& W, int Method, uint16_t Port) {
  W.Ui().edAddress->setText("127.0.0.1");
  W.Ui().cbMethod->setCurrentIndex(Method);
  W.Ui().edPort->setText(QString::number(Port));
  W->btnAddClick();
}

TEST(MonitoringRun, LoopbackTargetsThroughTheTimer) {
  // Both sockets are open at the same time, which gives them different ports. Closing the second
  // one afterwards leaves a known port on which nobody listens.
  TLoopbackListener Open, Closed;
  const uint16_t OpenPort = Open.Port, ClosedPort = Closed.Port;
  ASSERT_NE(OpenPort, 0);
  ASSERT_NE(ClosedPort, 0);
  Closed.Close();

  TTestWindow W;
  QTemporaryDir Dir;
  W->FSettings.LogDir = Dir.path() + "/logs";
  W->FSettings.IntervalSec = 1;
  W->FSettings.TimeoutMs = 500;
  W->FSettings.FailCount = 1;
  W->FSettings.RecoverCount = 1;
  W->FSettings.RawLog = true;
  W->FSettings.Beep = true;
  AddThroughInput(W, ckIcmp, 0);
  AddThroughInput(W, ckTcp, OpenPort);
  AddThroughInput(W, ckTcp, ClosedPort);
  ASSERT_EQ(W->FTargets.size(), 3u);
  const TTarget& Icmp = *W->FTargets[0];
  const TTarget& Listening = *W->FTargets[1];
  const TTarget& Refusing = *W->FTargets[2];
  ASSERT_TRUE(W->tmrUpdate->isActive());

  W->btnStartClick();
  ASSERT_TRUE(W->FRunning);
  // Two probes per target are required, so the run has to repeat its orders. At an interval of one
  // second, ten seconds leave ample room.
  const bool Settled = RunUntil(
      [&] {
        return Icmp.State == tsUp && Listening.State == tsUp && Refusing.Down &&
               Icmp.Sent >= 2 && Listening.Sent >= 2 && Refusing.Sent >= 2;
      },
      10000);
  EXPECT_TRUE(Settled) << "ICMP " << int(Icmp.State) << " "
                       << Icmp.LastInfo.toStdString() << ", TCP open "
                       << int(Listening.State) << " "
                       << Listening.LastInfo.toStdString() << ", TCP closed "
                       << int(Refusing.State);
  // The refusing target has failed at least twice by now, but only its first failure opened an
  // outage.
  EXPECT_EQ(W.Prompts->Beeps, 1);
  W->btnStartClick();
  EXPECT_FALSE(W->FRunning);
  EXPECT_FALSE(W->FEngine);

  // Events: the three additions, start, one outage, stop naming it.
  QList<TEventKind> Kinds;
  for (const TMonEvent& E : W->FEvents)
    if (E.Kind != ekAdded) Kinds.append(E.Kind);
  EXPECT_EQ(Kinds, (QList<TEventKind>{ekStart, ekDown, ekStop}));
  const TMonEvent& Stop = W->FEvents.last();
  EXPECT_TRUE(Stop.Details.endsWith(U(" – zu diesem Zeitpunkt im Ausfall: ") +
                                    Refusing.DisplayName()))
      << Stop.Details.toStdString();

  // The outage log holds exactly these events, byte for byte.
  QByteArray Expected(
      "\xEF\xBB\xBFZeit;Ziel;Adresse;Ereignis;Dauer;Dauer (s);"
      "Details\r\n");
  for (const TMonEvent& E : W->FEvents)
    Expected += EventToCsv(E).toUtf8() + "\r\n";
  QFile Log(W->OutageLogPath());
  ASSERT_TRUE(Log.open(QIODevice::ReadOnly));
  EXPECT_EQ(Log.readAll(), Expected);

  // Raw data: one line per applied result, in the format of the file.
  QFile Raw(W->RawLogPath(Now()));
  ASSERT_TRUE(Raw.open(QIODevice::ReadOnly));
  const QByteArray RawBytes = Raw.readAll();
  ASSERT_TRUE(
      RawBytes.startsWith("\xEF\xBB\xBFZeit;Ziel;Adresse;IP-Adresse;"
                          "Ergebnis;Antwortzeit (ms);Details\r\n"));
  QStringList Lines = QString::fromUtf8(RawBytes).split("\r\n");
  Lines.removeFirst();
  // An empty last piece proves that the file ends with a complete line.
  EXPECT_EQ(Lines.takeLast(), "");
  EXPECT_EQ(Lines.size(), Icmp.Sent + Listening.Sent + Refusing.Sent);
  // Digits, a decimal comma and one more digit, such as "0,4".
  const QRegularExpression Rtt("^\\d+,\\d$");
  const QString RefusingAddress = Refusing.AddressText();
  for (const QString& Line : Lines) {
    // The fields follow the header: 2 is the address, 3 the IP address, 4 the outcome, 5 the
    // response time and 6 the details.
    const QStringList F = SplitCsvLine(Line, ';');
    ASSERT_EQ(F.size(), 7) << Line.toStdString();
    EXPECT_EQ(F[3], "127.0.0.1") << Line.toStdString();
    if (F[2] == RefusingAddress) {
      EXPECT_EQ(F[4], "keine Antwort");
      EXPECT_EQ(F[5], "");
      EXPECT_EQ(F[6], QStringLiteral("Port %1 geschlossen").arg(ClosedPort));
    } else {
      EXPECT_EQ(F[4], "OK") << Line.toStdString();
      EXPECT_TRUE(Rtt.match(F[5]).hasMatch()) << Line.toStdString();
      EXPECT_EQ(F[6], "");
    }
  }
}

}  // namespace
