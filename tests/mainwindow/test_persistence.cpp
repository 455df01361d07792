// The window's own layout, kept by its session in the INI file: column
// widths, the sort, the chart band's height and range, the outage filter and
// the skin survive a restart, and stored values are checked when they are
// shown.
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSplitter>
#include <QTableView>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "TargetsModel.h"
#include "TestWindow.h"

namespace {

// Opens a window on a scripted session, changes or presets its layout, and compares what a later
// window shows. The path under test runs from the widgets into the INI file and back: Reopen
// closes one window and builds the next from what was stored. Widths and ChartHeight read the
// state off the live widgets, so the tests see what the user would see and not just the stored
// keys.
QList<int> Widths(const QTableView* Grid) {
  QList<int> Result;
  const QHeaderView* Header = Grid->horizontalHeader();
  for (int N = 0; N < Header->count(); ++N)
    Result.append(Header->sectionSize(N));
  return Result;
}

// Pane 1 of the splitter is the chart band; value() gives 0 instead of failing if that pane does
// not exist.
int ChartHeight(const TSessionWindow& W) {
  return W.Ui().spChart->sizes().value(1);
}

// A start that welcomes the user: auto-start when the settings ask for it.
TStartPlan WelcomePlan() {
  TStartPlan Plan;
  Plan.Welcome = true;
  return Plan;
}

TEST(WindowLayout, SurvivesARestart) {
  TSessionWindow W;
  W->show();
  W.Ui().edAddress->setText("127.0.0.1");
  W.Ui().edName->setText(QString::fromUtf8("Übergabe Nord"));
  W->btnAddClick();
  TMonSettings Settings = W.Session().Settings();
  // A target is stored by now and the window is reopened with the welcoming plan, so without this
  // the run would start and the last two checks would fail.
  Settings.AutoStart = false;
  W.Session().ApplySettings(Settings);
  W.Ui().sgTargets->horizontalHeader()->resizeSection(0, 150);
  W.Ui().sgEvents->horizontalHeader()->resizeSection(2, 222);
  // The first click on a header sorts upwards, the second on the same one turns the order round.
  W->TargetsHeaderClick(tcCheck);
  W->TargetsHeaderClick(tcCheck);  // descending
  W.Ui().spChart->setSizes({200, 300});
  W.Ui().cbRange->setCurrentIndex(3);
  W.Ui().chkOnlyOutages->setChecked(true);
  W->MenuSkinClick(skLight);
  // Read back from the header after the resizing, so the comparison covers the untouched columns
  // as well as the one made 150 wide.
  const QList<int> TargetWidths = Widths(W.Ui().sgTargets);
  const QList<int> EventWidths = Widths(W.Ui().sgEvents);
  ASSERT_EQ(TargetWidths.size(), TargetColumnCount);
  ASSERT_EQ(EventWidths.size(), 6);

  W.Reopen(WelcomePlan());
  W->show();
  ASSERT_EQ(W.Session().Targets().Count(), 1);
  EXPECT_EQ(W.Session().Targets().At(0).Name,
            QString::fromUtf8("Übergabe Nord"));
  EXPECT_EQ(Widths(W.Ui().sgTargets), TargetWidths);
  EXPECT_EQ(Widths(W.Ui().sgEvents), EventWidths);
  EXPECT_EQ(W->TargetsPanel().SortColumn(), tcCheck);
  EXPECT_FALSE(W->TargetsPanel().SortAscending());
  EXPECT_EQ(ChartHeight(W), 300);
  EXPECT_EQ(W.Ui().cbRange->currentIndex(), 3);
  EXPECT_TRUE(W.Ui().chkOnlyOutages->isChecked());
  EXPECT_EQ(W->Skin().Kind(), skLight);
  EXPECT_FALSE(W.Session().Running()) << "auto-start was switched off";
  EXPECT_EQ(W.S.Sources.Started, 0);
}

TEST(WindowLayout, StoredLayoutIsShownAndSavedUnchanged) {
  TSessionWindow W(
      "[Ueberwachung]\r\nAutostart=0\r\n"
      "[Ziele]\r\nAnzahl=2\r\n"
      "[Ziel.1]\r\nAdresse=127.0.0.1\r\n"
      "[Ziel.2]\r\nAdresse=localhost\r\nTcpPort=22\r\n"
      "[Hersteller]\r\nWeb=https://www.example.com\r\n"
      "[Tabellen]\r\nDiagrammHoehe=250\r\nNurAusfaelle=1\r\n"
      "ZieleSortSpalte=5\r\nZieleSortAufsteigend=0\r\n");
  W->resize(1180, 760);
  W->show();
  EXPECT_EQ(ChartHeight(W), 250);
  EXPECT_TRUE(W.Ui().chkOnlyOutages->isChecked());
  EXPECT_EQ(W->TargetsPanel().SortColumn(), 5);
  EXPECT_FALSE(W->TargetsPanel().SortAscending());
  // Ties the stored number 5 to the round-trip column: its header carries the arrow for a
  // descending sort.
  EXPECT_EQ(W.Ui().sgTargets->model()->headerData(5, Qt::Horizontal),
            TargetColumnHeader(tcRtt) + QString::fromUtf8(" ▼"));
  // The hand-written INI text lacks many keys, so the bytes compared are those of two saves by the
  // program, one before and one after the restart.
  W.Session().Save();
  const QByteArray Saved = W.S.IniBytes();

  W.Reopen();
  // The same size as before, so that the band gets the same room in both windows.
  W->resize(1180, 760);
  W->show();
  W.Session().Save();
  EXPECT_EQ(QString::fromUtf8(W.S.IniBytes()), QString::fromUtf8(Saved))
      << "saving an unchanged window writes the same";
}

TEST(WindowLayout, StoredValuesAreCheckedOnLoad) {
  // A window without stored widths supplies the defaults that rejected entries must fall back to.
  TSessionWindow Defaults;
  const QList<int> Default = Widths(Defaults.Ui().sgTargets);
  const QList<int> DefaultEvents = Widths(Defaults.Ui().sgEvents);

  // Out-of-range numbers are pulled to the nearest limit: a height of 50 becomes 100 and 900
  // becomes 600, a range of 7 becomes the last index 4 and -2 becomes 0. The third row lies within
  // the limits and passes unchanged.
  const struct {
    const char* Tables;
    int Chart;
    int Range;
  } Cases[] = {
      {"DiagrammHoehe=50\r\nDiagrammZeitraum=7", 100, 4},
      {"DiagrammHoehe=900\r\nDiagrammZeitraum=-2", 600, 0},
      {"DiagrammHoehe=333\r\nDiagrammZeitraum=2", 333, 2},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Tables);
    // Sixteen widths for fifteen columns. Text, an empty entry, 15.5, 2001 and the ones leave
    // their column at its default, while 300.4 is rounded to 300. A bad entry does not shift the
    // ones after it: 1999 still lands in column 6.
    TSessionWindow W(QStringLiteral("[Tabellen]\r\n") + C.Tables +
                     "\r\nZieleBreiten=120,abc,,15.5,300.4,2001,1999" +
                     ",1,1,1,1,1,1,1,1,99\r\nProtokollBreiten=x,55\r\n");
    W->resize(1180, 1200);  // room for the highest band
    W->show();
    EXPECT_EQ(ChartHeight(W), C.Chart);
    EXPECT_EQ(W.Ui().cbRange->currentIndex(), C.Range);

    QList<int> Expected = Default;
    Expected[0] = 120;
    Expected[4] = 300;
    Expected[6] = 1999;  // 2001 is too wide, 1999 just narrow enough
    EXPECT_EQ(Widths(W.Ui().sgTargets), Expected)
        << "the 16th entry has no column";
    // Only two entries for six columns: "x" is refused, 55 is taken, and the four columns without
    // an entry keep their defaults.
    QList<int> ExpectedEvents = DefaultEvents;
    ExpectedEvents[1] = 55;
    EXPECT_EQ(Widths(W.Ui().sgEvents), ExpectedEvents);
  }
}

}  // namespace
