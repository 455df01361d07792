// The window's size and layout: it cannot be narrowed until the logo covers
// the input row, and a stored chart height that the window was too small to
// show is written back as it was until the user drags the splitter.
#include <QLabel>
#include <QSplitter>
#include <QTest>

#include <gtest/gtest.h>

#include "IniFile.h"
#include "QtPrinters.h"
#include "TestWindow.h"

namespace {

QRect InWindow(const QWidget* Control, const QWidget* Window) {
  return QRect(Control->mapTo(Window, QPoint(0, 0)), Control->size());
}

TEST(WindowSize, TheLogoNeverCoversTheInputRow) {
  TSessionWindow W;
  W->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W.Window.get()));
  ASSERT_NE(LogoLabel(*W), nullptr);
  for (const int Width : {1400, 1180, 900, 400}) {
    SCOPED_TRACE(Width);
    W->resize(Width, 700);
    QCoreApplication::processEvents();
    EXPECT_GE(W->width(), W->minimumWidth());
    const QRect Logo = LogoLabel(*W)->geometry();
    for (const QWidget* Control : std::initializer_list<const QWidget*>{
             W.Ui().lblAddress, W.Ui().edAddress, W.Ui().lblName, W.Ui().edName,
             W.Ui().lblMethod, W.Ui().cbMethod, W.Ui().edPort,
             W.Ui().btnStart}) {
      EXPECT_FALSE(Logo.intersects(InWindow(Control, W.Window.get())))
          << Control->objectName().toStdString();
    }
  }
  // The window of a first start is not wider than it was.
  EXPECT_LE(W->minimumWidth(), 1180);
}

int StoredChartHeight(const TSessionWindow& W) {
  return TMemIniFile(W.S.IniPath())
      .ReadInteger("Tabellen", "DiagrammHoehe", -1);
}

TEST(WindowSize, AStoredChartHeightIsKeptUntilTheUserDragsTheSplitter) {
  TSessionWindow W("[Tabellen]\r\nDiagrammHoehe=600\r\n");
  W->resize(1180, 500);  // too low for a band of 600
  W->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W.Window.get()));
  ASSERT_LT(W.Ui().spChart->sizes().value(1), 600);
  W.Session().Save();
  EXPECT_EQ(StoredChartHeight(W), 600);
  W.Reopen();
  W->resize(1180, 1200);
  W->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W.Window.get()));
  EXPECT_EQ(W.Ui().spChart->sizes().value(1), 600);

  // A drag of the handle sets the height the user chose.
  QSplitterHandle* Handle = W.Ui().spChart->handle(1);
  const QPoint Middle = Handle->rect().center();
  QTest::mousePress(Handle, Qt::LeftButton, {}, Middle);
  QTest::mouseMove(Handle, Middle + QPoint(0, 100));
  QTest::mouseRelease(Handle, Qt::LeftButton, {}, Middle + QPoint(0, 100));
  const int Dragged = W.Ui().spChart->sizes().value(1);
  ASSERT_NE(Dragged, 600);
  W.Session().Save();
  EXPECT_EQ(StoredChartHeight(W), Dragged);
}

}  // namespace
