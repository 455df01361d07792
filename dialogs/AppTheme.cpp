/*
 * Maps skins to their names and colours through tables indexed by the TAppSkin value, so the rows
 * must stay in the enum's order. SkinFromStoredName reverses SkinStoredName by searching the same
 * table. TSkin keeps the skin in force together with its colours.
 */
#include "AppTheme.h"

#include <array>

namespace {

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

}  // namespace

// The modulo keeps an out-of-range value inside the table: 5 % 4 picks row 1, skDark.
QString SkinStoredName(TAppSkin Skin) {
  return QString::fromUtf8(SkinNames[Skin % SkinCount].Stored);
}

QString SkinDisplayName(TAppSkin Skin) {
  return QString::fromUtf8(SkinNames[Skin % SkinCount].Display);
}

TAppSkin SkinFromStoredName(const QString& Text) {
  const QString Name = Text.trimmed();
  // Whole names are compared, so "Dunkel" cannot match "Dunkel-Blau"; " dunkel-blau " is trimmed
  // and gives index 2, skDarkBlue.
  for (int i = 0; i < SkinCount; ++i)
    if (Name.compare(QString::fromUtf8(SkinNames[i].Stored),
                     Qt::CaseInsensitive) == 0)
      return static_cast<TAppSkin>(i);
  return skLight;
}

TSkinColors SkinColors(TAppSkin Skin) {
  // clang-format off
  static constexpr std::array<TSkinColors, SkinCount> Colors{{
      // accent      up          line        back        grid        frame       axis        text        hint        hdr back    hdr text    muted
      {0xFF0078D7, 0xFF2E9E44, 0xFF2E9E44, 0xFFFFFFFF, 0xFFE4E4E4, 0xFFB0B0B0, 0xFF606060, 0xFF202020, 0xFF808080, 0xFFF4F4F4, 0xFF202020, 0xFF707070},
      {0xFF3FB950, 0xFF3FB950, 0xFF3FB950, 0xFF1E1E1E, 0xFF333333, 0xFF4A4A4A, 0xFFA8A8A8, 0xFFEDEDED, 0xFF8A8A8A, 0xFF262626, 0xFFEDEDED, 0xFF9A9A9A},
      {0xFF3A96DD, 0xFF3FB950, 0xFF58A6FF, 0xFF1E1E1E, 0xFF333333, 0xFF4A4A4A, 0xFFA8A8A8, 0xFFEDEDED, 0xFF8A8A8A, 0xFF262626, 0xFFEDEDED, 0xFF9A9A9A},
      {0xFFE8730C, 0xFF3FB950, 0xFFF0883E, 0xFF1E1E1E, 0xFF333333, 0xFF4A4A4A, 0xFFA8A8A8, 0xFFEDEDED, 0xFF8A8A8A, 0xFF262626, 0xFFEDEDED, 0xFF9A9A9A},
  }};
  // clang-format on
  return Colors[Skin % SkinCount];
}

void TSkin::Activate(TAppSkin Skin) {
  FKind = ActivateSkin(Skin);
  // Looked up from FKind, not Skin: if skDark fails to load, both members describe skLight.
  FColors = SkinColors(FKind);
}
