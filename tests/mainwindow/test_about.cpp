// The main window's part of the about box: it hands the session's name of
// the INI file and the session's lines about the running program to the
// prompts.
#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "TestWindow.h"

namespace {

TEST(AboutInfo, ShowAboutHandsTheSessionsTextsToThePrompts) {
  TSessionWindow W(
      QStringLiteral("[Ziele]\r\nAnzahl=2\r\n[Ziel.1]\r\nAdresse=127.0.0.1\r\n"
                     "[Ziel.2]\r\nAdresse=127.0.0.2\r\nAktiv=0\r\n"));
  Trigger(*W, "actAbout");
  EXPECT_EQ(W.Prompts->AboutBoxes, 1);
  EXPECT_EQ(W.Prompts->LastIniText, W.S.IniPath());
  EXPECT_EQ(W.Prompts->LastSysInfo, W.Session().SystemInfoText());
  EXPECT_TRUE(W.Prompts->LastSysInfo.startsWith(
      QStringLiteral("Ziele         : 2 (1 aktiv, 1 pausiert)\r\n")));
  EXPECT_TRUE(W.Prompts->Messages.isEmpty());
}

}  // namespace
