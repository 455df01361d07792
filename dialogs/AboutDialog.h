#pragma once
// The about box with its system information, the review prompt, the logo
// mark they share, and the small shell and sound routines of the program.

#include <QDialog>
#include <QIcon>
#include <QLabel>
#include <QPolygonF>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <array>
#include <functional>

#include "AppTheme.h"
#include "uMonitor.h"

class QMouseEvent;
class QPaintEvent;
class QPainter;
class QPlainTextEdit;
class QRectF;
class TUserPrompts;

// The project version ("1.0.0"); "?" when unknown.
QString VersionText();
// Last-modification time of the running program file; 0 when unknown.
TDateTime BuildDate();
// Gradient square, pulse line and dot, scaled into the square R.
void DrawLogoMark(QPainter& Canvas, const QRectF& R);
// The logo mark as the program's window icon, painted at the sizes docks,
// task bars and window lists ask for (the desktop entry's scalable icon is
// the same mark).
QIcon LogoMarkIcon();
// The name of the program's desktop entry, as installed from desktop/.
extern const char* const DesktopEntryName;
// Docks and task bars find the program's entry (and with it the icon) by
// the desktop file's name; those that read the icon from the window get the
// logo mark. Called once the application object exists.
void SetUpDesktopIdentity();

// Build settings: the maker's data and the review page.
QString MakerDefault(const QString& Key);  // "Web", "EMail", "Name", …
QString ReviewPageUrl();

// Modal dialogs; each creates its form, shows it and frees it. Links open
// and messages show through Prompts; Look is the skin they are drawn in.
void ShowAboutDialog(const QString& IniFileName, const QString& SysInfo,
                     TUserPrompts& Prompts, const TSkin& Look);
void ShowReviewPrompt(TUserPrompts& Prompts, const TSkin& Look);

// Hands a folder, file or URL to the desktop (QDesktopServices); the outcome
// is ignored. Only http, https and mailto links and local paths are opened.
void ShellOpen(const QString& Target);
// What ShellOpen hands to the desktop: an absolute or relative local path as
// a file URL, an http or https address with a host, a mailto address; an
// empty URL (nothing is opened) for any other scheme, which might start some
// other program.
QUrl ShellOpenUrl(const QString& Target);
// The system's alert sound.
void SignalBeep();

// --- Pure rules of the two dialogs, for the tests --------------------------

// Where a maker's web value leads: the value itself when it is an http or
// https address (letter case ignored), "https://" + value when it has no
// scheme, and empty (the link is not offered) for any other scheme.
QString MakerWebTarget(const QString& Value);
// "mailto:" + address + "?subject=KP-Zentrovia%20" + Version; empty when the
// value is no plain address (blanks, "?", "&" and the like could add headers
// or attachments to the mail).
QString MakerMailTarget(const QString& Address, const QString& Version);

// The row of five stars in a box of W × H: outer radius R = H/2 - 2, inner
// radius 0.42 R, centres spread evenly with a margin of 2 at both ends.
struct TStarGeometry {
  double R = 0;
  double Inner = 0;
  double CentreY = 0;
  std::array<double, 5> CentreX{};
};
TStarGeometry StarGeometry(double W, double H);
// The ten corners of one star, the first straight above the centre.
QPolygonF StarPolygon(double CentreX, double CentreY, double R, double Inner);

// The lines the about box computes itself, then SysInfo; CR LF after each.
QString AboutInfoText(const QString& IniFileName, const QString& SysInfo,
                      TAppSkin Skin);
// "GCC 12 (Compiler 12.2) (Linux x86_64, Qt 6.4)"
QString ToolchainText();

// --- The dialogs ------------------------------------------------------------

// A widget that hands its painting to its owner.
class TPaintArea : public QWidget {
 public:
  using QWidget::QWidget;
  std::function<void(QPainter&)> OnPaint;
  std::function<void()> OnClick;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
};

// A label that reports a click with the left button.
class TLinkLabel : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> OnClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* Event) override;
};

class TAboutForm : public QDialog {
 public:
  TAboutForm(TUserPrompts& Prompts, const TSkin& Look,
             QWidget* Parent = nullptr);

  void Build(const QString& IniFileName, const QString& SysInfo);
  // Section "Hersteller" of the INI file; Default when the file or the key
  // is missing. A key present with an empty value gives "".
  QString MakerValue(const QString& Key, const QString& Default) const;
  QLabel* AddLine(int Top, const QString& Text, int FontSize, bool Bold);
  QLabel* AddLink(int Top, const QString& Text, const QString& Target);
  void AboutHeaderPaint(QPainter& Canvas);
  void LinkClick(QLabel* Link);
  void CopyInfoClick();

  TUserPrompts& FPrompts;
  const TSkin& FLook;
  QString FIniFileName;
  QPlainTextEdit* FInfo = nullptr;
  TPaintArea* FHeader = nullptr;
  QString FInfoText;  // the memo's text with its CR LF line ends
};

class TNagForm : public QDialog {
 public:
  TNagForm(TUserPrompts& Prompts, const TSkin& Look,
           QWidget* Parent = nullptr);

  void Build();
  QLabel* AddParagraph(int Top, int Height, const QString& Text, int FontSize,
                       bool Bold);
  void NagHeaderPaint(QPainter& Canvas);
  void StarsPaint(QPainter& Canvas);
  void RateClick();

  TUserPrompts& FPrompts;
  const TSkin& FLook;
  TPaintArea* FHeader = nullptr;
  TPaintArea* FStars = nullptr;
};
