// The five lines about the running program that the about box shows:
// targets, run, checking, outage log, raw data.
#include <QDateTime>
#include <QDir>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "TestSession.h"

namespace {

// Turns the literals with umlauts into QStrings, so that text can be appended to them with + and
// the comparison is QString against QString.
QString U(const char* Utf8) { return QString::fromUtf8(Utf8); }

class SessionSystemInfo : public ::testing::Test {
 protected:
  void SetUp() override { S.Open(); }

  // Count targets 127.0.0.1 …, the first Paused of them paused.
  void AddTargets(int Count, int Paused) {
    QStringList Addresses;
    for (int I = 0; I < Count; ++I)
      Addresses.append(QStringLiteral("127.0.0.%1").arg(I + 1));
    S->AddTargets(Addresses, QString(), ckIcmp, 0, QStringLiteral("Test"));
    // Paused must not exceed Count, since At(I) is asked for each position below it. New targets
    // start active, so one toggle pauses them.
    for (int I = 0; I < Paused; ++I) S->TogglePause(S->Targets().At(I).Id);
  }
  QStringList Lines() const {
    // A line end after the last line would show up here as an extra empty entry and break the
    // count of five.
    return S->SystemInfoText().split(QStringLiteral("\r\n"));
  }

  TTestSession S;
};

TEST_F(SessionSystemInfo, TargetsAndStoppedRun) {
  EXPECT_EQ(Lines()[0], "Ziele         : 0 (0 aktiv, 0 pausiert)");
  AddTargets(5, 2);
  ASSERT_FALSE(S->Running());
  const QStringList L = Lines();
  ASSERT_EQ(L.size(), 5);
  EXPECT_EQ(L[0], "Ziele         : 5 (3 aktiv, 2 pausiert)");
  EXPECT_EQ(L[1], U("Überwachung   : gestoppt"));
  EXPECT_EQ(L[2], U("Prüfung       : ") + S->Settings().Summary());
  EXPECT_EQ(L[3], "Protokoll     : " + S->OutageLogPath());
  EXPECT_FALSE(S->SystemInfoText().endsWith("\n"));
}

TEST_F(SessionSystemInfo, RunningRunAndRawData) {
  TMonSettings Settings = S->Settings();
  Settings.LogDir = S.Folder() + "/Logs";
  Settings.RawLog = true;
  S->SetSettings(Settings);
  AddTargets(1, 1);  // a run needs targets, not active ones
  // The clock has to be set before the start, whose time the run line shows. The seconds are
  // dropped: 09:41:05 reads 09:41.
  S.Clock.Set(DateTimeFromQt(QDateTime(QDate(2026, 12, 17), QTime(9, 41, 5))));
  S->StartMonitoring();
  ASSERT_TRUE(S->Running());
  QStringList L = Lines();
  EXPECT_EQ(L[0], "Ziele         : 1 (0 aktiv, 1 pausiert)");
  EXPECT_EQ(L[1], U("Überwachung   : läuft seit 17.12.2026 09:41"));
  EXPECT_EQ(L[4], "Rohdaten      : " +
                      QDir::toNativeSeparators(S.Folder() + "/Logs/Rohdaten"));
  // The local copy still holds LogDir, so only RawLog changes. The line then reads "aus" although
  // a folder is set and the run goes on.
  Settings.RawLog = false;
  S->SetSettings(Settings);
  EXPECT_EQ(Lines()[4], "Rohdaten      : aus");
}

}  // namespace
