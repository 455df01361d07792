// The skin names and the colour table of every skin.
#include <gtest/gtest.h>

#include <array>

#include "AppTheme.h"
#include "QtPrinters.h"

// Records the skin in force without loading a style (AppTheme.cpp); the
// colour routines only read it.
void SetCurrentSkinInternal(TAppSkin Skin);

namespace {

// The routine is kept as a function pointer and not as a value, so one row can be asked again
// after each change of skin; Name serves the failure trace.
struct TColorRow {
  const char* Name;
  uint32_t (*Routine)();
  // A row with too few values still compiles and gets 0 for the rest, so a new skin needs a
  // further value in each row.
  std::array<uint32_t, SkinCount> Expected;  // in the order of TAppSkin
};

const TColorRow ColorTable[] = {
    {"SkinAccentColor",
     SkinAccentColor,
     {0xFF0078D7, 0xFF3FB950, 0xFF3A96DD, 0xFFE8730C}},
    {"StateUpColor",
     StateUpColor,
     {0xFF2E9E44, 0xFF3FB950, 0xFF3FB950, 0xFF3FB950}},
    {"ChartLineColor",
     ChartLineColor,
     {0xFF2E9E44, 0xFF3FB950, 0xFF58A6FF, 0xFFF0883E}},
    {"ChartBackColor",
     ChartBackColor,
     {0xFFFFFFFF, 0xFF1E1E1E, 0xFF1E1E1E, 0xFF1E1E1E}},
    {"ChartGridColor",
     ChartGridColor,
     {0xFFE4E4E4, 0xFF333333, 0xFF333333, 0xFF333333}},
    {"ChartFrameColor",
     ChartFrameColor,
     {0xFFB0B0B0, 0xFF4A4A4A, 0xFF4A4A4A, 0xFF4A4A4A}},
    {"ChartAxisTextColor",
     ChartAxisTextColor,
     {0xFF606060, 0xFFA8A8A8, 0xFFA8A8A8, 0xFFA8A8A8}},
    {"ChartTextColor",
     ChartTextColor,
     {0xFF202020, 0xFFEDEDED, 0xFFEDEDED, 0xFFEDEDED}},
    {"ChartHintColor",
     ChartHintColor,
     {0xFF808080, 0xFF8A8A8A, 0xFF8A8A8A, 0xFF8A8A8A}},
    {"HeaderBackColor",
     HeaderBackColor,
     {0xFFF4F4F4, 0xFF262626, 0xFF262626, 0xFF262626}},
    {"HeaderTextColor",
     HeaderTextColor,
     {0xFF202020, 0xFFEDEDED, 0xFFEDEDED, 0xFFEDEDED}},
    {"MutedTextColor",
     MutedTextColor,
     {0xFF707070, 0xFF9A9A9A, 0xFF9A9A9A, 0xFF9A9A9A}},
};

// Holds as long as nothing earlier in the same process has put another skin in force, because the
// skin is global state.
TEST(SkinPalette, BeforeAnyActivationTheLightValuesHold) {
  EXPECT_EQ(CurrentSkin(), skLight);
  EXPECT_FALSE(IsDarkSkin());
  for (const TColorRow& Row : ColorTable) {
    SCOPED_TRACE(Row.Name);
    EXPECT_EQ(Row.Routine(), Row.Expected[skLight]);
  }
}

TEST(SkinPalette, EveryRoutineAnswersForTheSkinInForce) {
  // The counter serves both as skin and as column of the table, which requires the TAppSkin values
  // to run from 0 without gaps.
  for (int Skin = 0; Skin < SkinCount; ++Skin) {
    SetCurrentSkinInternal(static_cast<TAppSkin>(Skin));
    EXPECT_EQ(IsDarkSkin(), Skin != skLight);
    for (const TColorRow& Row : ColorTable) {
      SCOPED_TRACE(testing::Message() << Row.Name << " skin " << Skin);
      EXPECT_EQ(Row.Routine(), Row.Expected[Skin]);
    }
  }
  // The skin outlives the test, so the light one is put back for whatever runs next in this
  // process.
  SetCurrentSkinInternal(skLight);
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
    // What is written to the settings has to lead back to the same skin when it is read.
    EXPECT_EQ(SkinFromStoredName(SkinStoredName(N.Skin)), N.Skin);
  }
}

TEST(SkinPalette, StoredNameIsTrimmedAndCaseBlindElseLight) {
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
  // Outer blanks and tabs go and case is ignored, but the rest has to match exactly: "DUNKEL-BLAU"
  // is found, while "Dunkelblau" without its hyphen falls back to skLight, as an empty text does.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(SkinFromStoredName(QString::fromUtf8(C.Text)), C.Skin);
  }
}

}  // namespace
