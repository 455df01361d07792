// Files the session could not read at start (a pipe or a folder where the
// INI file or the outage log should be): the window starts at once and
// tells the user in a message box and the status line.
#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include "FileKinds.h"
#include "QtPrinters.h"
#include "TestWindow.h"

namespace {

TEST(StartProblems, AnUnreadableLogIsToldOnceTheWindowRuns) {
  TSessionWindow W;
  W.Close();
  const QString Log = W.S.LogDir() + "/Ausfallprotokoll.csv";
  ASSERT_TRUE(MakeFileKind(TFileKind::Fifo, Log));
  // The session tests see that this returns at once; widgets may not be
  // made on the watchdog's thread.
  W.Open();
  const QString Text = "Ausfallprotokoll kann nicht gelesen werden: " + Log +
                       " (keine normale Datei)";
  EXPECT_EQ(W.Ui().lblStatus->text(), Text);
  EXPECT_TRUE(W.Prompts->Messages.isEmpty()) << "not before the loop runs";
  QCoreApplication::processEvents();
  EXPECT_EQ(W.Prompts->Messages, QStringList{Text});
}

}  // namespace
