// The main window's part of the about box: the status text about targets,
// run and logs, and handing both to the prompts.
#include <QDir>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "TestWindow.h"

#include "uMain.h"

namespace {

QString U(const char* Utf8) { return QString::fromUtf8(Utf8); }

class AboutInfo : public ::testing::Test {
 protected:
  void AddTargets(int Count, int Paused) {
    for (int I = 0; I < Count; ++I) {
      auto T = std::make_unique<TTarget>();
      T->Id = ++W->FNextId;
      T->Address = QStringLiteral("127.0.0.%1").arg(I + 1);
      T->Active = I >= Paused;
      W->FTargets.push_back(std::move(T));
    }
  }
  QStringList Lines() const {
    return W->SystemInfoText().split(QStringLiteral("\r\n"));
  }

  TTestWindow W;
};

TEST_F(AboutInfo, TargetsAndStoppedRun) {
  AddTargets(5, 2);
  W->FRunning = false;
  const QStringList L = Lines();
  ASSERT_EQ(L.size(), 5);
  EXPECT_EQ(L[0], "Ziele         : 5 (3 aktiv, 2 pausiert)");
  EXPECT_EQ(L[1], U("Überwachung   : gestoppt"));
  EXPECT_EQ(L[2], U("Prüfung       : ") + W->FSettings.Summary());
  EXPECT_EQ(L[3], "Protokoll     : " + W->OutageLogPath());
  EXPECT_FALSE(W->SystemInfoText().endsWith("\n"));
}

TEST_F(AboutInfo, RunningRunAndRawData) {
  W->FRunning = true;
  W->FStartTime =
      DateTimeFromQt(QDateTime(QDate(2026, 12, 17), QTime(9, 41, 5)));
  W->FSettings.LogDir = W.Config.Path() + "/Logs";
  W->FSettings.RawLog = true;
  QStringList L = Lines();
  EXPECT_EQ(L[0], "Ziele         : 0 (0 aktiv, 0 pausiert)");
  EXPECT_EQ(L[1], U("Überwachung   : läuft seit 17.12.2026 09:41"));
  EXPECT_EQ(L[4], "Rohdaten      : " + QDir::toNativeSeparators(
                                           W.Config.Path() + "/Logs/Rohdaten"));
  W->FSettings.RawLog = false;
  EXPECT_EQ(Lines()[4], "Rohdaten      : aus");
  W->FRunning = false;  // no engine behind it to stop
}

TEST_F(AboutInfo, ShowAboutHandsIniPathAndTextToThePrompts) {
  AddTargets(2, 0);
  W->ShowAbout();
  EXPECT_EQ(W.Prompts->AboutBoxes, 1);
  EXPECT_EQ(W.Prompts->LastSysInfo, W->SystemInfoText());
  EXPECT_TRUE(W.Prompts->Messages.isEmpty());
}

}  // namespace
