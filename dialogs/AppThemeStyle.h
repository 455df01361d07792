#pragma once
// The dark style behind the three dark skins, as the program loads it from
// the resource ":/DARKSTYLE": a palette and a Qt style sheet with the images
// the sheet names. Its accents are blue; for the green and orange skins every
// palette colour, every colour of the sheet and every image pixel goes
// through RecolorAccent.
//
// Resource format (text, UTF-8):
//   line 1        "KP-Zentrovia dark style 1"
//   "; …"         comment lines (palette block only)
//   [Palette]     lines "Role = #RRGGBB" for every colour group, or
//                 "Active:Role", "Inactive:Role", "Disabled:Role" for one
//   [StyleSheet]  the rest of the file is a Qt style sheet; its images are
//                 named url(:/style/<name>.png); a "<name>@2x.png" beside
//                 one is used on high-density screens

#include <QImage>
#include <QMap>
#include <QPalette>
#include <QString>

#include <optional>

#include "AppTheme.h"

struct TDarkStyle {
  QPalette Palette;
  QString StyleSheet;
  // Every resource image the sheet names, by its resource path (":/style/…"),
  // with its double-density twin ("…@2x.png") where the resources have one.
  QMap<QString, QImage> Images;
  bool Recolored = false;
};

// Reads the style text; false when the header, a section or the palette is
// missing. Unknown palette roles are ignored, a colour that does not parse
// makes the whole text unusable.
bool ParseDarkStyle(const QString& Text, TDarkStyle& Style);

// The palette, the colours of the sheet (only inside declaration blocks, so
// that "#name" selectors are left alone) and every image through
// RecolorAccent with the current AccentHue.
void RecolorPalette(QPalette& Palette);
QString RecolorStyleSheet(const QString& Sheet);
void RecolorDarkStyle(TDarkStyle& Style);

// The resource paths of the images a sheet names with url(:/…), in order of
// first appearance.
QStringList StyleSheetImages(const QString& Sheet);

// Loads the dark style for a dark skin and, unless it is skDarkBlue,
// recolours it (AccentHue 0.078 for skDarkOrange, 0.36 otherwise). No value
// when the resource or one of its images is missing or unreadable.
std::optional<TDarkStyle> LoadDarkStyle(TAppSkin Skin);

// The style sheet handed to the application by the last ActivateSkin (empty
// under skLight); its images point at the recoloured copies on disk.
QString ActiveStyleSheet();
