// "Einstellungsdatei (INI) öffnen..." in demo mode: the demo has no INI file
// of its own and touches no files, so the command neither creates the data
// folder nor hands the real user's INI file to an editor; nor does the about
// box, which names the INI file.
#include <QDir>

#include <gtest/gtest.h>

#include "TestWindow.h"

namespace {

TEST(DemoIniMenu, OpensNothingAndCreatesNoFolder) {
  TTestWindow Demo({QStringLiteral("-demo")});
  Demo->MenuOpenIniClick();
  EXPECT_TRUE(Demo.Prompts->Opened.isEmpty())
      << Demo.Prompts->Opened.join(' ').toStdString();
  Demo.Close();
  EXPECT_EQ(
      QDir(Demo.Config.Path())
          .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
      QStringList());
}

TEST(DemoIniMenu, AboutBoxCreatesNoFolderEither) {
  TTestWindow Demo({QStringLiteral("-demo")});
  Demo->ShowAbout();
  EXPECT_EQ(Demo.Prompts->AboutBoxes, 1);
  Demo.Close();
  EXPECT_EQ(
      QDir(Demo.Config.Path())
          .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
      QStringList());
}

TEST(DemoIniMenu, NormalModeSavesAndOpensTheIniFile) {
  TTestWindow W;
  W->MenuOpenIniClick();
  ASSERT_EQ(W.Prompts->Opened.size(), 1);
  EXPECT_TRUE(W.Prompts->Opened[0].endsWith(QStringLiteral("/Zentrovia.ini")));
  EXPECT_TRUE(QFileInfo::exists(W.Prompts->Opened[0]));
}

}  // namespace
