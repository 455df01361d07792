// At start the cursor stands in the address edit, so that a user can type
// the first target right away (and after closing the review prompt).
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "TestWindow.h"

namespace {

TEST(StartFocus, AddressEditHasTheFocusWhenTheWindowIsShown) {
  for (const QStringList& Args : {QStringList{}, QStringList{"-demo"}}) {
    SCOPED_TRACE(Args.join(' ').toStdString());
    TTestWindow W(Args);
    W->show();
    W->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&*W));
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), W.Ui().edAddress)
        << (QApplication::focusWidget()
                ? QApplication::focusWidget()->objectName().toStdString()
                : std::string("none"));
  }
}

}  // namespace
