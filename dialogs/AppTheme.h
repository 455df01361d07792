#pragma once
// Skins: the light default and three dark looks made from one dark style
// whose blue accents are turned green or orange at run time; the skin in
// force and the colours every custom-drawn part of the program asks for.

#include <QColor>
#include <QString>

#include <cstdint>

enum TAppSkin : uint8_t { skLight, skDark, skDarkBlue, skDarkOrange };

constexpr int SkinCount = 4;

TAppSkin CurrentSkin();
bool IsDarkSkin();

QString SkinStoredName(TAppSkin Skin);   // "Hell", "Dunkel", …
QString SkinDisplayName(TAppSkin Skin);  // "Hell (Windows)", …
// Trimmed, letter case ignored; no match gives skLight.
TAppSkin SkinFromStoredName(const QString& Text);

// Colours as 32-bit ARGB (alpha in the top byte) under the current skin.
uint32_t SkinAccentColor();
uint32_t StateUpColor();
uint32_t ChartLineColor();
uint32_t ChartBackColor();
uint32_t ChartGridColor();
uint32_t ChartFrameColor();
uint32_t ChartAxisTextColor();
uint32_t ChartTextColor();
uint32_t ChartHintColor();
uint32_t HeaderBackColor();
uint32_t HeaderTextColor();
uint32_t MutedTextColor();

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

// Makes the skin's style the application style and records it as the
// current skin; any failure falls back to the light default (skLight).
void ActivateSkin(TAppSkin Skin);

// For tests: the resource path of the dark style sheet (":/DARKSTYLE").
void SetDarkStyleResource(const QString& Path);
