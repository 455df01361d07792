// Docks and task bars show the program's icon: the application names its
// installed desktop entry and carries the logo mark as window icon.
#include <QApplication>
#include <QFile>
#include <QIcon>

#include <gtest/gtest.h>

#include "AboutDialog.h"

namespace {

TEST(DesktopIdentity, NamesTheInstalledEntryAndCarriesTheLogoMark) {
  SetUpDesktopIdentity();
  const QString Name = QGuiApplication::desktopFileName();
  EXPECT_EQ(Name, "kp-zentrovia");
  QFile Entry(QStringLiteral(ZENTROVIA_DESKTOP_DIR "/") + Name + ".desktop");
  ASSERT_TRUE(Entry.open(QIODevice::ReadOnly))
      << "no desktop entry of that name";
  const QByteArray Text = Entry.readAll();
  EXPECT_TRUE(Text.contains("\nIcon=" + Name.toUtf8() + "\n"));
  EXPECT_TRUE(Text.contains("\nStartupWMClass=" + Name.toUtf8() + "\n"));

  const QIcon Icon = QApplication::windowIcon();
  ASSERT_FALSE(Icon.isNull());
  EXPECT_TRUE(Icon.availableSizes().contains(QSize(16, 16)));
  EXPECT_TRUE(Icon.availableSizes().contains(QSize(256, 256)));
  // The mark's green, not an empty picture.
  const QImage Picture = Icon.pixmap(64, 64).toImage();
  EXPECT_GT(qGreen(Picture.pixel(8, 32)), 100);
}

}  // namespace
