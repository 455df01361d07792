// The agent's journal under lasting faults: each distinct notice once, then
// at most once a minute, however the faults alternate.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "AgentProcess.h"
#include "ManualClock.h"
#include "NoticeThrottle.h"

TEST(NoticeThrottle, AlternatingTextsAreEachSaidOnceAMinute) {
  TManualClock Clock;
  TNoticeThrottle Throttle(Clock);
  int SaidA = 0, SaidB = 0;
  // Two faults every second for three minutes (as two logs that both fail).
  for (int Second = 0; Second < 180; ++Second) {
    SaidA += Throttle.Admit(QStringLiteral("A")) ? 1 : 0;
    SaidB += Throttle.Admit(QStringLiteral("B")) ? 1 : 0;
    Clock.AdvanceSeconds(1);
  }
  EXPECT_EQ(SaidA, 3);
  EXPECT_EQ(SaidB, 3);
}

TEST(NoticeThrottle, ATextThatCameBackAfterAPauseIsSaidAtOnce) {
  TManualClock Clock;
  TNoticeThrottle Throttle(Clock);
  EXPECT_TRUE(Throttle.Admit(QStringLiteral("A")));
  Clock.AdvanceSeconds(59);
  EXPECT_FALSE(Throttle.Admit(QStringLiteral("A")));
  EXPECT_TRUE(Throttle.Admit(QStringLiteral("B"))) << "another text";
  Clock.AdvanceSeconds(1);
  EXPECT_TRUE(Throttle.Admit(QStringLiteral("A"))) << "a minute later";
  // A step of the wall clock does not bring a text back early.
  Clock.StepWallSeconds(3600);
  EXPECT_FALSE(Throttle.Admit(QStringLiteral("A")));
}

// The outage log and the raw data both fail at every cycle in a folder
// that cannot be made: two texts in turn, each said once.
TEST(AgentNotices, TwoLastingFaultsDoNotFloodTheJournal) {
  QTemporaryDir Dir;
  const QString Blocker = Dir.path() + "/kein-ordner";
  ASSERT_TRUE(WriteText(Blocker, "a file where the log folder would be"));
  const QString Ini = Dir.path() + "/agent/Zentrovia.ini";
  ASSERT_TRUE(
      WriteText(Ini, AgentIni(Blocker + "/Protokoll", {"Adresse=127.0.0.1"},
                              "Rohdaten=1\r\n")));
  TAgentProcess Agent(Dir.path());
  ASSERT_TRUE(Agent.Start(TAgentProcess::Args(Ini)))
      << Agent.Stderr().toStdString();
  const auto Count = [&](const char* Text) {
    return Agent.Stderr().count(QString::fromUtf8(Text));
  };
  ASSERT_TRUE(
      WaitFor([&] { return Count("Rohdaten konnten nicht") > 0; }, 10000))
      << Agent.Stderr().toStdString();
  QThread::msleep(4000);  // four more cycles, each failing twice
  EXPECT_EQ(Count("Ausfallprotokoll konnte nicht geschrieben"), 1)
      << Agent.Stderr().toStdString();
  EXPECT_EQ(Count("Rohdaten konnten nicht geschrieben"), 1)
      << Agent.Stderr().toStdString();
  Agent.Signal(SIGTERM);
  EXPECT_EQ(Agent.Finish(), 0);
}
