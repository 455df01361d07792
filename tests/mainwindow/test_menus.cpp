// The menu bar, the context menu of the targets table and the logo.
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>

#include <functional>

#include <gtest/gtest.h>

#include "AboutDialog.h"
#include "QtPrinters.h"
#include "TargetsModel.h"
#include "TestWindow.h"

namespace {

// Three stopped targets, monitoring off at start; the third one paused.
const QString ThreeTargetsIni = QStringLiteral(
    "[Ueberwachung]\r\nAutostart=0\r\n"
    "[Ziele]\r\nAnzahl=3\r\n"
    "[Ziel.1]\r\nAdresse=127.0.0.1\r\nBezeichnung=Erster\r\n"
    "[Ziel.2]\r\nAdresse=localhost\r\nBezeichnung=Zweiter\r\n"
    "[Ziel.3]\r\nAdresse=127.0.0.3\r\nAktiv=0\r\n");

// Captions are compared whole, including the "&" of the mnemonic; a caption that does not match
// gives nullptr.
QMenu* TopMenu(TfrmMain& W, const QString& Caption) {
  for (QAction* A : W.menuBar()->actions())
    if (A->text() == Caption) return A->menu();
  return nullptr;
}

// The item with Caption anywhere below the top menu Top (submenus included).
QAction* Item(QMenu* Menu, const QString& Caption) {
  // Ends the recursion, since an action without a submenu returns a null menu, and also lets the
  // overload below pass on a top menu that was not found.
  if (!Menu) return nullptr;
  for (QAction* A : Menu->actions()) {
    if (A->text() == Caption) return A;
    // The search goes depth first: a match inside a submenu wins over one further down the same
    // menu. Captions therefore need to be unique below Menu.
    if (QAction* Inner = Item(A->menu(), Caption)) return Inner;
  }
  return nullptr;
}

QAction* Item(TfrmMain& W, const QString& Top, const QString& Caption) {
  return Item(TopMenu(W, Top), Caption);
}

// "Caption|shortcut" of every item of a menu, "-" for a separator and
// "Caption>" for a submenu.
QStringList Layout(const QMenu* Menu) {
  QStringList Items;
  for (const QAction* A : Menu->actions()) {
    // Separators are actions too, so they are sorted out before the caption is read.
    if (A->isSeparator())
      Items.append(QStringLiteral("-"));
    else if (A->menu())
      Items.append(A->text() + QLatin1Char('>'));
    else
      Items.append(A->text() + QLatin1Char('|') +
                   A->shortcut().toString(QKeySequence::PortableText));
  }
  return Items;
}

// The targets, and the target shown in a row of the (sorted) table.
TTargetList& Targets(const TTestWindow& W) {
  // Modifiable and in the order of the INI file, whatever the table's sorting; tests set fields
  // such as Sent or IP here directly.
  return W.Session().StartingTargets();
}

const TTarget* TargetInRow(const TfrmMain& W, int Row) {
  return W.TargetsPanel().TargetInRow(Row);
}

// The row is looked up by the target's address in memory, so T has to be the list's own object and
// not a copy.
int RowOf(const TfrmMain& W, const TTarget& T) {
  return W.TargetsPanel().RowOf(&T);
}

// Unlike Layout, it leaves out shortcuts and does not mark submenus, so the expected lists hold
// bare captions.
QStringList Texts(const QMenu* Menu) {
  QStringList Items;
  for (const QAction* A : Menu->actions())
    Items.append(A->isSeparator() ? QStringLiteral("-") : A->text());
  return Items;
}

TEST(Menus, MenuBarHasEveryItemWithItsShortcut) {
  TTestWindow W;
  QStringList Tops;
  for (const QAction* A : W->menuBar()->actions()) Tops.append(A->text());
  EXPECT_EQ(Tops, QStringList({"&Datei", "&Überwachung", "&Ansicht",
                               "&Einstellungen", "&Hilfe"}));
  EXPECT_EQ(W->menuBar(), W->menuBar());

  const struct {
    const char* Top;
    QStringList Items;
  } Menus[] = {
      {"&Datei",
       {"Ziele &importieren...|Ctrl+O", "Ziele e&xportieren...|", "-",
        "&Statistik als CSV exportieren...|",
        "&Ausfallprotokoll als CSV exportieren...|Ctrl+S",
        "&Protokollordner öffnen|", "-", "&Beenden|Alt+F4"}},
      {"&Überwachung",
       {"Überwachung starten|F5", "-",
        "Gewähltes Ziel &pausieren / fortsetzen|F6",
        "&Statistik des gewählten Ziels zurücksetzen|",
        "Statistik &aller Ziele zurücksetzen|", "-",
        "Gewähltes Ziel &entfernen...|", "Alle Ziele entfernen...|"}},
      {"&Ansicht",
       {"&Ausfallprotokoll des gewählten Ziels|Ctrl+L",
        "&Sortierung aufheben (Reihenfolge wie hinzugefügt)|", "-", "S&palten>",
        "Nach &Gruppen|"}},
      {"&Einstellungen",
       {"&Einstellungen...|Ctrl+E", "-", "&Darstellung>", "-",
        "Einstellungsdatei (&INI) öffnen...|"}},
      {"&Hilfe", {"&Info...|F1"}},
  };
  // Order, separators and shortcuts are compared as one list per menu, so adding or moving an item
  // means editing the table above.
  for (const auto& M : Menus) {
    const QMenu* Menu = TopMenu(*W, QString::fromUtf8(M.Top));
    ASSERT_NE(Menu, nullptr) << M.Top;
    EXPECT_EQ(Layout(Menu), M.Items) << M.Top;
  }
  EXPECT_EQ(StartAction(*W), Item(*W, "&Überwachung", "Überwachung starten"));
}

TEST(Menus, SkinItemsAreOneRadioGroupInEnumerationOrder) {
  TTestWindow W;
  const QMenu* Look = Item(*W, "&Einstellungen", "&Darstellung")->menu();
  ASSERT_NE(Look, nullptr);
  // The menu's order differs from the enumeration's: "&Hell" comes last here but is number 0 in
  // ByOrdinal below.
  EXPECT_EQ(Texts(Look),
            QStringList({"Dunkel – &grüne Akzente", "Dunkel – &blaue Akzente",
                         "Dunkel – &orange Akzente", "&Hell"}));
  const char* ByOrdinal[] = {"&Hell", "Dunkel – &grüne Akzente",
                             "Dunkel – &blaue Akzente",
                             "Dunkel – &orange Akzente"};
  // ByOrdinal is indexed with the skin's number, so it needs an entry for each value below
  // SkinCount; a new skin has to be added there as well.
  for (int Skin = 0; Skin < SkinCount; ++Skin) {
    QAction* A = SkinAction(*W, Skin);
    ASSERT_NE(A, nullptr);
    EXPECT_EQ(A->text(), QString::fromUtf8(ByOrdinal[Skin]));
    // The number stored in the action ties the item to its skin, because its place in the menu
    // does not.
    EXPECT_EQ(A->data().toInt(), Skin);
    EXPECT_TRUE(A->isCheckable());
    ASSERT_NE(A->actionGroup(), nullptr);
    EXPECT_TRUE(A->actionGroup()->isExclusive());
    EXPECT_EQ(A->actionGroup(), SkinAction(*W, 0)->actionGroup());
  }
}

TEST(Menus, SkinItemsSwitchTheSkinAndCarryTheOnlyMark) {
  TTestWindow W;
  const TAppSkin Before = W->Skin().Kind();
  for (TAppSkin Skin : {skDarkOrange, skLight, skDarkBlue, skDark}) {
    SkinAction(*W, Skin)->trigger();
    EXPECT_EQ(W->Skin().Kind(), Skin);
    // Every item is checked, not just the triggered one, so a mark left behind on the previous
    // skin fails too.
    for (int Other = 0; Other < SkinCount; ++Other)
      EXPECT_EQ(SkinAction(*W, Other)->isChecked(), Other == Skin) << Other;
  }
  SkinAction(*W, Before)->trigger();
}

TEST(Menus, StartItemFollowsTheStartButton) {
  TTestWindow W({}, ThreeTargetsIni);
  // The caption changes with the run: once started, this lookup would find nothing, which is why
  // the later steps go through StartAction.
  Item(*W, "&Überwachung", "Überwachung starten")->trigger();
  EXPECT_TRUE(W.Session().Running());
  EXPECT_EQ(StartAction(*W)->text(), "Überwachung stoppen");
  EXPECT_EQ(W.Ui().btnStart->text(), "Überwachung stoppen");
  StartAction(*W)->trigger();
  EXPECT_FALSE(W.Session().Running());
  EXPECT_EQ(StartAction(*W)->text(), "Überwachung starten");
}

// Each command of the menu bar, triggered, reaches its routine: seen by what
// the routine does to the window, its targets or its prompts.
TEST(Menus, EveryCommandReachesItsRoutine) {
  // Prepare, where given, runs after the first target is selected and before the trigger; Reached
  // is judged afterwards. Its condition should be false before the trigger, or the case proves
  // nothing.
  const struct {
    const char* Top;
    const char* Caption;
    std::function<void(TTestWindow&)> Prepare;
    std::function<bool(TTestWindow&)> Reached;
  } Cases[] = {
      {"&Datei", "Ziele &importieren...",
       [](TTestWindow& W) {
         // The file does not exist, so the import gets as far as its error message: the used-up
         // answer shows the file was asked for, the message that reading was tried.
         W.Prompts->FileAnswers = {W.Config.Path() + "/fehlt.csv"};
       },
       [](TTestWindow& W) {
         return W.Prompts->FileAnswers.isEmpty() &&
                W.Prompts->Messages.value(0).startsWith(
                    "Datei kann nicht gelesen werden");
       }},
      {"&Datei", "Ziele e&xportieren...", nullptr,
       [](TTestWindow& W) {
         // No file answer is queued; the suggested name is enough to show that the routine asked
         // for a file.
         return W.Prompts->SuggestedNames == QStringList{"zentrovia-ziele.csv"};
       }},
      {"&Datei", "&Statistik als CSV exportieren...", nullptr,
       [](TTestWindow& W) {
         return W.Prompts->SuggestedNames.value(0).startsWith(
             "zentrovia-statistik_");
       }},
      {"&Datei", "&Ausfallprotokoll als CSV exportieren...",
       [](TTestWindow& W) {
         // Pausing records an event, and the wait lets the log page take it over before the export
         // is triggered.
         W.Session().TogglePause(Targets(W).At(0).Id);  // one event to export
         WaitForEventList(*W);
       },
       [](TTestWindow& W) {
         return W.Prompts->SuggestedNames.value(0).startsWith(
             "ausfallprotokoll_");
       }},
      {"&Datei", "&Protokollordner öffnen", nullptr,
       [](TTestWindow& W) {
         return W.Prompts->Opened.value(0).endsWith("Protokoll");
       }},
      {"&Datei", "&Beenden", [](TTestWindow& W) { W->show(); },
       [](TTestWindow& W) { return !W->isVisible(); }},
      {"&Überwachung", "Gewähltes Ziel &pausieren / fortsetzen", nullptr,
       [](TTestWindow& W) { return !Targets(W).At(0).Active; }},
      {"&Überwachung", "&Statistik des gewählten Ziels zurücksetzen",
       [](TTestWindow& W) { Targets(W).At(0).Sent = 5; },
       [](TTestWindow& W) { return Targets(W).At(0).Sent == 0; }},
      {"&Überwachung", "Statistik &aller Ziele zurücksetzen",
       [](TTestWindow& W) {
         // The count is set on the third target while the first is selected, so resetting just the
         // selected one would fail.
         Targets(W).At(2).Sent = 5;
         W.Prompts->ConfirmAnswers = {true};
       },
       [](TTestWindow& W) { return Targets(W).At(2).Sent == 0; }},
      {"&Überwachung", "Gewähltes Ziel &entfernen...",
       [](TTestWindow& W) { W.Prompts->ConfirmAnswers = {true}; },
       [](TTestWindow& W) {
         // With the first target gone, "localhost" moves up to index 0; this tells the selected
         // target's removal from that of another.
         return Targets(W).Count() == 2 &&
                Targets(W).At(0).Address == "localhost";
       }},
      {"&Überwachung", "Alle Ziele entfernen...",
       [](TTestWindow& W) { W.Prompts->ConfirmAnswers = {true}; },
       [](TTestWindow& W) { return Targets(W).IsEmpty(); }},
      {"&Ansicht", "&Ausfallprotokoll des gewählten Ziels", nullptr,
       [](TTestWindow& W) {
         return W.Ui().tcMain->currentWidget() == W.Ui().tiLog;
       }},
      {"&Ansicht", "&Sortierung aufheben (Reihenfolge wie hinzugefügt)",
       [](TTestWindow& W) { ClickHeader(*W, tcIp); },
       [](TTestWindow& W) { return W->TargetsPanel().SortColumn() == -1; }},
      {"&Einstellungen", "&Einstellungen...",
       [](TTestWindow& W) {
         // The lambda keeps a reference to W, which outlives it here because the window lasts for
         // the whole pass of the loop. Returning false leaves the dialog without accepted changes.
         W.Prompts->SettingsAnswer = [&W](TMonSettings&, TAppSkin&,
                                          const QString&, const QString&) {
           W.Prompts->Messages.append("Einstellungen gezeigt");
           return false;
         };
       },
       [](TTestWindow& W) {
         return W.Prompts->Messages.contains("Einstellungen gezeigt");
       }},
      {"&Hilfe", "&Info...", nullptr,
       [](TTestWindow& W) { return W.Prompts->AboutBoxes == 1; }},
      {"&Einstellungen", "Einstellungsdatei (&INI) öffnen...", nullptr,
       [](TTestWindow& W) {
         return W.Prompts->Opened == QStringList{DefaultIniPath()};
       }},
  };
  for (const auto& C : Cases) {
    // A fresh window for each case keeps targets, queued answers and recorded prompts from leaking
    // into the next one.
    TTestWindow W({}, ThreeTargetsIni);
    SelectTarget(*W, &Targets(W).At(0));
    // Calling an empty std::function would throw std::bad_function_call, so cases with nullptr
    // skip this step.
    if (C.Prepare) C.Prepare(W);
    QAction* A =
        Item(*W, QString::fromUtf8(C.Top), QString::fromUtf8(C.Caption));
    ASSERT_NE(A, nullptr) << C.Caption;
    A->trigger();
    EXPECT_TRUE(C.Reached(W)) << C.Caption;
  }
}

TEST(Menus, ResetAllAsksEvenWithoutTargetsAndNoKeepsEverything) {
  TTestWindow W;
  // Without targets the question still comes, unlike in "actRemoveAll", which stays silent on an
  // empty list.
  Trigger(*W, "actResetAllStats");
  EXPECT_EQ(W.Prompts->Questions,
            QStringList{"Statistik und Verlauf aller Ziele zurücksetzen?"});

  TTestWindow Full({}, ThreeTargetsIni);
  Targets(Full).At(1).Sent = 7;
  Trigger(*Full, "actResetAllStats");  // no answer queued: No
  EXPECT_EQ(Targets(Full).At(1).Sent, 7);
}

TEST(Menus, RemoveAllAsksWithTheCountOnlyWhenThereAreTargets) {
  TTestWindow Empty;
  Trigger(*Empty, "actRemoveAll");
  EXPECT_TRUE(Empty.Prompts->Questions.isEmpty());

  TTestWindow W({}, ThreeTargetsIni);
  Trigger(*W, "actRemoveAll");  // No
  ASSERT_EQ(W.Prompts->Questions.size(), 1);
  EXPECT_EQ(W.Prompts->Questions[0],
            "Alle 3 Ziele aus der Überwachung entfernen?\r\n"
            "Das Ausfallprotokoll bleibt erhalten.");
  EXPECT_EQ(Targets(W).Count(), 3);
}

TEST(Menus, TargetLogShowsTheSelectedTargetsEntries) {
  TTestWindow W({}, ThreeTargetsIni);
  SelectTarget(*W, &Targets(W).At(1));
  Trigger(*W, "actTargetLog");
  EXPECT_EQ(W.Ui().tcMain->currentWidget(), W.Ui().tiLog);
  // The expected entry is found by its key, so the test does not depend on the position of
  // "localhost" in the filter.
  EXPECT_EQ(
      W.Ui().cbFilter->currentIndex(),
      W->OutageLogPanel().FilterKeys().indexOf(QStringLiteral("localhost")));
}

TEST(Menus, OpenIniOnAFirstStartCreatesTheFileFirst) {
  TTestWindow W;
  // Guards the premise: with an INI file already there, the check after the trigger would pass
  // without anything being created.
  ASSERT_FALSE(QFile::exists(DefaultIniPath()));
  Trigger(*W, "actOpenIni");
  EXPECT_TRUE(QFile::exists(DefaultIniPath()));
  EXPECT_EQ(W.Prompts->Opened, QStringList{DefaultIniPath()});
}

// --- Context menu of the targets table --------------------------------------

class TargetMenu : public ::testing::Test {
 protected:
  // The rows are laid out only once the window is shown and its events are processed; the right
  // clicks below compute their positions from that layout.
  void SetUp() override {
    W->show();
    QApplication::processEvents();
    Grid = W.Ui().sgTargets;
  }

  // The menu stays open after a right click, so it is closed before the window goes. A test may
  // have destroyed the window itself, hence the check.
  void TearDown() override {
    if (W.Window) TargetsContextMenu(*W)->hide();
  }

  // A right click as the platform reports it: a context-menu event.
  void RightClick(QWidget* Where, const QPoint& Pos) {
    // The first position is relative to the widget that gets the event, the second to the screen.
    QContextMenuEvent Event(QContextMenuEvent::Mouse, Pos,
                            Where->mapToGlobal(Pos));
    // Delivered synchronously: when this returns the menu is already open, and the test can go on
    // because the menu does not block.
    QApplication::sendEvent(Where, &Event);
  }

  void RightClickRow(int Row) {
    // Row positions are viewport coordinates, so the event goes to the viewport rather than to the
    // table; half the row height hits the middle of the row.
    RightClick(Grid->viewport(), QPoint(20, Grid->rowViewportPosition(Row) +
                                                Grid->rowHeight(Row) / 2));
  }

  int SelectedRow() const {
    const QModelIndexList Rows = Grid->selectionModel()->selectedRows();
    // -1 stands for no selection; a row counts only if it is selected across all columns.
    return Rows.isEmpty() ? -1 : Rows.first().row();
  }

  // Searches the menu as last opened. Fetch the action again after another right click, since the
  // menu is rebuilt then and an older pointer may be stale.
  QAction* MenuItem(const QString& Caption) {
    return Item(TargetsContextMenu(*W), Caption);
  }

  TTestWindow W{QStringList(), ThreeTargetsIni};
  QTableView* Grid = nullptr;
};

TEST_F(TargetMenu, RightClickOnARowSelectsItAndOffersItsCommands) {
  // Another target is selected first, so the selection has to move for the test to pass.
  SelectTarget(*W, &Targets(W).At(0));
  RightClickRow(1);
  EXPECT_EQ(SelectedRow(), 1);
  EXPECT_EQ(W->TargetsPanel().Selected(), TargetInRow(*W, 1));
  EXPECT_TRUE(TargetsContextMenu(*W)->isVisible());
  EXPECT_EQ(Texts(TargetsContextMenu(*W)),
            QStringList({"Pausieren", "Statistik zurücksetzen",
                         "Ausfallprotokoll dieses Ziels anzeigen",
                         "IP-Adresse kopieren", "Referenzziel", "-",
                         "Pfad verfolgen …", "Gruppe …", "Abhängig von …",
                         "Wartung …", "-", "Entfernen..."}));
  // A shortcut repeated here, such as F6, could become ambiguous with the menu bar's item, and Qt
  // then triggers neither of them.
  for (const QAction* A : TargetsContextMenu(*W)->actions())
    EXPECT_TRUE(A->shortcut().isEmpty());
}

TEST_F(TargetMenu, ReferenceItemMarksTheTargetInTheTable) {
  const int Row = RowOf(*W, Targets(W).At(1));
  RightClickRow(Row);
  QAction* Reference = MenuItem("Referenzziel");
  ASSERT_NE(Reference, nullptr);
  EXPECT_TRUE(Reference->isCheckable());
  EXPECT_FALSE(Reference->isChecked());
  Reference->trigger();
  EXPECT_TRUE(Targets(W).At(1).Reference);
  EXPECT_EQ(W.Session().Events().last().Details, "als Referenzziel markiert");

  // The mark before the name, explained by the tooltip; no other row has it.
  const QAbstractItemModel* Shown = Grid->model();
  for (int R = 0; R < Shown->rowCount(); ++R) {
    const QModelIndex Name = Shown->index(R, tcName);
    // Compared with R == Row, the check works both ways: the mark has to be there in this row and
    // missing in the others.
    EXPECT_EQ(!Name.data(Qt::DecorationRole).isNull(), R == Row) << R;
    EXPECT_EQ(Name.data(Qt::ToolTipRole).toString().startsWith("Referenzziel"),
              R == Row);
  }
  // The menu is opened again because its check mark reflects the target's state at the time of
  // opening.
  RightClickRow(Row);
  EXPECT_TRUE(MenuItem("Referenzziel")->isChecked());
  MenuItem("Referenzziel")->trigger();
  EXPECT_FALSE(Targets(W).At(1).Reference);
}

TEST_F(TargetMenu, RemoveActsOnTheRightClickedRow) {
  SelectTarget(*W, &Targets(W).At(0));
  // Sorted by address, row 1 shows the third target: the menu acts on the
  // target shown, not on the one at that place in the list.
  ClickHeader(*W, tcAddress);
  RightClickRow(1);
  const TTarget* Clicked = TargetInRow(*W, 1);
  ASSERT_NE(Clicked, &Targets(W).At(1));
  W.Prompts->ConfirmAnswers = {true};
  MenuItem("Entfernen...")->trigger();
  ASSERT_EQ(Targets(W).Count(), 2);
  // Clicked no longer points to a live target here; it may be compared but not dereferenced.
  for (const auto& T : Targets(W).Items()) EXPECT_NE(T, Clicked);
}

TEST_F(TargetMenu, PausedTargetOffersToResume) {
  const int Row = RowOf(*W, Targets(W).At(2));
  // The third target starts paused through Aktiv=0, so the first item reads "Fortsetzen" instead
  // of "Pausieren".
  RightClickRow(Row);
  ASSERT_NE(MenuItem("Fortsetzen"), nullptr);
  EXPECT_EQ(MenuItem("Pausieren"), nullptr);
  MenuItem("Fortsetzen")->trigger();
  EXPECT_TRUE(Targets(W).At(2).Active);

  RightClickRow(Row);  // rebuilt at each opening
  EXPECT_NE(MenuItem("Pausieren"), nullptr);
  // Twelve entries including both separators: a rebuild that appended to the old entries would
  // show more.
  EXPECT_EQ(Texts(TargetsContextMenu(*W)).size(), 12);
}

TEST_F(TargetMenu, HeaderAndEmptyAreaGiveTheShortMenuAndKeepTheSelection) {
  SelectTarget(*W, &Targets(W).At(0));
  const QStringList Short({"Ziele importieren...", "Sortierung aufheben"});

  // The header has a viewport of its own, so its right click does not pass through the table's.
  RightClick(Grid->horizontalHeader()->viewport(), QPoint(30, 5));
  EXPECT_EQ(Texts(TargetsContextMenu(*W)), Short);
  EXPECT_EQ(SelectedRow(), 0);

  const int BelowLast = Grid->rowViewportPosition(2) + Grid->rowHeight(2) + 20;
  // The point is 20 pixels below the last row; in a lower viewport it would lie outside and not
  // test the empty area.
  ASSERT_LT(BelowLast, Grid->viewport()->height());
  RightClick(Grid->viewport(), QPoint(20, BelowLast));
  EXPECT_EQ(Texts(TargetsContextMenu(*W)), Short);
  EXPECT_EQ(SelectedRow(), 0);

  ClickHeader(*W, tcAddress);
  ASSERT_EQ(W->TargetsPanel().SortColumn(), tcAddress);
  // The short menu from the last right click is still in place, so its item can be triggered
  // without opening it again.
  MenuItem("Sortierung aufheben")->trigger();
  EXPECT_EQ(W->TargetsPanel().SortColumn(), -1);
}

TEST_F(TargetMenu, CopyGivesTheResolvedAddressOrTheTypedOne) {
  const int Row = RowOf(*W, Targets(W).At(1));
  // No address is resolved yet, so the typed name is what gets copied.
  RightClickRow(Row);
  MenuItem("IP-Adresse kopieren")->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "localhost");
  EXPECT_EQ(W->StatusLine().LastMessage(),
            "localhost in die Zwischenablage kopiert.");

  // The first octet sits in the highest byte: 0x7F000001 reads as 127.0.0.1.
  Targets(W).At(1).IP = 0x7F000001;
  RightClickRow(Row);
  MenuItem("IP-Adresse kopieren")->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "127.0.0.1");

  // The name now resolves to IPv6.
  TryParseIpLiteral("::1", Targets(W).At(1).IpAddress);
  // With IP back at 0, the copied text has to come from IpAddress.
  Targets(W).At(1).IP = 0;
  RightClickRow(Row);
  MenuItem("IP-Adresse kopieren")->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "::1");
}

// --- Logo ------------------------------------------------------------------

TEST(Logo, SitsAtTheTopRightAndFollowsTheWindow) {
  TTestWindow W;
  W->show();
  ASSERT_NE(LogoLabel(*W), nullptr) << "the logo resource is compiled in";
  const QLabel* Logo = LogoLabel(*W);
  EXPECT_EQ(Logo->height(), 84);
  // The width keeps the 640:339 proportions at a height of 84: 640 * 84 / 339 is about 158.6, and
  // the tolerance of 1 allows for rounding to whole pixels.
  EXPECT_NEAR(Logo->width(), 640.0 * 84 / 339, 1.0);
  EXPECT_EQ(Logo->y(), 1);
  EXPECT_EQ(Logo->x(), W->width() - Logo->width() - 10);
  // The window is visible, so resizing delivers the resize event at once and the new position can
  // be read without running the event loop.
  W->resize(1400, 800);
  EXPECT_EQ(Logo->x(), 1400 - Logo->width() - 10);
  EXPECT_EQ(Logo->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(Logo->toolTip(),
            MakerDefault("Name") + " – " + MakerDefault("Web"));
}

TEST(Logo, ClickOpensTheMakersSite) {
  TTestWindow W;
  ASSERT_NE(LogoLabel(*W), nullptr);
  const QPoint Centre = LogoLabel(*W)->rect().center();
  QMouseEvent Press(QEvent::MouseButtonPress, Centre,
                    LogoLabel(*W)->mapToGlobal(Centre), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  // The button that changed is still the left one, but the buttons held after a release are none,
  // hence Qt::NoButton.
  QMouseEvent Release(QEvent::MouseButtonRelease, Centre,
                      LogoLabel(*W)->mapToGlobal(Centre), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(LogoLabel(*W), &Press);
  QApplication::sendEvent(LogoLabel(*W), &Release);
  EXPECT_EQ(W.Prompts->Opened, QStringList{MakerDefault("Web")});
}

}  // namespace
