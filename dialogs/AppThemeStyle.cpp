// Loading and recolouring of the dark style; activating a skin.
#include <QImage>

#include "AppTheme.h"

void SetCurrentSkinInternal(TAppSkin Skin);

namespace {
float GAccentHue = 0.36f;
QString GDarkStyleResource = QStringLiteral(":/DARKSTYLE");
}  // namespace

float AccentHue() { return GAccentHue; }
void SetAccentHue(float Hue) { GAccentHue = Hue; }
void SetDarkStyleResource(const QString& Path) { GDarkStyleResource = Path; }

bool IsBlueAccent(uint32_t, float& H, float& S, float& L) {
  H = S = L = 0;
  return false;
}

uint32_t RecolorAccent(uint32_t Color) { return Color; }

void RecolorBitmap(QImage&) {}

// Placeholder until the dark style lands: every skin falls back to light.
void ActivateSkin(TAppSkin) { SetCurrentSkinInternal(skLight); }
