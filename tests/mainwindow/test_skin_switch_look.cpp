// Switching between skins at run time and back to the light one must leave
// no dark control behind: every widget of the window is as light as after
// a start in the light skin.
#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QWidget>

#include <vector>

#include <gtest/gtest.h>

#include "AppTheme.h"
#include "TestWindow.h"

namespace {

// Lightness at the right end of the menu bar, where no item is drawn.
int MenuBarBackground(QMenuBar* Bar) {
  const QImage Image = Bar->grab().toImage();
  return Image.pixelColor(Image.width() - 4, Image.height() / 2).lightness();
}

TEST(SkinSwitchLook, LightSkinAfterDarkOnesLeavesNoDarkControl) {
  const std::vector<std::vector<TAppSkin>> Walks = {
      {skLight},
      {skDarkOrange, skLight},
      {skDarkBlue, skDark, skLight},
      {skDarkBlue, skDarkOrange, skDark, skLight}};
  for (const auto& Walk : Walks) {
    SCOPED_TRACE(Walk.size());
    TTestWindow W;  // no INI: starts dark
    W->show();
    ASSERT_EQ(W->Skin().Kind(), skDark);
    QMenuBar* Bar = W->menuBar();
    ASSERT_LT(MenuBarBackground(Bar), 100);

    for (const TAppSkin Skin : Walk) {
      SkinAction(*W, Skin)->trigger();
      QApplication::processEvents();
    }
    ASSERT_EQ(W->Skin().Kind(), skLight);
    EXPECT_GT(MenuBarBackground(Bar), 160);
    for (QWidget* Child : W->findChildren<QWidget*>()) {
      SCOPED_TRACE(std::string(Child->metaObject()->className()) + " " +
                   Child->objectName().toStdString());
      EXPECT_GT(Child->palette().color(QPalette::Window).lightness(), 160);
      // Disabled and muted texts are grey by design, never light.
      EXPECT_LT(Child->palette().color(QPalette::WindowText).lightness(), 200);
    }
  }
}

}  // namespace

namespace {

TEST(SkinSwitchLook, DarkSkinAfterLightLeavesNoLightControl) {
  TTestWindow W({}, QStringLiteral("[Darstellung]\r\nSkin=Hell\r\n"));
  W->show();
  ASSERT_EQ(W->Skin().Kind(), skLight);
  for (const TAppSkin Skin : {skDarkOrange, skLight, skDarkBlue}) {
    SkinAction(*W, Skin)->trigger();
    QApplication::processEvents();
  }
  ASSERT_EQ(W->Skin().Kind(), skDarkBlue);
  EXPECT_LT(MenuBarBackground(W->menuBar()), 100);
  for (QWidget* Child : W->findChildren<QWidget*>()) {
    SCOPED_TRACE(std::string(Child->metaObject()->className()) + " " +
                 Child->objectName().toStdString());
    EXPECT_LT(Child->palette().color(QPalette::Window).lightness(), 100);
  }
}

}  // namespace
