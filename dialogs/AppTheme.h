#pragma once
// Skins: the light default and three dark looks made from one dark style
// whose blue accents are turned green or orange at run time, and the colours
// of every custom-drawn part under each of them.

#include <QColor>
#include <QString>

#include <cstdint>

enum TAppSkin : uint8_t { skLight, skDark, skDarkBlue, skDarkOrange };

constexpr int SkinCount = 4;

QString SkinStoredName(TAppSkin Skin);   // "Hell", "Dunkel", …
QString SkinDisplayName(TAppSkin Skin);  // "Hell (Windows)", …
// Trimmed, letter case ignored; no match gives skLight.
TAppSkin SkinFromStoredName(const QString& Text);

// The colours of every custom-drawn part under one skin, as 32-bit ARGB
// (alpha in the top byte).
struct TSkinColors {
  uint32_t Accent;         // dialog header bars, links; state "Prüfe …"
  uint32_t StateUp;        // state "Erreichbar"
  uint32_t ChartLine;      // response-time line and dots
  uint32_t ChartBack;
  uint32_t ChartGrid;
  uint32_t ChartFrame;
  uint32_t ChartAxisText;  // times and milliseconds of the axes
  uint32_t ChartText;      // the statistics line of the chart
  uint32_t ChartHint;      // the chart's text without a target
  uint32_t HeaderBack;     // about box and review prompt headers
  uint32_t HeaderText;
  uint32_t MutedText;      // subtitles, unit labels, the settings summary
};
TSkinColors SkinColors(TAppSkin Skin);

// The skin in force. The program holds one and passes it to everything that
// paints, so nothing reads a skin from a process-wide variable; Activate
// makes a skin the application's style.
class TSkin {
 public:
  TAppSkin Kind() const { return FKind; }
  bool IsDark() const { return FKind != skLight; }
  const TSkinColors& Colors() const { return FColors; }
  // ActivateSkin, then records the skin actually in force (the light
  // default after a failure).
  void Activate(TAppSkin Skin);

 private:
  TAppSkin FKind = skLight;
  TSkinColors FColors = SkinColors(skLight);
};

inline QColor ToQColor(uint32_t Argb) { return QColor::fromRgba(Argb); }

// --- Style loading and recolouring --------------------------------------

// Hue (0…1) that RecolorAccent gives to blue accents; set by LoadDarkStyle.
float AccentHue();
void SetAccentHue(float Hue);

// Saturation > 0.3 and 0.5 <= hue <= 0.695, in the usual HSL model (0…1).
bool IsBlueAccent(uint32_t Color, float& H, float& S, float& L);
// Blue accents get AccentHue with their own saturation, lightness and alpha;
// every other colour (and any colour of alpha 0) is returned unchanged.
uint32_t RecolorAccent(uint32_t Color);
class QImage;
// Every pixel with alpha != 0 through RecolorAccent. A null image is skipped.
void RecolorBitmap(QImage& Bitmap);

// Makes the skin's style the application style; any failure falls back to
// the light default. Returns the skin now in force.
TAppSkin ActivateSkin(TAppSkin Skin);

// For tests: the resource path of the dark style sheet (":/DARKSTYLE").
void SetDarkStyleResource(const QString& Path);
