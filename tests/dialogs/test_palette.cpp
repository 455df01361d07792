// The skin names, the colour table of every skin and the skin object that
// carries the colours to whatever paints.
#include <gtest/gtest.h>

#include <array>

#include "AppTheme.h"
#include "QtPrinters.h"

namespace {

// Rows of ColorTable tie a colour field, held as a pointer to member, to the value expected in
// each skin, and ExpectColorsOf walks them for one skin's TSkinColors. The same check runs on the
// result of SkinColors, on a fresh TSkin and on TSkin objects after Activate. Two further tables
// cover the names: the stored name there and back, the display name, and the fallback to the light
// skin. Skin numbers double as array indexes, so the enumerators must run from 0 without gaps.
struct TColorRow {
  const char* Name;
  uint32_t TSkinColors::*Field;
  std::array<uint32_t, SkinCount> Expected;  // in the order of TAppSkin
};

const TColorRow ColorTable[] = {
    {"Accent",
     &TSkinColors::Accent,
     {0xFF0078D7, 0xFF3FB950, 0xFF3A96DD, 0xFFE8730C}},
    {"StateUp",
     &TSkinColors::StateUp,
     {0xFF2E9E44, 0xFF3FB950, 0xFF3FB950, 0xFF3FB950}},
    {"ChartLine",
     &TSkinColors::ChartLine,
     {0xFF2E9E44, 0xFF3FB950, 0xFF58A6FF, 0xFFF0883E}},
    {"ChartBack",
     &TSkinColors::ChartBack,
     {0xFFFFFFFF, 0xFF1E1E1E, 0xFF1E1E1E, 0xFF1E1E1E}},
    {"ChartGrid",
     &TSkinColors::ChartGrid,
     {0xFFE4E4E4, 0xFF333333, 0xFF333333, 0xFF333333}},
    {"ChartFrame",
     &TSkinColors::ChartFrame,
     {0xFFB0B0B0, 0xFF4A4A4A, 0xFF4A4A4A, 0xFF4A4A4A}},
    {"ChartAxisText",
     &TSkinColors::ChartAxisText,
     {0xFF606060, 0xFFA8A8A8, 0xFFA8A8A8, 0xFFA8A8A8}},
    {"ChartText",
     &TSkinColors::ChartText,
     {0xFF202020, 0xFFEDEDED, 0xFFEDEDED, 0xFFEDEDED}},
    {"ChartHint",
     &TSkinColors::ChartHint,
     {0xFF808080, 0xFF8A8A8A, 0xFF8A8A8A, 0xFF8A8A8A}},
    {"HeaderBack",
     &TSkinColors::HeaderBack,
     {0xFFF4F4F4, 0xFF262626, 0xFF262626, 0xFF262626}},
    {"HeaderText",
     &TSkinColors::HeaderText,
     {0xFF202020, 0xFFEDEDED, 0xFFEDEDED, 0xFFEDEDED}},
    {"MutedText",
     &TSkinColors::MutedText,
     {0xFF707070, 0xFF9A9A9A, 0xFF9A9A9A, 0xFF9A9A9A}},
};

void ExpectColorsOf(const TSkinColors& Colors, int Skin) {
  for (const TColorRow& Row : ColorTable) {
    // All rows share the one expectation below, so the trace is what tells which colour of which
    // skin failed.
    SCOPED_TRACE(testing::Message() << Row.Name << " skin " << Skin);
    EXPECT_EQ(Colors.*Row.Field, Row.Expected[Skin]);
  }
}

TEST(SkinPalette, EverySkinHasItsColours) {
  for (int Skin = 0; Skin < SkinCount; ++Skin)
    ExpectColorsOf(SkinColors(static_cast<TAppSkin>(Skin)), Skin);
}

TEST(SkinPalette, ANewSkinObjectIsTheLightOne) {
  const TSkin Look;
  EXPECT_EQ(Look.Kind(), skLight);
  EXPECT_FALSE(Look.IsDark());
  ExpectColorsOf(Look.Colors(), skLight);
}

// Each skin object answers for its own skin: activating one leaves the
// colours of any other as they were.
TEST(SkinPalette, ActivatedSkinCarriesItsColoursAndNoOtherObjectChanges) {
  // Lives outside the loop, so it is checked again after each activation: a colour table shared
  // between objects would show here.
  const TSkin Untouched;
  for (int Skin = 0; Skin < SkinCount; ++Skin) {
    TSkin Look;
    Look.Activate(static_cast<TAppSkin>(Skin));
    EXPECT_EQ(Look.Kind(), Skin);
    // The light skin alone counts as not dark.
    EXPECT_EQ(Look.IsDark(), Skin != skLight);
    ExpectColorsOf(Look.Colors(), Skin);
    ExpectColorsOf(Untouched.Colors(), skLight);
  }
  ActivateSkin(skLight);
}

TEST(SkinPalette, StoredAndDisplayNames) {
  const struct {
    TAppSkin Skin;
    const char* Stored;
    const char* Display;
  } Names[] = {
      {skLight, "Hell", "Hell (Windows)"},
      {skDark, "Dunkel", "Dunkel – grüne Akzente"},
      {skDarkBlue, "Dunkel-Blau", "Dunkel – blaue Akzente"},
      {skDarkOrange, "Dunkel-Orange", "Dunkel – orange Akzente"},
  };
  for (const auto& N : Names) {
    EXPECT_EQ(SkinStoredName(N.Skin), QString::fromUtf8(N.Stored));
    EXPECT_EQ(SkinDisplayName(N.Skin), QString::fromUtf8(N.Display));
    // The round trip matters for saved settings: the text written for a skin must be read back as
    // the same skin.
    EXPECT_EQ(SkinFromStoredName(SkinStoredName(N.Skin)), N.Skin);
  }
}

TEST(SkinPalette, StoredNameIsTrimmedAndCaseBlindElseLight) {
  // Blanks and tabs are dropped at the ends only. "Dunkelblau" and "Dunkel Orange" lack the hyphen
  // of the stored names, so they match none and give skLight.
  const struct {
    const char* Text;
    TAppSkin Skin;
  } Cases[] = {
      {"  dunkel-orange  ", skDarkOrange},
      {"DUNKEL-BLAU", skDarkBlue},
      {"\tDunkel\t", skDark},
      {"hell", skLight},
      {"Dunkelblau", skLight},
      {"Dunkel Orange", skLight},
      {"", skLight},
      {"Nacht", skLight},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(SkinFromStoredName(QString::fromUtf8(C.Text)), C.Skin);
  }
}

}  // namespace
