// The minute aggregates on disk: kept across a restart and across a kill,
// and a damaged file never trusted.
#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QtEndian>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "LinkQuality.h"
#include "MinuteHistoryFile.h"
#include "TestSession.h"

namespace {

// The clock at a minute's first moment.
const TDateTime Start = MinuteStart(MinuteOf(46000.5));

// Checks one a second for Seconds seconds, every target answering with
// RttOf(target index, second), -1 for lost; a tick after each.
void RunFor(TTestSession& S, int Seconds,
            const std::function<double(int, int)>& RttOf) {
  for (int I = 0; I < Seconds; ++I) {
    QList<TProbeResult> Results;
    const auto& Items = S->Targets().Items();
    for (size_t T = 0; T < Items.size(); ++T) {
      const double Rtt = RttOf(int(T), I);
      Results.append(S.Result(*Items[T], Rtt >= 0, Rtt));
    }
    S.Queue(Results);
    S->Tick();
    S.Clock.AdvanceSeconds(1);
  }
}

double Steady(int Target, int Second) {
  if (Second % 20 == 19) return -1;  // 3 of 60 lost
  return Target == 0 ? 10 + Second % 5 : 40;
}

TTestSession& OpenWithTargets(TTestSession& S) {
  S.KeepHistory = true;
  S.Clock.Set(Start);
  S.Open();
  S->AddTargets({"127.0.0.1"}, "Eins", ckIcmp, 0, "");
  S->AddTargets({"127.0.0.2"}, "Zwei", ckTcp, 22, "");
  return S;
}

std::vector<TMinuteAggregate> MinutesOf(const TTestSession& S, int Index) {
  return MinuteAggregates(S->Targets().At(Index), Start - 1, Start + 1);
}

QString DayFile(const TTestSession& S) {
  return TMinuteHistoryFile::FileName(
      S.HistoryDir(), TMinuteHistoryFile::DayOfMinute(MinuteOf(Start)));
}

}  // namespace

TEST(MinuteHistory, TheDaySurvivesARestart) {
  TTestSession S;
  OpenWithTargets(S);
  S->StartMonitoring();
  RunFor(S, 150, Steady);  // two whole minutes and half of the third
  S.Reopen();              // the stop writes the half minute too

  ASSERT_EQ(S->Targets().Count(), 2);
  const std::vector<TMinuteAggregate> First = MinutesOf(S, 0);
  ASSERT_EQ(First.size(), 3u);
  EXPECT_DOUBLE_EQ(First[0].Start, Start);
  EXPECT_EQ(First[0].Checks, 60);
  EXPECT_EQ(First[0].Lost, 3);
  EXPECT_NEAR(First[0].Median, 12, 0.05);
  EXPECT_NEAR(First[0].Max, 14, 0.7);
  EXPECT_EQ(First[2].Checks, 30);
  const std::vector<TMinuteAggregate> Second = MinutesOf(S, 1);
  ASSERT_EQ(Second.size(), 3u);
  EXPECT_NEAR(Second[1].Median, 40, 0.1);
  EXPECT_NEAR(Second[1].Jitter, 0, 1e-6);
  EXPECT_TRUE(S->LoadProblems().isEmpty());

  // Checks of the same minute after the restart join its first half.
  S->StartMonitoring();
  RunFor(S, 30, Steady);
  S.Reopen();
  EXPECT_EQ(MinutesOf(S, 0)[2].Checks, 60);
  // Two days later the day is gone.
  S.Clock.AdvanceSeconds(2 * 86400.0);
  S.Reopen();
  EXPECT_TRUE(MinutesOf(S, 0).empty());
}

// Killed without a chance to write anything more: every minute that had
// ended before is there.
// Load does not wait for the files: the minutes come with the signal.
TEST(MinuteHistory, TheMinutesAreReadOnAThreadAndHandedOverLater) {
  TTestSession S;
  OpenWithTargets(S);
  S->StartMonitoring();
  RunFor(S, 150, Steady);
  S.AwaitHistory = false;
  S.Reopen();

  EXPECT_TRUE(S->MinuteHistoryLoading());
  EXPECT_TRUE(MinutesOf(S, 0).empty());  // handed over by the event loop
  QEventLoop Wait;
  bool Loaded = false;
  QObject::connect(&*S, &TMonitorSession::MinuteHistoryLoaded, &Wait, [&] {
    Loaded = true;
    Wait.quit();
  });
  QTimer::singleShot(10000, &Wait, &QEventLoop::quit);
  Wait.exec();
  ASSERT_TRUE(Loaded);
  EXPECT_FALSE(S->MinuteHistoryLoading());
  EXPECT_EQ(MinutesOf(S, 0).size(), 3u);
  EXPECT_EQ(MinutesOf(S, 1).size(), 3u);
}

// A run that ends before the minutes were handed over: what the files held
// and what the run added are both kept, a minute begun in both merged.
TEST(MinuteHistory, AStopBeforeTheHandOverLosesNothing) {
  TTestSession S;
  OpenWithTargets(S);
  S->StartMonitoring();
  RunFor(S, 125, Steady);  // minutes 0, 1 and 5 s of 2
  S.AwaitHistory = false;
  S.Reopen();
  ASSERT_TRUE(S->MinuteHistoryLoading());
  const qint64 Written = QFileInfo(DayFile(S)).size();
  S->StartMonitoring();
  RunFor(S, 65, Steady);  // the rest of minute 2, and minute 3 begun
  // Nothing appended while the file is being read.
  EXPECT_EQ(QFileInfo(DayFile(S)).size(), Written);
  S.AwaitHistory = true;
  S.Reopen();

  EXPECT_TRUE(S->LoadProblems().isEmpty());
  const std::vector<TMinuteAggregate> Minutes = MinutesOf(S, 0);
  ASSERT_EQ(Minutes.size(), 4u);
  EXPECT_EQ(Minutes[0].Checks, 60);
  EXPECT_EQ(Minutes[2].Checks, 60);
  EXPECT_EQ(Minutes[3].Checks, 10);
}

TEST(MinuteHistory, AKillLosesNoMoreThanTheLastMinute) {
  TTestSession S;
  S.KeepHistory = true;
  int Ready[2];
  ASSERT_EQ(pipe(Ready), 0);
  const pid_t Child = fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    close(Ready[0]);
    OpenWithTargets(S);
    S->StartMonitoring();
    RunFor(S, 200, Steady);  // 3 minutes written, the fourth in progress
    const char Done = 1;
    if (write(Ready[1], &Done, 1) != 1) _exit(2);
    for (;;) pause();
  }
  close(Ready[1]);
  char Done = 0;
  const ssize_t Got = read(Ready[0], &Done, 1);
  kill(Child, SIGKILL);
  int Status = 0;
  waitpid(Child, &Status, 0);
  close(Ready[0]);
  ASSERT_EQ(Got, 1) << "the child ended early";
  ASSERT_TRUE(WIFSIGNALED(Status));

  S.Clock.Set(Start + 300 / SecsPerDay);
  S.Open();
  ASSERT_EQ(S->Targets().Count(), 2);
  const std::vector<TMinuteAggregate> Minutes = MinutesOf(S, 1);
  ASSERT_EQ(Minutes.size(), 3u);
  for (const TMinuteAggregate& M : Minutes) {
    EXPECT_EQ(M.Checks, 60);
    EXPECT_NEAR(M.Median, 40, 0.1);
  }
  EXPECT_TRUE(S->LoadProblems().isEmpty());
}

TEST(MinuteHistory, ADamagedFileIsNeverTrusted) {
  const auto FlipByte = [](QByteArray& B, qsizetype At) {
    B[At] = char(B[At] ^ 0x40);
  };
  const struct {
    const char* Name;
    std::function<void(QByteArray&)> Damage;
    bool Damaged;
    size_t MinutesLeft;
  } Cases[] = {
      {"a bit of a minute flipped",
       [&](QByteArray& B) { FlipByte(B, B.size() - 20); }, true, 0},
      {"the header of another version", [&](QByteArray& B) { B[8] = 2; }, true,
       0},
      {"a sound record naming no known target",
       [](QByteArray& B) {
         const uint32_t Minute = qToLittleEndian(uint32_t(MinuteOf(Start)));
         QByteArray Payload(reinterpret_cast<const char*>(&Minute), 4);
         Payload += QByteArray("\x07\x00", 2) + QByteArray(8, '\x01');
         B += MinuteFileRecord(2, Payload);
       },
       true, 0},
      {"a record of an unknown type",
       [](QByteArray& B) { B += MinuteFileRecord(9, "x"); }, true, 0},
      {"garbage instead of a length",
       [](QByteArray& B) { B += QByteArray(64, '\xFF'); }, true, 0},
      // A kill while writing: the part of the record is left out silently.
      {"the last record cut short", [](QByteArray& B) { B.chop(7); }, false, 2},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTestSession S;
    OpenWithTargets(S);
    S->StartMonitoring();
    RunFor(S, 125, Steady);  // two minutes written
    S->Finish();
    S.Session.reset();
    QFile File(DayFile(S));
    ASSERT_TRUE(File.open(QIODevice::ReadWrite));
    QByteArray Bytes = File.readAll();
    C.Damage(Bytes);
    File.resize(0);
    File.write(Bytes);
    File.close();

    S.Open();
    EXPECT_EQ(MinutesOf(S, 0).size(), C.MinutesLeft);
    if (!C.Damaged) {
      EXPECT_TRUE(S->LoadProblems().isEmpty());
      continue;
    }
    ASSERT_EQ(S->LoadProblems().size(), 1);
    EXPECT_TRUE(S->LoadProblems()[0].startsWith(
        QString::fromUtf8("Verlaufsdatei beschädigt und nicht verwendet: ") +
        DayFile(S)))
        << S->LoadProblems()[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(DayFile(S) + ".beschaedigt"));
    // The next minutes go to a new file, which reads back.
    S->StartMonitoring();
    RunFor(S, 60, Steady);
    S.Reopen();
    EXPECT_TRUE(S->LoadProblems().isEmpty());
    EXPECT_EQ(MinutesOf(S, 0).size(), 2u);
  }
}

// A cut record is overwritten by the next one, so the file reads to its end.
TEST(MinuteHistory, AppendingAfterACutRecordKeepsTheFileWhole) {
  TTestSession S;
  OpenWithTargets(S);
  S->StartMonitoring();
  RunFor(S, 125, Steady);
  S->Finish();
  S.Session.reset();
  QFile File(DayFile(S));
  ASSERT_TRUE(File.open(QIODevice::ReadWrite));
  File.resize(File.size() - 5);
  File.close();

  S.Open();
  ASSERT_EQ(MinutesOf(S, 0).size(), 2u);  // the third was cut
  S->StartMonitoring();
  RunFor(S, 60, Steady);  // the third again, and the fourth
  S.Reopen();
  EXPECT_TRUE(S->LoadProblems().isEmpty());
  EXPECT_EQ(MinutesOf(S, 0).size(), 4u);
}

// "VerlaufTage" keeps up to a week: two days later the minutes are read
// back, eight days later they are gone (and so is their file).
TEST(MinuteHistory, TheDaysKeptFollowTheSetting) {
  TTestSession S;
  S.WriteIni("[Ueberwachung]\r\nVerlaufTage=7\r\n");
  OpenWithTargets(S);
  ASSERT_EQ(S->Settings().HistoryDays, 7);
  S->StartMonitoring();
  RunFor(S, 65, Steady);
  S.Reopen();
  S.Clock.AdvanceSeconds(2 * 86400.0);
  S.Reopen();
  EXPECT_EQ(MinutesOf(S, 0).size(), 2u);
  S.Clock.AdvanceSeconds(6 * 86400.0);
  S.Reopen();
  EXPECT_TRUE(MinutesOf(S, 0).empty());
  S.Reopen();  // the files of the days no longer kept are deleted
  EXPECT_FALSE(QFileInfo::exists(DayFile(S)));
}

// The clock set back into a day whose file was not the last one written:
// the minutes go on in that file, after what it held.
TEST(MinuteHistory, AClockSetBackAppendsToTheEarlierDaysFile) {
  TTestSession S;
  OpenWithTargets(S);
  S->StartMonitoring();
  RunFor(S, 65, Steady);  // minutes 0 and 1 of the first day
  S.Reopen();
  S.Clock.Set(Start + 1 - 600 / SecsPerDay);  // the next day
  S->StartMonitoring();
  RunFor(S, 65, Steady);
  S.Reopen();
  S.Clock.Set(Start + 120 / SecsPerDay);  // back: minutes 2 and 3
  S->StartMonitoring();
  RunFor(S, 65, Steady);
  S.Reopen();
  EXPECT_TRUE(S->LoadProblems().isEmpty());
  EXPECT_EQ(MinuteAggregates(S->Targets().At(0), Start, Start + 0.5).size(),
            4u);
}
