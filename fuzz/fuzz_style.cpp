// The style file reader of the dark skins (ParseDarkStyle) and the
// recolouring of what it read into the green and orange accents.
#include <QGuiApplication>

#include "AppThemeStyle.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char*** Argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  fuzz::InitQt<QGuiApplication>(*Argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QString Text = fuzz::Utf8Text(Data, Size);
  TDarkStyle Style;
  if (!ParseDarkStyle(Text, Style)) return 0;
  FUZZ_CHECK(!Style.StyleSheet.isEmpty());

  for (const QString& Path : StyleSheetImages(Style.StyleSheet))
    FUZZ_CHECK(Path.startsWith(QStringLiteral(":/")));

  // Green is no blue: what was recoloured once stays as it is.
  SetAccentHue(0.36f);
  const QString Green = RecolorStyleSheet(Style.StyleSheet);
  FUZZ_CHECK_EQ(RecolorStyleSheet(Green), Green);
  QPalette Palette = Style.Palette;
  RecolorPalette(Palette);
  QPalette Twice = Palette;
  RecolorPalette(Twice);
  FUZZ_CHECK(Twice == Palette);
  // Outside the declaration blocks nothing changes.
  if (!Style.StyleSheet.contains(QLatin1Char('{')))
    FUZZ_CHECK_EQ(Green, Style.StyleSheet);
  return 0;
}
