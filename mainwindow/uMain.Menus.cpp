// The menu bar, the context menu of the targets table and the maker's logo.
// Every command only binds to a routine of its own concern.
#include <QActionGroup>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>
#include <functional>

#include "AboutDialog.h"
#include "TargetsModel.h"
#include "TargetsPanel.h"
#include "uMain.h"
#include "uPingTools.h"
#include "ui_uMain.h"

namespace {

constexpr int LogoHeight = 84;
// Used twice, in Anchor and in the minimum width of the window, so the place of the logo and the
// room kept for it stay in step.
constexpr int LogoRightMargin = 10;
constexpr int LogoTop = 1;
// Room kept between the input row and the logo.
constexpr int LogoGap = 8;

// The logo picture: a click opens the maker's site, and it keeps its place
// at the top right corner of its window through every resize.
class TLogoLabel : public QLabel {
 public:
  // The window is both the parent and the watched object. Anchor measures against parentWidget(),
  // so the label must stay a child of the window it was made with.
  TLogoLabel(QWidget* Window, std::function<void()> OnClick)
      : QLabel(Window), FOnClick(std::move(OnClick)) {
    Window->installEventFilter(this);
  }

  // Takes the label's current width, so the label needs its final size first. In a window 1180
  // wide, a logo 168 wide goes to x = 1180 - 168 - 10 = 1002.
  void Anchor() {
    move(parentWidget()->width() - width() - LogoRightMargin, LogoTop);
  }

 protected:
  // Only looks on: the event is passed along, so the window still handles its own resize. Its new
  // width is already in force when the event arrives.
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Watched == parentWidget() && Event->type() == QEvent::Resize) Anchor();
    return QLabel::eventFilter(Watched, Event);
  }

  // The click counts on release and only inside the label, so pressing the logo and dragging off
  // it before letting go opens nothing.
  void mouseReleaseEvent(QMouseEvent* Event) override {
    if (Event->button() == Qt::LeftButton && rect().contains(Event->pos()))
      FOnClick();
    QLabel::mouseReleaseEvent(Event);
  }

 private:
  std::function<void()> FOnClick;
};

// A line edit claims some key combinations for itself before any shortcut
// sees them; on Linux Ctrl+E moves to the end of the line. While the cursor
// stands in an input edit of the window, the menu's own shortcuts go first.
class TMenuShortcutsFirst : public QObject {
 public:
  // Parent owns the filter; the bar is only pointed to and must live as long as key events can
  // arrive here.
  TMenuShortcutsFirst(QMenuBar* Bar, QObject* Parent)
      : QObject(Parent), FBar(Bar) {}

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    // Qt sends ShortcutOverride to the focused widget before it looks for shortcuts. A widget that
    // accepts it gets the key as ordinary input, and the shortcut does not run.
    if (Event->type() != QEvent::ShortcutOverride)
      return QObject::eventFilter(Watched, Event);
    const auto* Key = static_cast<QKeyEvent*>(Event);
    const QKeySequence Pressed(
        QKeyCombination(Key->modifiers(), Qt::Key(Key->key())));
    // The menus are children of the bar and their actions children of the menus, so the recursive
    // search finds them. It runs at each key, so a changed shortcut or enabled state counts at
    // once. A disabled item is passed over and leaves the key to the edit.
    for (const QAction* Item : FBar->findChildren<QAction*>())
      if (Item->isEnabled() && Item->shortcut() == Pressed) {
        // Both steps are needed: returning true keeps the event from the edit, which would accept
        // it, and ignoring it tells Qt to go on to the shortcuts.
        Event->ignore();  // not the edit's: the shortcut runs
        return true;
      }
    return QObject::eventFilter(Watched, Event);
  }

 private:
  QMenuBar* FBar;
};

}  // namespace

// The caption "-" makes a separator and drops handler and key. A null handler leaves the
// connection to the caller, for commands that need an argument. The menu owns the item returned.
QAction* TfrmMain::AddMenuItem(QMenu* Parent, const QString& Caption,
                               void (TfrmMain::*Handler)(),
                               const QKeySequence& Key) {
  if (Caption == QLatin1String("-")) return Parent->addSeparator();
  QAction* Item = Parent->addAction(Caption);
  if (Handler) connect(Item, &QAction::triggered, this, Handler);
  if (!Key.isEmpty()) Item->setShortcut(Key);
  return Item;
}

// Needs the targets panel and the line edits to exist already: the panel adds to the view menu,
// and the key filter reaches only edits found at this moment.
void TfrmMain::BuildMenus() {
  QMenuBar* Bar = menuBar();
  const QKeySequence None;

  QMenu* File = Bar->addMenu(QStringLiteral("&Datei"));
  AddMenuItem(File, QStringLiteral("Ziele &importieren..."),
              &TfrmMain::ImportTargets, QKeySequence(Qt::CTRL | Qt::Key_O));
  AddMenuItem(File, QStringLiteral("Ziele e&xportieren..."),
              &TfrmMain::ExportTargetList, None);
  AddMenuItem(File, QStringLiteral("-"), nullptr, None);
  AddMenuItem(File, QStringLiteral("&Statistik als CSV exportieren..."),
              &TfrmMain::btnExportTargetsClick, None);
  AddMenuItem(File, QStringLiteral("&Ausfallprotokoll als CSV exportieren..."),
              &TfrmMain::btnExportLogClick, QKeySequence(Qt::CTRL | Qt::Key_S));
  AddMenuItem(File, QStringLiteral("&Protokollordner öffnen"),
              &TfrmMain::btnOpenLogDirClick, None);
  AddMenuItem(File, QStringLiteral("-"), nullptr, None);
  // Alt+F4 is what the menu shows; most window managers take it for
  // closing the window, so Ctrl+Q, the Linux habit, ends the program too.
  QAction* Quit =
      AddMenuItem(File, QStringLiteral("&Beenden"), &TfrmMain::MenuExitClick,
                  QKeySequence(Qt::ALT | Qt::Key_F4));
  // setShortcuts replaces the whole list, so Alt+F4 is named again, and first, because the menu
  // shows the first entry.
  Quit->setShortcuts(
      {QKeySequence(Qt::ALT | Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_Q)});

  QMenu* Monitor = Bar->addMenu(QStringLiteral("&Überwachung"));
  FMiStart = AddMenuItem(Monitor, QStringLiteral("Überwachung starten"),
                         &TfrmMain::btnStartClick, QKeySequence(Qt::Key_F5));
  AddMenuItem(Monitor, QStringLiteral("-"), nullptr, None);
  AddMenuItem(Monitor, QStringLiteral("Gewähltes Ziel &pausieren / fortsetzen"),
              &TfrmMain::MenuPauseClick, QKeySequence(Qt::Key_F6));
  AddMenuItem(Monitor,
              QStringLiteral("&Statistik des gewählten Ziels zurücksetzen"),
              &TfrmMain::btnResetStatsClick, None);
  AddMenuItem(Monitor, QStringLiteral("Statistik &aller Ziele zurücksetzen"),
              &TfrmMain::MenuResetAllClick, None);
  AddMenuItem(Monitor, QStringLiteral("-"), nullptr, None);
  AddMenuItem(Monitor, QStringLiteral("Gewähltes Ziel &entfernen..."),
              &TfrmMain::btnRemoveClick, None);
  AddMenuItem(Monitor, QStringLiteral("Alle Ziele entfernen..."),
              &TfrmMain::MenuRemoveAllClick, None);

  QMenu* View = Bar->addMenu(QStringLiteral("&Ansicht"));
  AddMenuItem(View, QStringLiteral("&Ausfallprotokoll des gewählten Ziels"),
              &TfrmMain::MenuTargetLogClick,
              QKeySequence(Qt::CTRL | Qt::Key_L));
  AddMenuItem(
      View,
      QStringLiteral("&Sortierung aufheben (Reihenfolge wie hinzugefügt)"),
      &TfrmMain::ClearSort, None);
  FTargets->AddViewActions(*View);

  QMenu* Options = Bar->addMenu(QStringLiteral("&Einstellungen"));
  AddMenuItem(Options, QStringLiteral("&Einstellungen..."),
              &TfrmMain::btnSettingsClick, QKeySequence(Qt::CTRL | Qt::Key_E));
  AddMenuItem(Options, QStringLiteral("-"), nullptr, None);
  QMenu* Look = Options->addMenu(QStringLiteral("&Darstellung"));
  auto* SkinGroup = new QActionGroup(this);
  SkinGroup->setExclusive(true);
  // The dark looks first, the light one last; FMiSkin follows TAppSkin.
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
    // The captions hold umlauts and dashes in UTF-8, hence fromUtf8. No handler is passed, since a
    // member function without parameters could not tell which skin was chosen.
    QAction* Item =
        AddMenuItem(Look, QString::fromUtf8(Entry.Caption), nullptr, None);
    const int Tag = Entry.Skin;
    Item->setCheckable(true);
    Item->setData(Tag);
    SkinGroup->addAction(Item);
    // Tag is captured by value because the table of entries is gone when the user clicks. The
    // signal is triggered, not toggled, so setting a check mark from code does not switch the
    // skin.
    connect(Item, &QAction::triggered, this,
            [this, Tag] { MenuSkinClick(Tag); });
    // The slot is the skin's value, not its place in the menu, so the entries can be reordered
    // freely; each value must fit the array.
    FMiSkin[Tag] = Item;
  }
  AddMenuItem(Options, QStringLiteral("-"), nullptr, None);
  AddMenuItem(Options, QStringLiteral("Einstellungsdatei (&INI) öffnen..."),
              &TfrmMain::MenuOpenIniClick, None);

  QMenu* Help = Bar->addMenu(QStringLiteral("&Hilfe"));
  AddMenuItem(Help, QStringLiteral("&Info..."), &TfrmMain::ShowAbout,
              QKeySequence(Qt::Key_F1));

  auto* ShortcutsFirst = new TMenuShortcutsFirst(Bar, this);
  for (QLineEdit* Edit : findChildren<QLineEdit*>())
    Edit->installEventFilter(ShortcutsFirst);
  // Comes last, as the marks need the skin items stored above.
  UpdateSkinMarks();
}

void TfrmMain::CreateKeys() {
  // Tab leaves a table (arrows move inside it); these switch the pages from
  // wherever the focus is, as in other tabbed windows.
  const auto OnKeys = [this](std::initializer_list<QKeySequence> Keys,
                             int Step) {
    // Each key gets a shortcut object of its own, owned by the window and active wherever the
    // focus is inside it.
    for (const QKeySequence& Key : Keys)
      connect(new QShortcut(Key, this), &QShortcut::activated, this,
              [this, Step] { TurnPage(Step); });
  };
  OnKeys({QKeySequence(Qt::CTRL | Qt::Key_Tab),
          QKeySequence(Qt::CTRL | Qt::Key_PageDown)},
         +1);
  // Qt reports Tab with Shift held as Backtab, so the combination is registered under that key.
  OnKeys({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
          QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
         -1);
  // Entf removes the selected target with the usual question, but only in
  // the table: in an edit it deletes a character.
  auto* Remove = new QShortcut(QKeySequence(Qt::Key_Delete), ui->sgTargets,
                               nullptr, nullptr, Qt::WidgetShortcut);
  connect(Remove, &QShortcut::activated, this, &TfrmMain::btnRemoveClick);
}

// Wraps at both ends. Count is added because % keeps the sign of a negative number in C++: with
// three pages, back from page 0 gives (0 - 1 + 3) % 3 = 2, and on from page 2 gives 6 % 3 = 0.
// There must be at least one page.
void TfrmMain::TurnPage(int Step) {
  const int Count = ui->tcMain->count();
  ui->tcMain->setCurrentIndex((ui->tcMain->currentIndex() + Step + Count) %
                              Count);
}

void TfrmMain::CreateLogo() {
  const QPixmap Picture(QStringLiteral(":/ZIRIDIVAZID"));
  // Without a picture FLogo is not assigned here, and that pointer is what KeepInputRowClearOfLogo
  // tests.
  if (Picture.isNull()) return;
  // The width follows the picture's proportions: 400 by 200 gives 400 * 84 / 200 = 168. The cast
  // keeps the fraction until qRound.
  const double Width = Picture.height() < 2
                           ? 1.0
                           : static_cast<double>(Picture.width()) * LogoHeight /
                                 Picture.height();
  auto* Logo = new TLogoLabel(this, [this] { LogoClick(); });
  Logo->setPixmap(Picture.scaled(qRound(Width), LogoHeight, Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation));
  // Rounding can leave the scaled picture a pixel narrower than the label; this stretches it to
  // fill.
  Logo->setScaledContents(true);
  Logo->resize(qRound(Width), LogoHeight);
  // Only after resize, because the position depends on the label's width.
  Logo->Anchor();
  Logo->setCursor(Qt::PointingHandCursor);
  Logo->setToolTip(MakerDefault(QStringLiteral("Name")) +
                   QStringLiteral(" – ") + MakerDefault(QStringLiteral("Web")));
  // A picture has no text of its own, so screen readers get the tooltip's.
  Logo->setAccessibleName(Logo->toolTip());
  Logo->setObjectName(QStringLiteral("imgLogo"));
  Logo->raise();
  Logo->show();
  FLogo = Logo;
}

void TfrmMain::KeepInputRowClearOfLogo() {
  if (!FLogo) return;
  // The controls of the input band are placed by coordinates; the logo sits
  // at the right edge and moves left with it. The label of the settings
  // summary lies below the logo and clips itself.
  layout()->activate();
  int InputRight = 0;
  // Direct children only: geometry() is relative to the parent, so the edges of deeper widgets
  // could not be compared with these.
  for (const QWidget* Control : ui->lyTop->findChildren<QWidget*>(
           QString(), Qt::FindDirectChildrenOnly)) {
    if (Control == ui->lblInfo) continue;
    InputRight = std::max(InputRight, Control->geometry().right());
  }
  const int BandLeft = ui->lyTop->mapTo(this, QPoint(0, 0)).x();
  // right() is the last pixel inside a control, hence the + 1. With BandLeft 0, InputRight 899 and
  // a logo 168 wide, the minimum is 899 + 1 + 8 + 168 + 10 = 1086; the logo then starts at 908,
  // eight pixels past the controls.
  setMinimumWidth(BandLeft + InputRight + 1 + LogoGap + FLogo->width() +
                  LogoRightMargin);
}

void TfrmMain::LogoClick() {
  FPrompts->ShellOpen(MakerDefault(QStringLiteral("Web")));
}

// One menu object serves every right click; TargetMenuPopup refills it just before it opens.
void TfrmMain::CreateTargetMenu() {
  FTargetMenu = new QMenu(this);
  FTargetMenu->setObjectName(QStringLiteral("mnuTarget"));
  // Right clicks arrive in the coordinates of the table's viewport or of
  // the header's; both are turned into the table's own.
  auto OpenAt = [this](QWidget* Source, const QPoint& Pos) {
    const QPoint TablePos = Source->mapTo(ui->sgTargets, Pos);
    // Filling comes before popup, which returns at once and does not wait for a choice. This call
    // also selects the row that was clicked.
    TargetMenuPopup(TablePos);
    FTargetMenu->popup(ui->sgTargets->mapToGlobal(TablePos));
  };
  ui->sgTargets->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ui->sgTargets, &QWidget::customContextMenuRequested, this,
          [this, OpenAt](const QPoint& Pos) {
            OpenAt(ui->sgTargets->viewport(), Pos);
          });
  QHeaderView* Header = ui->sgTargets->horizontalHeader();
  // The header is a widget of its own with its own policy, so its right clicks need a second
  // connection.
  Header->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(
      Header, &QWidget::customContextMenuRequested, this,
      [OpenAt, Header](const QPoint& Pos) { OpenAt(Header->viewport(), Pos); });
}

void TfrmMain::TargetMenuPopup(const QPoint& Pos) {
  // Deletes the items of the last opening with their connections, so captions and marks are built
  // from the target's present state.
  FTargetMenu->clear();
  const QKeySequence None;
  // More than a lookup: it selects the row, and commands such as MenuPauseClick act on the
  // selected target, not on a row passed to them.
  const int Row = RowUnderMouse(Pos);
  const TTarget* T = FTargets->TargetInRow(Row);
  // Header, empty area and rows without a target get the short menu, whose commands need no
  // target.
  if (Row < 0 || !T) {
    AddMenuItem(FTargetMenu, QStringLiteral("Ziele importieren..."),
                &TfrmMain::ImportTargets, None);
    AddMenuItem(FTargetMenu, QStringLiteral("Sortierung aufheben"),
                &TfrmMain::ClearSort, None);
    return;
  }
  AddMenuItem(
      FTargetMenu,
      T->Active ? QStringLiteral("Pausieren") : QStringLiteral("Fortsetzen"),
      &TfrmMain::MenuPauseClick, None);
  AddMenuItem(FTargetMenu, QStringLiteral("Statistik zurücksetzen"),
              &TfrmMain::btnResetStatsClick, None);
  AddMenuItem(FTargetMenu,
              QStringLiteral("Ausfallprotokoll dieses Ziels anzeigen"),
              &TfrmMain::MenuTargetLogClick, None);
  QAction* Copy = AddMenuItem(
      FTargetMenu, QStringLiteral("IP-Adresse kopieren"), nullptr, None);
  const TIpAddress InUse = T->AddressInUse();
  // The address in use is preferred; while there is none, the target's Address text is offered
  // instead.
  const QString CopyText = InUse.IsNone() ? T->Address : InUse.Text();
  Copy->setData(CopyText);
  // The text is captured, not the target, which may have been removed while the menu stood open.
  connect(Copy, &QAction::triggered, this,
          [this, CopyText] { MenuCopyIpClick(CopyText); });
  QAction* Reference = AddMenuItem(FTargetMenu, QStringLiteral("Referenzziel"),
                                   &TfrmMain::MenuReferenceClick, None);
  Reference->setCheckable(true);
  Reference->setChecked(T->Reference);
  AddMenuItem(FTargetMenu, QStringLiteral("-"), nullptr, None);
  AddMenuItem(FTargetMenu, QStringLiteral("Entfernen..."),
              &TfrmMain::btnRemoveClick, None);
}

// Returns the row at a point in table coordinates, or -1, and selects that row on the way. On -1
// the selection stays as it was.
int TfrmMain::RowUnderMouse(const QPoint& Pos) {
  QTableView* Grid = ui->sgTargets;
  const QHeaderView* Header = Grid->horizontalHeader();
  // The first y below the header: one 24 high at the top ends at 23, so rows start at 24. A hidden
  // header takes no room.
  const int HeaderBottom =
      Header->isVisible() ? Header->geometry().bottom() + 1 : 0;
  if (Pos.y() < HeaderBottom) return -1;
  const QPoint InView = Grid->viewport()->mapFrom(Grid, Pos);
  // Keeps out points on the scroll bars, which belong to the table but not to its viewport.
  if (!Grid->viewport()->rect().contains(InView)) return -1;
  const int Row = Grid->rowAt(InView.y());
  if (Row < 0 || !Grid->model() || Row >= Grid->model()->rowCount()) return -1;
  const QModelIndex Current = Grid->selectionModel()
                                  ? Grid->selectionModel()->currentIndex()
                                  : QModelIndex();
  // A row already current and selected is left alone, so the right click neither selects again nor
  // scrolls the table.
  if (Current.isValid() && Current.row() == Row &&
      Grid->selectionModel()->isRowSelected(Row, QModelIndex()))
    return Row;
  Grid->selectRow(Row);
  Grid->scrollTo(Grid->model()->index(Row, 0));
  return Row;
}

// Goes through QuitProgram because a plain close may only hide the window in the tray; see
// closeEvent.
void TfrmMain::MenuExitClick() { QuitProgram(); }

void TfrmMain::MenuPauseClick() {
  if (const TTarget* T = SelectedTarget()) FSession->TogglePause(T->Id);
}

void TfrmMain::MenuResetAllClick() {
  if (FPrompts->Confirm(
          this,
          QStringLiteral("Statistik und Verlauf aller Ziele zurücksetzen?")))
    FSession->ResetAllStats();
}

void TfrmMain::MenuRemoveAllClick() {
  const int Count = FSession->Targets().Count();
  // With no targets there is nothing to ask about.
  if (Count == 0) return;
  const QString Question =
      QStringLiteral(
          "Alle %1 Ziele aus der Überwachung entfernen?\r\n"
          "Das Ausfallprotokoll bleibt erhalten.")
          .arg(Count);
  if (FPrompts->Confirm(this, Question)) FSession->RemoveAllTargets();
}

void TfrmMain::MenuTargetLogClick() {
  if (const TTarget* T = SelectedTarget()) {
    ShowTargetLog(T);
    return;
  }
  // Without a selected target the log page still opens, with its filter left as it is.
  ui->tcMain->setCurrentWidget(ui->tiLog);
}

void TfrmMain::MenuCopyIpClick(const QString& Text) {
  QClipboard* Clipboard = QGuiApplication::clipboard();
  if (!Clipboard) return;
  Clipboard->setText(Text);
  ShowStatus(Text + QStringLiteral(" in die Zwischenablage kopiert."));
}

void TfrmMain::MenuOpenIniClick() {
  // Saved first; a session without an INI file (the demo) opens nothing.
  const QString File = FSession->IniFileToOpen();
  if (!File.isEmpty()) FPrompts->ShellOpen(File);
}
