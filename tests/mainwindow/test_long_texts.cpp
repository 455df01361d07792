// A name or an address of a megabyte from a hand-edited INI file stays in
// the user's list, paused, but what the window shows of it is short: laid
// out whole, it cost more than a second at every refresh of the table.
#include <QComboBox>
#include <QLabel>
#include <QTableView>

#include <gtest/gtest.h>

#include "SessionIni.h"
#include "TargetsModel.h"
#include "TestWindow.h"

namespace {

TEST(LongTexts, AMegabyteAddressIsShownShortAndLoadsPaused) {
  const QString Huge(1024 * 1024, 'a');
  TSessionWindow W("[Ziele]\r\nAnzahl=1\r\n[Ziel.1]\r\nAdresse=" + Huge +
                   "\r\nBezeichnung=" + Huge + "\r\n");
  ASSERT_EQ(W.Session().Targets().Count(), 1);
  EXPECT_EQ(W.Session().Targets().At(0).Address, Huge);
  SelectTarget(*W, &W.Session().Targets().At(0));

  const QAbstractItemModel* Table = W.Ui().sgTargets->model();
  for (int Column = 0; Column < Table->columnCount(); ++Column)
    EXPECT_LE(Table->index(0, Column).data().toString().size(), 257)
        << "column " << Column;
  EXPECT_EQ(Table->index(0, tcState).data().toString(), "Pausiert");
  EXPECT_EQ(Table->index(0, tcLastInfo).data().toString(),
            QString::fromUtf8("Ungültige Adresse – bitte korrigieren"));
  EXPECT_LE(W.Ui().lblChart->text().size(), 600);
  for (int I = 0; I < W.Ui().cbFilter->count(); ++I)
    EXPECT_LE(W.Ui().cbFilter->itemText(I).size(), 600);

  Trigger(*W, "actPause");  // resume refused: the address is invalid
  ASSERT_EQ(W.Prompts->Messages.size(), 1);
  EXPECT_LE(W.Prompts->Messages[0].size(), 300);
}

}  // namespace
