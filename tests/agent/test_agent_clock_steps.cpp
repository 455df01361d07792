// The real agent while the wall clock is stepped back an hour and forward a
// day (libfaketime, the monotonic clocks left alone): the outage time in
// /metrics goes on as time passes and never falls, and each step is said
// once.
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "AgentProcess.h"
#include "NetNs.h"
#include "QtPrinters.h"

namespace {

const char* const FakeTimeLibrary =
    "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1";

double Seconds(const QString& Text) {
  bool Ok = false;
  const double V = Text.toDouble(&Ok);
  return Ok ? V : -1;
}

TEST(AgentClockSteps, OutageTimeGoesOnThroughStepsOfTheWallClock) {
  if (!QFile::exists(FakeTimeLibrary))
    GTEST_SKIP() << "libfaketime missing (Debian package faketime)";
  QTemporaryDir Dir;
  const QString Offset = Dir.path() + "/faketime";
  ASSERT_TRUE(WriteText(Offset, "+0\n"));
  const uint16_t Closed = ClosedLoopbackPort();
  const QString Ini = Dir.path() + "/agent/Zentrovia.ini";
  ASSERT_TRUE(WriteText(
      Ini, AgentIni(Dir.path() + "/logs",
                    {QStringLiteral("Adresse=127.0.0.1\r\nTcpPort=%1\r\n"
                                    "Bezeichnung=Zu")
                         .arg(Closed)})));
  QProcessEnvironment Fake;
  Fake.insert("LD_PRELOAD", FakeTimeLibrary);
  Fake.insert("FAKETIME_TIMESTAMP_FILE", Offset);
  Fake.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1");
  Fake.insert("FAKETIME_CACHE_DURATION", "1");
  TAgentProcess Agent(Dir.path(), Fake);
  ASSERT_TRUE(Agent.Start(TAgentProcess::Args(Ini)))
      << Agent.Stderr().toStdString();
  const QString Series =
      QStringLiteral(
          "zentrovia_outage_seconds_total{name=\"Zu\",address=\"127.0.0.1\","
          "check=\"tcp:%1\"}")
          .arg(Closed);
  const auto Outage = [&] {
    return Seconds(SampleValue(Agent.Metrics().Body, Series));
  };
  ASSERT_TRUE(WaitFor([&] { return Outage() >= 3; }, 15000))
      << Agent.Stderr().toStdString();

  for (const char* Step : {"-3600", "+82800"}) {  // back 1 h, then on 1 day
    SCOPED_TRACE(Step);
    const double Before = Outage();
    QElapsedTimer Took;
    Took.start();
    ASSERT_TRUE(WriteText(Offset, QByteArray(Step) + "\n"));
    double Last = Before;
    for (int I = 0; I < 8; ++I) {  // four seconds, looked at twice a second
      QThread::msleep(500);
      const double Now = Outage();
      EXPECT_GE(Now, Last) << "a counter never falls";
      Last = Now;
    }
    const double Passed = double(Took.elapsed()) / 1000;
    EXPECT_GE(Last - Before, Passed - 2.5) << "the outage went on";
    EXPECT_LE(Last - Before, Passed + 1.5) << "only time that passed";
  }
  const QString Err = Agent.Stderr();
  EXPECT_EQ(Err.count("Systemuhr um 1 h 00 min zurückgestellt"), 1)
      << Err.toStdString();
  EXPECT_EQ(Err.count("Systemuhr um 1 T 00 h vorgestellt"), 1)
      << Err.toStdString();
  Agent.Signal(SIGTERM);
  EXPECT_EQ(Agent.Finish(), 0);
}

}  // namespace
