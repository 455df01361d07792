// The settings dialog: its content, the validation of the numbers in their
// order, the log folder and the skin choice. Messages and the opening of
// folders go to scripted prompts, so no modal loop ever runs.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include "DemoSource.h"
#include "QtPrinters.h"
#include "ScriptedPrompts.h"
#include "SettingsDialog.h"

namespace {

// Drives TSettingsForm directly: a test puts text into the edits, calls a click method and then
// reads the messages, the dialog result, the focus and the taken-over Settings. The fixture builds
// and shows one form from default settings with a log folder of its own inside a temporary
// directory. Tests that need other input build their own form, in the order construct, Build,
// show. The EditSettings tests at the end go through the real modal call instead and answer it
// from a timer. Input reaches the caller's settings only when OK passes all checks; a refused
// click leaves one message and an open dialog.
class SettingsFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes the framework skip the test body, so no test runs without its
    // folder.
    ASSERT_TRUE(FDir.isValid());
    FDefault = FDir.filePath(QStringLiteral("Standard/Protokoll"));
    FSettings.SetDefaults(FDefault);
    // Set after SetDefaults, which takes FDefault. The current folder then differs from the
    // default one, and a test can tell which of the two the dialog used.
    FSettings.LogDir = FDir.filePath(QStringLiteral("Eigen"));
    Form.Build(FSettings, skDarkOrange, QStringLiteral("/home/x/Zentrovia.ini"),
               FDefault);
    Form.show();
    Form.activateWindow();
  }

  // Order matters here: members are built from top to bottom and destroyed in reverse. Form is
  // constructed from Prompts and Look, so both must stand above it, and the temporary directory
  // outlives the form.
  QTemporaryDir FDir;
  QString FDefault;
  TMonSettings FSettings;
  TScriptedPrompts Prompts;
  const TSkin Look{};
  TSettingsForm Form{Prompts, Look};
  // References into Prompts, not copies: Messages.clear() in a test empties the list that the
  // prompts fill.
  QStringList& Messages = Prompts.Messages;
  QStringList& Opened = Prompts.Opened;
};

// An expected group box: its title as UTF-8 text and its rectangle in the coordinates of the
// parent widget.
struct TGroup {
  const char* Caption;
  QRect Place;
};

// The direct child groups of Parent, in order, with their captions and
// places.
void ExpectGroups(const QWidget& Parent, const QList<TGroup>& Expected) {
  // Direct children only: the groups on FPageRules are children of that page, so a search from the
  // form does not find them. This lets one helper check both pages.
  const QList<QGroupBox*> Groups =
      Parent.findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly);
  // Guards the indexing below. In a helper, ASSERT leaves just the helper; the calling test goes
  // on.
  ASSERT_EQ(Groups.size(), Expected.size());
  for (int I = 0; I < Groups.size(); ++I) {
    EXPECT_EQ(Groups[I]->title(), QString::fromUtf8(Expected[I].Caption));
    EXPECT_EQ(Groups[I]->geometry(), Expected[I].Place);
  }
}

TEST_F(SettingsFormTest, FormAndGroups) {
  EXPECT_EQ(Form.windowTitle(), QStringLiteral("Einstellungen"));
  EXPECT_EQ(Form.size(), QSize(720, 680));
  // Equal minimum and maximum mean a fixed size, which the absolute places checked in these tests
  // rely on.
  EXPECT_EQ(Form.minimumSize(), Form.maximumSize());

  // The groups stack with gaps of 12 pixels: the first ends at 12 + 238 = 250, the next starts at
  // 262 and ends at 346, then come 358 and 520. A changed height moves all groups below it.
  ExpectGroups(Form, {
                         {"Überwachung", {12, 12, 696, 238}},
                         {"Benachrichtigung bei Ausfall", {12, 262, 696, 84}},
                         {"Protokoll", {12, 358, 696, 150}},
                         {"Darstellung", {12, 520, 696, 70}},
                     });
}

// The second page holds its groups over the place of the first page's;
// the tabs at the foot switch between them.
TEST_F(SettingsFormTest, SecondPageAndItsTabs) {
  ASSERT_NE(Form.FTabPages, nullptr);
  ASSERT_EQ(Form.FTabPages->count(), 2);
  EXPECT_EQ(Form.FTabPages->tabText(0), QStringLiteral("Allgemein"));
  EXPECT_EQ(Form.FTabPages->tabText(1), QStringLiteral("Pfade und Wartung"));
  EXPECT_EQ(Form.FTabPages->currentIndex(), 0);
  // Left of the buttons, below the line of the INI file.
  EXPECT_LE(Form.FTabPages->geometry().right(), Form.FBtnOk->x());
  EXPECT_GE(Form.FTabPages->y(), Form.FLblIniPath->geometry().bottom());

  // Places are relative to FPageRules. The last group ends at 268 + 320 = 588, close to the 590
  // where the first page's last group ends, so the shared line and buttons keep their room.
  ExpectGroups(*Form.FPageRules,
               {
                   {"Pfade und Verlauf", {12, 12, 696, 132}},
                   {"Unstabile Ziele", {12, 156, 696, 100}},
                   {"Wartungsfenster für alle Ziele", {12, 268, 696, 320}},
               });
  // The first page has no page widget in this check: its groups are direct children of the form,
  // so each must be shown or hidden for itself.
  const QList<QGroupBox*> General =
      Form.findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly);
  EXPECT_FALSE(Form.FPageRules->isVisible());
  for (QGroupBox* G : General) EXPECT_TRUE(G->isVisible());

  // Switching works in both directions: changing the tab must show the page, and ShowPage further
  // down must move the tab along.
  Form.FTabPages->setCurrentIndex(1);
  EXPECT_TRUE(Form.FPageRules->isVisible());
  for (QGroupBox* G : General) EXPECT_FALSE(G->isVisible());
  // Edits are placed relative to their group box, not to the form, so equal coordinates in
  // different groups do not collide.
  EXPECT_EQ(Form.FEdPathCheck->geometry(), QRect(300, 30, 80, 26));
  EXPECT_EQ(Form.FEdKeepAddress->geometry(), QRect(300, 94, 80, 26));
  EXPECT_EQ(Form.FEdFlapMinutes->geometry(), QRect(300, 62, 80, 26));
  // Both pages share the buttons and the line of the INI file.
  EXPECT_TRUE(Form.FBtnOk->isVisible());
  EXPECT_TRUE(Form.FLblIniPath->isVisible());

  Form.ShowPage(0);
  EXPECT_EQ(Form.FTabPages->currentIndex(), 0);
  EXPECT_FALSE(Form.FPageRules->isVisible());
}

TEST_F(SettingsFormTest, ValuesAndPlaces) {
  // The numbers up to FEdKeepAddress come from SetDefaults by way of Build. The fixture hands
  // Build no alert settings, so 5 changes, 10 minutes and the empty window table are the defaults
  // of TAlertSettings.
  EXPECT_EQ(Form.FEdInterval->text(), QStringLiteral("1"));
  EXPECT_EQ(Form.FEdTimeout->text(), QStringLiteral("1000"));
  EXPECT_EQ(Form.FEdFail->text(), QStringLiteral("3"));
  EXPECT_EQ(Form.FEdRecover->text(), QStringLiteral("2"));
  EXPECT_EQ(Form.FEdWarn->text(), QStringLiteral("0"));
  EXPECT_EQ(Form.FEdKeep->text(), QStringLiteral("30"));
  EXPECT_EQ(Form.FEdPathCheck->text(), QStringLiteral("10"));
  EXPECT_EQ(Form.FEdHistoryDays->text(), QStringLiteral("1"));
  EXPECT_EQ(Form.FEdKeepAddress->text(), QStringLiteral("60"));
  EXPECT_EQ(Form.FEdFlapChanges->text(), QStringLiteral("5"));
  EXPECT_EQ(Form.FEdFlapMinutes->text(), QStringLiteral("10"));
  EXPECT_EQ(Form.FTblWindows->rowCount(), 0);
  EXPECT_EQ(Form.FEdLogDir->text(), FSettings.LogDir);
  EXPECT_EQ(Form.FChkAutoStart->isChecked(), FSettings.AutoStart);
  EXPECT_EQ(Form.FChkBeep->isChecked(), FSettings.Beep);
  EXPECT_EQ(Form.FChkFront->isChecked(), FSettings.BringToFront);
  EXPECT_EQ(Form.FChkRaw->isChecked(), FSettings.RawLog);
  EXPECT_EQ(Form.FChkDesktop->isChecked(), FSettings.DesktopNotify);
  EXPECT_EQ(Form.FChkTray->isChecked(), FSettings.CloseToTray);
  EXPECT_EQ(Form.FChkDesktop->text(),
            QStringLiteral("Desktop-Benachrichtigungen"));
  EXPECT_EQ(Form.FChkTray->text(),
            QStringLiteral("Beim Schließen in den Infobereich"));

  EXPECT_EQ(Form.FEdTimeout->geometry(), QRect(300, 62, 80, 26));
  EXPECT_EQ(Form.FEdKeep->geometry(), QRect(300, 114, 80, 26));
  EXPECT_EQ(Form.FEdLogDir->geometry(), QRect(80, 30, 404, 26));
  // The alert group has two columns of check boxes.
  EXPECT_EQ(Form.FChkFront->geometry(), QRect(16, 54, 336, 22));
  EXPECT_EQ(Form.FChkDesktop->geometry(), QRect(360, 28, 320, 22));
  EXPECT_EQ(Form.FChkTray->geometry(), QRect(360, 54, 320, 22));
  EXPECT_EQ(Form.FCbSkin->geometry(), QRect(300, 30, 260, 26));
  // OK ends at 484 + 110 = 594 and Cancel starts at 604, which leaves 10 pixels between them. The
  // tab bar must end left of 484.
  EXPECT_EQ(Form.FBtnOk->geometry(), QRect(484, 636, 110, 28));
  EXPECT_EQ(Form.FBtnCancel->geometry(), QRect(604, 636, 100, 28));
  EXPECT_TRUE(Form.FBtnOk->isDefault());
  EXPECT_EQ(Form.FChkRaw->text(),
            QStringLiteral("Zusätzlich jede einzelne Prüfung protokollieren "
                           "(Rohdaten, eine Datei pro Tag)"));

  ASSERT_EQ(Form.FCbSkin->count(), 4);
  // Entries stand in the order of TAppSkin, so an index of the combo box is also the number of the
  // skin.
  for (int I = 0; I < 4; ++I)
    EXPECT_EQ(Form.FCbSkin->itemText(I),
              SkinDisplayName(static_cast<TAppSkin>(I)));
  // The selected skin is the one handed to Build. It is independent of Look, which colours this
  // dialog and is light here.
  EXPECT_EQ(Form.SelectedSkin(), skDarkOrange);
  EXPECT_EQ(Form.FLblIniPath->text(),
            QStringLiteral("Gespeichert in: /home/x/Zentrovia.ini"));
}

// The texts of the labels drawn in the muted colour of Colors.
QStringList MutedTexts(const TSettingsForm& Form, const TSkinColors& Colors) {
  // QColor::name() gives lower-case "#rrggbb" without alpha, and contains() minds the case. A
  // style sheet that wrote the colour in another form would not be found.
  const QString Muted = ToQColor(Colors.MutedText).name();
  QStringList Texts;
  for (QLabel* Label : Form.findChildren<QLabel*>())
    if (Label->styleSheet().contains(Muted)) Texts.append(Label->text());
  return Texts;
}

TEST_F(SettingsFormTest, UnitLabelsAreMuted) {
  // Look was never activated, so its colours are those of the light skin.
  const QStringList Muted = MutedTexts(Form, Look.Colors());
  EXPECT_TRUE(Muted.contains(QStringLiteral("Sekunden (1 – 3600)")));
  EXPECT_TRUE(Muted.contains(QStringLiteral("ms (0 = keine Warnung)")));
  EXPECT_TRUE(Muted.contains(QStringLiteral("Tage (0 = unbegrenzt)")));
  EXPECT_TRUE(Muted.contains(Form.FLblIniPath->text()));
  EXPECT_FALSE(Muted.contains(QStringLiteral("Prüfintervall")));
  EXPECT_FALSE(Muted.contains(QStringLiteral("Ordner")));
}

// The muted colour is the one of the skin the dialog is given.
TEST_F(SettingsFormTest, MutedColourComesFromTheGivenSkin) {
  TSkin Dark;
  Dark.Activate(skDarkOrange);
  ASSERT_EQ(Dark.Kind(), skDarkOrange);
  TSettingsForm DarkForm(Prompts, Dark);
  DarkForm.Build(FSettings, skDarkOrange, QStringLiteral("ini"), FDefault);
  // Called after Build, so that the free function last activated the light skin. DarkForm must
  // keep the colours of the object it was given; the muted colours of the two skins differ, so a
  // label can match just one of them.
  ActivateSkin(skLight);
  EXPECT_TRUE(MutedTexts(DarkForm, SkinColors(skDarkOrange))
                  .contains(QStringLiteral("Tage (0 = unbegrenzt)")));
  EXPECT_TRUE(MutedTexts(DarkForm, SkinColors(skLight)).isEmpty());
}

TEST_F(SettingsFormTest, NumberEditsTakeOnlyDigits) {
  // Two edits stand for the number fields. Six characters leave room for the largest limit in the
  // validation table, 60000.
  for (QLineEdit* Edit : {Form.FEdInterval, Form.FEdKeep}) {
    EXPECT_EQ(Edit->maxLength(), 6);
    ASSERT_NE(Edit->validator(), nullptr);
    // validate() takes the text and the position by reference, so both must be variables.
    QString Text = QStringLiteral("12a");
    int Pos = 0;
    EXPECT_EQ(Edit->validator()->validate(Text, Pos), QValidator::Invalid);
    Text = QStringLiteral("120");
    EXPECT_EQ(Edit->validator()->validate(Text, Pos), QValidator::Acceptable);
  }
}

TEST_F(SettingsFormTest, LongIniPathIsShortenedWithEllipsis) {
  TSettingsForm Long(Prompts, Look);
  // With 300 letters in the middle the path cannot fit the label. The start stays readable, the
  // end gives way to the ellipsis, and the tool tip holds the full path.
  const QString Path = QStringLiteral("/home/") + QString(300, u'x') +
                       QStringLiteral("/Zentrovia.ini");
  Long.Build(FSettings, skLight, Path, FDefault);
  EXPECT_TRUE(Long.FLblIniPath->text().startsWith(
      QStringLiteral("Gespeichert in: /home/")));
  EXPECT_TRUE(Long.FLblIniPath->text().endsWith(QChar(0x2026)));
  EXPECT_EQ(Long.FLblIniPath->toolTip(), Path);
}

// One text in one edit, with the message expected on OK. Edit is a pointer to a member that is
// itself a pointer, so the table can exist before any form does; it is resolved with Form.*C.Edit.
struct TValidationCase {
  const char* What;
  QLineEdit* TSettingsForm::*Edit;
  const char* Text;
  const char* Message;  // nullptr: passes
};

// Most rows sit on a limit or one step beyond it: 3600 passes for the interval, 60001 fails for
// the warning. An empty edit fails even where 0 is allowed: "keep address 0" passes, "keep address
// empty" does not, so empty is not read as 0. Blanks around a number are accepted.
const TValidationCase ValidationCases[] = {
    {"interval 0", &TSettingsForm::FEdInterval, "0",
     "Prüfintervall: bitte einen Wert zwischen 1 und 3600 eingeben."},
    {"interval 3600", &TSettingsForm::FEdInterval, "3600", nullptr},
    {"interval empty", &TSettingsForm::FEdInterval, "",
     "Prüfintervall: bitte einen Wert zwischen 1 und 3600 eingeben."},
    {"interval with blanks", &TSettingsForm::FEdInterval, " 7 ", nullptr},
    {"timeout 99", &TSettingsForm::FEdTimeout, "99",
     "Timeout: bitte einen Wert zwischen 100 und 10000 eingeben."},
    {"timeout 10001", &TSettingsForm::FEdTimeout, "10001",
     "Timeout: bitte einen Wert zwischen 100 und 10000 eingeben."},
    {"fail 0", &TSettingsForm::FEdFail, "0",
     "Ausfall melden nach: bitte einen Wert zwischen 1 und 100 eingeben."},
    {"recover 101", &TSettingsForm::FEdRecover, "101",
     "Wieder erreichbar nach: bitte einen Wert zwischen 1 und 100 eingeben."},
    {"warning 60000", &TSettingsForm::FEdWarn, "60000", nullptr},
    {"warning 60001", &TSettingsForm::FEdWarn, "60001",
     "Warnung bei Antwortzeit: bitte einen Wert zwischen 0 und 60000 "
     "eingeben."},
    {"keep 3651", &TSettingsForm::FEdKeep, "3651",
     "Rohdaten aufbewahren: bitte einen Wert zwischen 0 und 3650 eingeben."},
    {"keep 0", &TSettingsForm::FEdKeep, "0", nullptr},
    {"path check 0", &TSettingsForm::FEdPathCheck, "0", nullptr},
    {"path check 1441", &TSettingsForm::FEdPathCheck, "1441",
     "Pfad prüfen alle: bitte einen Wert zwischen 0 und 1440 eingeben."},
    {"history 0", &TSettingsForm::FEdHistoryDays, "0",
     "Verlauf aufbewahren: bitte einen Wert zwischen 1 und 7 eingeben."},
    {"history 7", &TSettingsForm::FEdHistoryDays, "7", nullptr},
    {"history 8", &TSettingsForm::FEdHistoryDays, "8",
     "Verlauf aufbewahren: bitte einen Wert zwischen 1 und 7 eingeben."},
    {"keep address 0", &TSettingsForm::FEdKeepAddress, "0", nullptr},
    {"keep address 10080", &TSettingsForm::FEdKeepAddress, "10080", nullptr},
    {"keep address 10081", &TSettingsForm::FEdKeepAddress, "10081",
     "Letzte Adresse halten: bitte einen Wert zwischen 0 und 10080 "
     "eingeben."},
    {"keep address empty", &TSettingsForm::FEdKeepAddress, "",
     "Letzte Adresse halten: bitte einen Wert zwischen 0 und 10080 "
     "eingeben."},
    {"changes 0", &TSettingsForm::FEdFlapChanges, "0",
     "Unstabil nach mehr als: bitte einen Wert zwischen 1 und 100 "
     "eingeben."},
    {"changes 100", &TSettingsForm::FEdFlapChanges, "100", nullptr},
    {"minutes 1441", &TSettingsForm::FEdFlapMinutes, "1441",
     "Unstabil innerhalb von: bitte einen Wert zwischen 1 und 1440 "
     "eingeben."},
};

TEST(SettingsFormValidation, EachNumberAgainstItsRange) {
  // An accepted click creates the log folder, so it has to lie inside a temporary directory.
  QTemporaryDir Dir;
  for (const TValidationCase& C : ValidationCases) {
    SCOPED_TRACE(C.What);
    // Settings, prompts and form are new for each row, so a message or a result from one case
    // cannot reach the next.
    TMonSettings S;
    S.SetDefaults(Dir.filePath(QStringLiteral("Protokoll")));
    TScriptedPrompts Prompts;
    const TSkin Look{};
    TSettingsForm Form(Prompts, Look);
    const QStringList& Messages = Prompts.Messages;
    Form.Build(S, skLight, QStringLiteral("ini"), S.LogDir);
    Form.show();
    Form.activateWindow();
    QLineEdit* Edit = Form.*C.Edit;
    // setText bypasses the validator, which holds back typed characters only. That is why OkClick
    // has to check the values itself.
    Edit->setText(QString::fromUtf8(C.Text));
    Form.OkClick();
    if (!C.Message) {
      EXPECT_TRUE(Messages.isEmpty()) << Messages.value(0).toStdString();
      EXPECT_EQ(Form.result(), QDialog::Accepted);
      continue;
    }
    // Must be fatal, as the next line reads the first message. It ends the whole test, so the rows
    // after a failing one do not run.
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_EQ(Messages[0], QString::fromUtf8(C.Message));
    EXPECT_NE(Form.result(), QDialog::Accepted);
    // After a refusal the focus goes to the edit at fault, so the user can correct it at once.
    EXPECT_EQ(Form.focusWidget(), Edit);
    // Nothing is taken over; the edit keeps what the user typed.
    EXPECT_EQ(Form.Settings.IntervalSec, S.IntervalSec);
    EXPECT_EQ(Edit->text(), QString::fromUtf8(C.Text));
  }
}

TEST_F(SettingsFormTest, FirstFailureInOrderEndsTheClick) {
  // Three bad values, set in the reverse of the order in which they are checked: 9999 is above
  // 3650, 5 is below 100, 0 is below 1. The message must follow the order of the checks, not that
  // of the input.
  Form.FEdKeep->setText(QStringLiteral("9999"));
  Form.FEdTimeout->setText(QStringLiteral("5"));
  Form.FEdInterval->setText(QStringLiteral("0"));
  Form.OkClick();
  ASSERT_EQ(Messages.size(), 1);
  EXPECT_TRUE(Messages[0].startsWith(QStringLiteral("Prüfintervall:")));
  EXPECT_EQ(Form.focusWidget(), Form.FEdInterval);

  Messages.clear();
  // With the interval corrected, the timeout is the next to fail. The edit for the raw data still
  // holds 9999 and is not reported yet.
  Form.FEdInterval->setText(QStringLiteral("10"));
  Form.OkClick();
  ASSERT_EQ(Messages.size(), 1);
  EXPECT_TRUE(Messages[0].startsWith(QStringLiteral("Timeout:")));
  EXPECT_EQ(Form.focusWidget(), Form.FEdTimeout);
  EXPECT_NE(Form.result(), QDialog::Accepted);
}

TEST_F(SettingsFormTest, OkTakesEveryValue) {
  // Each number differs from its default, and the check boxes below are inverted, so a value that
  // was not taken over shows up in the comparison.
  Form.FEdInterval->setText(QStringLiteral("5"));
  Form.FEdTimeout->setText(QStringLiteral("2500"));
  Form.FEdFail->setText(QStringLiteral("4"));
  Form.FEdRecover->setText(QStringLiteral("6"));
  Form.FEdWarn->setText(QStringLiteral("250"));
  Form.FEdKeep->setText(QStringLiteral("0"));
  Form.FEdPathCheck->setText(QStringLiteral("0"));
  Form.FEdHistoryDays->setText(QStringLiteral("7"));
  Form.FEdKeepAddress->setText(QStringLiteral("15"));
  Form.FEdFlapChanges->setText(QStringLiteral("3"));
  Form.FEdFlapMinutes->setText(QStringLiteral("30"));
  // Index 6 is "So". The window must be added before OK, since text left in the window edits would
  // refuse the click. The start "2:00" comes back as "02:00".
  Form.FCbWeekday->setCurrentIndex(6);
  Form.FEdWindowStart->setText(QStringLiteral("2:00"));
  Form.FEdWindowLength->setText(QStringLiteral("120"));
  Form.AddWindowClick();
  Form.FChkAutoStart->setChecked(!FSettings.AutoStart);
  Form.FChkBeep->setChecked(!FSettings.Beep);
  Form.FChkFront->setChecked(!FSettings.BringToFront);
  Form.FChkRaw->setChecked(!FSettings.RawLog);
  Form.FChkDesktop->setChecked(!FSettings.DesktopNotify);
  Form.FChkTray->setChecked(!FSettings.CloseToTray);
  // None of the three folder levels exists yet, so OK has to create the whole chain. The blanks
  // added around the path must not become part of it.
  const QString Dir = FDir.filePath(QStringLiteral("neu/tief/Protokoll"));
  Form.FEdLogDir->setText(QStringLiteral("  ") + Dir + QStringLiteral(" "));
  Form.FCbSkin->setCurrentIndex(skDark);
  Form.OkClick();

  EXPECT_TRUE(Messages.isEmpty());
  EXPECT_EQ(Form.result(), QDialog::Accepted);
  // Read from the form after the click. FSettings still holds the old values, so it serves as the
  // other side of the comparison.
  const TMonSettings& S = Form.Settings;
  EXPECT_EQ(S.IntervalSec, 5);
  EXPECT_EQ(S.TimeoutMs, 2500);
  EXPECT_EQ(S.FailCount, 4);
  EXPECT_EQ(S.RecoverCount, 6);
  EXPECT_EQ(S.WarnMs, 250);
  EXPECT_EQ(S.RawKeepDays, 0);
  EXPECT_EQ(S.PathCheckMin, 0);
  EXPECT_EQ(S.HistoryDays, 7);
  EXPECT_EQ(S.KeepAddressMin, 15);
  EXPECT_EQ(Form.AlertSettings.FlapChanges, 3);
  EXPECT_EQ(Form.AlertSettings.FlapMinutes, 30);
  EXPECT_EQ(WeeklyWindowsText(Form.AlertSettings.Windows),
            QStringLiteral("So 02:00 120"));
  EXPECT_EQ(S.AutoStart, !FSettings.AutoStart);
  EXPECT_EQ(S.Beep, !FSettings.Beep);
  EXPECT_EQ(S.BringToFront, !FSettings.BringToFront);
  EXPECT_EQ(S.RawLog, !FSettings.RawLog);
  EXPECT_EQ(S.DesktopNotify, !FSettings.DesktopNotify);
  EXPECT_EQ(S.CloseToTray, !FSettings.CloseToTray);
  EXPECT_EQ(S.LogDir, Dir);
  EXPECT_TRUE(QDir(Dir).exists());
  EXPECT_EQ(Form.SelectedSkin(), skDark);
}

TEST_F(SettingsFormTest, EmptyFolderOnOkUsesAndCreatesTheDefault) {
  // Shows that building and showing the dialog creates no folder, so the one found at the end
  // comes from OK.
  ASSERT_FALSE(QDir(FDefault).exists());
  // Blanks alone count as an empty folder, because the text is trimmed first.
  Form.FEdLogDir->setText(QStringLiteral("   "));
  Form.OkClick();
  EXPECT_TRUE(Messages.isEmpty());
  EXPECT_EQ(Form.result(), QDialog::Accepted);
  EXPECT_EQ(Form.Settings.LogDir, FDefault);
  EXPECT_TRUE(QDir(FDefault).exists());
}

TEST_F(SettingsFormTest, FolderThatCannotBeCreatedKeepsTheDialogOpen) {
  // A folder below a plain file cannot exist, not even for root.
  QFile Plain(FDir.filePath(QStringLiteral("datei")));
  ASSERT_TRUE(Plain.open(QIODevice::WriteOnly));
  Plain.close();
  const QString Dir = FDir.filePath(QStringLiteral("datei/Protokoll"));
  Form.FEdLogDir->setText(Dir);
  // A valid change beside the bad folder. The interval passes its check, yet it must stay at the
  // old value: nothing may be written to Settings until the folder exists.
  Form.FEdInterval->setText(QStringLiteral("9"));
  Form.OkClick();
  ASSERT_EQ(Messages.size(), 1);
  EXPECT_EQ(
      Messages[0],
      QStringLiteral("Der Protokollordner kann nicht angelegt werden:\n") +
          Dir);
  EXPECT_NE(Form.result(), QDialog::Accepted);
  EXPECT_EQ(Form.Settings.IntervalSec, FSettings.IntervalSec);
  EXPECT_EQ(Form.Settings.LogDir, FSettings.LogDir);
}

TEST_F(SettingsFormTest, FolderButtons) {
  // Puts the default path into the edit; the folder itself is created later, by opening it or by
  // OK.
  Form.DefaultLogDirClick();
  EXPECT_EQ(Form.FEdLogDir->text(), FDefault);

  const QString Dir = FDir.filePath(QStringLiteral("offen"));
  // This folder does not exist yet. Opening creates it first, so that the file manager has
  // something to show.
  Form.FEdLogDir->setText(Dir);
  Form.OpenLogDirClick();
  EXPECT_EQ(Opened, QStringList{Dir});
  EXPECT_TRUE(QDir(Dir).exists());

  Form.FEdLogDir->clear();
  Form.OpenLogDirClick();
  // An empty edit opens the default folder. value(1) gives an empty string if there was no second
  // call, where an index would fail hard.
  EXPECT_EQ(Opened.value(1), FDefault);
  EXPECT_TRUE(QDir(FDefault).exists());
}

// The demo hands the dialog its log folder as the unexpanded "~/…" text.
// Neither OK nor "Öffnen" may turn such a relative text into folders below
// whatever folder the program was started from.
TEST_F(SettingsFormTest, RelativeFolderIsNeverCreated) {
  QTemporaryDir Cwd;
  ASSERT_TRUE(Cwd.isValid());
  const QString Before = QDir::currentPath();
  // The current folder belongs to the whole process. It is switched to an empty directory, so that
  // anything created from a relative path is found there.
  ASSERT_TRUE(QDir::setCurrent(Cwd.path()));
  const QString Demo = QString::fromUtf8(DemoLogDir);
  Form.FEdLogDir->setText(Demo);
  Form.OpenLogDirClick();
  Form.OkClick();
  // Hidden entries are listed too, so a folder with a leading dot would not go unnoticed.
  const QStringList Left =
      QDir(Cwd.path())
          .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  // Restored before the results are checked and before Cwd is removed, so later tests do not run
  // in a deleted folder.
  QDir::setCurrent(Before);
  EXPECT_TRUE(Left.isEmpty()) << Left.join(' ').toStdString();
  EXPECT_TRUE(Messages.isEmpty());
  // A relative folder is no error: OK accepts it without a message and keeps the text as it was
  // typed, without expanding it.
  EXPECT_EQ(Form.result(), QDialog::Accepted);
  EXPECT_EQ(Form.Settings.LogDir, Demo);
}

TEST_F(SettingsFormTest, SelectedSkinFollowsTheComboBox) {
  // Index -1 means that nothing is selected. SelectedSkin must not turn it into an enumerator and
  // gives the light skin instead.
  Form.FCbSkin->setCurrentIndex(-1);
  EXPECT_EQ(Form.SelectedSkin(), skLight);
  for (int I = 0; I < SkinCount; ++I) {
    Form.FCbSkin->setCurrentIndex(I);
    EXPECT_EQ(Form.SelectedSkin(), static_cast<TAppSkin>(I));
  }
}

// The cells of the window list, row by row: "So 02:00 120".
QStringList WindowRows(const TSettingsForm& Form) {
  QStringList Rows;
  for (int R = 0; R < Form.FTblWindows->rowCount(); ++R) {
    QStringList Cells;
    // item() returns null for a cell that was never filled, so each cell of a row needs an item.
    // Joined by blanks, a row reads like one entry of the text that ParseWeeklyWindows takes.
    for (int C = 0; C < Form.FTblWindows->columnCount(); ++C)
      Cells.append(Form.FTblWindows->item(R, C)->text());
    Rows.append(Cells.join(' '));
  }
  return Rows;
}

TEST(SettingsFormWindows, TheListShowsTheWindowsGivenAndTakesNewOnes) {
  TScriptedPrompts Prompts;
  const TSkin Look{};
  TSettingsForm Form(Prompts, Look);
  TMonSettings S;
  S.SetDefaults(QStringLiteral("/tmp/nie"));
  TAlertSettings A;
  QString Error;
  ASSERT_TRUE(ParseWeeklyWindows(QStringLiteral("So 02:00 120, Mi 22:30 60"),
                                 A.Windows, Error));
  Form.Build(S, skLight, QStringLiteral("ini"), S.LogDir, A);
  Form.show();
  Form.ShowPage(1);
  EXPECT_EQ(Form.FTblWindows->horizontalHeaderItem(0)->text(), "Wochentag");
  EXPECT_EQ(Form.FTblWindows->horizontalHeaderItem(2)->text(), "Dauer (min)");
  // The rows keep the order given: Sunday stays before Wednesday, so the list is not sorted by
  // weekday.
  EXPECT_EQ(WindowRows(Form), (QStringList{"So 02:00 120", "Mi 22:30 60"}));
  ASSERT_EQ(Form.FCbWeekday->count(), 7);
  EXPECT_EQ(Form.FCbWeekday->itemText(0), "Mo");
  EXPECT_EQ(Form.FCbWeekday->itemText(6), "So");

  // Counting from "Mo" at 0, index 4 is "Fr". The new window goes to the end of the list, as row
  // 2. It runs past midnight, from 23:30 for 90 minutes, and is still one entry.
  Form.FCbWeekday->setCurrentIndex(4);
  Form.FEdWindowStart->setText(QStringLiteral("23:30"));
  Form.FEdWindowLength->setText(QStringLiteral("90"));
  Form.FBtnAddWindow->click();
  EXPECT_TRUE(Prompts.Messages.isEmpty());
  EXPECT_EQ(WindowRows(Form).value(2), "Fr 23:30 90");
  // The edits are emptied after adding; otherwise OK would take the window for one not yet added
  // and refuse.
  EXPECT_TRUE(Form.FEdWindowStart->text().isEmpty());

  // Remove needs a selection.
  EXPECT_FALSE(Form.FBtnRemoveWindow->isEnabled());
  Form.FTblWindows->selectRow(0);
  ASSERT_TRUE(Form.FBtnRemoveWindow->isEnabled());
  Form.FBtnRemoveWindow->click();
  // Removing row 0 moves the others up and leaves nothing selected, so the button is disabled
  // again and a second click cannot remove a further row.
  EXPECT_EQ(WindowRows(Form), (QStringList{"Mi 22:30 60", "Fr 23:30 90"}));
  EXPECT_FALSE(Form.FBtnRemoveWindow->isEnabled());

  Form.OkClick();
  EXPECT_EQ(Form.result(), QDialog::Accepted);
  EXPECT_EQ(WeeklyWindowsText(Form.AlertSettings.Windows),
            QStringLiteral("Mi 22:30 60, Fr 23:30 90"));
}

// Bad input is refused with the message of the core's reading, the window
// numbered as the list would number it, the focus on the edit at fault.
TEST(SettingsFormWindows, BadInputIsRefusedWithItsMessage) {
  // Start and length as typed, the message expected and the edit that gets the focus. "1:5" is
  // refused because the minutes need two digits. The largest length, 10080, is 7 × 1440 minutes, a
  // full week. Without a length only "Di 02:00" is left to read, which is no window at all, and
  // the fault lies with the length.
  struct TCase {
    const char* Start;
    const char* Length;
    const char* Message;
    bool StartAtFault;
  } const Cases[] = {
      {"24:00", "60",
       "Wartungsfenster 2: ungültige Uhrzeit \"24:00\" (hh:mm, 00:00 bis "
       "23:59).",
       true},
      {"1:5", "60",
       "Wartungsfenster 2: ungültige Uhrzeit \"1:5\" (hh:mm, 00:00 bis "
       "23:59).",
       true},
      {"02:00", "0",
       "Wartungsfenster 2: ungültige Dauer \"0\" (ganze Minuten von 1 bis "
       "10080).",
       false},
      {"02:00", "10081",
       "Wartungsfenster 2: ungültige Dauer \"10081\" (ganze Minuten von 1 "
       "bis 10080).",
       false},
      {"02:00", "",
       "Wartungsfenster 2: \"Di 02:00\" ist kein Fenster – erwartet "
       "Wochentag, Beginn und Dauer in Minuten, z. B. \"So 02:00 120\".",
       false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Start + std::string(" ") + C.Length);
    TScriptedPrompts Prompts;
    const TSkin Look{};
    TSettingsForm Form(Prompts, Look);
    TMonSettings S;
    S.SetDefaults(QStringLiteral("/tmp/nie"));
    TAlertSettings A;
    // Weekday 6, start at minute 120 of the day, 120 minutes long: the list shows it as "So 02:00
    // 120". With one window present, the one being added is number 2 in the messages.
    A.Windows = {{6, 120, 120}};
    Form.Build(S, skLight, QStringLiteral("ini"), S.LogDir, A);
    Form.show();
    Form.activateWindow();
    Form.ShowPage(1);
    // Index 1 is "Di", the weekday quoted in the message of the last case.
    Form.FCbWeekday->setCurrentIndex(1);
    Form.FEdWindowStart->setText(QString::fromUtf8(C.Start));
    Form.FEdWindowLength->setText(QString::fromUtf8(C.Length));
    Form.AddWindowClick();
    ASSERT_EQ(Prompts.Messages.size(), 1);
    EXPECT_EQ(Prompts.Messages[0], QString::fromUtf8(C.Message));
    EXPECT_EQ(Form.focusWidget(),
              C.StartAtFault ? Form.FEdWindowStart : Form.FEdWindowLength);
    // A refused window leaves the list as it was, and the typed start stays in its edit for
    // correction.
    EXPECT_EQ(WindowRows(Form), QStringList{"So 02:00 120"});
    EXPECT_EQ(Form.FEdWindowStart->text(), QString::fromUtf8(C.Start));
  }
}

// A window typed but not added keeps the dialog open rather than being
// dropped.
TEST_F(SettingsFormTest, AWindowTypedButNotAddedIsNotDropped) {
  // One filled edit is enough to count as a window begun. The start is the one missing, so it gets
  // the focus.
  Form.FEdWindowLength->setText(QStringLiteral("60"));
  Form.OkClick();
  ASSERT_EQ(Messages.size(), 1);
  EXPECT_EQ(Messages[0],
            QStringLiteral("Das Wartungsfenster in den Eingabefeldern ist noch "
                           "nicht hinzugefügt: bitte \"Hinzufügen\" klicken "
                           "oder die Felder leeren."));
  EXPECT_NE(Form.result(), QDialog::Accepted);
  // OK was clicked on the first page; the dialog has to change to the second, or the edit with the
  // focus would be hidden.
  EXPECT_EQ(Form.FTabPages->currentIndex(), 1);
  EXPECT_EQ(Form.focusWidget(), Form.FEdWindowStart);

  Form.FEdWindowLength->clear();
  Form.OkClick();
  EXPECT_EQ(Form.result(), QDialog::Accepted);
}

// A number of the second page that fails shows that page with the focus on
// it; the first page's numbers are checked first.
TEST_F(SettingsFormTest, FailureOnTheSecondPageShowsIt) {
  // Both values are out of range: 9 days is above 7 and 5 ms is below 100. The timeout comes
  // first, so the dialog stays on the first page.
  Form.FEdHistoryDays->setText(QStringLiteral("9"));
  Form.FEdTimeout->setText(QStringLiteral("5"));
  Form.OkClick();
  EXPECT_TRUE(Messages.value(0).startsWith(QStringLiteral("Timeout:")));
  EXPECT_EQ(Form.FTabPages->currentIndex(), 0);

  Messages.clear();
  // 500 lies within 100 to 10000, so the check now reaches the second page and stops at the
  // history.
  Form.FEdTimeout->setText(QStringLiteral("500"));
  Form.OkClick();
  ASSERT_EQ(Messages.size(), 1);
  EXPECT_TRUE(Messages[0].startsWith(QStringLiteral("Verlauf aufbewahren:")));
  EXPECT_EQ(Form.FTabPages->currentIndex(), 1);
  EXPECT_TRUE(Form.FPageRules->isVisible());
  EXPECT_EQ(Form.focusWidget(), Form.FEdHistoryDays);
  EXPECT_NE(Form.result(), QDialog::Accepted);
}

TEST_F(SettingsFormTest, CancelRejects) {
  // 77 is a valid interval, so the old value in Settings is due to Cancel and not to a failed
  // check.
  Form.FEdInterval->setText(QStringLiteral("77"));
  Form.FBtnCancel->click();
  EXPECT_EQ(Form.result(), QDialog::Rejected);
  EXPECT_EQ(Form.Settings.IntervalSec, FSettings.IntervalSec);
}

}  // namespace

namespace {

// Runs Answer on the dialog once its modal loop has started.
void WhenDialogShows(std::function<void(TSettingsForm&)> Answer) {
  // A timer of 0 ms fires once an event loop runs, which here is the modal loop inside
  // EditSettings. So this must be called before EditSettings, which blocks until the dialog
  // closes. Answer is captured by copy because this function has returned by then.
  QTimer::singleShot(0, [Answer] {
    auto* Form =
        qobject_cast<TSettingsForm*>(QApplication::activeModalWidget());
    ASSERT_NE(Form, nullptr);
    Answer(*Form);
    // Closes a dialog that Answer left open, for example after a refused OK; otherwise the modal
    // loop would never end and the test would hang.
    if (Form->isVisible()) Form->reject();
  });
}

TEST(EditSettings, OkCopiesSettingsAndSkin) {
  QTemporaryDir Dir;
  TMonSettings S;
  S.SetDefaults(Dir.filePath(QStringLiteral("Protokoll")));
  // Goes in as the skin to select and comes back as the one chosen, like S and Alerts.
  TAppSkin Skin = skDark;
  WhenDialogShows([](TSettingsForm& Form) {
    EXPECT_EQ(Form.SelectedSkin(), skDark);
    EXPECT_EQ(Form.FEdFlapMinutes->text(), QStringLiteral("15"));
    Form.FEdTimeout->setText(QStringLiteral("2000"));
    Form.FEdFlapChanges->setText(QStringLiteral("8"));
    Form.FCbSkin->setCurrentIndex(skDarkBlue);
    Form.OkClick();
  });
  TScriptedPrompts Prompts;
  TAlertSettings Alerts;
  // Differs from the default of 10, so the 15 seen in the dialog proves that the caller's alert
  // settings reach it. It is not edited there and must come back unchanged beside the new
  // FlapChanges.
  Alerts.FlapMinutes = 15;
  EXPECT_TRUE(EditSettings(S, Skin, Alerts, QStringLiteral("ini"), S.LogDir,
                           Prompts, TSkin()));
  EXPECT_TRUE(Prompts.Messages.isEmpty());
  EXPECT_EQ(S.TimeoutMs, 2000);
  EXPECT_EQ(Skin, skDarkBlue);
  EXPECT_EQ(Alerts.FlapChanges, 8);
  EXPECT_EQ(Alerts.FlapMinutes, 15);
}

TEST(EditSettings, CancelLeavesBothUntouched) {
  QTemporaryDir Dir;
  TMonSettings S;
  S.SetDefaults(Dir.filePath(QStringLiteral("Protokoll")));
  TAppSkin Skin = skDarkOrange;
  WhenDialogShows([](TSettingsForm& Form) {
    // These three changes are valid and the interval is not. The click is refused as a whole, so
    // after Cancel none of them may have reached the caller's variables.
    Form.FEdTimeout->setText(QStringLiteral("2000"));
    Form.FEdFlapChanges->setText(QStringLiteral("9"));
    Form.FCbSkin->setCurrentIndex(skLight);
    Form.FEdInterval->setText(QStringLiteral("0"));
    Form.OkClick();  // refused: the dialog stays open
    EXPECT_TRUE(Form.isVisible());
    Form.FBtnCancel->click();
  });
  TScriptedPrompts Prompts;
  TAlertSettings Alerts;
  EXPECT_FALSE(EditSettings(S, Skin, Alerts, QStringLiteral("ini"), S.LogDir,
                            Prompts, TSkin()));
  EXPECT_TRUE(Alerts == TAlertSettings());
  // The refusal of the interval went to the prompts.
  ASSERT_EQ(Prompts.Messages.size(), 1);
  EXPECT_TRUE(Prompts.Messages[0].startsWith(QStringLiteral("Prüfintervall:")));
  // Still the default timeout, not the 2000 typed before the refused click.
  EXPECT_EQ(S.TimeoutMs, 1000);
  EXPECT_EQ(Skin, skDarkOrange);
}

}  // namespace
