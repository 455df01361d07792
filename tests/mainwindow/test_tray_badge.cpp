// The tray shows the program's logo mark with the state as a badge over its
// lower right corner, in every size a tray asks for.
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "AboutDialog.h"
#include "TrayIcon.h"

namespace {

QImage MarkAlone(int Size) {
  QImage Image(Size, Size, QImage::Format_ARGB32_Premultiplied);
  Image.fill(Qt::transparent);
  QPainter Painter(&Image);
  DrawLogoMark(Painter, QRectF(0, 0, Size, Size));
  return Image;
}

TEST(TrayBadge, LogoMarkWithTheStateColourAsABadge) {
  for (const uint32_t State : {0xFFE5484Du, 0xFF8A8A8Au, 0xFF2EA043u})
    for (const int Size : {16, 22, 32, 64}) {
      SCOPED_TRACE(std::to_string(Size) + " px, colour " +
                   QColor::fromRgba(State).name().toStdString());
      const QImage Icon = TrayIconImage(State, Size);
      ASSERT_EQ(Icon.size(), QSize(Size, Size));
      // The upper left quarter is the mark itself, whatever the state.
      const QImage Mark = MarkAlone(Size);
      for (int Y = Size / 8; Y < Size / 3; ++Y)
        for (int X = Size / 8; X < Size / 3; ++X)
          ASSERT_EQ(Icon.pixel(X, Y), Mark.pixel(X, Y)) << X << "," << Y;
      // The centre of the badge carries the state.
      const int Centre = qRound(Size * (1 - BadgeShare / 2));
      EXPECT_EQ(Icon.pixel(Centre, Centre), State);
    }
}

}  // namespace
