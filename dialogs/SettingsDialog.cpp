/*
 * Runs the modal settings dialog: EditSettings hands the caller's values to the form and copies
 * them back only when it was accepted. Build keeps working copies and creates two pages of fixed
 * coordinates plus a shared footer, and has to run before the form is shown, because the handlers
 * use the widgets it creates. Numbers and check boxes are read from the widgets in OkClick,
 * whereas the maintenance windows are changed in the list Windows as the user clicks and join the
 * alert settings there. The skin travels separately, through SelectedSkin.
 */
#include "SettingsDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabBar>
#include <QTableWidget>

#include "AboutDialog.h"
#include "UserPrompts.h"

namespace {

// Leaves 12 pixels free on either side, which fits the left edge of 12 in AddGroup.
constexpr int GroupWidth = TSettingsForm::ClientWidth - 24;
// Left edge of the second check box column in the alert group, in the group's coordinates.
constexpr int AlertColumnLeft = 360;

// A muted label keeps its own colour whatever the application's style sheet
// says about labels; a widget's own sheet wins over the application's.
void MakeMuted(QLabel* Label, const TSkin& Look) {
  Label->setStyleSheet(
      QStringLiteral("color: %1;")
          .arg(ToQColor(Look.Colors().MutedText).name(QColor::HexRgb)));
}

// The window the dialog belongs to: the active one, else the main window.
QWidget* DialogOwner() {
  if (QWidget* Active = QApplication::activeWindow()) return Active;
  for (QWidget* Top : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(Top) && Top->isVisible()) return Top;
  // Without an owner the dialog opens as a window of its own, with no parent.
  return nullptr;
}

}  // namespace

TSettingsForm::TSettingsForm(TUserPrompts& Prompts, const TSkin& Look,
                             QWidget* Parent)
    : QDialog(Parent), FPrompts(Prompts), FLook(Look) {
  setWindowTitle(QStringLiteral("Einstellungen"));
  // The flags are spelled out so that the title bar offers closing but neither minimising nor
  // maximising.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                 Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  // Every child is placed by absolute coordinates and no layout would follow a resize, so the size
  // is fixed.
  setFixedSize(ClientWidth, ClientHeight);
}

// --- Builders ---------------------------------------------------------------

QGroupBox* TSettingsForm::AddGroup(const QString& Caption, int Top, int Height,
                                   QWidget* Page) {
  // Without a Page the dialog itself becomes the parent. ShowPage relies on this: it treats the
  // dialog's direct group boxes as the first page.
  auto* Group = new QGroupBox(Caption, Page ? Page : this);
  Group->setGeometry(12, Top, GroupWidth, Height);
  return Group;
}

QLabel* TSettingsForm::AddLabel(QWidget* Parent, const QString& Text, int X,
                                int Y, int Width, bool IsMuted) {
  auto* Label = new QLabel(Text, Parent);
  Label->setGeometry(X, Y, Width, 22);
  Label->setWordWrap(false);
  if (IsMuted) MakeMuted(Label, FLook);
  return Label;
}

// A null OnClick leaves the button unconnected, so that the caller can connect it, as BuildFooter
// does for "Abbrechen".
QPushButton* TSettingsForm::AddButton(QWidget* Parent, const QString& Caption,
                                      int X, int Y, int Width,
                                      void (TSettingsForm::*OnClick)()) {
  auto* Button = new QPushButton(Caption, Parent);
  Button->setGeometry(X, Y, Width, 28);
  // Enter belongs to "OK" alone, whichever button has the focus.
  Button->setAutoDefault(false);
  if (OnClick) connect(Button, &QPushButton::clicked, this, OnClick);
  return Button;
}

// Builds one row of caption, edit and muted unit text. The validator lets only digits be typed, so
// no sign can be entered, but it accepts an empty text and knows no range; ValidateNumber checks
// both on OK. Six characters are enough for the largest limit there, 60000.
QLineEdit* TSettingsForm::AddNumberRow(QWidget* Parent, const QString& Caption,
                                       const QString& UnitText, int Top,
                                       int Value) {
  AddLabel(Parent, Caption, 16, Top + 3, 276, false);
  auto* Edit = new QLineEdit(QString::number(Value), Parent);
  Edit->setGeometry(300, Top, 80, 26);
  Edit->setMaxLength(6);
  Edit->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9]*")), Edit));
  AddLabel(Parent, UnitText, 392, Top + 3, 280, true);
  return Edit;
}

QCheckBox* TSettingsForm::AddCheck(QWidget* Parent, const QString& Caption,
                                   int Top, bool State) {
  auto* Check = new QCheckBox(Caption, Parent);
  Check->setGeometry(16, Top, 600, 22);
  Check->setChecked(State);
  return Check;
}

// --- Content ----------------------------------------------------------------

void TSettingsForm::Build(const TMonSettings& ASettings, TAppSkin Skin,
                          const QString& IniFileName,
                          const QString& DefaultLogDir,
                          const TAlertSettings& Alerts) {
  Settings = ASettings;
  AlertSettings = Alerts;
  Windows = Alerts.Windows;
  // The copies have to be in place before the builders run: BuildLogGroup shows FDefaultLogDir in
  // a tooltip, and BuildWindowsGroup fills its table from Windows.
  FDefaultLogDir = DefaultLogDir;
  BuildMonitoringGroup();
  BuildAlertGroup();
  BuildLogGroup();
  BuildLookGroup(Skin);
  BuildRulesPage();
  BuildFooter(IniFileName);
  // Has to come after BuildRulesPage and BuildFooter, whose widgets it uses. The call is needed
  // because the tab bar was connected only after its tabs were added, so no signal has hidden the
  // second page yet, and it would cover the first.
  ShowPage(0);
  FEdInterval->setFocus();
}

void TSettingsForm::BuildMonitoringGroup() {
  QGroupBox* G = AddGroup(QStringLiteral("Überwachung"), 12, 238);
  // The ranges in the unit texts are display only. The limits that apply stand in the table in
  // OkClick, so a change to one has to be made in the other as well.
  FEdInterval = AddNumberRow(G, QStringLiteral("Prüfintervall"),
                             QStringLiteral("Sekunden (1 – 3600)"), 30,
                             Settings.IntervalSec);
  FEdTimeout =
      AddNumberRow(G, QStringLiteral("Wartezeit je Prüfung (Timeout)"),
                   QStringLiteral("ms (100 – 10000)"), 62, Settings.TimeoutMs);
  FEdFail = AddNumberRow(G, QStringLiteral("Ausfall melden nach"),
                         QStringLiteral("Prüfungen ohne Antwort in Folge"), 94,
                         Settings.FailCount);
  FEdRecover = AddNumberRow(G, QStringLiteral("Wieder erreichbar nach"),
                            QStringLiteral("Antworten in Folge"), 126,
                            Settings.RecoverCount);
  FEdWarn = AddNumberRow(G, QStringLiteral("Warnung bei Antwortzeit über"),
                         QStringLiteral("ms (0 = keine Warnung)"), 158,
                         Settings.WarnMs);
  FChkAutoStart = AddCheck(
      G, QStringLiteral("Überwachung beim Programmstart automatisch starten"),
      194, Settings.AutoStart);
}

void TSettingsForm::BuildAlertGroup() {
  QGroupBox* G =
      AddGroup(QStringLiteral("Benachrichtigung bei Ausfall"), 262, 84);
  FChkBeep = AddCheck(G, QStringLiteral("Signalton"), 28, Settings.Beep);
  FChkFront =
      AddCheck(G, QStringLiteral("Programmfenster in den Vordergrund holen"),
               54, Settings.BringToFront);
  // A second column keeps the dialog's size.
  FChkDesktop = AddCheck(G, QStringLiteral("Desktop-Benachrichtigungen"), 28,
                         Settings.DesktopNotify);
  FChkTray = AddCheck(G, QStringLiteral("Beim Schließen in den Infobereich"),
                      54, Settings.CloseToTray);
  // AddCheck makes each box 600 wide, which would reach under the second column. The left boxes
  // start at 16 and become 360 - 16 - 8 = 336 wide, so they end at 352, 8 pixels before that
  // column.
  for (QCheckBox* Left : {FChkBeep, FChkFront})
    Left->resize(AlertColumnLeft - 16 - 8, Left->height());
  // The right boxes keep the height on the page that AddCheck gave them (28 or 54), which lines
  // them up with the left ones; they end 16 pixels before the group's edge.
  for (QCheckBox* Right : {FChkDesktop, FChkTray}) {
    Right->move(AlertColumnLeft, Right->y());
    Right->resize(GroupWidth - AlertColumnLeft - 16, Right->height());
  }
  FChkTray->setToolTip(QStringLiteral(
      "Das Schließen des Fensters beendet die Überwachung nicht; "
      "\"Beenden\" im Menü des Symbols oder im Menü Datei beendet sie."));
}

void TSettingsForm::BuildLogGroup() {
  QGroupBox* G = AddGroup(QStringLiteral("Protokoll"), 358, 150);
  AddLabel(G, QStringLiteral("Ordner"), 16, 33, 60, false);
  FEdLogDir = new QLineEdit(Settings.LogDir, G);
  // The 196 pixels kept free on the right hold both buttons: "Öffnen" begins 6 pixels after the
  // edit and is 90 wide, then 4 pixels follow, then "Standard" with 96, which ends at the 16 pixel
  // margin.
  FEdLogDir->setGeometry(80, 30, GroupWidth - 80 - 16 - 196, 26);
  AddButton(G, QStringLiteral("Öffnen"), GroupWidth - 16 - 190, 29, 90,
            &TSettingsForm::OpenLogDirClick);
  QPushButton* Default =
      AddButton(G, QStringLiteral("Standard"), GroupWidth - 16 - 96, 29, 96,
                &TSettingsForm::DefaultLogDirClick);
  // Where "Standard" leads is worth seeing before the click: the default
  // lies in the state folder, not beside the settings.
  Default->setToolTip(QStringLiteral("Vorgabe: ") +
                      QDir::toNativeSeparators(FDefaultLogDir));
  AddLabel(G,
           QStringLiteral("Ausfälle und Ereignisse: Ausfallprotokoll.csv "
                          "(lässt sich direkt in Excel öffnen)"),
           16, 60, GroupWidth - 32, true);
  FChkRaw = AddCheck(G,
                     QStringLiteral("Zusätzlich jede einzelne Prüfung "
                                    "protokollieren (Rohdaten, eine Datei pro "
                                    "Tag)"),
                     88, Settings.RawLog);
  FEdKeep = AddNumberRow(G, QStringLiteral("Rohdaten aufbewahren"),
                         QStringLiteral("Tage (0 = unbegrenzt)"), 114,
                         Settings.RawKeepDays);
}

void TSettingsForm::BuildLookGroup(TAppSkin Skin) {
  QGroupBox* G = AddGroup(QStringLiteral("Darstellung"), 520, 70);
  AddLabel(G, QStringLiteral("Skin"), 16, 33, 120, false);
  FCbSkin = new QComboBox(G);
  FCbSkin->setGeometry(300, 30, 260, 26);
  // Entries are added in the order of the TAppSkin values, so an entry's index is the skin's
  // number. SelectedSkin casts the index straight back; sorting the list or inserting an entry
  // would select the wrong skin.
  for (int I = 0; I < SkinCount; ++I)
    FCbSkin->addItem(SkinDisplayName(static_cast<TAppSkin>(I)));
  FCbSkin->setCurrentIndex(Skin);
}

// The second page lies over the first; the groups of the first are the
// dialog's own children, those of the second the page's.
void TSettingsForm::BuildRulesPage() {
  FPageRules = new QWidget(this);
  // The page stops 80 pixels above the lower edge. The footer begins 74 pixels above it, so it
  // stays uncovered and serves both pages.
  FPageRules->setGeometry(0, 0, ClientWidth, ClientHeight - 80);
  BuildPathGroup();
  BuildFlapGroup();
  BuildWindowsGroup();
}

void TSettingsForm::BuildPathGroup() {
  QGroupBox* G =
      AddGroup(QStringLiteral("Pfade und Verlauf"), 12, 132, FPageRules);
  FEdPathCheck = AddNumberRow(G, QStringLiteral("Pfad prüfen alle"),
                              QStringLiteral("Minuten (0 = nie, bis 1440)"), 30,
                              Settings.PathCheckMin);
  FEdHistoryDays =
      AddNumberRow(G, QStringLiteral("Verlauf aufbewahren"),
                   QStringLiteral("Tage (1 – 7)"), 62, Settings.HistoryDays);
  FEdKeepAddress =
      AddNumberRow(G, QStringLiteral("Letzte Adresse halten"),
                   QStringLiteral("Minuten (0 = nicht, bis 10080)"), 94,
                   Settings.KeepAddressMin);
  FEdKeepAddress->setToolTip(
      QStringLiteral("Scheitert die Namensauflösung eines Hostnamens, wird so "
                     "lange an seiner zuletzt aufgelösten Adresse weiter "
                     "geprüft."));
}

void TSettingsForm::BuildFlapGroup() {
  QGroupBox* G =
      AddGroup(QStringLiteral("Unstabile Ziele"), 156, 100, FPageRules);
  // These two numbers belong to AlertSettings, not to Settings like the other number rows; OkClick
  // writes them into its copy of the alert settings.
  FEdFlapChanges = AddNumberRow(G, QStringLiteral("Unstabil nach mehr als"),
                                QStringLiteral("Wechseln (1 – 100)"), 30,
                                AlertSettings.FlapChanges);
  FEdFlapMinutes = AddNumberRow(G, QStringLiteral("innerhalb von"),
                                QStringLiteral("Minuten (1 – 1440)"), 62,
                                AlertSettings.FlapMinutes);
}

void TSettingsForm::BuildWindowsGroup() {
  QGroupBox* G = AddGroup(QStringLiteral("Wartungsfenster für alle Ziele"), 268,
                          320, FPageRules);
  AddLabel(
      G,
      QStringLiteral("Jede Woche; geprüft wird weiter, Ausfälle werden "
                     "mit \"(Wartung)\" protokolliert und nicht gemeldet."),
      16, 26, GroupWidth - 32, true);
  FTblWindows = new QTableWidget(0, 3, G);
  FTblWindows->setGeometry(16, 52, GroupWidth - 32, 168);
  FTblWindows->setHorizontalHeaderLabels({QStringLiteral("Wochentag"),
                                          QStringLiteral("Beginn"),
                                          QStringLiteral("Dauer (min)")});
  FTblWindows->setAccessibleName(QStringLiteral("Wartungsfenster"));
  FTblWindows->verticalHeader()->setVisible(false);
  FTblWindows->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft |
                                                       Qt::AlignVCenter);
  FTblWindows->horizontalHeader()->setStretchLastSection(true);
  FTblWindows->setColumnWidth(0, 200);
  FTblWindows->setColumnWidth(1, 200);
  // The cells are read-only because the table merely mirrors Windows; an edit made in a cell would
  // never reach the list.
  FTblWindows->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FTblWindows->setSelectionBehavior(QAbstractItemView::SelectRows);
  // RemoveWindowClick removes just the current row, so more than one selected row must not be
  // possible.
  FTblWindows->setSelectionMode(QAbstractItemView::SingleSelection);
  // Tab moves on to the next control instead of walking through the cells.
  FTblWindows->setTabKeyNavigation(false);

  const int Row = 234;
  AddLabel(G, QStringLiteral("Wochentag"), 16, Row + 3, 76, false);
  FCbWeekday = new QComboBox(G);
  FCbWeekday->setGeometry(92, Row, 68, 26);
  FCbWeekday->setAccessibleName(QStringLiteral("Wochentag"));
  // The index of an entry is its day number, 0 to 6, which AddWindowClick passes to
  // WeekdayShortText again.
  for (int Day = 0; Day < 7; ++Day) FCbWeekday->addItem(WeekdayShortText(Day));
  AddLabel(G, QStringLiteral("Beginn"), 172, Row + 3, 50, false);
  FEdWindowStart = new QLineEdit(G);
  FEdWindowStart->setGeometry(222, Row, 64, 26);
  FEdWindowStart->setAccessibleName(QStringLiteral("Beginn"));
  FEdWindowStart->setPlaceholderText(QStringLiteral("hh:mm"));
  FEdWindowStart->setMaxLength(5);
  // This only keeps out wrong characters; a text such as "::" can still be typed. Whether start
  // and length make sense is decided by ParseWeeklyWindows when the window is added.
  FEdWindowStart->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9:]*")), FEdWindowStart));
  AddLabel(G, QStringLiteral("Dauer"), 298, Row + 3, 46, false);
  FEdWindowLength = new QLineEdit(G);
  FEdWindowLength->setGeometry(344, Row, 64, 26);
  FEdWindowLength->setAccessibleName(QStringLiteral("Dauer in Minuten"));
  FEdWindowLength->setMaxLength(5);
  FEdWindowLength->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9]*")), FEdWindowLength));
  AddLabel(G, QStringLiteral("min"), 414, Row + 3, 40, true);
  FBtnAddWindow =
      AddButton(G, QStringLiteral("Hinzufügen"), GroupWidth - 16 - 96 - 8 - 104,
                Row - 1, 104, &TSettingsForm::AddWindowClick);
  FBtnRemoveWindow =
      AddButton(G, QStringLiteral("Entfernen"), GroupWidth - 16 - 96, Row - 1,
                96, &TSettingsForm::RemoveWindowClick);
  AddLabel(
      G,
      QStringLiteral("Beispiel: So, 02:00, 120 min – ein Fenster darf über "
                     "Mitternacht reichen."),
      16, Row + 38, GroupWidth - 32, true);
  // "Entfernen" is available only while a row is selected.
  connect(FTblWindows, &QTableWidget::itemSelectionChanged, this, [this] {
    FBtnRemoveWindow->setEnabled(!FTblWindows->selectedItems().isEmpty());
  });
  // Comes last, because it also disables FBtnRemoveWindow, which has to exist by then.
  FillWindowsTable();
}

// Rebuilds the whole table from Windows, so that a row's number is always the index in the list;
// RemoveWindowClick depends on that. It has to be called after every change to Windows.
void TSettingsForm::FillWindowsTable() {
  FTblWindows->clearContents();
  FTblWindows->setRowCount(int(Windows.size()));
  for (int Row = 0; Row < Windows.size(); ++Row) {
    const TWeeklyWindow& W = Windows[Row];
    const QString Cells[] = {WeekdayShortText(W.Weekday),
                             StartMinuteText(W.StartMinute),
                             QString::number(W.Minutes)};
    for (int Column = 0; Column < 3; ++Column)
      FTblWindows->setItem(Row, Column, new QTableWidgetItem(Cells[Column]));
  }
  // Set directly because the first fill changes no selection, so no signal would disable the
  // button.
  FBtnRemoveWindow->setEnabled(false);
}

void TSettingsForm::BuildFooter(const QString& IniFileName) {
  const QString Full = QStringLiteral("Gespeichert in: ") + IniFileName;
  FLblIniPath =
      AddLabel(this, Full, 16, ClientHeight - 74, ClientWidth - 32, true);
  // The label is created first because its own font measures the text. A long path is cut at the
  // end with an ellipsis; the tooltip keeps it in full.
  FLblIniPath->setText(QFontMetrics(FLblIniPath->font())
                           .elidedText(Full, Qt::ElideRight, ClientWidth - 32));
  FLblIniPath->setToolTip(IniFileName);

  FBtnOk = AddButton(this, QStringLiteral("OK"), ClientWidth - 236,
                     ClientHeight - 44, 110, &TSettingsForm::OkClick);
  // AddButton has switched this off for every button, so it is restored here for "OK" alone.
  FBtnOk->setAutoDefault(true);
  FBtnOk->setDefault(true);
  FBtnCancel = AddButton(this, QStringLiteral("Abbrechen"), ClientWidth - 116,
                         ClientHeight - 44, 100, nullptr);
  connect(FBtnCancel, &QPushButton::clicked, this, &QDialog::reject);

  FTabPages = new QTabBar(this);
  FTabPages->setShape(QTabBar::RoundedSouth);
  FTabPages->setDrawBase(false);
  FTabPages->setExpanding(false);
  FTabPages->addTab(QStringLiteral("Allgemein"));
  FTabPages->addTab(QStringLiteral("Pfade und Wartung"));
  FTabPages->setGeometry(12, ClientHeight - 48, 440, 36);
  connect(FTabPages, &QTabBar::currentChanged, this, &TSettingsForm::ShowPage);
}

// Runs both from the tab bar and from code that needs a certain page. When the tab does not match
// yet, setting it emits currentChanged and enters this method a second time with the same page;
// the index then agrees and the recursion ends.
void TSettingsForm::ShowPage(int Page) {
  const bool Rules = Page == 1;
  // Only direct children are wanted: a search through all levels would also find the groups inside
  // FPageRules and hide them just when their page is shown.
  for (QGroupBox* G : findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly))
    G->setVisible(!Rules);
  FPageRules->setVisible(Rules);
  if (FTabPages && FTabPages->currentIndex() != Page)
    FTabPages->setCurrentIndex(Page);
}

// Reads the skin from the combo box; without a selection the index is -1 and skLight is returned.
// The upper bound keeps the cast within the known skins.
TAppSkin TSettingsForm::SelectedSkin() const {
  const int Index = FCbSkin ? FCbSkin->currentIndex() : -1;
  if (Index < 0) return skLight;
  return static_cast<TAppSkin>(std::min(Index, SkinCount - 1));
}

// --- Handlers ---------------------------------------------------------------

void TSettingsForm::ShowMessage(const QString& Text) {
  FPrompts.Message(this, Text);
}

// Reads a whole decimal number and writes Value only on success. An empty text or a number too
// large for int fails in toInt and gets the same message as one out of range: for 1 to 3600,
// "0060" gives 60, while "" and "3601" are refused.
bool TSettingsForm::ValidateNumber(QLineEdit* Edit, const QString& FieldName,
                                   int Min, int Max, int& Value) {
  bool Ok = false;
  const int Number = Edit->text().trimmed().toInt(&Ok, 10);
  if (Ok && Number >= Min && Number <= Max) {
    Value = Number;
    return true;
  }
  ShowMessage(
      QStringLiteral("%1: bitte einen Wert zwischen %2 und %3 eingeben.")
          .arg(FieldName)
          .arg(Min)
          .arg(Max));
  // The page has to be changed before the focus is set, since a hidden edit cannot take it. The
  // parent chain tells which page the edit is on.
  ShowPage(FPageRules && FPageRules->isAncestorOf(Edit) ? 1 : 0);
  Edit->setFocus();
  Edit->selectAll();
  return false;
}

// An emptied edit means the default folder, both for saving and for "Öffnen".
QString TSettingsForm::LogDirFromEdit() const {
  const QString Dir = FEdLogDir->text().trimmed();
  return Dir.isEmpty() ? FDefaultLogDir : Dir;
}

// Collects everything in the copies S and A, so each early return leaves the dialog open and the
// stored settings unchanged. The folder comes last because creating it touches the disk, which
// should not happen while other input is still refused.
void TSettingsForm::OkClick() {
  TMonSettings S = Settings;
  TAlertSettings A = AlertSettings;
  struct TNumberCheck {
    QLineEdit* Edit;
    const char* Name;
    int Min, Max;
    int32_t* Field;
  };
  // Each row ties an edit to its limits and to the field of S or A that receives the number. The
  // names appear in the error message and hold umlauts, hence the conversion with fromUtf8 below.
  const TNumberCheck Checks[] = {
      {FEdInterval, "Prüfintervall", 1, 3600, &S.IntervalSec},
      {FEdTimeout, "Timeout", 100, 10000, &S.TimeoutMs},
      {FEdFail, "Ausfall melden nach", 1, 100, &S.FailCount},
      {FEdRecover, "Wieder erreichbar nach", 1, 100, &S.RecoverCount},
      {FEdWarn, "Warnung bei Antwortzeit", 0, 60000, &S.WarnMs},
      {FEdKeep, "Rohdaten aufbewahren", 0, 3650, &S.RawKeepDays},
      {FEdPathCheck, "Pfad prüfen alle", 0, 1440, &S.PathCheckMin},
      {FEdHistoryDays, "Verlauf aufbewahren", 1, 7, &S.HistoryDays},
      {FEdKeepAddress, "Letzte Adresse halten", 0, 10080, &S.KeepAddressMin},
      {FEdFlapChanges, "Unstabil nach mehr als", 1, 100, &A.FlapChanges},
      {FEdFlapMinutes, "Unstabil innerhalb von", 1, 1440, &A.FlapMinutes},
  };
  // Stops at the first bad number, so the user sees one message at a time, in the order of the
  // table.
  for (const TNumberCheck& C : Checks) {
    int Value = 0;
    if (!ValidateNumber(C.Edit, QString::fromUtf8(C.Name), C.Min, C.Max, Value))
      return;
    *C.Field = Value;
  }

  S.AutoStart = FChkAutoStart->isChecked();
  S.Beep = FChkBeep->isChecked();
  S.BringToFront = FChkFront->isChecked();
  S.DesktopNotify = FChkDesktop->isChecked();
  S.CloseToTray = FChkTray->isChecked();
  S.RawLog = FChkRaw->isChecked();
  S.LogDir = LogDirFromEdit();
  // The list already holds every addition and removal, each made when its button was clicked.
  A.Windows = Windows;
  // A window typed but not added would be lost without a word.
  if (!FEdWindowStart->text().trimmed().isEmpty() ||
      !FEdWindowLength->text().trimmed().isEmpty()) {
    ShowMessage(QStringLiteral(
        "Das Wartungsfenster in den Eingabefeldern ist noch nicht "
        "hinzugefügt: bitte \"Hinzufügen\" klicken oder die Felder leeren."));
    ShowPage(1);
    FEdWindowStart->setFocus();
    return;
  }

  // Only whether the folder exists afterwards decides; why mkpath failed
  // would tell the user nothing more than the message below. A relative
  // text (the demo's unexpanded "~/…") names no place of its own: it is
  // taken as it stands and never created below the working folder.
  const bool Absolute = QDir::isAbsolutePath(S.LogDir);
  if (Absolute) QDir().mkpath(S.LogDir);
  if (Absolute && !QDir(S.LogDir).exists()) {
    ShowMessage(
        QStringLiteral("Der Protokollordner kann nicht angelegt werden:\n") +
        S.LogDir);
    return;
  }
  // The only place where the form's results change; EditSettings fetches them after exec has
  // returned.
  Settings = S;
  AlertSettings = A;
  accept();
}

// Turns the input into text and lets the parser judge it: "So" with 02:00 and 120 becomes "So
// 02:00 120", appended after a comma to the text of the existing windows. When parsing fails,
// Windows and the table stay as they were and the input remains for correction.
void TSettingsForm::AddWindowClick() {
  const QString Start = FEdWindowStart->text().trimmed();
  const QString Length = FEdWindowLength->text().trimmed();
  const QString Entry =
      QStringLiteral("%1 %2 %3")
          .arg(WeekdayShortText(FCbWeekday->currentIndex()), Start, Length);
  // The whole list is read again, so that the message numbers the new
  // window as the list will.
  QList<TWeeklyWindow> Read;
  QString Error;
  const QString Text = Windows.isEmpty() ? Entry
                                         : WeeklyWindowsText(Windows) +
                                               QStringLiteral(", ") + Entry;
  if (!ParseWeeklyWindows(Text, Read, Error)) {
    ShowMessage(Error);
    // Which edit is at fault: the start alone with a length that is sure
    // to be read.
    QList<TWeeklyWindow> Probe;
    QString Ignored;
    const bool StartReads = ParseWeeklyWindows(
        QStringLiteral("Mo %1 1").arg(Start), Probe, Ignored);
    // If the start can be read with a length of 1, the length edit gets the focus, otherwise the
    // start edit.
    QLineEdit* Fault = StartReads ? FEdWindowLength : FEdWindowStart;
    Fault->setFocus();
    Fault->selectAll();
    return;
  }
  // The parser's result replaces the list as a whole; it holds the old windows and the new one.
  Windows = Read;
  FillWindowsTable();
  // The edits have to be emptied, because OkClick takes any text left in them for a window not yet
  // added and refuses to close.
  FEdWindowStart->clear();
  FEdWindowLength->clear();
  FEdWindowStart->setFocus();
}

// The current row can outlast the selection, so both are checked; without a selected row nothing
// is removed.
void TSettingsForm::RemoveWindowClick() {
  const int Row = FTblWindows->currentRow();
  if (Row < 0 || Row >= Windows.size() ||
      FTblWindows->selectedItems().isEmpty())
    return;
  Windows.removeAt(Row);
  FillWindowsTable();
}

// Opens the folder as typed, even before it is saved. An absolute folder is created first if need
// be and remains even when the dialog is cancelled afterwards; a relative one is passed on without
// being created.
void TSettingsForm::OpenLogDirClick() {
  const QString Dir = LogDirFromEdit();
  if (QDir::isAbsolutePath(Dir)) QDir().mkpath(Dir);
  FPrompts.ShellOpen(Dir);
}

// Changes only the text of the edit; the folder is taken over on OK like a typed one.
void TSettingsForm::DefaultLogDirClick() { FEdLogDir->setText(FDefaultLogDir); }

// Returns false on cancel and then leaves Settings, Alerts and Skin untouched. After acceptance
// the results are read from Form while it still exists, since it lives on the stack only until
// this function returns.
bool EditSettings(TMonSettings& Settings, TAppSkin& Skin,
                  TAlertSettings& Alerts, const QString& IniFileName,
                  const QString& DefaultLogDir, TUserPrompts& Prompts,
                  const TSkin& Look) {
  TSettingsForm Form(Prompts, Look, DialogOwner());
  Form.Build(Settings, Skin, IniFileName, DefaultLogDir, Alerts);
  if (Form.exec() != QDialog::Accepted) return false;
  Settings = Form.Settings;
  Alerts = Form.AlertSettings;
  Skin = Form.SelectedSkin();
  return true;
}
