// What the user types or pastes into the address and name edits: control
// characters become blanks as they enter, a paste cut at the edit's limit
// is cut back to its last whole address, and an add of more addresses than
// can be monitored says so.
#include <QCoreApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "IniFile.h"
#include "QtPrinters.h"
#include "TestWindow.h"

namespace {

TEST(EditText, PastedLineBreaksAndTabsBecomeBlanks) {
  const struct {
    const char* What;
    QString Pasted;
    QString Shown;
  } Cases[] = {
      {"line breaks", "x\r\n[Hersteller]\r\nWeb=1", "x  [Hersteller]  Web=1"},
      {"tab and escape", "a\tb\x1B", "a b "},
      {"a NUL", QString("a") + QChar(0) + "b", "a b"},
      {"plain text", "Router Halle 2", "Router Halle 2"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TSessionWindow W;
    for (QLineEdit* Edit : {W.Ui().edName, W.Ui().edAddress}) {
      Edit->clear();
      Edit->insert(C.Pasted);
      EXPECT_EQ(Edit->text(), C.Shown);
    }
  }
}

// Through the window into the INI file and the log, and back.
TEST(EditText, APastedNameKeepsTheIniFileAndTheLogWhole) {
  TSessionWindow W;
  W.Ui().edAddress->insert("127.0.0.1");
  W.Ui().edName->insert("x\n[Hersteller]\nWeb=http://example.invalid");
  W.Ui().btnAdd->click();
  ASSERT_EQ(W.Session().Targets().Count(), 1);
  const QString Kept = "x [Hersteller] Web=http://example.invalid";
  EXPECT_EQ(W.Session().Targets().At(0).Name, Kept);
  EXPECT_FALSE(TMemIniFile(W.S.IniPath()).SectionExists("Hersteller"));

  const qsizetype Events = W.Session().Events().size();
  W.Reopen();
  ASSERT_EQ(W.Session().Targets().Count(), 1);
  EXPECT_EQ(W.Session().Targets().At(0).Name, Kept);
  ASSERT_EQ(W.Session().Events().size(), Events);
  EXPECT_EQ(W.Session().Events().last().Target, Kept);
}

TEST(EditText, APasteCutAtTheLimitEndsAtItsLastWholeAddress) {
  TSessionWindow W;
  QLineEdit* Edit = W.Ui().edAddress;
  QString List;
  for (int I = 0; List.size() < Edit->maxLength() + 100; ++I)
    List +=
        QString("10.%1.%2.%3, ").arg(I / 65536).arg(I / 256 % 256).arg(I % 256);
  // Shifted until the limit falls in the middle of an address.
  const int Max = Edit->maxLength();
  while (IsAddressSeparator(List[Max - 1]) || IsAddressSeparator(List[Max]))
    List.prepend(' ');
  Edit->insert(List);  // what a paste does
  QCoreApplication::processEvents();
  const QString Kept = Edit->text();
  EXPECT_LT(Kept.size(), Edit->maxLength());
  EXPECT_TRUE(List.startsWith(Kept));
  // The text ends at a separator, so its last address is whole.
  EXPECT_TRUE(Kept.endsWith(", ")) << Kept.right(20).toStdString();
  ASSERT_EQ(W.Prompts->Messages.size(), 1);
  EXPECT_TRUE(W.Prompts->Messages[0].startsWith(
      QString("Die Eingabe ist länger als %1 Zeichen").arg(Edit->maxLength())));
}

TEST(EditText, TheEditHoldsAListOf2000HostNames) {
  TSessionWindow W;
  QString List;
  for (int I = 0; I < 2000; ++I)
    List += QString("ziel-%1.lager.example, ").arg(I, 4, 10, QChar('0'));
  ASSERT_GT(List.size(), 32767);  // more than a line edit holds by default
  W.Ui().edAddress->insert(List);
  EXPECT_EQ(W.Ui().edAddress->text(), List);
  W.Ui().btnAdd->click();
  EXPECT_EQ(W.Session().Targets().Count(), 2000);
}

TEST(EditText, AnAddBeyondTheLimitSaysTheRestWasNotRead) {
  TSessionWindow W;
  W.Ui().edAddress->insert(
      "10.0.0.0-10.0.3.255, 10.0.4.0-10.0.7.255, 10.0.8.0-10.0.8.9");
  W.Ui().btnAdd->click();
  EXPECT_EQ(W.Session().Targets().Count(), 2000);
  EXPECT_TRUE(W.Ui().lblStatus->text().contains(
      "der Rest der Eingabe wurde nicht gelesen"))
      << W.Ui().lblStatus->text().toStdString();
}

}  // namespace
