// Loading and recolouring of the dark style; activating a skin.
#include "AppThemeStyle.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>


namespace {

float GAccentHue = 0.36f;
QString GDarkStyleResource = QStringLiteral(":/DARKSTYLE");
QString GActiveSheet;

constexpr float GreenHue = 0.36f;
constexpr float OrangeHue = 0.078f;

// --- HSL ------------------------------------------------------------------

struct THsl {
  double H = 0, S = 0, L = 0;
};

// The usual HSL model with all parts in 0…1. Computed from the 8-bit values
// in double, so that a colour whose saturation is exactly 0.3 as a fraction
// (e.g. 60 / 200) compares equal to 0.3.
THsl RgbToHsl(int R, int G, int B) {
  const int Max = std::max({R, G, B});
  const int Min = std::min({R, G, B});
  const int Sum = Max + Min;
  THsl Out;
  Out.L = Sum / 510.0;
  if (Max == Min) return Out;
  const double D = Max - Min;
  Out.S = Sum <= 255 ? D / Sum : D / (510 - Sum);
  if (Max == R)
    Out.H = (G - B) / D + (G < B ? 6 : 0);
  else if (Max == G)
    Out.H = (B - R) / D + 2;
  else
    Out.H = (R - G) / D + 4;
  Out.H /= 6;
  return Out;
}

// Saturated blue: saturation above 0.3, hue from cyan to just before violet.
bool IsBlue(const THsl& Hsl) {
  return Hsl.S > 0.3 && Hsl.H >= 0.5 && Hsl.H <= 0.695;
}

double HueToChannel(double P, double Q, double T) {
  if (T < 0) T += 1;
  if (T > 1) T -= 1;
  if (T < 1.0 / 6) return P + (Q - P) * 6 * T;
  if (T < 0.5) return Q;
  if (T < 2.0 / 3) return P + (Q - P) * (2.0 / 3 - T) * 6;
  return P;
}

int ToByte(double V) {
  return std::clamp(static_cast<int>(std::lround(V * 255)), 0, 255);
}

uint32_t HslToRgb(double H, double S, double L) {
  if (S <= 0) {
    const int V = ToByte(L);
    return (uint32_t(V) << 16) | (uint32_t(V) << 8) | uint32_t(V);
  }
  const double Q = L < 0.5 ? L * (1 + S) : L + S - L * S;
  const double P = 2 * L - Q;
  const int R = ToByte(HueToChannel(P, Q, H + 1.0 / 3));
  const int G = ToByte(HueToChannel(P, Q, H));
  const int B = ToByte(HueToChannel(P, Q, H - 1.0 / 3));
  return (uint32_t(R) << 16) | (uint32_t(G) << 8) | uint32_t(B);
}

// --- Style text -----------------------------------------------------------

const QString StyleHeader = QStringLiteral("KP-Zentrovia dark style 1");
const QString PaletteSection = QStringLiteral("[Palette]");
const QString SheetSection = QStringLiteral("[StyleSheet]");

bool ParseColorGroup(const QString& Name, QPalette::ColorGroup& Group) {
  static const QMetaEnum Groups = QMetaEnum::fromType<QPalette::ColorGroup>();
  bool Ok = false;
  const int Value = Groups.keyToValue(Name.toLatin1().constData(), &Ok);
  if (!Ok || Value < 0 || Value >= QPalette::NColorGroups) return false;
  Group = static_cast<QPalette::ColorGroup>(Value);
  return true;
}

// One "Role = #colour" or "Group:Role = #colour" line. False only for a
// malformed line or colour; a role this Qt does not know is skipped.
bool ParsePaletteLine(const QString& Line, QPalette& Palette) {
  const qsizetype Eq = Line.indexOf(u'=');
  if (Eq < 0) return false;
  QString Key = Line.left(Eq).trimmed();
  const QColor Color = QColor::fromString(Line.mid(Eq + 1).trimmed());
  if (!Color.isValid()) return false;

  QPalette::ColorGroup Group = QPalette::All;
  const qsizetype Colon = Key.indexOf(u':');
  if (Colon >= 0) {
    if (!ParseColorGroup(Key.left(Colon).trimmed(), Group)) return false;
    Key = Key.mid(Colon + 1).trimmed();
  }
  static const QMetaEnum Roles = QMetaEnum::fromType<QPalette::ColorRole>();
  bool Ok = false;
  const int Role = Roles.keyToValue(Key.toLatin1().constData(), &Ok);
  if (!Ok || Role < 0 || Role >= QPalette::NColorRoles) return true;
  Palette.setColor(Group, static_cast<QPalette::ColorRole>(Role), Color);
  return true;
}

// --- Style sheet colours --------------------------------------------------

// Colours as they appear in declarations: #RGB, #RRGGBB, #AARRGGBB and
// rgb()/rgba() with integer channels (alpha 0…255).
const QRegularExpression& SheetColorPattern() {
  static const QRegularExpression Pattern(QStringLiteral(
      R"(#(?:[0-9a-fA-F]{8}|[0-9a-fA-F]{6}|[0-9a-fA-F]{3})(?![0-9a-zA-Z_-])|)"
      R"(rgba?\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*(?:,\s*(\d{1,3})\s*)?\))"));
  return Pattern;
}

QString HexName(uint32_t Argb, qsizetype Digits) {
  const QColor C = QColor::fromRgba(Argb);
  return Digits == 9 ? C.name(QColor::HexArgb) : C.name(QColor::HexRgb);
}

QString RecolorSheetColor(const QRegularExpressionMatch& M) {
  const QString Text = M.captured(0);
  if (Text.startsWith(u'#')) {
    const QColor C = QColor::fromString(Text);
    if (!C.isValid()) return Text;
    const uint32_t Old = C.rgba();
    const uint32_t New = RecolorAccent(Old);
    if (New == Old) return Text;
    return HexName(New, Text.size() == 9 ? 9 : 7);
  }
  const int R = std::min(M.captured(1).toInt(), 255);
  const int G = std::min(M.captured(2).toInt(), 255);
  const int B = std::min(M.captured(3).toInt(), 255);
  const bool HasAlpha = M.capturedLength(4) > 0;
  const int A = HasAlpha ? std::min(M.captured(4).toInt(), 255) : 255;
  const uint32_t Old = qRgba(R, G, B, A);
  const uint32_t New = RecolorAccent(Old);
  if (New == Old) return Text;
  const QString Rgb = QStringLiteral("%1, %2, %3")
                          .arg(qRed(New))
                          .arg(qGreen(New))
                          .arg(qBlue(New));
  return HasAlpha ? QStringLiteral("rgba(%1, %2)").arg(Rgb).arg(A)
                  : QStringLiteral("rgb(%1)").arg(Rgb);
}

QString RecolorDeclarations(const QString& Block) {
  QString Out;
  qsizetype Pos = 0;
  auto It = SheetColorPattern().globalMatch(Block);
  while (It.hasNext()) {
    const QRegularExpressionMatch M = It.next();
    Out += Block.mid(Pos, M.capturedStart() - Pos);
    Out += RecolorSheetColor(M);
    Pos = M.capturedEnd();
  }
  Out += Block.mid(Pos);
  return Out;
}

// --- Images on disk -------------------------------------------------------

const QRegularExpression& ResourceUrlPattern() {
  static const QRegularExpression Pattern(
      QStringLiteral(R"re(url\(\s*"?(:/[^)"\s]+)"?\s*\))re"));
  return Pattern;
}

// ":/style/check.png" -> ":/style/check@2x.png"
QString DoubleDensityPath(const QString& Path) {
  const qsizetype Dot = Path.lastIndexOf(u'.');
  if (Dot <= Path.lastIndexOf(u'/')) return Path + QStringLiteral("@2x");
  return Path.left(Dot) + QStringLiteral("@2x") + Path.mid(Dot);
}

// The folder that holds the recoloured images of the sheet in force. It is
// replaced at the next activation, after the new sheet has been set.
std::unique_ptr<QTemporaryDir>& ImageFolder() {
  static std::unique_ptr<QTemporaryDir> Folder;
  return Folder;
}

// Writes the recoloured images into a new folder and points the sheet's
// url()s there. False when the folder or a file cannot be written.
bool MaterializeImages(const TDarkStyle& Style, QString& Sheet,
                       std::unique_ptr<QTemporaryDir>& Folder) {
  Sheet = Style.StyleSheet;
  if (!Style.Recolored || Style.Images.isEmpty()) return true;
  Folder = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                           "/kp-zentrovia-style-XXXXXX");
  if (!Folder->isValid()) return false;
  QHash<QString, QString> FileOf;
  for (auto It = Style.Images.cbegin(); It != Style.Images.cend(); ++It) {
    const QString File = Folder->filePath(It.key().mid(2));  // after ":/"
    if (!QDir().mkpath(QFileInfo(File).absolutePath())) return false;
    if (!It.value().save(File, "PNG")) return false;
    FileOf.insert(It.key(), File);
  }
  QString Out;
  qsizetype Pos = 0;
  auto It = ResourceUrlPattern().globalMatch(Sheet);
  while (It.hasNext()) {
    const QRegularExpressionMatch M = It.next();
    Out += Sheet.mid(Pos, M.capturedStart() - Pos);
    const QString File = FileOf.value(M.captured(1));
    Out += File.isEmpty() ? M.captured(0)
                          : QStringLiteral("url(\"%1\")").arg(File);
    Pos = M.capturedEnd();
  }
  Out += Sheet.mid(Pos);
  Sheet = Out;
  return true;
}

// --- The look of the platform ---------------------------------------------

struct TPlatformLook {
  QString StyleName;
  QPalette Palette;
};

// Taken once, before the program changes anything, so that skLight can
// bring back exactly what the desktop gave.
const TPlatformLook& PlatformLook() {
  static const TPlatformLook Look{QApplication::style()->name(),
                                  QApplication::palette()};
  return Look;
}

// Qt's style-sheet style hands a widget back the palette it had when the
// sheet was applied, so after a change of skin some widgets (the menu bar)
// would keep the colours of the skin before. Every widget that has no palette
// of its own takes the application's new one again.
void ResetInheritedPalettes() {
  for (QWidget* Widget : QApplication::allWidgets())
    if (!Widget->testAttribute(Qt::WA_SetPalette))
      Widget->setPalette(QPalette());
}

void InstallPlatformLook() {
  const TPlatformLook& Look = PlatformLook();
  qApp->setStyleSheet(QString());
  if (QStyle* Style = QStyleFactory::create(Look.StyleName))
    QApplication::setStyle(Style);
  QApplication::setPalette(Look.Palette);
  ResetInheritedPalettes();
  GActiveSheet.clear();
  ImageFolder().reset();
}

bool InstallDarkStyle(const TDarkStyle& Style) {
  std::unique_ptr<QTemporaryDir> Folder;
  QString Sheet;
  if (!MaterializeImages(Style, Sheet, Folder)) return false;
  QStyle* Fusion = QStyleFactory::create(QStringLiteral("Fusion"));
  if (!Fusion) return false;
  QApplication::setStyle(Fusion);
  QApplication::setPalette(Style.Palette);
  qApp->setStyleSheet(Sheet);
  GActiveSheet = Sheet;
  ImageFolder() = std::move(Folder);  // the old images are no longer used
  return true;
}

}  // namespace

float AccentHue() { return GAccentHue; }
void SetAccentHue(float Hue) { GAccentHue = Hue; }
void SetDarkStyleResource(const QString& Path) { GDarkStyleResource = Path; }
QString ActiveStyleSheet() { return GActiveSheet; }

bool IsBlueAccent(uint32_t Color, float& H, float& S, float& L) {
  const THsl Hsl = RgbToHsl(qRed(Color), qGreen(Color), qBlue(Color));
  H = static_cast<float>(Hsl.H);
  S = static_cast<float>(Hsl.S);
  L = static_cast<float>(Hsl.L);
  return IsBlue(Hsl);
}

uint32_t RecolorAccent(uint32_t Color) {
  if (qAlpha(Color) == 0) return Color;
  const THsl Hsl = RgbToHsl(qRed(Color), qGreen(Color), qBlue(Color));
  if (!IsBlue(Hsl)) return Color;
  return (Color & 0xFF000000u) | HslToRgb(GAccentHue, Hsl.S, Hsl.L);
}

void RecolorBitmap(QImage& Bitmap) {
  if (Bitmap.isNull()) return;
  const QImage::Format Original = Bitmap.format();
  if (Original != QImage::Format_ARGB32)
    Bitmap.convertTo(QImage::Format_ARGB32);
  for (int Y = 0; Y < Bitmap.height(); ++Y) {
    auto* Line = reinterpret_cast<QRgb*>(Bitmap.scanLine(Y));
    for (int X = 0; X < Bitmap.width(); ++X) {
      if (qAlpha(Line[X]) == 0) continue;
      const uint32_t New = RecolorAccent(Line[X]);
      if (New != Line[X]) Line[X] = New;
    }
  }
  if (Original != QImage::Format_ARGB32) Bitmap.convertTo(Original);
}

bool ParseDarkStyle(const QString& Text, TDarkStyle& Style) {
  const qsizetype SheetAt = Text.indexOf(SheetSection);
  if (SheetAt < 0) return false;
  const QStringList Head = Text.left(SheetAt).split(u'\n');
  if (Head.isEmpty() || Head.first().trimmed() != StyleHeader) return false;

  QPalette Palette;
  bool InPalette = false;
  int Colors = 0;
  for (qsizetype I = 1; I < Head.size(); ++I) {
    const QString Line = Head[I].trimmed();
    if (Line.isEmpty() || Line.startsWith(u';')) continue;
    if (Line == PaletteSection) {
      InPalette = true;
      continue;
    }
    if (!InPalette || !ParsePaletteLine(Line, Palette)) return false;
    ++Colors;
  }
  if (Colors == 0) return false;
  Style.Palette = Palette;
  Style.StyleSheet = Text.mid(SheetAt + SheetSection.size()).trimmed();
  Style.Images.clear();
  Style.Recolored = false;
  return !Style.StyleSheet.isEmpty();
}

QStringList StyleSheetImages(const QString& Sheet) {
  QStringList Paths;
  auto It = ResourceUrlPattern().globalMatch(Sheet);
  while (It.hasNext()) {
    const QString Path = It.next().captured(1);
    if (!Paths.contains(Path)) Paths.append(Path);
  }
  return Paths;
}

void RecolorPalette(QPalette& Palette) {
  for (int G = 0; G < QPalette::NColorGroups; ++G) {
    const auto Group = static_cast<QPalette::ColorGroup>(G);
    for (int R = 0; R < QPalette::NColorRoles; ++R) {
      const auto Role = static_cast<QPalette::ColorRole>(R);
      if (Role == QPalette::NoRole) continue;
      const uint32_t Old = Palette.color(Group, Role).rgba();
      const uint32_t New = RecolorAccent(Old);
      if (New != Old) Palette.setColor(Group, Role, QColor::fromRgba(New));
    }
  }
}

// Only the text between "{" and "}" holds values; selectors such as
// "QPushButton#btnAdd" must not be taken for the colour #add.
QString RecolorStyleSheet(const QString& Sheet) {
  QString Out;
  Out.reserve(Sheet.size());
  qsizetype Pos = 0;
  while (Pos < Sheet.size()) {
    const qsizetype Open = Sheet.indexOf(u'{', Pos);
    if (Open < 0) break;
    qsizetype Close = Sheet.indexOf(u'}', Open);
    if (Close < 0) Close = Sheet.size();
    Out += Sheet.mid(Pos, Open + 1 - Pos);
    Out += RecolorDeclarations(Sheet.mid(Open + 1, Close - Open - 1));
    Pos = Close;
  }
  Out += Sheet.mid(Pos);
  return Out;
}

void RecolorDarkStyle(TDarkStyle& Style) {
  RecolorPalette(Style.Palette);
  Style.StyleSheet = RecolorStyleSheet(Style.StyleSheet);
  for (QImage& Image : Style.Images) RecolorBitmap(Image);
  Style.Recolored = true;
}

std::optional<TDarkStyle> LoadDarkStyle(TAppSkin Skin) {
  QFile File(GDarkStyleResource);
  if (!File.open(QIODevice::ReadOnly)) return std::nullopt;
  TDarkStyle Style;
  if (!ParseDarkStyle(QString::fromUtf8(File.readAll()), Style))
    return std::nullopt;
  for (const QString& Path : StyleSheetImages(Style.StyleSheet)) {
    QImage Image(Path);
    if (Image.isNull()) return std::nullopt;
    Style.Images.insert(Path, Image.convertToFormat(QImage::Format_ARGB32));
    // Qt picks "name@2x.png" beside "name.png" on high-density screens.
    const QString Double = DoubleDensityPath(Path);
    if (QFile::exists(Double)) {
      QImage Sharp(Double);
      if (Sharp.isNull()) return std::nullopt;
      Style.Images.insert(Double, Sharp.convertToFormat(QImage::Format_ARGB32));
    }
  }
  if (Skin == skDarkBlue) return Style;
  GAccentHue = Skin == skDarkOrange ? OrangeHue : GreenHue;
  RecolorDarkStyle(Style);
  return Style;
}

TAppSkin ActivateSkin(TAppSkin Skin) {
  PlatformLook();  // remember the desktop's look before the first change
  if (Skin != skLight) {
    try {
      const std::optional<TDarkStyle> Style = LoadDarkStyle(Skin);
      if (Style && InstallDarkStyle(*Style)) return Skin;
    } catch (...) {
      // Any failure of loading or recolouring leaves the light default.
    }
  }
  InstallPlatformLook();
  return skLight;
}
