// The about box with the maker's contact block and the system information,
// the review prompt shown at start, and the logo mark both of them paint.
#include "AboutDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>

#include <cmath>
#include <numbers>

#include "AppTheme.h"
#include "IniFile.h"
#include "UserPrompts.h"

namespace {

const QString ProductName = QStringLiteral("KP-Zentrovia");
const QString Bullet = QStringLiteral("  ·  ");
// The system information is held with these line ends in FInfoText, which is what goes to the
// clipboard; the read-only view in the about box gets a copy converted to bare line feeds.
const QString CrLf = QStringLiteral("\r\n");

// A font of the system's UI family at a fixed pixel size, so that the
// dialogs' fixed layout holds whatever the style says.
QFont UiFont(int PixelSize, bool Bold) {
  // Starting from the application font keeps its family; only size and weight are replaced. Line
  // heights in the dialogs are derived from the same pixel size, so a size in points would let
  // text outgrow its label.
  QFont Font = QApplication::font();
  Font.setPixelSize(PixelSize);
  Font.setBold(Bold);
  return Font;
}

// The dialogs of the program: fixed size, a title bar with only the close
// box, centred on the window that opened them.
void SetUpFixedDialog(QDialog& Dialog, const QString& Caption, int Width,
                      int Height) {
  // Call this before adding controls: the builders place them by width() and height(), which are
  // right only once the fixed size is set. It also belongs before the dialog is shown, because
  // setWindowFlags hides a visible window.
  Dialog.setWindowTitle(Caption);
  Dialog.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                        Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowCloseButtonHint);
  Dialog.setFixedSize(Width, Height);
  // Without a parent the position is left to the window system. With one, a 600 by 680 dialog has
  // its corner 300 left of and 340 above the centre of the owner's frame.
  if (const QWidget* Owner = Dialog.parentWidget()) {
    const QPoint Centre = Owner->window()->frameGeometry().center();
    Dialog.move(Centre - QPoint(Width / 2, Height / 2));
  }
}

// Flags need only carry the alignment, since single-line mode is added here and turns line breaks
// into spaces. Font and pen stay set on the painter afterwards, so each call passes both rather
// than relying on what was left.
void DrawText(QPainter& Canvas, const QRectF& Box, int Flags,
              const QString& Text, const QFont& Font, uint32_t Color) {
  Canvas.setFont(Font);
  Canvas.setPen(ToQColor(Color));
  Canvas.drawText(Box, Flags | Qt::TextSingleLine, Text);
}

// Has to be painted first, as it covers the whole header. The accent strip goes over the bottom
// three pixels of the background: in a header 118 high it runs from 115 to 118.
void PaintHeaderBand(QPainter& Canvas, double W, double H,
                     const TSkinColors& Colors) {
  Canvas.fillRect(QRectF(0, 0, W, H), ToQColor(Colors.HeaderBack));
  Canvas.fillRect(QRectF(0, H - 3, W, 3), ToQColor(Colors.Accent));
}

// The window the dialog is centred on: the active one, or at start-up,
// before the window manager has activated anything, the main window.
QWidget* OwnerWindow() {
  if (QWidget* Active = QApplication::activeWindow()) return Active->window();
  for (QWidget* W : QApplication::topLevelWidgets())
    if (W->isVisible() && qobject_cast<QMainWindow*>(W)) return W;
  // A null owner is allowed: the dialog then opens without a parent and SetUpFixedDialog skips the
  // centring.
  return nullptr;
}

}  // namespace

// --- Version, build date, logo ---------------------------------------------

QString VersionText() {
  // The macro has to expand to a string literal, because QStringLiteral takes nothing else. An
  // empty one is shown as a question mark.
  const QString Version = QStringLiteral(ZENTROVIA_VERSION);
  return Version.isEmpty() ? QStringLiteral("?") : Version;
}

// Taken from the modification time of the program file on disk, not from a value compiled in, so
// copying the file without keeping its time changes the date shown. Returns 0 when the path or the
// time can't be had.
TDateTime BuildDate() {
  const QString Program = QCoreApplication::applicationFilePath();
  if (Program.isEmpty()) return 0;
  const QDateTime Modified = QFileInfo(Program).lastModified();
  return Modified.isValid() ? DateTimeFromQt(Modified) : 0;
}

// The mark is described in fractions of its size and scaled by the width alone, on both axes, so R
// should be square. In the about box R starts at (20, 11) and is 96 wide, which puts P(0.50, 0.76)
// at (68, 83.96).
void DrawLogoMark(QPainter& Canvas, const QRectF& R) {
  const double S = R.width();
  auto P = [&](double X, double Y) {
    return QPointF(R.left() + X * S, R.top() + Y * S);
  };
  // Render hint, pen and brush are changed below; the save and restore pair gives the caller's
  // painter back as it was.
  Canvas.save();
  Canvas.setRenderHint(QPainter::Antialiasing);

  QLinearGradient Fill(R.topLeft(), R.bottomLeft());
  Fill.setColorAt(0, ToQColor(0xFF3FB950));
  Fill.setColorAt(1, ToQColor(0xFF238636));
  Canvas.setPen(Qt::NoPen);
  Canvas.setBrush(Fill);
  Canvas.drawRoundedRect(R, 0.18 * S, 0.18 * S);

  // The line ends at (0.80, 0.56), which is the left edge of the dot drawn later: the dot spans
  // 0.475 to 0.645 in height, so its middle is 0.56 too. Move one and the other has to follow.
  const QPointF Pulse[] = {P(0.12, 0.56), P(0.32, 0.56), P(0.40, 0.36),
                           P(0.50, 0.76), P(0.60, 0.24), P(0.68, 0.56),
                           P(0.80, 0.56)};
  QPen Line(ToQColor(0xF5FFFFFF), 0.065 * S, Qt::SolidLine, Qt::RoundCap,
            Qt::RoundJoin);
  Canvas.setPen(Line);
  Canvas.setBrush(Qt::NoBrush);
  Canvas.drawPolyline(Pulse, int(std::size(Pulse)));

  Canvas.setPen(Qt::NoPen);
  Canvas.setBrush(Qt::white);
  Canvas.drawEllipse(QRectF(P(0.80, 0.475), P(0.97, 0.645)));
  Canvas.restore();
}

// Each size is drawn afresh instead of being scaled from one picture, so the pulse line keeps its
// proportion, about one pixel wide at size 16 (0.065 * 16 = 1.04).
QIcon LogoMarkIcon() {
  QIcon Icon;
  for (const int Size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    QPixmap Picture(Size, Size);
    // A new pixmap has undefined contents, and the rounded corners are never painted, so they must
    // be cleared first.
    Picture.fill(Qt::transparent);
    QPainter Canvas(&Picture);
    DrawLogoMark(Canvas, QRectF(0, 0, Size, Size));
    // Painting ends before the pixmap is handed over, so that the icon takes a finished picture
    // with no painter still attached.
    Canvas.end();
    Icon.addPixmap(Picture);
  }
  return Icon;
}

// Desktops use this name to match the program's windows with its desktop entry, so it has to equal
// the base name of the installed entry file, without the suffix.
const char* const DesktopEntryName = "kp-zentrovia";

// Call it after the application object has been created, since drawing the icon needs pixmaps, and
// before the first window is shown so that the window starts with both settings.
void SetUpDesktopIdentity() {
  QGuiApplication::setDesktopFileName(QString::fromUtf8(DesktopEntryName));
  QApplication::setWindowIcon(LogoMarkIcon());
}

// --- Build settings ----------------------------------------------------------

QString MakerDefault(const QString& Key) {
  // The values are fixed at build time and serve as fall-backs for the INI file. Keys match
  // regardless of case. An unknown key yields an empty string, which the about box treats like a
  // missing entry and, for the optional lines, leaves out.
  static const struct {
    const char* Key;
    const char* Value;
  } Defaults[] = {
      {"Web", ZENTROVIA_MAKER_WEB},           {"EMail", ZENTROVIA_MAKER_EMAIL},
      {"Telefon", ZENTROVIA_MAKER_PHONE},     {"Fax", ZENTROVIA_MAKER_FAX},
      {"Anschrift", ZENTROVIA_MAKER_ADDRESS}, {"Name", ZENTROVIA_MAKER_NAME},
      {"Kurzname", ZENTROVIA_MAKER_SHORT},
  };
  for (const auto& D : Defaults)
    if (Key.compare(QLatin1String(D.Key), Qt::CaseInsensitive) == 0)
      return QString::fromUtf8(D.Value);
  return {};
}

QString ReviewPageUrl() { return QStringLiteral(ZENTROVIA_REVIEW_URL); }

// --- Link rules --------------------------------------------------------------

QString MakerWebTarget(const QString& Value) {
  // A scheme is letters, digits, "+", "-", "." before a colon; "host:8080"
  // is a host with a port, not a scheme.
  static const QRegularExpression SchemeRe(
      QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(?!\\d)"));
  const QString Trimmed = Value.trimmed();
  const QRegularExpressionMatch M = SchemeRe.match(Trimmed);
  QString Target;
  if (!M.hasMatch()) {
    Target = QStringLiteral("https://") + Trimmed;
  } else {
    const QString Scheme = M.captured(1).toLower();
    if (Scheme != QLatin1String("http") && Scheme != QLatin1String("https"))
      return {};
    Target = Value;
  }
  const QUrl Url(Target, QUrl::StrictMode);
  if (!Url.isValid() || Url.host().isEmpty()) return {};
  return Target;
}

QString MakerMailTarget(const QString& Address, const QString& Version) {
  static const QRegularExpression PlainAddressRe(QStringLiteral(
      "^[^\\s?&#%<>\"'\\\\/:;,@()\\[\\]]+@[^\\s?&#%<>\"'\\\\/:;,@()\\[\\]]+$"));
  // The pattern wants one @ with text on both sides and excludes the characters that have a
  // meaning in a mailto link, such as ?, &, % and the comma. The address can therefore be inserted
  // unencoded without adding fields or recipients; the version can't, and is percent-encoded: "1.2
  // b" becomes "1.2%20b".
  if (!PlainAddressRe.match(Address).hasMatch()) return {};
  return QStringLiteral("mailto:") + Address +
         QStringLiteral("?subject=KP-Zentrovia%20") +
         QString::fromLatin1(QUrl::toPercentEncoding(Version));
}

// --- Stars -------------------------------------------------------------------

TStarGeometry StarGeometry(double W, double H) {
  // Five stars spread evenly with a margin of 2 at each end. For the 230 by 44 area of the review
  // prompt R is 20 and Inner 8.4; the centres lie 46.5 apart at 22, 68.5, 115, 161.5 and 208, so
  // the last star ends at 228. An area too narrow for its height makes the stars overlap.
  TStarGeometry G;
  G.R = H / 2 - 2;
  G.Inner = 0.42 * G.R;
  G.CentreY = H / 2;
  for (int I = 0; I < 5; ++I)
    G.CentreX[I] = G.R + 2 + I * (W - 2 * G.R - 4) / 4;
  return G;
}

QPolygonF StarPolygon(double CentreX, double CentreY, double R, double Inner) {
  QPolygonF Star;
  for (int J = 0; J < 10; ++J) {
    // Ten corners, 36 degrees apart, alternate between the outer and the inner radius. The quarter
    // turn subtracted puts the first one straight up, as y grows downwards: centre (22, 22) with R
    // 20 gives a tip at (22, 2).
    const double A = J * std::numbers::pi / 5 - std::numbers::pi / 2;
    const double Radius = J % 2 == 0 ? R : Inner;
    Star << QPointF(CentreX + Radius * std::cos(A),
                    CentreY + Radius * std::sin(A));
  }
  return Star;
}

// --- System information -----------------------------------------------------

QString ToolchainText() {
#if defined(__clang__)
  // Clang defines __GNUC__ as well, so it must be tested before GCC or it would be reported as
  // GCC.
  const QString Name = QStringLiteral("Clang");
  const int Major = __clang_major__, Minor = __clang_minor__;
#elif defined(__GNUC__)
  const QString Name = QStringLiteral("GCC");
  const int Major = __GNUC__, Minor = __GNUC_MINOR__;
#else
  const QString Name = QStringLiteral("C++");
  const int Major = 0, Minor = 0;
#endif
  // One decimal under invariant settings: "12.2" whatever the locale says.
  const QString CompilerVersion =
      QString::number(Major) + QLatin1Char('.') + QString::number(Minor);
  // Gives, for example, "GCC 12 (Compiler 12.2) (Linux x86_64, Qt 6.5)". Architecture and Qt
  // version are those of the build, not of the machine or the library it runs with.
  return QStringLiteral("%1 %2 (Compiler %3) (Linux %4, Qt %5.%6)")
      .arg(Name, QString::number(Major), CompilerVersion,
           QSysInfo::buildCpuArchitecture(), QString::number(QT_VERSION_MAJOR),
           QString::number(QT_VERSION_MINOR));
}

QString AboutInfoText(const QString& IniFileName, const QString& SysInfo,
                      TAppSkin Skin) {
  // The passed-in block may end in blank lines; cutting them lets the text end in exactly one line
  // break. The labels below are padded to equal length, which lines up in the fixed-width font of
  // the view.
  static const QRegularExpression TrailingBlanksRe(QStringLiteral("\\s+$"));
  const QString OsText = QSysInfo::prettyProductName() +
                         QStringLiteral(", Kernel ") +
                         QSysInfo::kernelVersion();
  const QStringList Lines = {
      QStringLiteral("Programm      : KP-Zentrovia ") + VersionText() +
          QStringLiteral("  (") +
          FormatDateTime(QStringLiteral("dd.MM.yyyy hh:mm"), BuildDate()) +
          QStringLiteral(")"),
      QStringLiteral("Programmdatei : ") +
          QDir::toNativeSeparators(QCoreApplication::applicationFilePath()),
      QStringLiteral("Compiler      : ") + ToolchainText(),
      QStringLiteral("Betriebssystem: ") + OsText,
      QStringLiteral("Darstellung   : ") + SkinDisplayName(Skin),
      QStringLiteral("Einstellungen : ") + IniFileName,
      QString(SysInfo).remove(TrailingBlanksRe),
  };
  return Lines.join(CrLf) + CrLf;
}

// --- Paint area and link label ----------------------------------------------

void TPaintArea::paintEvent(QPaintEvent*) {
  if (!OnPaint) return;
  QPainter Canvas(this);
  Canvas.setRenderHint(QPainter::Antialiasing);
  Canvas.setRenderHint(QPainter::TextAntialiasing);
  OnPaint(Canvas);
}

void TPaintArea::mouseReleaseEvent(QMouseEvent* Event) {
  // Qt sends the release to the widget that was pressed, even if the pointer has left it. The
  // position test lets the user cancel by dragging away. The base handler still runs after
  // OnClick, so a callback must not delete the widget.
  if (OnClick && Event->button() == Qt::LeftButton &&
      rect().contains(Event->position().toPoint()))
    OnClick();
  QWidget::mouseReleaseEvent(Event);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* Event) {
  // Same click rule as in TPaintArea, needed again because this class builds on QLabel. A label
  // without OnClick behaves as plain text.
  if (OnClick && Event->button() == Qt::LeftButton &&
      rect().contains(Event->position().toPoint()))
    OnClick();
  QLabel::mouseReleaseEvent(Event);
}

// --- About box --------------------------------------------------------------

TAboutForm::TAboutForm(TUserPrompts& Prompts, const TSkin& Look,
                       QWidget* Parent)
    : QDialog(Parent), FPrompts(Prompts), FLook(Look) {}

// The INI file is opened anew on every call, so an edited entry shows at the next repaint of the
// header, whereas the lines laid out in Build keep their values. Without a file the build's
// default is used.
QString TAboutForm::MakerValue(const QString& Key,
                               const QString& Default) const {
  if (FIniFileName.isEmpty() || !QFileInfo::exists(FIniFileName))
    return Default;
  const TMemIniFile Ini(FIniFileName);
  return Ini.ReadString(QStringLiteral("Hersteller"), Key, Default);
}

QLabel* TAboutForm::AddLine(int Top, const QString& Text, int FontSize,
                            bool Bold) {
  // Created as a TLinkLabel even for plain lines, because AddLink casts the result back to that
  // type; a different class here would make that cast invalid.
  auto* Label = new TLinkLabel(Text, this);
  Label->setGeometry(24, Top, width() - 48, FontSize + 10);
  Label->setFont(UiFont(FontSize, Bold));
  Label->setWordWrap(false);
  Label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The text may come from the INI file; plain format shows any markup in it literally.
  Label->setTextFormat(Qt::PlainText);
  return Label;
}

QLabel* TAboutForm::AddLink(int Top, const QString& Text,
                            const QString& Target) {
  auto* Label = static_cast<TLinkLabel*>(AddLine(Top, Text, 12, false));
  QFont Font = Label->font();
  Font.setUnderline(true);
  Label->setFont(Font);
  // A style sheet of its own, since the dark style's sheet would otherwise
  // override a palette colour.
  const QColor Accent = ToQColor(FLook.Colors().Accent);
  Label->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4);")
                           .arg(Accent.red())
                           .arg(Accent.green())
                           .arg(Accent.blue())
                           .arg(Accent.alpha()));
  // The label is sized to its text, so only the text is a hit.
  Label->resize(QFontMetrics(Font).horizontalAdvance(Text) + 2,
                Label->height());
  Label->setCursor(Qt::PointingHandCursor);
  Label->setToolTip(Target);
  // LinkClick reads the target back from this property, so the text shown and the address opened
  // can differ.
  Label->setProperty("Target", Target);
  Label->OnClick = [this, Label] { LinkClick(Label); };
  return Label;
}

void TAboutForm::LinkClick(QLabel* Link) {
  const QString Target = Link->property("Target").toString();
  if (!Target.isEmpty()) FPrompts.ShellOpen(Target);
}

void TAboutForm::CopyInfoClick() {
  QClipboard* Clipboard = QGuiApplication::clipboard();
  if (!Clipboard) return;
  Clipboard->setText(FInfoText);
  FPrompts.Message(this, QStringLiteral("Systeminformationen in die "
                                        "Zwischenablage kopiert."));
}

void TAboutForm::AboutHeaderPaint(QPainter& Canvas) {
  const double W = FHeader->width(), H = FHeader->height();
  const TSkinColors& Colors = FLook.Colors();
  PaintHeaderBand(Canvas, W, H, Colors);
  DrawLogoMark(Canvas, QRectF(QPointF(20, 11), QPointF(116, 107)));
  DrawText(Canvas, QRectF(QPointF(132, 14), QPointF(W - 20, 54)),
           Qt::AlignLeft | Qt::AlignVCenter, ProductName, UiFont(26, true),
           Colors.HeaderText);
  DrawText(Canvas, QRectF(QPointF(134, 54), QPointF(W - 20, 74)),
           Qt::AlignLeft | Qt::AlignVCenter,
           QStringLiteral("Dauerüberwachung von IP-Adressen"),
           UiFont(13, false), Colors.MutedText);
  DrawText(Canvas, QRectF(QPointF(0, 74), QPointF(W - 20, 90)),
           Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("entwickelt von"),
           UiFont(12, false), Colors.MutedText);
  // Read at every paint, like the rest of the maker's data at build.
  const QString Short =
      MakerValue(QStringLiteral("Kurzname"), MakerDefault("Kurzname"))
          .toUpper();
  const QFont ShortFont = UiFont(21, true);
  // The box is measured from the text, with 4 pixels to spare, and grows leftwards from the right
  // margin: at a header width of 600, a name 80 wide gets 496 to 580.
  const int ShortWidth = QFontMetrics(ShortFont).horizontalAdvance(Short);
  DrawText(Canvas,
           QRectF(QPointF(W - 20 - ShortWidth - 4, 86), QPointF(W - 20, 112)),
           Qt::AlignRight | Qt::AlignVCenter, Short, ShortFont, Colors.Accent);
}

// Call once, before exec: each call would add a second set of controls. The file name is stored
// first because MakerValue reads it for every maker line that follows.
void TAboutForm::Build(const QString& IniFileName, const QString& SysInfo) {
  FIniFileName = IniFileName;
  SetUpFixedDialog(*this, QStringLiteral("Über KP-Zentrovia"), 600, 680);
  auto Maker = [this](const char* Key) {
    const QString K = QString::fromLatin1(Key);
    return MakerValue(K, MakerDefault(K));
  };
  const QString Web = Maker("Web"), Mail = Maker("EMail"),
                Phone = Maker("Telefon"), Fax = Maker("Fax"),
                Address = Maker("Anschrift");

  FHeader = new TPaintArea(this);
  FHeader->setGeometry(0, 0, width(), 118);
  FHeader->OnPaint = [this](QPainter& Canvas) { AboutHeaderPaint(Canvas); };

  // Y is the running top edge for all that follows, starting 14 below the header. An optional line
  // advances it only if it is shown, so missing entries leave no gap.
  int Y = 132;
  AddLine(Y,
          QStringLiteral("Version %1  ·  erstellt am %2")
              .arg(VersionText(),
                   FormatDateTime(QStringLiteral("dd.MM.yyyy"), BuildDate())),
          12, false);
  Y += 22;
  for (const char* Text :
       {"Überwacht IP-Adressen und Hostnamen dauerhaft per Ping (ICMP) oder "
        "TCP-Port,",
        "zeigt Antwortzeiten, Paketverlust und Verfügbarkeit und protokolliert "
        "jeden Ausfall",
        "mit Beginn, Ende und Dauer (CSV, direkt in Excel lesbar).", ""}) {
    AddLine(Y, QString::fromUtf8(Text), 12, false);
    Y += 18;
  }
  AddLink(Y,
          QStringLiteral("Gefällt Ihnen KP-Zentrovia? Bewerten Sie uns bei "
                         "Google"),
          ReviewPageUrl());
  Y += 28;
  AddLine(Y, QStringLiteral("Entwicklung und Support"), 13, true);
  Y += 24;
  AddLine(Y, Maker("Name"), 12, true);
  Y += 20;
  if (!Address.isEmpty()) {
    // A vertical bar in the address entry separates its parts, as in "Street 1|Town", and is shown
    // as a bullet.
    AddLine(Y, QString(Address).replace(QLatin1Char('|'), Bullet), 12, false);
    Y += 20;
  }
  if (!Phone.isEmpty() || !Fax.isEmpty()) {
    QStringList Parts;
    if (!Phone.isEmpty()) Parts << QStringLiteral("Telefon ") + Phone;
    if (!Fax.isEmpty()) Parts << QStringLiteral("Fax ") + Fax;
    AddLine(Y, Parts.join(Bullet), 12, false);
    Y += 20;
  }
  // Values from the INI file lead only to web and mail addresses; anything
  // else is shown as text and opens nothing.
  if (!Web.isEmpty()) {
    const QString Target = MakerWebTarget(Web);
    if (Target.isEmpty())
      AddLine(Y, Web, 12, false);
    else
      AddLink(Y, Web, Target);
    Y += 20;
  }
  if (!Mail.isEmpty()) {
    const QString Target = MakerMailTarget(Mail, VersionText());
    if (Target.isEmpty())
      AddLine(Y, Mail, 12, false);
    else
      AddLink(Y, Mail, Target);
    Y += 20;
  }
  Y += 14;
  AddLine(Y, QStringLiteral("Systeminformationen"), 13, true);
  Y += 24;

  FInfoText = AboutInfoText(IniFileName, SysInfo, FLook.Kind());
  FInfo = new QPlainTextEdit(this);
  // The view takes what the lines above leave over. With all four optional lines Y is 416 here and
  // the height 680 - 416 - 62 = 202; with none Y is 336 and the height 282. Further lines above
  // shrink it.
  FInfo->setGeometry(24, Y, width() - 48, height() - Y - 62);
  FInfo->setReadOnly(true);
  FInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont Fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  Fixed.setPixelSize(11);
  FInfo->setFont(Fixed);
  FInfo->setPlainText(QString(FInfoText).replace(CrLf, QStringLiteral("\n")));

  auto* Copy = new QPushButton(QStringLiteral("Systeminfo kopieren"), this);
  Copy->setGeometry(24, height() - 46, 170, 30);
  // Push buttons in a dialog are auto-default, so Enter would press this one whenever it had the
  // focus. Switched off, Enter stays with OK.
  Copy->setAutoDefault(false);
  connect(Copy, &QPushButton::clicked, this, [this] { CopyInfoClick(); });

  auto* Ok = new QPushButton(QStringLiteral("OK"), this);
  Ok->setGeometry(width() - 124, height() - 46, 100, 30);
  Ok->setDefault(true);
  connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
  Ok->setFocus();
}

void ShowAboutDialog(const QString& IniFileName, const QString& SysInfo,
                     TUserPrompts& Prompts, const TSkin& Look) {
  TAboutForm Form(Prompts, Look, OwnerWindow());
  Form.Build(IniFileName, SysInfo);
  Form.exec();
}

// --- Review prompt ----------------------------------------------------------

TNagForm::TNagForm(TUserPrompts& Prompts, const TSkin& Look, QWidget* Parent)
    : QDialog(Parent), FPrompts(Prompts), FLook(Look) {}

// Wraps within the given height but does not grow: text needing more than Height is cut off, so a
// longer paragraph needs a larger entry in the table in Build.
QLabel* TNagForm::AddParagraph(int Top, int Height, const QString& Text,
                               int FontSize, bool Bold) {
  auto* Label = new QLabel(Text, this);
  Label->setGeometry(28, Top, width() - 56, Height);
  Label->setFont(UiFont(FontSize, Bold));
  Label->setWordWrap(true);
  Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label->setTextFormat(Qt::PlainText);
  return Label;
}

void TNagForm::NagHeaderPaint(QPainter& Canvas) {
  const double W = FHeader->width(), H = FHeader->height();
  const TSkinColors& Colors = FLook.Colors();
  PaintHeaderBand(Canvas, W, H, Colors);
  DrawLogoMark(Canvas, QRectF(QPointF(20, 12), QPointF(94, 86)));
  DrawText(Canvas, QRectF(QPointF(110, 14), QPointF(W - 20, 52)),
           Qt::AlignLeft | Qt::AlignVCenter, ProductName, UiFont(24, true),
           Colors.HeaderText);
  DrawText(Canvas, QRectF(QPointF(112, 52), QPointF(W - 20, 74)),
           Qt::AlignLeft | Qt::AlignVCenter,
           QStringLiteral("Dauerüberwachung von IP-Adressen  ·  kostenlos"),
           UiFont(13, false), Colors.MutedText);
}

void TNagForm::StarsPaint(QPainter& Canvas) {
  // Computed from the current widget size at each paint, so the stars follow a change of the
  // area's geometry without further edits.
  const TStarGeometry G = StarGeometry(FStars->width(), FStars->height());
  Canvas.setPen(Qt::NoPen);
  Canvas.setBrush(ToQColor(0xFFF5B301));
  for (double X : G.CentreX)
    Canvas.drawPolygon(StarPolygon(X, G.CentreY, G.R, G.Inner));
}

// Shared by the stars and the button. The page is opened before the dialog closes itself.
void TNagForm::RateClick() {
  FPrompts.ShellOpen(ReviewPageUrl());
  accept();
}

void TNagForm::Build() {
  // Top is the position in the full layout, with every paragraph present; the loop below turns it
  // into the real one.
  struct TParagraph {
    int Top;
    int Height;
    QString Text;
    int FontSize;
    bool Bold;
  };
  const TParagraph Paragraphs[] = {
      {118, 26, QString(), 16, true},
      {150, 44, QString(), 12, false},
      {202, 64,
       QStringLiteral("Wenn Ihnen das Programm gefällt, freuen wir uns sehr "
                      "über eine Bewertung bei Google. Das dauert nur eine "
                      "Minute und hilft uns, weitere kostenlose Werkzeuge zu "
                      "entwickeln. Vielen Dank!"),
       12, false},
  };
  constexpr int StarsTop = 276;
  constexpr int DialogHeight = 430;
  // A paragraph without text takes no room: its band, up to the next
  // control, closes up, and the dialog is that much lower.
  const int Count = int(std::size(Paragraphs));
  // This pass has to come before any control is made, since the dialog's height depends on Removed
  // and the labels on the dialog's width.
  QList<int> Tops;
  int Removed = 0;
  for (int I = 0; I < Count; ++I) {
    const TParagraph& P = Paragraphs[I];
    const int NextTop = I + 1 < Count ? Paragraphs[I + 1].Top : StarsTop;
    Tops.append(P.Top - Removed);
    // Were the paragraph at 150 without text, 202 - 150 = 52 would be removed: the one at 202
    // would move up to 150, the stars from 276 to 224, and the dialog would be 378 high instead of
    // 430.
    if (P.Text.isEmpty()) Removed += NextTop - P.Top;
  }

  SetUpFixedDialog(*this, QStringLiteral("KP-Zentrovia ist kostenlos"), 560,
                   DialogHeight - Removed);
  FHeader = new TPaintArea(this);
  FHeader->setGeometry(0, 0, width(), 100);
  FHeader->OnPaint = [this](QPainter& Canvas) { NagHeaderPaint(Canvas); };

  for (int I = 0; I < Count; ++I) {
    const TParagraph& P = Paragraphs[I];
    if (!P.Text.isEmpty())
      AddParagraph(Tops[I], P.Height, P.Text, P.FontSize, P.Bold);
  }

  FStars = new TPaintArea(this);
  // The stars have a fixed top and need Removed taken off by hand; the buttons below are placed
  // from height(), which is already reduced.
  FStars->setGeometry((width() - 230) / 2, StarsTop - Removed, 230, 44);
  FStars->OnPaint = [this](QPainter& Canvas) { StarsPaint(Canvas); };
  FStars->OnClick = [this] { RateClick(); };
  FStars->setCursor(Qt::PointingHandCursor);
  FStars->setToolTip(ReviewPageUrl());

  auto* Rate =
      new QPushButton(QStringLiteral("Jetzt bei Google bewerten"), this);
  Rate->setGeometry(28, height() - 62, 300, 36);
  Rate->setDefault(true);
  connect(Rate, &QPushButton::clicked, this, [this] { RateClick(); });

  auto* Later = new QPushButton(QStringLiteral("Später"), this);
  Later->setGeometry(width() - 168, height() - 62, 140, 36);
  Later->setAutoDefault(false);
  connect(Later, &QPushButton::clicked, this, &QDialog::reject);
  Rate->setFocus();
}

// The result of exec is dropped, so the caller can't tell whether the user went to the review page
// or put it off.
void ShowReviewPrompt(TUserPrompts& Prompts, const TSkin& Look) {
  TNagForm Form(Prompts, Look, OwnerWindow());
  Form.Build();
  Form.exec();
}
