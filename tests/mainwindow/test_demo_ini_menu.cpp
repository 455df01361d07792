// "Einstellungsdatei (INI) öffnen..." in demo mode: the demo has no INI file
// of its own and touches no files, so the command neither creates the data
// folder nor hands the real user's INI file to an editor; nor does the about
// box, which names the INI file.
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "DemoSource.h"
#include "QtPrinters.h"
#include "TestWindow.h"

namespace {

QStringList EntriesOf(const QString& Folder) {
  return QDir(Folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                QDir::Hidden);
}

TEST(DemoIniMenu, OpensNothingAndCreatesNoFolder) {
  TTestWindow Demo({QStringLiteral("-demo")});
  Trigger(*Demo, "actOpenIni");
  EXPECT_TRUE(Demo.Prompts->Opened.isEmpty())
      << Demo.Prompts->Opened.join(' ').toStdString();
  Demo.Close();
  EXPECT_EQ(EntriesOf(Demo.Config.Path()), QStringList());
}

TEST(DemoIniMenu, AboutBoxNamesTheDemosTextAndCreatesNoFolderEither) {
  TTestWindow Demo({QStringLiteral("-demo")});
  Trigger(*Demo, "actAbout");
  EXPECT_EQ(Demo.Prompts->AboutBoxes, 1);
  EXPECT_EQ(Demo.Prompts->LastIniText, QString::fromUtf8(DemoIniText));
  Demo.Close();
  EXPECT_EQ(EntriesOf(Demo.Config.Path()), QStringList());
}

TEST(DemoIniMenu, NormalModeSavesAndOpensTheIniFile) {
  TTestWindow W;
  Trigger(*W, "actOpenIni");
  ASSERT_EQ(W.Prompts->Opened.size(), 1);
  EXPECT_TRUE(W.Prompts->Opened[0].endsWith(QStringLiteral("/Zentrovia.ini")));
  EXPECT_TRUE(QFileInfo::exists(W.Prompts->Opened[0]));
}

}  // namespace
