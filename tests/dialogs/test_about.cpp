// The about box (maker block from the INI file, links, system information,
// copying) and the review prompt (stars, keys, buttons).
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "QtPrinters.h"

#include "AboutDialog.h"
#include "AppTheme.h"
#include "ScriptedPrompts.h"

namespace {

// A null pointer gives a null QString, which compares equal to "", so tables can use an empty
// literal for "nothing expected".
QString U(const char* Utf8) { return QString::fromUtf8(Utf8); }

// An INI folder of the test's own; the file exists only when written.
class TIniFolder {
 public:
  QString Path() const { return FDir.filePath("Zentrovia.ini"); }
  // The ASSERT returns from Write alone, not from the calling test, which then goes on with no
  // file. Write must come before the box is built, since the labels are made during its
  // construction.
  void Write(const char* Utf8) {
    QFile F(Path());
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    F.write(Utf8);
  }

 private:
  // Removes the folder with the object, so declare a TIniFolder before the box that uses its path:
  // it is then destroyed after the box.
  QTemporaryDir FDir;
};

// Searches all levels of children for exactly this text and returns the first match, or nullptr.
// Callers that dereference the result have to check it first.
QLabel* LabelWithText(const QWidget& Parent, const QString& Text) {
  for (QLabel* L : Parent.findChildren<QLabel*>())
    if (L->text() == Text) return L;
  return nullptr;
}

// The y position counts from the label's own parent widget. A missing label gives -1, so a
// comparison with an expected position fails instead of crashing.
int TopOf(const QWidget& Parent, const QString& Text) {
  const QLabel* L = LabelWithText(Parent, Text);
  return L ? L->y() : -1;
}

// Sends the events straight to W, which must not be null but need not be shown. sendEvent returns
// after the handlers have run, so the result can be checked at once. The point is 4 pixels from
// the left edge at half height, for example (4, 22) in a widget 44 high.
void ClickOn(QWidget* W) {
  const QPointF Inside(4, W->height() / 2.0);
  QMouseEvent Press(QEvent::MouseButtonPress, Inside, W->mapToGlobal(Inside),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // On release the left button is the cause of the event but no longer held, hence NoButton as the
  // set of pressed buttons.
  QMouseEvent Release(QEvent::MouseButtonRelease, Inside,
                      W->mapToGlobal(Inside), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(W, &Press);
  QApplication::sendEvent(W, &Release);
}

// Bypasses the keyboard focus: W itself gets both events. W has to outlive the press, because the
// release follows even when the press closed the window.
void PressKey(QWidget* W, int Key) {
  QKeyEvent Press(QEvent::KeyPress, Key, Qt::NoModifier);
  QApplication::sendEvent(W, &Press);
  QKeyEvent Release(QEvent::KeyRelease, Key, Qt::NoModifier);
  QApplication::sendEvent(W, &Release);
}

// Saves a picture for a look by eye when ZENTROVIA_SCREENSHOT_DIR is set.
void KeepScreenshot(const QImage& Image, const char* Name) {
  const QString Dir = qEnvironmentVariable("ZENTROVIA_SCREENSHOT_DIR");
  if (!Dir.isEmpty()) Image.save(Dir + "/" + Name + ".png");
}

// True when some pixel of the widget has exactly the colour (the underline
// of a link is drawn solid).
bool ShowsColour(QWidget* W, uint32_t Argb) {
  // The comparison includes alpha, so an opaque colour must be given as 0xFFrrggbb. Blended edge
  // pixels of the glyphs do not count. grab() renders the widget even while it is hidden.
  const QImage Image = W->grab().toImage();
  for (int Y = 0; Y < Image.height(); ++Y)
    for (int X = 0; X < Image.width(); ++X)
      if (Image.pixel(X, Y) == Argb) return true;
  return false;
}

// The box drawn in Look (the light default unless given); what it opens
// and says is recorded by the prompts.
struct TAboutBox {
  // Look is a copy, so activating another look in the caller's skin afterwards does not reach this
  // box. Build runs here, so a finished TAboutBox already has its labels and memo, but it is not
  // shown.
  explicit TAboutBox(const QString& Ini, const QString& SysInfo = "Ziele : 0",
                     const TSkin& Skin = TSkin())
      : Look(Skin), Form(Prompts, Look) {
    Form.Build(Ini, SysInfo);
  }
  const QStringList& Opened() const { return Prompts.Opened; }
  const QStringList& Messages() const { return Prompts.Messages; }

  // The order of these members matters: Form is handed Prompts and Look, so it is built after them
  // and destroyed before them.
  TScriptedPrompts Prompts;
  const TSkin Look;
  TAboutForm Form;
};

// --- Link rules ---------------------------------------------------------

TEST(MakerLinks, WebTarget) {
  const struct {
    const char* Value;
    const char* Target;  // "" = not offered as a link
  } Cases[] = {
      {"www.example.org", "https://www.example.org"},
      {"example.org/kontakt", "https://example.org/kontakt"},
      {"example.org:8080", "https://example.org:8080"},
      {"https://www.example.org", "https://www.example.org"},
      {"HTTP://WWW.EXAMPLE.ORG", "HTTP://WWW.EXAMPLE.ORG"},
      {"Https://example.org", "Https://example.org"},
      {"ftp://files.example.org", ""},
      {"javascript:alert(1)", ""},
      {"file:///etc/passwd", ""},
      {"smb://server/share", ""},
      {"http://", ""},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(MakerWebTarget(C.Value), U(C.Target)) << C.Value;
}

TEST(MakerLinks, MailTarget) {
  EXPECT_EQ(MakerMailTarget("support@example.com", "1.0.0"),
            "mailto:support@example.com?subject=KP-Zentrovia%201.0.0");
  // The version goes into the subject percent-encoded: the blank becomes %20 and "?" becomes %3F.
  EXPECT_EQ(MakerMailTarget("support@example.com", "?"),
            "mailto:support@example.com?subject=KP-Zentrovia%20%3F");
  // A question mark or ampersand in the address could add further mail fields, such as an
  // attachment, so the whole value is refused rather than cut. A second "mailto:", blanks and a
  // missing part on either side of the at sign are refused too.
  for (const char* Bad :
       {"support@example.com?attach=/etc/passwd", "a@b.example&cc=x@y.example",
        "kein at", "two words@example.com", "mailto:support@example.com",
        "@example.com", "support@"})
    EXPECT_EQ(MakerMailTarget(U(Bad), "1.0.0"), "") << Bad;
}

TEST(ShellOpenRule, OnlyPathsWebAndMail) {
  const struct {
    const char* Target;
    const char* Url;  // "" = nothing is opened
  } Cases[] = {
      {"/var/log/Meine Protokolle", "file:///var/log/Meine Protokolle"},
      {"https://www.example.org/a?b=1", "https://www.example.org/a?b=1"},
      {"HTTP://WWW.EXAMPLE.ORG", "http://www.example.org"},
      {"mailto:support@example.com?subject=KP-Zentrovia%201.0.0",
       "mailto:support@example.com?subject=KP-Zentrovia%201.0.0"},
      {"", ""},
      {"https://", ""},
      {"ftp://files.example.org", ""},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"smb://server/share", ""},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(ShellOpenUrl(U(C.Target)), QUrl(U(C.Url))) << C.Target;
  // A relative path is resolved against the current directory of the process.
  EXPECT_EQ(ShellOpenUrl("Protokoll").toLocalFile(),
            QDir::current().absoluteFilePath("Protokoll"));
}

// --- Layout -------------------------------------------------------------

TEST(AboutBox, PositionsWithAllMakerValues) {
  TIniFolder Ini;  // no file: the built-in values
  TAboutBox Box(Ini.Path());
  const TAboutForm& F = Box.Form;
  EXPECT_EQ(F.windowTitle(), U("Über KP-Zentrovia"));
  EXPECT_EQ(F.size(), QSize(600, 680));
  EXPECT_EQ(F.FHeader->geometry(), QRect(0, 0, 600, 118));
  const struct {
    QString Text;
    int Top;
  } Lines[] = {
      {U("Überwacht IP-Adressen und Hostnamen dauerhaft per Ping (ICMP) oder "
         "TCP-Port,"),
       154},
      {U("mit Beginn, Ende und Dauer (CSV, direkt in Excel lesbar)."), 190},
      {U("Gefällt Ihnen KP-Zentrovia? Bewerten Sie uns bei Google"), 226},
      {"Entwicklung und Support", 254},
      {MakerDefault("Name"), 278},
      {MakerDefault("Anschrift").replace("|", U("  ·  ")), 298},
      {"Telefon " + MakerDefault("Telefon") + U("  ·  Fax ") +
           MakerDefault("Fax"),
       318},
      {MakerDefault("Web"), 338},
      {MakerDefault("EMail"), 358},
      {"Systeminformationen", 392},
  };
  for (const auto& L : Lines)
    EXPECT_EQ(TopOf(F, L.Text), L.Top) << L.Text.toStdString();
  EXPECT_EQ(TopOf(F, "Version " + VersionText() + U("  ·  erstellt am ") +
                         FormatDateTime("dd.MM.yyyy", BuildDate())),
            132);
  // The memo ends at 416 + 202 = 618, 16 pixels above the copy button at 634. Its width leaves a
  // margin of 24 on both sides of the 600 pixels.
  EXPECT_EQ(F.FInfo->geometry(), QRect(24, 416, 552, 202));
  EXPECT_TRUE(F.FInfo->isReadOnly());
  // The lines of the memo pad their names with blanks up to the colon, which lines up only in a
  // fixed-width font.
  EXPECT_EQ(F.FInfo->font().family(),
            QFontDatabase::systemFont(QFontDatabase::FixedFont).family());

  const QLabel* Name = LabelWithText(F, MakerDefault("Name"));
  ASSERT_TRUE(Name);
  EXPECT_TRUE(Name->font().bold());
  EXPECT_EQ(Name->geometry(), QRect(24, 278, 552, 22));
}

TEST(AboutBox, EmptyKeysHideLinesAndMoveTheRestUp) {
  const struct {
    const char* Ini;
    int Hidden;             // lines gone, 20 pixels each
    const char* PhoneLine;  // "" = no phone/fax line at all
  } Cases[] = {
      {"[Hersteller]\r\nTelefon=030 111\r\nFax=\r\n", 0, "Telefon 030 111"},
      {"[Hersteller]\r\nTelefon=\r\nFax=030 222\r\n", 0, "Fax 030 222"},
      {"[Hersteller]\r\nTelefon=\r\nFax=\r\n", 1, ""},
      {"[Hersteller]\r\nAnschrift=\r\nWeb=\r\nEMail=\r\n", 3,
       nullptr},  // the built-in phone and fax
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Ini);
    TIniFolder Ini;
    Ini.Write(C.Ini);
    TAboutBox Box(Ini.Path());
    // The memo grows by what it moves up, so its lower edge stays put: with three lines hidden it
    // starts at 356 and is 262 high, again ending at 618.
    const int Shift = 20 * C.Hidden;
    EXPECT_EQ(TopOf(Box.Form, "Systeminformationen"), 392 - Shift);
    EXPECT_EQ(Box.Form.FInfo->y(), 416 - Shift);
    EXPECT_EQ(Box.Form.FInfo->height(), 202 + Shift);
    // Counting the labels also finds a second or leftover phone line, which a search for the
    // expected text alone would miss.
    int PhoneLines = 0;
    for (const QLabel* L : Box.Form.findChildren<QLabel*>())
      PhoneLines +=
          L->text().startsWith("Telefon") || L->text().startsWith("Fax");
    // A null PhoneLine stands for the built-in phone and fax, an empty one for no line at all.
    const QString Expected = C.PhoneLine
                                 ? U(C.PhoneLine)
                                 : "Telefon " + MakerDefault("Telefon") +
                                       U("  ·  Fax ") + MakerDefault("Fax");
    EXPECT_EQ(PhoneLines, Expected.isEmpty() ? 0 : 1);
    if (!Expected.isEmpty()) {
      // Only lines above the phone line move it. In the last case three are hidden, but just the
      // address stands above it, so it rises by 20 and not by 60.
      EXPECT_EQ(TopOf(Box.Form, Expected), C.Hidden ? 298 : 318);
    }
  }
}

TEST(AboutBox, IniValuesOverrideTheBuiltInOnes) {
  TIniFolder Ini;
  // Section and key are written in lower case here on purpose: they must be found regardless of
  // case. The "|" in the address is shown as a middle dot.
  Ini.Write(
      "[hersteller]\r\nname=Beispiel AG\r\nAnschrift=Hauptweg 1|99999 "
      "Irgendwo\r\nKurzname=Beispiel\r\n");
  TAboutBox Box(Ini.Path());
  EXPECT_EQ(TopOf(Box.Form, "Beispiel AG"), 278);
  EXPECT_EQ(TopOf(Box.Form, U("Hauptweg 1  ·  99999 Irgendwo")), 298);
  // MakerValue also reads keys that the box does not show as a line; the second argument is
  // returned when the key is missing.
  EXPECT_EQ(Box.Form.MakerValue("Kurzname", "x"), "Beispiel");
  EXPECT_EQ(Box.Form.MakerValue("Fehlt", "Vorgabe"), "Vorgabe");
}

// --- Links --------------------------------------------------------------

TEST(AboutBox, LinksOpenOnlyWebAndMailTargets) {
  const struct {
    const char* Web;
    const char* Opened;  // "" = nothing opened on a click
  } Cases[] = {
      {"www.example.org", "https://www.example.org"},
      {"HTTP://WWW.EXAMPLE.ORG", "HTTP://WWW.EXAMPLE.ORG"},
      {"ftp://files.example.org", ""},
      {"javascript:alert(1)", ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Web);
    TIniFolder Ini;
    // The temporary string lives until the end of this statement, so its c_str() stays valid
    // throughout Write.
    Ini.Write((std::string("[Hersteller]\r\nWeb=") + C.Web + "\r\n").c_str());
    TAboutBox Box(Ini.Path());
    QLabel* Link = LabelWithText(Box.Form, U(C.Web));
    ASSERT_TRUE(Link);  // the value is shown unchanged either way
    EXPECT_EQ(Link->y(), 338);
    ClickOn(Link);
    // Looks at the first character: an empty string means that the click must open nothing.
    if (*C.Opened) {
      EXPECT_EQ(Box.Opened(), QStringList{U(C.Opened)});
      EXPECT_EQ(Link->toolTip(), U(C.Opened));
      EXPECT_EQ(Link->cursor().shape(), Qt::PointingHandCursor);
    } else {
      EXPECT_TRUE(Box.Opened().isEmpty());
    }
  }
}

TEST(AboutBox, MailAndRatingLinks) {
  TIniFolder Ini;
  TAboutBox Box(Ini.Path());
  ClickOn(LabelWithText(Box.Form, MakerDefault("EMail")));
  ClickOn(LabelWithText(
      Box.Form, U("Gefällt Ihnen KP-Zentrovia? Bewerten Sie uns bei Google")));
  // The targets are recorded in click order. VersionText() is inserted unencoded, so this holds as
  // long as the version has no characters that need percent-encoding.
  EXPECT_EQ(Box.Opened(),
            (QStringList{"mailto:" + MakerDefault("EMail") +
                             "?subject=KP-Zentrovia%20" + VersionText(),
                         ReviewPageUrl()}));
  EXPECT_TRUE(ReviewPageUrl().startsWith("https://"));
}

// --- System information -------------------------------------------------

TEST(AboutBox, SystemInformationLines) {
  TIniFolder Ini;
  TAboutBox Box(Ini.Path(),
                "Ziele         : 5\r\nRohdaten      : aus  \r\n\r\n");
  // The given text ends in blanks and an empty line. Both must be trimmed to a single CR LF, or
  // the split would yield more than nine parts.
  const QStringList Lines = Box.Form.FInfoText.split("\r\n");
  ASSERT_EQ(Lines.size(), 9);  // 6 own, 2 given, the empty rest after CR LF
  EXPECT_TRUE(Lines[0].startsWith("Programm      : KP-Zentrovia " +
                                  VersionText() + "  ("));
  EXPECT_EQ(Lines[1],
            "Programmdatei : " + QDir::toNativeSeparators(
                                     QCoreApplication::applicationFilePath()));
  EXPECT_EQ(Lines[2], "Compiler      : " + ToolchainText());
  EXPECT_TRUE(Lines[3].startsWith("Betriebssystem: "));
  EXPECT_EQ(Lines[4], "Darstellung   : " + SkinDisplayName(skLight));
  EXPECT_EQ(Lines[5], "Einstellungen : " + Ini.Path());
  EXPECT_EQ(Lines[7], "Rohdaten      : aus");
  EXPECT_EQ(Lines[8], "");
  EXPECT_TRUE(Box.Form.FInfoText.endsWith("aus\r\n"));
  // FInfoText keeps CR LF for the clipboard, while QPlainTextEdit returns its lines separated by
  // LF. The copy is needed because replace() changes the string in place.
  EXPECT_EQ(Box.Form.FInfo->toPlainText(),
            QString(Box.Form.FInfoText).replace("\r\n", "\n"));
}

TEST(AboutBox, ToolchainNamesCompilerAndQt) {
  // The pattern is anchored at both ends and admits only GCC or Clang on Linux with Qt 6; another
  // toolchain needs a new pattern.
  const QString T = ToolchainText();
  EXPECT_TRUE(T.contains(QRegularExpression(
      "^(GCC|Clang) \\d+ \\(Compiler \\d+\\.\\d+\\) \\(Linux \\S+, Qt "
      "6\\.\\d+\\)$")))
      << T.toStdString();
}

TEST(AboutBox, CopyPutsTheTextOnTheClipboard) {
  TIniFolder Ini;
  TAboutBox Box(Ini.Path());
  QPushButton* Copy = nullptr;
  for (QPushButton* B : Box.Form.findChildren<QPushButton*>())
    if (B->text() == "Systeminfo kopieren") Copy = B;
  ASSERT_TRUE(Copy);
  EXPECT_EQ(Copy->geometry(), QRect(24, 634, 170, 30));
  Copy->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), Box.Form.FInfoText);
  EXPECT_EQ(
      Box.Messages(),
      QStringList{U("Systeminformationen in die Zwischenablage kopiert.")});
}

TEST(AboutBox, HeaderAndLogoPainted) {
  TIniFolder Ini;
  TAboutBox Box(Ini.Path());
  Box.Form.show();
  QApplication::processEvents();  // the memo lays out its text
  const TSkinColors& Colors = Box.Look.Colors();
  const QImage Header = Box.Form.FHeader->grab().toImage();
  // The header is 118 pixels high, so row 116 lies in the accent strip at its lower edge; (590, 5)
  // is plain background in the upper right corner, away from the logo.
  EXPECT_EQ(Header.pixel(300, 116), Colors.Accent);
  EXPECT_EQ(Header.pixel(590, 5), Colors.HeaderBack);
  // The logo's gradient square, green towards its lower edge.
  const QColor Logo = Header.pixelColor(30, 95);
  EXPECT_GT(Logo.green(), 2 * Logo.red());
  EXPECT_TRUE(ShowsColour(LabelWithText(Box.Form, MakerDefault("EMail")),
                          Colors.Accent));
  KeepScreenshot(Box.Form.grab().toImage(), "about-light");
}

TEST(AboutBox, HeaderFollowsTheSkinItIsGiven) {
  TSkin Dark;
  // Has to come before the box is created, since the box copies the skin.
  Dark.Activate(skDark);
  ASSERT_EQ(Dark.Kind(), skDark);
  {
    TIniFolder Ini;
    TAboutBox Box(Ini.Path(), "Ziele : 0", Dark);
    Box.Form.show();
    QApplication::processEvents();
    // Taken from the table of the dark look rather than from the skin object, so that the expected
    // colours do not depend on the object under test.
    const TSkinColors& Colors = SkinColors(skDark);
    const QImage Header = Box.Form.FHeader->grab().toImage();
    EXPECT_EQ(Header.pixel(300, 116), Colors.Accent);
    EXPECT_EQ(Header.pixel(590, 5), Colors.HeaderBack);
    EXPECT_TRUE(ShowsColour(LabelWithText(Box.Form, MakerDefault("EMail")),
                            Colors.Accent));
    // value(4) gives an empty string when there are too few lines, where an index would be out of
    // range.
    EXPECT_EQ(Box.Form.FInfoText.split("\r\n").value(4),
              "Darstellung   : " + SkinDisplayName(skDark));
    KeepScreenshot(Box.Form.grab().toImage(), "about-dark");
    // The review prompt is only drawn here for the picture; nothing about it is checked.
    TScriptedPrompts Prompts;
    TNagForm Nag(Prompts, Dark);
    Nag.Build();
    Nag.show();
    KeepScreenshot(Nag.grab().toImage(), "review-dark");
  }
  ActivateSkin(skLight);
}

// --- Review prompt ------------------------------------------------------

struct TReviewPrompt {
  // Shown at once, unlike the about box: the tests that expect a closed dialog would otherwise
  // pass without anything having closed it.
  TReviewPrompt() : Form(Prompts, Look) {
    Form.Build();
    Form.show();
  }
  const QStringList& Opened() const { return Prompts.Opened; }
  QPushButton* Button(const QString& Text) {
    for (QPushButton* B : Form.findChildren<QPushButton*>())
      if (B->text() == Text) return B;
    return nullptr;
  }
  TScriptedPrompts Prompts;
  const TSkin Look;
  TNagForm Form;
};

TEST(ReviewPrompt, StarGeometryForTheDefaultSize) {
  // With a height of 44 the radius is 44 / 2 - 2 = 20, and the inner radius 0.42 * 20 = 8.4. The
  // centres run from 22 to 230 - 22 = 208, so the four steps are 186 / 4 = 46.5 each.
  const TStarGeometry G = StarGeometry(230, 44);
  EXPECT_EQ(G.R, 20);
  EXPECT_DOUBLE_EQ(G.Inner, 8.4);
  EXPECT_EQ(G.CentreY, 22);
  EXPECT_EQ(G.CentreX[0], 22);
  for (int I = 1; I < 5; ++I)
    EXPECT_DOUBLE_EQ(G.CentreX[I] - G.CentreX[I - 1], 46.5);
  EXPECT_EQ(G.CentreX[4], 208);  // a margin of 2 at the right end

  // Outer and inner points alternate, five of each. Screen y grows downwards, so the top point is
  // at 22 - 20 = 2.
  const QPolygonF Star = StarPolygon(22, 22, G.R, G.Inner);
  ASSERT_EQ(Star.size(), 10);
  EXPECT_NEAR(Star[0].x(), 22, 1e-9);  // straight above the centre
  EXPECT_NEAR(Star[0].y(), 2, 1e-9);
  EXPECT_NEAR(QLineF(QPointF(22, 22), Star[1]).length(), 8.4, 1e-9);
  EXPECT_GT(Star[1].x(), 22);  // clockwise on the screen
}

// The two paragraphs without text take no room: the text follows the header
// band, and the dialog is lower by the 84 pixels they would have taken.
TEST(ReviewPrompt, Layout) {
  TReviewPrompt P;
  EXPECT_EQ(P.Form.windowTitle(), "KP-Zentrovia ist kostenlos");
  // Down the dialog: text from 118 to 182, stars from 192 to 236, buttons from 284 to 320, then 26
  // pixels of margin. The stars are centred: (560 - 230) / 2 = 165.
  EXPECT_EQ(P.Form.size(), QSize(560, 346));
  EXPECT_EQ(P.Form.FHeader->geometry(), QRect(0, 0, 560, 100));
  EXPECT_EQ(P.Form.FStars->geometry(), QRect(165, 192, 230, 44));
  EXPECT_EQ(P.Form.FStars->toolTip(), ReviewPageUrl());
  ASSERT_TRUE(P.Button("Jetzt bei Google bewerten"));
  EXPECT_EQ(P.Button("Jetzt bei Google bewerten")->geometry(),
            QRect(28, 284, 300, 36));
  EXPECT_EQ(P.Button(U("Später"))->geometry(), QRect(392, 284, 140, 36));
  EXPECT_EQ(P.Form.findChildren<QLabel*>().size(), 1) << "no empty paragraph";
  const QLabel* Text = LabelWithText(
      P.Form,
      U("Wenn Ihnen das Programm gefällt, freuen wir uns sehr über eine "
        "Bewertung bei Google. Das dauert nur eine Minute und hilft uns, "
        "weitere kostenlose Werkzeuge zu entwickeln. Vielen Dank!"));
  ASSERT_TRUE(Text);
  EXPECT_EQ(Text->geometry(), QRect(28, 118, 504, 64));
  EXPECT_TRUE(Text->wordWrap());

  const QImage Stars = P.Form.FStars->grab().toImage();
  EXPECT_EQ(Stars.pixel(22, 22), 0xFFF5B301u);  // a star's centre
  // The first star reaches at most to x = 42 and the second begins no earlier than 48.5, so column
  // 45 lies in the gap.
  EXPECT_NE(Stars.pixel(45, 4), 0xFFF5B301u);   // between two points
  KeepScreenshot(P.Form.grab().toImage(), "review-light");
}

TEST(ReviewPrompt, EnterRatesAndCloses) {
  TReviewPrompt P;
  PressKey(&P.Form, Qt::Key_Return);
  EXPECT_EQ(P.Opened(), QStringList{ReviewPageUrl()});
  EXPECT_EQ(P.Form.result(), QDialog::Accepted);
  EXPECT_FALSE(P.Form.isVisible());
}

TEST(ReviewPrompt, StarsRateLikeTheButton) {
  TReviewPrompt P;
  // The click lands at (4, 22), in the notch beside the first star's left arm, so the whole widget
  // has to react and not just the drawn shapes.
  ClickOn(P.Form.FStars);
  EXPECT_EQ(P.Opened(), QStringList{ReviewPageUrl()});
  EXPECT_EQ(P.Form.result(), QDialog::Accepted);
}

// Each way of leaving gets a prompt of its own, because a closed dialog keeps its result.
TEST(ReviewPrompt, EscLaterAndCloseBoxOpenNothing) {
  {
    TReviewPrompt P;
    PressKey(&P.Form, Qt::Key_Escape);
    EXPECT_TRUE(P.Opened().isEmpty());
    EXPECT_EQ(P.Form.result(), QDialog::Rejected);
    // Rejected is also the result of a QDialog that has not been closed yet, so only this check
    // shows that Esc closed it.
    EXPECT_FALSE(P.Form.isVisible());
  }
  {
    TReviewPrompt P;
    P.Button(U("Später"))->click();
    EXPECT_TRUE(P.Opened().isEmpty());
    EXPECT_EQ(P.Form.result(), QDialog::Rejected);
  }
  {
    TReviewPrompt P;
    P.Form.close();
    EXPECT_TRUE(P.Opened().isEmpty());
    EXPECT_EQ(P.Form.result(), QDialog::Rejected);
  }
}

}  // namespace
