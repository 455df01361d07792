// The dark style, the recolouring of its blue accents and the activation of
// a skin with its fallback to the light default.
#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QStyle>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "AppTheme.h"
#include "AppThemeStyle.h"
#include "QtPrinters.h"

namespace {

// Checks the dark style from single colour rules up to a skin applied to the whole application.
// The lower tests feed colours, images and style sheets to the recolouring functions; the upper
// ones load or activate a complete style and inspect what comes out. StyleColours flattens a
// loaded style into one list and BlueCount counts the accents in it, so one number tells whether
// any blue is left. Style resource, accent hue and active skin are shared by the whole process, so
// the fixture puts all three back after each test.
class SkinTest : public ::testing::Test {
 protected:
  // Runs even after a failed ASSERT has left a test early. The fallback test needs it most: its
  // resource path points into a temporary folder that is already deleted by then.
  void TearDown() override {
    SetDarkStyleResource(QStringLiteral(":/DARKSTYLE"));
    SetAccentHue(0.36f);
    ActivateSkin(skLight);
  }
};

// Blue and Changed are separate because the two functions treat invisible colours differently:
// 0x003A96DD counts as a blue accent by its channels, yet RecolorAccent returns it unchanged.
struct TColorCase {
  const char* What;
  uint32_t Color;
  bool Blue;     // IsBlueAccent
  bool Changed;  // RecolorAccent changes it
};

// Saturation and hue are exact fractions of the 8-bit channels here:
// (70, 94, 130) has S = 60 / 200 = 0.3 and H = 0.6; (50, 150, 150) has
// S = 0.5 and H = 0.5; (80, 50, 200) has H = 0.7.
const TColorCase ColorCases[] = {
    {"blue accent of the style", 0xFF3A96DD, true, true},
    {"blue accent, half transparent", 0x803A96DD, true, true},
    {"blue accent with alpha 0", 0x003A96DD, true, false},
    {"grey", 0xFF808080, false, false},
    {"black", 0xFF000000, false, false},
    {"white", 0xFFFFFFFF, false, false},
    {"saturation exactly 0.3", 0xFF465E82, false, false},
    {"hue exactly 0.5, saturation 0.5", 0xFF329696, true, true},
    {"hue 0.7", 0xFF5032C8, false, false},
    {"saturated red", 0xFFDD3A3A, false, false},
    {"saturated green", 0xFF3FB950, false, false},
    {"dark blue-grey below saturation 0.3", 0xFF2A3744, false, false},
};

TEST_F(SkinTest, ColourRules) {
  SetAccentHue(0.36f);
  for (const TColorCase& C : ColorCases) {
    SCOPED_TRACE(C.What);
    // Start values outside the valid range, so the checks on H below also prove that it is written
    // for greys, which have no hue of their own.
    float H = -1, S = -1, L = -1;
    EXPECT_EQ(IsBlueAccent(C.Color, H, S, L), C.Blue);
    EXPECT_GE(H, 0.0f);
    EXPECT_LE(H, 1.0f);
    EXPECT_EQ(RecolorAccent(C.Color) != C.Color, C.Changed);
  }
}

TEST_F(SkinTest, HslOfKnownColours) {
  float H, S, L;
  IsBlueAccent(0xFF329696, H, S, L);
  EXPECT_FLOAT_EQ(H, 0.5f);
  EXPECT_FLOAT_EQ(S, 0.5f);
  // H, S and L are filled in for rejected colours too: this one is no accent, but its values must
  // be right. Blue is the largest channel, so H = (4 + (70 - 94) / 60) / 6 = 3.6 / 6 = 0.6.
  IsBlueAccent(0xFF465E82, H, S, L);
  EXPECT_FLOAT_EQ(H, 0.6f);
  EXPECT_FLOAT_EQ(S, 0.3f);
  IsBlueAccent(0xFF0000FF, H, S, L);
  EXPECT_FLOAT_EQ(H, 2.0f / 3);
  EXPECT_FLOAT_EQ(S, 1.0f);
  EXPECT_FLOAT_EQ(L, 0.5f);
}

// The new colour has the accent hue and keeps saturation, lightness and
// alpha (up to the rounding to 8 bits).
TEST_F(SkinTest, RecolourKeepsSaturationLightnessAlpha) {
  // None of these has alpha 0, since RecolorAccent would leave such a colour blue and the first
  // check in the loop would fail.
  const uint32_t Blues[] = {0xFF3A96DD, 0x801F6FB8, 0xFF58A6FF,
                            0x40329696, 0xFF1E3550, 0xFF8CB4FF};
  for (const float Hue : {0.36f, 0.078f}) {
    SetAccentHue(Hue);
    for (const uint32_t Blue : Blues) {
      SCOPED_TRACE(QString::number(Blue, 16).toStdString());
      float H0, S0, L0, H1, S1, L1;
      IsBlueAccent(Blue, H0, S0, L0);
      const uint32_t New = RecolorAccent(Blue);
      // This call also fills H1, S1 and L1, so it has to stay ahead of the comparisons below.
      EXPECT_FALSE(IsBlueAccent(New, H1, S1, L1));
      EXPECT_EQ(qAlpha(New), qAlpha(Blue));
      EXPECT_NEAR(H1, Hue, 0.01);
      EXPECT_NEAR(S1, S0, 0.02);
      // Lightness is (max + min) / 510, so one step in both channels moves it by 2 / 510 = 0.0039,
      // just within the tolerance.
      EXPECT_NEAR(L1, L0, 0.004);
    }
  }
}

TEST_F(SkinTest, RecolorBitmapTouchesOnlyVisibleBluePixels) {
  SetAccentHue(0.078f);
  for (const QImage::Format Format :
       {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied}) {
    // Pixels are set and read back in plain ARGB32 and only RecolorBitmap sees the other format,
    // so the same expected values serve both rounds.
    QImage Image(3, 2, QImage::Format_ARGB32);
    Image.setPixel(0, 0, 0xFF3A96DD);
    Image.setPixel(1, 0, 0x003A96DD);
    Image.setPixel(2, 0, 0xFF808080);
    Image.setPixel(0, 1, 0xFFDD3A3A);
    Image.setPixel(1, 1, 0xFF1F6FB8);
    Image.setPixel(2, 1, 0xFFFFFFFF);
    Image.convertTo(Format);
    RecolorBitmap(Image);
    EXPECT_EQ(Image.format(), Format);
    const QImage Out = Image.convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(Out.pixel(0, 0), RecolorAccent(0xFF3A96DD));
    // Without this line the check above would also pass if RecolorAccent returned its argument
    // unchanged.
    EXPECT_NE(Out.pixel(0, 0), 0xFF3A96DDu);
    // Only alpha is compared: premultiplying a pixel of alpha 0 wipes its colour channels, so the
    // blue cannot be read back in the second round.
    EXPECT_EQ(qAlpha(Out.pixel(1, 0)), 0);
    EXPECT_EQ(Out.pixel(2, 0), 0xFF808080u);
    EXPECT_EQ(Out.pixel(0, 1), 0xFFDD3A3Au);
    EXPECT_EQ(Out.pixel(1, 1), RecolorAccent(0xFF1F6FB8));
    EXPECT_EQ(Out.pixel(2, 1), 0xFFFFFFFFu);
  }
  // A null image has no pixels and must pass through without becoming a valid one.
  QImage Null;
  RecolorBitmap(Null);
  EXPECT_TRUE(Null.isNull());
}

TEST_F(SkinTest, StyleSheetColoursOnlyInsideDeclarations) {
  SetAccentHue(0.36f);
  // The ids are chosen to look like colours. Read as one, #add is (170, 221, 221) with hue 0.5 and
  // saturation 51 / 119 = 0.43, an accent; rewriting it would break the selector. The border
  // colour #abc has a saturation of only 34 / 136 = 0.25 and stays.
  const QString Sheet = QStringLiteral(
      "QPushButton#add, QLabel#bad { color: #3a96dd; border: 1px solid #abc; "
      "background: rgba(58, 150, 221, 128); }\n"
      "QWidget { selection-background-color: rgb(31,111,184); "
      "color: #803a96dd; }");
  const QString Out = RecolorStyleSheet(Sheet);
  EXPECT_TRUE(Out.startsWith(QStringLiteral("QPushButton#add, QLabel#bad {")));
  const QString Green = QColor::fromRgba(RecolorAccent(0xFF3A96DD)).name();
  EXPECT_TRUE(Out.contains(QStringLiteral("color: ") + Green + u';'))
      << Out.toStdString();
  EXPECT_TRUE(Out.contains(QStringLiteral("#abc")));
  // rgba(58, 150, 221, 128) and #803a96dd are the same colour in two notations, so one expected
  // value covers both. Each must keep its notation and its alpha.
  const uint32_t Half = RecolorAccent(0x803A96DD);
  EXPECT_TRUE(Out.contains(QStringLiteral("rgba(%1, %2, %3, 128)")
                               .arg(qRed(Half))
                               .arg(qGreen(Half))
                               .arg(qBlue(Half))))
      << Out.toStdString();
  EXPECT_TRUE(Out.contains(QColor::fromRgba(Half).name(QColor::HexArgb)));
  EXPECT_FALSE(Out.contains(QStringLiteral("rgb(31,111,184)")));
}

// Every colour a style consists of: palette, sheet and image pixels.
QList<uint32_t> StyleColours(const TDarkStyle& Style) {
  QList<uint32_t> Colors;
  // NoRole lies in the middle of the role numbers, not at their end, so it is skipped by value.
  for (int G = 0; G < QPalette::NColorGroups; ++G)
    for (int R = 0; R < QPalette::NColorRoles; ++R)
      if (R != QPalette::NoRole)
        Colors.append(Style.Palette
                          .color(static_cast<QPalette::ColorGroup>(G),
                                 static_cast<QPalette::ColorRole>(R))
                          .rgba());
  // Takes #AARRGGBB and #RRGGBB only. Short #abc forms and rgb() colours in the sheet are not
  // collected, so a count of 0 says nothing about them.
  static const QRegularExpression Hex(
      QStringLiteral("#(?:[0-9a-fA-F]{8}|[0-9a-fA-F]{6})\\b"));
  auto It = Hex.globalMatch(Style.StyleSheet);
  while (It.hasNext())
    Colors.append(QColor::fromString(It.next().captured(0)).rgba());
  // Invisible pixels are left out because recolouring does not touch them: IsBlueAccent ignores
  // alpha and would report them as blue that was missed.
  for (const QImage& Image : Style.Images)
    for (int Y = 0; Y < Image.height(); ++Y)
      for (int X = 0; X < Image.width(); ++X)
        if (qAlpha(Image.pixel(X, Y)) != 0) Colors.append(Image.pixel(X, Y));
  return Colors;
}

int BlueCount(const QList<uint32_t>& Colors) {
  float H, S, L;
  int Count = 0;
  for (const uint32_t C : Colors)
    if (IsBlueAccent(C, H, S, L)) ++Count;
  return Count;
}

// Gives the next test its meaning: finding no blue after recolouring proves something only if the
// shipped style has blue to begin with.
TEST_F(SkinTest, ShippedStyleHasBlueAccentsInEveryPart) {
  const auto Style = LoadDarkStyle(skDarkBlue);
  ASSERT_TRUE(Style.has_value());
  EXPECT_FALSE(Style->Recolored);
  float H, S, L;
  EXPECT_TRUE(
      IsBlueAccent(Style->Palette.color(QPalette::Highlight).rgba(), H, S, L));
  EXPECT_TRUE(Style->StyleSheet.contains(QStringLiteral("#3a96dd")));
  ASSERT_TRUE(Style->Images.contains(QStringLiteral(":/style/check.png")));
  // The double-density twin comes along, so it is recoloured as well.
  ASSERT_TRUE(Style->Images.contains(QStringLiteral(":/style/check@2x.png")));
  EXPECT_EQ(Style->Images[QStringLiteral(":/style/check@2x.png")].size(),
            Style->Images[QStringLiteral(":/style/check.png")].size() * 2);
  TDarkStyle ImagesOnly;
  ImagesOnly.Images = Style->Images;
  ImagesOnly.Palette = QPalette(Qt::black);
  EXPECT_GT(BlueCount(StyleColours(ImagesOnly)), 0);
  for (const QImage& Image : Style->Images) EXPECT_FALSE(Image.isNull());
}

TEST_F(SkinTest, RecolouredStyleHasNoBlueAccentLeft) {
  for (const TAppSkin Skin : {skDark, skDarkOrange}) {
    SCOPED_TRACE(SkinStoredName(Skin).toStdString());
    const auto Style = LoadDarkStyle(Skin);
    ASSERT_TRUE(Style.has_value());
    EXPECT_TRUE(Style->Recolored);
    // Nothing here calls SetAccentHue: loading a style sets the hue of its skin for the whole
    // process.
    EXPECT_FLOAT_EQ(AccentHue(), Skin == skDarkOrange ? 0.078f : 0.36f);
    EXPECT_FALSE(Style->Images.isEmpty());
    EXPECT_EQ(BlueCount(StyleColours(*Style)), 0);
    // The greys of the style stay as they are.
    EXPECT_EQ(Style->Palette.color(QPalette::Window), QColor(0x20, 0x20, 0x20));
  }
}

TEST_F(SkinTest, ActivateDarkSkinsAndBackToLight) {
  const QString LightStyle = QApplication::style()->name();
  for (const TAppSkin Skin : {skDark, skDarkBlue, skDarkOrange}) {
    SCOPED_TRACE(SkinStoredName(Skin).toStdString());
    TSkin Look;
    Look.Activate(Skin);
    EXPECT_EQ(Look.Kind(), Skin);
    EXPECT_TRUE(Look.IsDark());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window),
              QColor(0x20, 0x20, 0x20));
    EXPECT_FALSE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(qApp->styleSheet(), ActiveStyleSheet());
    // A recoloured style points at its recoloured images on disk; the blue
    // one uses the resources as they are.
    const QStringList Images = StyleSheetImages(ActiveStyleSheet());
    if (Skin == skDarkBlue) {
      EXPECT_FALSE(Images.isEmpty());
    } else {
      EXPECT_TRUE(Images.isEmpty());
      // StyleSheetImages returns nothing for a recoloured sheet, so the file names are picked out
      // of the quoted url("...") entries here.
      static const QRegularExpression Url(
          QStringLiteral("url\\(\"([^\"]+)\"\\)"));
      auto It = Url.globalMatch(ActiveStyleSheet());
      int Files = 0;
      while (It.hasNext()) {
        const QString File = It.next().captured(1);
        EXPECT_TRUE(QFile::exists(File)) << File.toStdString();
        if (File.endsWith(QStringLiteral("/check.png"))) {
          EXPECT_TRUE(
              QFile::exists(File.chopped(4) + QStringLiteral("@2x.png")));
        }
        float H, S, L;
        const QImage Image(File);
        ASSERT_FALSE(Image.isNull());
        for (int Y = 0; Y < Image.height(); ++Y)
          for (int X = 0; X < Image.width(); ++X)
            if (qAlpha(Image.pixel(X, Y))) {
              EXPECT_FALSE(IsBlueAccent(Image.pixel(X, Y), H, S, L));
            }
        ++Files;
      }
      // Guards against a pattern that matches nothing, in which case the loop would check no file
      // and still pass.
      EXPECT_GT(Files, 0);
    }
  }
  // The last skin of the loop is still active here, so this is a real change from dark to light.
  TSkin Light;
  Light.Activate(skLight);
  EXPECT_EQ(Light.Kind(), skLight);
  EXPECT_FALSE(Light.IsDark());
  EXPECT_TRUE(qApp->styleSheet().isEmpty());
  EXPECT_EQ(QApplication::style()->name(), LightStyle);
  EXPECT_NE(QApplication::palette().color(QPalette::Window),
            QColor(0x20, 0x20, 0x20));
}

struct TBrokenStyle {
  const char* What;
  // An empty string differs from nullptr: the file then exists but has no content.
  const char* Text;  // nullptr: no file at all
};

const TBrokenStyle BrokenStyles[] = {
    {"missing resource", nullptr},
    {"empty file", ""},
    {"not a style", "QWidget { color: red; }"},
    {"no style sheet",
     "KP-Zentrovia dark style 1\n[Palette]\nWindow = #202020\n"},
    {"no palette colour",
     "KP-Zentrovia dark style 1\n[Palette]\n[StyleSheet]\nQWidget {}\n"},
    {"bad colour",
     "KP-Zentrovia dark style 1\n[Palette]\nWindow = #zz2020\n"
     "[StyleSheet]\nQWidget {}\n"},
    {"missing image",
     "KP-Zentrovia dark style 1\n[Palette]\nWindow = #202020\n[StyleSheet]\n"
     "QCheckBox::indicator { image: url(:/style/no-such-image.png); }\n"},
};

TEST_F(SkinTest, UnusableStyleFallsBackToLight) {
  QTemporaryDir Dir;
  for (const TBrokenStyle& B : BrokenStyles) {
    SCOPED_TRACE(B.What);
    const QString Path = Dir.filePath(QStringLiteral("style.txt"));
    // All rows share one path, so a row without a file must not find the one left by an earlier
    // row.
    QFile::remove(Path);
    if (B.Text) {
      // Closed at the end of this block, which flushes the text to disk before the skin is
      // activated.
      QFile File(Path);
      ASSERT_TRUE(File.open(QIODevice::WriteOnly));
      File.write(B.Text);
    }
    SetDarkStyleResource(Path);
    // The skin object records the light default that is in force, with
    // its colours.
    TSkin Look;
    Look.Activate(skDarkBlue);
    EXPECT_EQ(Look.Kind(), skLight);
    EXPECT_EQ(Look.Colors().ChartBack, SkinColors(skLight).ChartBack);
    // Returns the skin really in force, not the one asked for.
    EXPECT_EQ(ActivateSkin(skDark), skLight);
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_FALSE(LoadDarkStyle(skDarkOrange).has_value());
  }
}

TEST_F(SkinTest, PaletteLines) {
  TDarkStyle Style;
  // A role name the parser does not know is skipped and the rest of the style stays usable.
  ASSERT_TRUE(ParseDarkStyle(
      QStringLiteral("KP-Zentrovia dark style 1\n; comment\n[Palette]\n"
                     "Window = #202020\nDisabled:Text = #6e6e6e\n"
                     "SomeFutureRole = #123456\n[StyleSheet]\nQWidget {}\n"),
      Style));
  EXPECT_EQ(Style.Palette.color(QPalette::Active, QPalette::Window),
            QColor(0x20, 0x20, 0x20));
  // A line without a group prefix sets the role in all groups, so Disabled gets the Window colour
  // too.
  EXPECT_EQ(Style.Palette.color(QPalette::Disabled, QPalette::Window),
            QColor(0x20, 0x20, 0x20));
  EXPECT_EQ(Style.Palette.color(QPalette::Disabled, QPalette::Text),
            QColor(0x6e, 0x6e, 0x6e));
  EXPECT_EQ(Style.StyleSheet, QStringLiteral("QWidget {}"));
  // An unknown group on the only colour line makes the whole style unusable.
  EXPECT_FALSE(ParseDarkStyle(
      QStringLiteral("KP-Zentrovia dark style 1\n[Palette]\nNowhere:Window = "
                     "#202020\n[StyleSheet]\nQWidget {}\n"),
      Style));
}

}  // namespace
