#include "AppTheme.h"

#include <array>

namespace {

TAppSkin GCurrentSkin = skLight;

struct TSkinNames {
  const char* Stored;
  const char* Display;
};

constexpr std::array<TSkinNames, SkinCount> SkinNames{{
    {"Hell", "Hell (Windows)"},
    {"Dunkel", "Dunkel – grüne Akzente"},
    {"Dunkel-Blau", "Dunkel – blaue Akzente"},
    {"Dunkel-Orange", "Dunkel – orange Akzente"},
}};

// One colour per skin, in the order of TAppSkin.
using TSkinColors = std::array<uint32_t, SkinCount>;

uint32_t Pick(const TSkinColors& Colors) { return Colors[GCurrentSkin]; }

}  // namespace

// Only ActivateSkin (AppThemeStyle.cpp) records the skin in force.
void SetCurrentSkinInternal(TAppSkin Skin) { GCurrentSkin = Skin; }

TAppSkin CurrentSkin() { return GCurrentSkin; }
bool IsDarkSkin() { return GCurrentSkin != skLight; }

QString SkinStoredName(TAppSkin Skin) {
  return QString::fromUtf8(SkinNames[Skin % SkinCount].Stored);
}

QString SkinDisplayName(TAppSkin Skin) {
  return QString::fromUtf8(SkinNames[Skin % SkinCount].Display);
}

TAppSkin SkinFromStoredName(const QString& Text) {
  const QString Name = Text.trimmed();
  for (int i = 0; i < SkinCount; ++i)
    if (Name.compare(QString::fromUtf8(SkinNames[i].Stored),
                     Qt::CaseInsensitive) == 0)
      return static_cast<TAppSkin>(i);
  return skLight;
}

// clang-format off
uint32_t SkinAccentColor()    { return Pick({0xFF0078D7, 0xFF3FB950, 0xFF3A96DD, 0xFFE8730C}); }
uint32_t StateUpColor()       { return Pick({0xFF2E9E44, 0xFF3FB950, 0xFF3FB950, 0xFF3FB950}); }
uint32_t ChartLineColor()     { return Pick({0xFF2E9E44, 0xFF3FB950, 0xFF58A6FF, 0xFFF0883E}); }
uint32_t ChartBackColor()     { return Pick({0xFFFFFFFF, 0xFF1E1E1E, 0xFF1E1E1E, 0xFF1E1E1E}); }
uint32_t ChartGridColor()     { return Pick({0xFFE4E4E4, 0xFF333333, 0xFF333333, 0xFF333333}); }
uint32_t ChartFrameColor()    { return Pick({0xFFB0B0B0, 0xFF4A4A4A, 0xFF4A4A4A, 0xFF4A4A4A}); }
uint32_t ChartAxisTextColor() { return Pick({0xFF606060, 0xFFA8A8A8, 0xFFA8A8A8, 0xFFA8A8A8}); }
uint32_t ChartTextColor()     { return Pick({0xFF202020, 0xFFEDEDED, 0xFFEDEDED, 0xFFEDEDED}); }
uint32_t ChartHintColor()     { return Pick({0xFF808080, 0xFF8A8A8A, 0xFF8A8A8A, 0xFF8A8A8A}); }
uint32_t HeaderBackColor()    { return Pick({0xFFF4F4F4, 0xFF262626, 0xFF262626, 0xFF262626}); }
uint32_t HeaderTextColor()    { return Pick({0xFF202020, 0xFFEDEDED, 0xFFEDEDED, 0xFFEDEDED}); }
uint32_t MutedTextColor()     { return Pick({0xFF707070, 0xFF9A9A9A, 0xFF9A9A9A, 0xFF9A9A9A}); }
// clang-format on
