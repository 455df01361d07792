/*
 * Builds the main window's menu bar, its page and delete keys and the context menu of the targets
 * table, and carries out the commands behind them. An action calls the session, one of the
 * window's callbacks in FCommands, or a private method that first looks up the selection and may
 * ask the user through FPrompts. The menu bar is built once, while the context menu is emptied and
 * filled again at each right click. That click settles the selection first, because most of the
 * menu's commands look up their target when they are triggered, not when the menu is filled.
 */
#include "MainActions.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>

#include "MonitorSession.h"
#include "PathTraceWindow.h"
#include "TargetsPanel.h"
#include "UserPrompts.h"

namespace {

// A line edit claims some key combinations for itself before any shortcut
// sees them; on Linux Ctrl+E moves to the end of the line. While the cursor
// stands in an input edit of the window, the menu's own shortcuts go first.
class TMenuShortcutsFirst : public QObject {
 public:
  TMenuShortcutsFirst(QMenuBar* Bar, QObject* Parent)
      : QObject(Parent), FBar(Bar) {}

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    // Qt sends ShortcutOverride to the focused widget before it matches shortcuts. A widget that
    // accepts it gets the key as an ordinary key press, and the shortcut does not run.
    if (Event->type() != QEvent::ShortcutOverride)
      return QObject::eventFilter(Watched, Event);
    const auto* Key = static_cast<QKeyEvent*>(Event);
    const QKeySequence Pressed(
        QKeyCombination(Key->modifiers(), Qt::Key(Key->key())));
    // The menus are children of the bar and their items children of the menus, so the recursive
    // search finds them. The context menu hangs on the window and is not searched. A disabled item
    // is passed over, which leaves its keys to the edit.
    for (const QAction* Item : FBar->findChildren<QAction*>())
      if (Item->isEnabled() && Item->shortcut() == Pressed) {
        Event->ignore();  // not the edit's: the shortcut runs
        // Returning true keeps the event from the edit, which could otherwise accept it and take
        // the key.
        return true;
      }
    return QObject::eventFilter(Watched, Event);
  }

 private:
  QMenuBar* FBar;
};

// Serves in ChooseParent both as the first choice and as the preselected text when there is no
// parent, so both places must use the same string.
const QString NoParentText = QStringLiteral("(keines)");

// "Name (Adresse)", the way the parent choice lists a target.
QString ChoiceText(const TTarget& T) {
  return T.Name.isEmpty()
             ? T.AddressText()
             : QStringLiteral("%1 (%2)").arg(T.Name, T.AddressText());
}

// The lengths of the "Wartung …" submenu, in its order.
const struct {
  TMaintenanceLength Length;
  const char* Caption;
  // Has to begin with "actMaintenance", because AddMaintenanceItems inserts the scope name right
  // behind that prefix.
  const char* Name;
} MaintenanceItems[] = {
    {mlHalfHour, "30 min", "actMaintenance30m"},
    {mlOneHour, "1 h", "actMaintenance1h"},
    {mlTwoHours, "2 h", "actMaintenance2h"},
    {mlEightHours, "8 h", "actMaintenance8h"},
    {mlUntilEnded, "bis beendet", "actMaintenanceUntilEnded"},
};

}  // namespace

// The order of the calls matters: FollowRunState sets the caption of the start item at once, and
// that item exists only after BuildMenuBar.
TMainActions::TMainActions(const TControls& Controls, TMonitorSession& Session,
                           const TTargetsPanel& Targets, TUserPrompts& Prompts,
                           TWindowCommands Commands, QObject* Parent)
    : QObject(Parent),
      FControls(Controls),
      FSession(Session),
      FTargets(Targets),
      FPrompts(Prompts),
      FCommands(std::move(Commands)) {
  BuildMenuBar();
  BuildKeys();
  CreateTargetMenu();
  FollowRunState();
}

// Run may be empty, which gives an item without a connection, and an empty Key gives one without a
// shortcut. Name is copied into the object name, so a temporary buffer will do. With this object
// as the context, the connections end when it is destroyed.
QAction* TMainActions::AddItem(QMenu* Menu, const char* Name,
                               const QString& Caption,
                               std::function<void()> Run,
                               const QKeySequence& Key) {
  QAction* Item = Menu->addAction(Caption);
  Item->setObjectName(QString::fromLatin1(Name));
  if (Run) connect(Item, &QAction::triggered, this, std::move(Run));
  if (!Key.isEmpty()) Item->setShortcut(Key);
  return Item;
}

// --- The menu bar
// -------------------------------------------------------------

void TMainActions::BuildMenuBar() {
  BuildFileMenu();
  BuildMonitorMenu();
  BuildViewMenu();
  BuildOptionsMenu();
  QMenu* Help = FControls.Window->menuBar()->addMenu(QStringLiteral("&Hilfe"));
  AddItem(Help, "actAbout", QStringLiteral("&Info..."), FCommands.ShowAbout,
          QKeySequence(Qt::Key_F1));

  // Comes after the menus are built, but the filter reads the items at each key press, so later
  // changes to shortcuts count too. The edits, however, are collected once: an input edit added to
  // the window after this point does not get the filter.
  QMenuBar* Bar = FControls.Window->menuBar();
  auto* ShortcutsFirst = new TMenuShortcutsFirst(Bar, this);
  for (QLineEdit* Edit : FControls.Window->findChildren<QLineEdit*>())
    Edit->installEventFilter(ShortcutsFirst);
}

void TMainActions::BuildFileMenu() {
  const QKeySequence None;
  QMenu* File = FControls.Window->menuBar()->addMenu(QStringLiteral("&Datei"));
  AddItem(File, "actImportTargets", QStringLiteral("Ziele &importieren..."),
          FCommands.ImportTargets, QKeySequence(Qt::CTRL | Qt::Key_O));
  AddItem(File, "actExportTargets", QStringLiteral("Ziele e&xportieren..."),
          FCommands.ExportTargetList, None);
  File->addSeparator();
  FShared[shExportStatistics] =
      AddItem(File, "actExportStatistics",
              QStringLiteral("&Statistik als CSV exportieren..."),
              FCommands.ExportStatistics, None);
  FShared[shExportLog] =
      AddItem(File, "actExportLog",
              QStringLiteral("&Ausfallprotokoll als CSV exportieren..."),
              FCommands.ExportLog, QKeySequence(Qt::CTRL | Qt::Key_S));
  FShared[shOpenLogFolder] = AddItem(
      File, "actOpenLogFolder", QStringLiteral("&Protokollordner öffnen"),
      [this] { OpenLogFolder(); }, None);
  File->addSeparator();
  // Alt+F4 is what the menu shows; most window managers take it for
  // closing the window, so Ctrl+Q, the Linux habit, ends the program too.
  QAction* Quit = AddItem(File, "actQuit", QStringLiteral("&Beenden"),
                          FCommands.Quit, None);
  // The first of the list is the one the menu displays and shortcut() returns, so Alt+F4 has to
  // stand first.
  Quit->setShortcuts(
      {QKeySequence(Qt::ALT | Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_Q)});
}

void TMainActions::BuildMonitorMenu() {
  const QKeySequence None;
  QMenu* Monitor =
      FControls.Window->menuBar()->addMenu(QStringLiteral("&Überwachung"));
  // The caption is just a starting value; FollowRunState swaps it as monitoring starts and stops,
  // while the item keeps toggling.
  FShared[shStart] = AddItem(
      Monitor, "actStart", QStringLiteral("Überwachung starten"),
      [this] { FSession.ToggleMonitoring(); }, QKeySequence(Qt::Key_F5));
  Monitor->addSeparator();
  FShared[shPause] = AddItem(
      Monitor, "actPause",
      QStringLiteral("Gewähltes Ziel &pausieren / fortsetzen"),
      [this] { TogglePause(); }, QKeySequence(Qt::Key_F6));
  FShared[shResetStats] = AddItem(
      Monitor, "actResetStats",
      QStringLiteral("&Statistik des gewählten Ziels zurücksetzen"),
      [this] { ResetStats(); }, None);
  AddItem(
      Monitor, "actResetAllStats",
      QStringLiteral("Statistik &aller Ziele zurücksetzen"),
      [this] { ResetAllStats(); }, None);
  Monitor->addSeparator();
  FShared[shRemove] = AddItem(Monitor, "actRemove",
                              QStringLiteral("Gewähltes Ziel &entfernen..."),
                              FCommands.RemoveSelected, None);
  AddItem(
      Monitor, "actRemoveAll", QStringLiteral("Alle Ziele entfernen..."),
      [this] { RemoveAll(); }, None);
}

void TMainActions::BuildViewMenu() {
  QMenu* View =
      FControls.Window->menuBar()->addMenu(QStringLiteral("&Ansicht"));
  View->setObjectName(QStringLiteral("mnuView"));
  // The target is looked up when the item is chosen. With nothing selected, the callback can
  // receive a null pointer.
  AddItem(
      View, "actTargetLog",
      QStringLiteral("&Ausfallprotokoll des gewählten Ziels"),
      [this] { FCommands.ShowTargetLog(Selected()); },
      QKeySequence(Qt::CTRL | Qt::Key_L));
  AddItem(
      View, "actClearSort",
      QStringLiteral("&Sortierung aufheben (Reihenfolge wie hinzugefügt)"),
      [this] { FCommands.ClearSort(); }, QKeySequence());
  // The callback is optional; the window's own view items go below the two above.
  if (FCommands.AddViewActions) FCommands.AddViewActions(*View);
}

void TMainActions::BuildOptionsMenu() {
  const QKeySequence None;
  QMenu* Options =
      FControls.Window->menuBar()->addMenu(QStringLiteral("&Einstellungen"));
  FShared[shSettings] =
      AddItem(Options, "actSettings", QStringLiteral("&Einstellungen..."),
              FCommands.ShowSettings, QKeySequence(Qt::CTRL | Qt::Key_E));
  Options->addSeparator();
  QMenu* Look = Options->addMenu(QStringLiteral("&Darstellung"));
  auto* SkinGroup = new QActionGroup(this);
  SkinGroup->setExclusive(true);
  // The dark looks first, the light one last; FSkinItems follows TAppSkin.
  const struct {
    TAppSkin Skin;
    const char* Caption;
  } SkinItems[] = {
      {skDark, "Dunkel – &grüne Akzente"},
      {skDarkBlue, "Dunkel – &blaue Akzente"},
      {skDarkOrange, "Dunkel – &orange Akzente"},
      {skLight, "&Hell"},
  };
  for (const auto& Entry : SkinItems) {
    // A copy for the lambda to hold, since SkinItems is a local array that is gone when the item
    // is triggered.
    const TAppSkin Skin = Entry.Skin;
    QAction* Item = AddItem(
        Look, "actSkin", QString::fromUtf8(Entry.Caption),
        [this, Skin] { FCommands.ChooseSkin(Skin); }, None);
    // Replaces the shared name "actSkin" from AddItem with one that carries the skin's number, so
    // that the items can be told apart.
    Item->setObjectName(QStringLiteral("actSkin%1").arg(int(Skin)));
    Item->setCheckable(true);
    Item->setData(int(Skin));
    SkinGroup->addAction(Item);
    FSkinItems[Skin] = Item;
  }
  Options->addSeparator();
  AddItem(
      Options, "actOpenIni",
      QStringLiteral("Einstellungsdatei (&INI) öffnen..."),
      [this] { OpenIni(); }, None);
}

// setChecked emits toggled but not triggered, so marking a skin here does not run ChooseSkin
// again. Slots without an item are skipped.
void TMainActions::MarkSkin(TAppSkin Skin) {
  for (int I = 0; I < SkinCount; ++I)
    if (FSkinItems[I]) FSkinItems[I]->setChecked(I == Skin);
}

// The signal reports later changes only, so the caption is also set once directly for the state
// the session is in now.
void TMainActions::FollowRunState() {
  const auto Caption = [this] {
    FShared[shStart]->setText(FSession.Running()
                                  ? QStringLiteral("Überwachung stoppen")
                                  : QStringLiteral("Überwachung starten"));
  };
  connect(&FSession, &TMonitorSession::RunStateChanged, this, Caption);
  Caption();
}

// --- Keys
// ---------------------------------------------------------------------

void TMainActions::BuildKeys() {
  // Tab leaves a table (arrows move inside it); these switch the pages from
  // wherever the focus is, as in other tabbed windows.
  const auto OnKeys = [this](std::initializer_list<QKeySequence> Keys,
                             int Step) {
    for (const QKeySequence& Key : Keys)
      connect(new QShortcut(Key, FControls.Window), &QShortcut::activated, this,
              [this, Step] { TurnPage(Step); });
  };
  OnKeys({QKeySequence(Qt::CTRL | Qt::Key_Tab),
          QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
         +1);
  // Qt reports Tab with Shift held as Key_Backtab, so Key_Tab would not match here.
  OnKeys({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
          QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
         -1);
  // Entf removes the selected target with the usual question, but only in
  // the table: in an edit it deletes a character.
  auto* Remove = new QShortcut(QKeySequence(Qt::Key_Delete), FControls.Targets,
                               nullptr, nullptr, Qt::WidgetShortcut);
  connect(Remove, &QShortcut::activated, this,
          [this] { FCommands.RemoveSelected(); });
}

void TMainActions::TurnPage(int Step) {
  QTabWidget* Pages = FControls.Pages;
  const int Count = Pages->count();
  // Count is added because % keeps the sign in C++. With 3 pages, one step back from page 0 gives
  // (0 - 1 + 3) % 3 = 2, and one step on from page 2 gives (2 + 1 + 3) % 3 = 0.
  Pages->setCurrentIndex((Pages->currentIndex() + Step + Count) % Count);
}

// --- The context menu of the targets table
// ------------------------------------

void TMainActions::CreateTargetMenu() {
  FTargetMenu = new QMenu(FControls.Window);
  FTargetMenu->setObjectName(QStringLiteral("mnuTarget"));
  QTableView* Grid = FControls.Targets;
  // Without this policy the view would not emit customContextMenuRequested, and the connection
  // below would never run. The header is a widget of its own and needs the same setting.
  Grid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Grid, &QWidget::customContextMenuRequested, this,
          [this, Grid](const QPoint& Pos) {
            OpenTargetMenu(Grid->viewport(), Pos);
          });
  QHeaderView* Header = Grid->horizontalHeader();
  Header->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Header, &QWidget::customContextMenuRequested, this,
          [this, Header](const QPoint& Pos) {
            OpenTargetMenu(Header->viewport(), Pos);
          });
}

// Right clicks arrive in the coordinates of the table's viewport or of the
// header's; both are turned into the table's own.
void TMainActions::OpenTargetMenu(QWidget* Source, const QPoint& Pos) {
  const QPoint TablePos = Source->mapTo(FControls.Targets, Pos);
  // Filled before it opens, since filling may move the selection to the clicked row. popup returns
  // at once, so the items must stay valid after this method ends.
  FillTargetMenu(TablePos);
  FTargetMenu->popup(FControls.Targets->mapToGlobal(TablePos));
}

void TMainActions::FillTargetMenu(const QPoint& Pos) {
  // Deletes the items that the menu owns, so a pointer to one of them must not be kept beyond the
  // next right click.
  FTargetMenu->clear();
  const QKeySequence None;
  const int Row = RowUnderMouse(Pos);
  const TTarget* T = FTargets.TargetInRow(Row);
  // A click on the header or below the last row names no target, so the menu offers just the two
  // items that need none.
  if (Row < 0 || !T) {
    AddItem(FTargetMenu, "actMenuImport",
            QStringLiteral("Ziele importieren..."), FCommands.ImportTargets,
            None);
    AddItem(FTargetMenu, "actMenuClearSort",
            QStringLiteral("Sortierung aufheben"), FCommands.ClearSort, None);
    return;
  }
  // T is read for captions and check marks while the menu is filled. The commands do not hold on
  // to it but look up the selection again.
  AddTargetItems(*T);
  FTargetMenu->addSeparator();
  AddRuleItems();
  FTargetMenu->addSeparator();
  AddItem(FTargetMenu, "actMenuRemove", QStringLiteral("Entfernen..."),
          FCommands.RemoveSelected, None);
}

void TMainActions::AddTargetItems(const TTarget& T) {
  const QKeySequence None;
  AddItem(
      FTargetMenu, "actMenuPause",
      T.Active ? QStringLiteral("Pausieren") : QStringLiteral("Fortsetzen"),
      [this] { TogglePause(); }, None);
  AddItem(
      FTargetMenu, "actMenuResetStats",
      QStringLiteral("Statistik zurücksetzen"), [this] { ResetStats(); }, None);
  AddItem(
      FTargetMenu, "actMenuTargetLog",
      QStringLiteral("Ausfallprotokoll dieses Ziels anzeigen"),
      [this] { FCommands.ShowTargetLog(Selected()); }, None);
  const TIpAddress InUse = T.AddressInUse();
  // Falls back to the target's Address text when no address is in use. The text is fixed here, so
  // the item copies what was in use when the menu opened, even if that changes while it is open.
  const QString CopyText = InUse.IsNone() ? T.Address : InUse.Text();
  QAction* Copy = AddItem(
      FTargetMenu, "actMenuCopyAddress", QStringLiteral("IP-Adresse kopieren"),
      [this, CopyText] { CopyAddress(CopyText); }, None);
  Copy->setData(CopyText);
  // The check mark merely shows the state at filling time. ToggleReference inverts the target's
  // own flag and does not read the item.
  QAction* Reference = AddItem(
      FTargetMenu, "actMenuReference", QStringLiteral("Referenzziel"),
      [this] { ToggleReference(); }, None);
  Reference->setCheckable(true);
  Reference->setChecked(T.Reference);
}

void TMainActions::AddRuleItems() {
  const QKeySequence None;
  AddItem(
      FTargetMenu, "actMenuTracePath", QStringLiteral("Pfad verfolgen …"),
      [this] { TracePath(); }, None);
  AddItem(
      FTargetMenu, "actMenuGroup", QStringLiteral("Gruppe …"),
      [this] { ChooseGroup(); }, None);
  AddItem(
      FTargetMenu, "actMenuParent", QStringLiteral("Abhängig von …"),
      [this] { ChooseParent(); }, None);
  AddMaintenanceMenu();
}

void TMainActions::AddMaintenanceMenu() {
  using TScope = TMonitorSession::TMaintenanceScope;
  QMenu* Maintenance = FTargetMenu->addMenu(QStringLiteral("Wartung …"));
  Maintenance->setObjectName(QStringLiteral("mnuMaintenance"));
  // This scope is worked out when an item is chosen, so it covers the rows selected at that
  // moment.
  AddMaintenanceItems(*Maintenance, QString(),
                      [this] { return TScope::OfTargets(SelectedIds()); });
  // The group and all: chosen here once, not when the item is chosen.
  const TTarget* T = Selected();
  // Without a selected target the name stays empty, and the submenu for the group is left out just
  // as for a target without one.
  const QString Group = T ? FSession.AlertRules().Of(T->Id).Group : QString();
  Maintenance->addSeparator();
  if (!Group.isEmpty()) {
    // A single & in a menu title marks the access key and is not shown, so "A&B" is passed as
    // "A&&B". The replacement works on a copy; the lambda below needs the group's real name.
    QMenu* OfGroup = Maintenance->addMenu(
        QStringLiteral("Für die Gruppe „%1“")
            .arg(QString(Group).replace('&', QStringLiteral("&&"))));
    OfGroup->setObjectName(QStringLiteral("mnuMaintenanceGroup"));
    AddMaintenanceItems(*OfGroup, QStringLiteral("Group"),
                        [Group] { return TScope::OfGroup(Group); });
  }
  QMenu* OfAll = Maintenance->addMenu(QStringLiteral("Für alle Ziele"));
  OfAll->setObjectName(QStringLiteral("mnuMaintenanceAll"));
  AddMaintenanceItems(*OfAll, QStringLiteral("All"),
                      [] { return TScope::OfAll(); });
}

// Scope is a function rather than a value, so that the caller decides whether the targets are
// settled now or when the item is triggered. Each item's lambda keeps its own copy.
void TMainActions::AddMaintenanceItems(
    QMenu& Menu, const QString& ScopeName,
    std::function<TMonitorSession::TMaintenanceScope()> Scope) {
  // Object names: actMaintenance1h for the selected targets,
  // actMaintenanceGroup1h, actMaintenanceAll1h for the wider scopes.
  const auto Named = [&ScopeName](const char* Name) {
    QString Full = QString::fromLatin1(Name);
    // The prefix has 14 characters, so "Group" goes in at position 14. An empty ScopeName leaves
    // the name as it is.
    Full.insert(int(qstrlen("actMaintenance")), ScopeName);
    return Full.toLatin1();
  };
  for (const auto& Entry : MaintenanceItems) {
    const TMaintenanceLength Length = Entry.Length;
    AddItem(
        &Menu, Named(Entry.Name).constData(), QString::fromUtf8(Entry.Caption),
        [this, Scope, Length] { FSession.StartMaintenance(Scope(), Length); },
        QKeySequence());
  }
  Menu.addSeparator();
  AddItem(
      &Menu, Named("actMaintenanceEnd").constData(),
      QStringLiteral("Wartung beenden"),
      [this, Scope] { FSession.EndMaintenance(Scope()); }, QKeySequence());
}

// Besides finding the row, this may change the selection: a row that is not selected yet becomes
// the selected one. Returns -1 for the header, for points outside the viewport and for the space
// without rows. Pos is in the table's own coordinates.
int TMainActions::RowUnderMouse(const QPoint& Pos) {
  QTableView* Grid = FControls.Targets;
  const QHeaderView* Header = Grid->horizontalHeader();
  // QRect::bottom() is the last pixel inside, hence the + 1: a header at top 0 with height 24 has
  // bottom 23, so y = 23 still belongs to it and y = 24 does not.
  const int HeaderBottom =
      Header->isVisible() ? Header->geometry().bottom() + 1 : 0;
  if (Pos.y() < HeaderBottom) return -1;
  // rowAt counts from the top of the viewport, so the headers and the frame have to be taken off
  // first.
  const QPoint InView = Grid->viewport()->mapFrom(Grid, Pos);
  if (!Grid->viewport()->rect().contains(InView)) return -1;
  const int Row = Grid->rowAt(InView.y());
  if (Row < 0 || !Grid->model() || Row >= Grid->model()->rowCount()) return -1;
  // A click into the selection keeps it, so that the commands act on all
  // the rows chosen.
  if (Grid->selectionModel()->isRowSelected(Row, QModelIndex())) return Row;
  Grid->selectRow(Row);
  Grid->scrollTo(Grid->model()->index(Row, 0));
  return Row;
}

// --- What the commands act on
// -------------------------------------------------

QList<int32_t> TMainActions::SelectedIds() const {
  QList<int32_t> Ids;
  const QItemSelectionModel* Selection = FControls.Targets->selectionModel();
  if (!Selection) return Ids;
  QModelIndexList Rows = Selection->selectedRows();
  // Model indexes compare by row first, so the ids come in the order of the table. ChooseGroup and
  // ChooseParent rely on this when they take the first id for their preselection: it is the
  // topmost selected target.
  std::sort(Rows.begin(), Rows.end());
  for (const QModelIndex& Row : Rows)
    if (const TTarget* T = FTargets.TargetInRow(Row.row())) Ids.append(T->Id);
  return Ids;
}

// Gives one target or null, for commands that act on a single one; those that take several rows
// use SelectedIds.
const TTarget* TMainActions::Selected() const { return FTargets.Selected(); }

void TMainActions::ShowMessage(const QString& Text) {
  FPrompts.Message(FControls.Window, Text);
}

// --- Commands
// -----------------------------------------------------------------

void TMainActions::TogglePause() {
  // Does nothing without a selection, whereas ResetStats tells the user to choose a target first.
  if (const TTarget* T = Selected()) FSession.TogglePause(T->Id);
}

void TMainActions::ResetStats() {
  const TTarget* T = Selected();
  if (!T) {
    ShowMessage(QStringLiteral(
        "Bitte zuerst ein Ziel in der Tabelle auswählen (alle Ziele: Menü "
        "\"Überwachung\")."));
    return;
  }
  FSession.ResetStats(T->Id);
}

void TMainActions::ResetAllStats() {
  if (FPrompts.Confirm(
          FControls.Window,
          QStringLiteral("Statistik und Verlauf aller Ziele zurücksetzen?")))
    FSession.ResetAllStats();
}

void TMainActions::RemoveAll() {
  const int Count = FSession.Targets().Count();
  // Leaves before the question, so that the user is not asked to remove 0 targets.
  if (Count == 0) return;
  const QString Question =
      QStringLiteral(
          "Alle %1 Ziele aus der Überwachung entfernen?\r\n"
          "Das Ausfallprotokoll bleibt erhalten.")
          .arg(Count);
  if (FPrompts.Confirm(FControls.Window, Question)) FSession.RemoveAllTargets();
}

void TMainActions::ToggleReference() {
  if (const TTarget* T = Selected())
    FSession.SetReference(T->Id, !T->Reference);
}

void TMainActions::CopyAddress(const QString& Text) {
  QClipboard* Clipboard = QGuiApplication::clipboard();
  if (!Clipboard) return;
  Clipboard->setText(Text);
  // Reached only when there is a clipboard, so the status line does not report a copy that could
  // not be made.
  FCommands.ShowStatus(Text +
                       QStringLiteral(" in die Zwischenablage kopiert."));
}

void TMainActions::OpenIni() {
  // Saved first; a session without an INI file (the demo) opens nothing.
  const QString File = FSession.IniFileToOpen();
  if (!File.isEmpty()) FPrompts.ShellOpen(File);
}

void TMainActions::OpenLogFolder() {
  // An empty answer means there is nothing to open, as with the INI file.
  const QString Folder = FSession.LogFolderToOpen();
  if (!Folder.isEmpty()) FPrompts.ShellOpen(Folder);
}

void TMainActions::TracePath() {
  const TTarget* T = Selected();
  if (!T) return;
  // From here on the id alone is used, so nothing depends on T staying valid while the session
  // starts the trace.
  const int32_t Id = T->Id;
  // A refusal is told by the session; the window opens only for a trace
  // that runs.
  if (!FSession.TraceNow(Id).Ok()) return;
  // One window per target: if one already exists for this id it is restarted, and a second trace
  // window is not created. The search covers the main window's children, which is why a new window
  // gets the main window as its last argument.
  TPathTraceWindow* Window = nullptr;
  for (TPathTraceWindow* Open :
       FControls.Window->findChildren<TPathTraceWindow*>())
    if (Open->TargetId() == Id) Window = Open;
  if (Window)
    Window->Restart();
  else
    Window = new TPathTraceWindow(FSession, Id, FControls.Window);
  Window->show();
  Window->raise();
}

void TMainActions::ChooseGroup() {
  const QList<int32_t> Ids = SelectedIds();
  if (Ids.isEmpty()) return;
  const TAlertRules& Rules = FSession.AlertRules();
  // Gathers the distinct group names in use. The comparison respects letter case, so "Nord" and
  // "nord" are both listed; the sort ignores case and puts them side by side.
  QStringList Groups;
  for (const auto& T : FSession.Targets().Items()) {
    const QString& Group = Rules.Of(T->Id).Group;
    if (!Group.isEmpty() && !Groups.contains(Group)) Groups.append(Group);
  }
  Groups.sort(Qt::CaseInsensitive);
  // Goes in as the preselected text and holds the user's answer afterwards. It is the group of the
  // topmost selected target, even if the others belong to different groups; confirming gives that
  // one group to the whole selection.
  QString Group = Rules.Of(Ids.first()).Group;
  if (!FPrompts.ChooseText(FControls.Window,
                           QStringLiteral("Gruppe der gewählten Ziele (leer: "
                                          "keine Gruppe):"),
                           Groups, true, Group))
    return;
  FSession.SetGroup(Ids, Group);
}

void TMainActions::ChooseParent() {
  const QList<int32_t> Ids = SelectedIds();
  if (Ids.isEmpty()) return;
  const TTargetList& Targets = FSession.Targets();
  // The parent of the topmost selected target becomes the preselection. The id is checked first
  // because ById can return null.
  const TTarget* Current =
      Targets.ById(Ids.first())
          ? FSession.AlertRules().ParentOf(Targets, *Targets.ById(Ids.first()))
          : nullptr;
  QStringList Choices{NoParentText};
  // Runs parallel to Choices, with id 0 standing for no parent, so both lists must grow together.
  // With targets 4, 7 and 9 and 7 selected, it becomes 0, 4, 9, and the third choice yields 9.
  QList<int32_t> ChoiceIds{0};
  for (const auto& T : Targets.Items()) {
    // A selected target is not offered, since it could then be made to depend on itself.
    if (Ids.contains(T->Id)) continue;
    Choices.append(ChoiceText(*T));
    ChoiceIds.append(T->Id);
  }
  // The present parent may itself be among the selected rows. Its text is then missing from
  // Choices, and if it comes back unchanged, the Index check below ends the command without
  // changing anything.
  QString Choice = Current ? ChoiceText(*Current) : NoParentText;
  if (!FPrompts.ChooseText(FControls.Window, QStringLiteral("Abhängig von:"),
                           Choices, false, Choice))
    return;
  const int Index = Choices.indexOf(Choice);
  if (Index < 0) return;
  // Each is told by the session; a refusal (a cycle) with its message.
  for (const int32_t Id : Ids) FSession.SetDependency(Id, ChoiceIds[Index]);
}
