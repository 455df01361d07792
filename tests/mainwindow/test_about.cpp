// The main window's part of the about box: the status text about targets,
// run and logs, and handing both to the prompts.
#include <QDir>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "TempConfig.h"

#include "uMain.h"

namespace {

QString U(const char* Utf8) { return QString::fromUtf8(Utf8); }

class AboutInfo : public ::testing::Test {
 protected:
  void AddTargets(int Count, int Paused) {
    for (int I = 0; I < Count; ++I) {
      auto T = std::make_unique<TTarget>();
      T->Id = ++Window.FNextId;
      T->Address = QStringLiteral("127.0.0.%1").arg(I + 1);
      T->Active = I >= Paused;
      Window.FTargets.push_back(std::move(T));
    }
  }
  QStringList Lines() const {
    return Window.SystemInfoText().split(QStringLiteral("\r\n"));
  }

  TTempConfig Config;
  TScriptedPrompts* Prompts = new TScriptedPrompts;
  TfrmMain Window{QStringList{}, std::unique_ptr<TUserPrompts>(Prompts)};
};

TEST_F(AboutInfo, TargetsAndStoppedRun) {
  AddTargets(5, 2);
  Window.FRunning = false;
  const QStringList L = Lines();
  ASSERT_EQ(L.size(), 5);
  EXPECT_EQ(L[0], "Ziele         : 5 (3 aktiv, 2 pausiert)");
  EXPECT_EQ(L[1], U("Überwachung   : gestoppt"));
  EXPECT_EQ(L[2], U("Prüfung       : ") + Window.FSettings.Summary());
  EXPECT_EQ(L[3], "Protokoll     : " + Window.OutageLogPath());
  EXPECT_FALSE(Window.SystemInfoText().endsWith("\n"));
}

TEST_F(AboutInfo, RunningRunAndRawData) {
  Window.FRunning = true;
  Window.FStartTime =
      DateTimeFromQt(QDateTime(QDate(2026, 12, 17), QTime(9, 41, 5)));
  Window.FSettings.LogDir = Config.Path() + "/Logs";
  Window.FSettings.RawLog = true;
  QStringList L = Lines();
  EXPECT_EQ(L[0], "Ziele         : 0 (0 aktiv, 0 pausiert)");
  EXPECT_EQ(L[1], U("Überwachung   : läuft seit 17.12.2026 09:41"));
  EXPECT_EQ(L[4], "Rohdaten      : " + QDir::toNativeSeparators(
                                           Config.Path() + "/Logs/Rohdaten"));
  Window.FSettings.RawLog = false;
  EXPECT_EQ(Lines()[4], "Rohdaten      : aus");
}

TEST_F(AboutInfo, ShowAboutHandsIniPathAndTextToThePrompts) {
  AddTargets(2, 0);
  Window.ShowAbout();
  EXPECT_EQ(Prompts->AboutBoxes, 1);
  EXPECT_EQ(Prompts->LastSysInfo, Window.SystemInfoText());
  EXPECT_TRUE(Prompts->Messages.isEmpty());
}

}  // namespace
