// The entries of the targets' context menu for the path and the alert
// rules: "Pfad verfolgen …" with its window that fills in the hops as they
// come, "Gruppe …", "Abhängig von …" and the "Wartung …" submenu, on a
// window whose session runs on the test's clock and probe source.
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QTableWidget>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "TestWindow.h"

namespace {

// A router and two targets behind it; the printer in a group already.
const QString BranchIni = QStringLiteral(
    "[Ueberwachung]\r\nAutostart=0\r\n"
    "[Ziele]\r\nAnzahl=3\r\n"
    "[Ziel.1]\r\nAdresse=192.0.2.1\r\nBezeichnung=Router\r\n"
    "[Ziel.2]\r\nAdresse=192.0.2.10\r\nBezeichnung=Kasse\r\n"
    "AbhaengigVon=192.0.2.1\r\n"
    "[Ziel.3]\r\nAdresse=192.0.2.11\r\nBezeichnung=Drucker\r\n"
    "Gruppe=Filiale Lindtal\r\n");

// A null Address makes a hop that was asked three times and never answered: Rtt is then ignored,
// and the address, time and answer count keep the defaults of TPathHop. With an address, all three
// questions count as answered.
TPathHop Hop(int Number, const char* Address, double Rtt) {
  TPathHop H;
  H.Hop = Number;
  H.Asked = 3;
  if (Address) {
    TryParseIpLiteral(QString::fromLatin1(Address), H.Address);
    H.RttMs = Rtt;
    H.Answered = 3;
  }
  return H;
}

// Each test opens the real context menu on a table row and triggers an entry. Questions are
// answered from the scripted prompts, which must be filled before the entry runs, and trace
// results come from a queue that the session's Tick reads. Results are checked in the session's
// rules, the status line and the trace window.
class TargetMenuRules : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table needs its layout before MenuItemFor can turn a row into a pixel position.
    W->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    // An open menu is closed before the window goes. The check covers a test that has already
    // released the window.
    if (W.Window) TargetsContextMenu(*W)->hide();
  }

  const TTarget& Target(int I) const { return W.Session().Targets().At(I); }

  // Opens the context menu on T's row as a right click does, and returns
  // its item Caption (also in a submenu).
  QAction* MenuItemFor(const TTarget& T, const QString& Caption) {
    QTableView* Grid = W.Ui().sgTargets;
    // The row is looked up by target, so the helper does not assume that the table shows the
    // targets in list order.
    const int Row = W->TargetsPanel().RowOf(&T);
    // Viewport coordinates, two pixels below the row's upper edge, match the receiver of the
    // event, which is the viewport and not the table itself.
    const QPoint Pos(20, Grid->rowViewportPosition(Row) + 2);
    QContextMenuEvent Event(QContextMenuEvent::Mouse, Pos,
                            Grid->viewport()->mapToGlobal(Pos));
    // sendEvent delivers at once, so the menu is filled for this target when Find searches it.
    QApplication::sendEvent(Grid->viewport(), &Event);
    return Find(TargetsContextMenu(*W), Caption);
  }
  // Searches depth first for the exact caption, and the first match in menu order wins. So "1 h"
  // finds the target's own entry, which stands before the group and all-targets submenus. An entry
  // without a submenu passes null and ends that branch.
  static QAction* Find(const QMenu* Menu, const QString& Caption) {
    if (!Menu) return nullptr;
    for (QAction* A : Menu->actions()) {
      if (A->text() == Caption) return A;
      if (QAction* Inner = Find(A->menu(), Caption)) return Inner;
    }
    return nullptr;
  }
  void Run(const TTarget& T, const QString& Caption) {
    QAction* A = MenuItemFor(T, Caption);
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_NE(A, nullptr) << Caption.toStdString();
    A->trigger();
  }

  // Looks the window up anew on each call and gives null when there is none, which is how the
  // tests notice that it was deleted.
  QWidget* TraceWindow() const {
    return W->findChild<QWidget*>(QStringLiteral("wndPathTrace"));
  }
  // Needs an open trace window, as do HopRows and TraceState; tests assert that it exists first. A
  // cell without an item reads as empty text.
  QStringList HopRow(int Row) const {
    const auto* Hops =
        TraceWindow()->findChild<QTableWidget*>(QStringLiteral("sgHops"));
    QStringList Cells;
    for (int C = 0; C < Hops->columnCount(); ++C)
      Cells.append(Hops->item(Row, C) ? Hops->item(Row, C)->text() : "");
    return Cells;
  }
  int HopRows() const {
    return TraceWindow()
        ->findChild<QTableWidget*>(QStringLiteral("sgHops"))
        ->rowCount();
  }
  QString TraceState() const {
    return TraceWindow()
        ->findChild<QLabel*>(QStringLiteral("lblTraceState"))
        ->text();
  }

  // The settings text has Autostart=0, so the session stays stopped until a test calls
  // StartMonitoring.
  TSessionWindow W{BranchIni};
};

TEST_F(TargetMenuRules, TracePathShowsTheHopsAsTheyArrive) {
  W.Session().StartMonitoring();
  Run(Target(1), "Pfad verfolgen …");
  ASSERT_EQ(W.S.Sources.TraceRequests.size(), 1);
  // The request is copied because the answers below must carry the same one to be matched to this
  // window.
  const TTraceRequest Asked = W.S.Sources.TraceRequests.first();
  EXPECT_EQ(Asked.Id, Target(1).Id);
  EXPECT_EQ(Asked.Reason, trManual);
  ASSERT_NE(TraceWindow(), nullptr);
  EXPECT_TRUE(TraceWindow()->isVisible());
  EXPECT_EQ(TraceWindow()->windowModality(), Qt::NonModal);
  EXPECT_EQ(TraceWindow()->windowTitle(), "Pfad zu Kasse");
  EXPECT_EQ(HopRows(), 0);

  // The first round: two hops so far; a trace of another target is not
  // this window's.
  TPathTrace Progress;
  Progress.Request = Asked;
  Progress.Hops = {Hop(1, "198.18.0.1", 0.8), Hop(2, nullptr, -1)};
  TPathTrace Other;
  // Same reason but another target, so the id has to tell the two traces apart. Its four hops
  // would show as four rows instead of two if the window took them.
  Other.Request.Id = Target(0).Id;
  Other.Request.Reason = trManual;
  Other.Hops = {Hop(1, "198.18.9.1", 1), Hop(2, "198.18.9.2", 1),
                Hop(3, "198.18.9.3", 1), Hop(4, "198.18.9.4", 1)};
  // The foreign trace comes last, so it would overwrite the right rows if it were accepted.
  W.S.Sources.TraceQueue = {Progress, Other};
  W.Session().Tick();
  ASSERT_EQ(HopRows(), 2);
  EXPECT_EQ(HopRow(0),
            QStringList({"1", "198.18.0.1", FormatRtt(0.8), "3 von 3"}));
  EXPECT_EQ(HopRow(1), QStringList({"2", "*", "–", "0 von 3"}));
  EXPECT_EQ(TraceState(), "Pfad wird verfolgt …");

  TPathTrace Done = Progress;
  // Each report carries the whole path so far. Hop 2, silent before, now has an address and must
  // replace its "*" row, giving three rows and not five.
  Done.Hops = {Hop(1, "198.18.0.1", 0.8), Hop(2, "198.18.1.1", 2.5),
               Hop(3, "192.0.2.10", 3.1)};
  Done.Reached = true;
  Done.Done = true;
  W.S.Sources.TraceQueue = {Done};
  W.Session().Tick();
  ASSERT_EQ(HopRows(), 3);
  EXPECT_EQ(HopRow(1).value(1), "198.18.1.1");
  EXPECT_EQ(TraceState(),
            "Pfad verfolgt: Ziel bei Hop 3 (192.0.2.10) erreichbar.");

  // Once more: the same window starts over.
  Run(Target(1), "Pfad verfolgen …");
  // findChildren is used for the count, since findChild would return the first window and hide a
  // second one.
  EXPECT_EQ(W->findChildren<QWidget*>(QStringLiteral("wndPathTrace")).size(),
            1);
  EXPECT_EQ(HopRows(), 0);
  EXPECT_EQ(TraceState(), "Pfad wird verfolgt …");
  TraceWindow()->close();
  QApplication::processEvents();
  // Closing only schedules the deletion, and processEvents does not carry out deferred deletes;
  // they have to be sent explicitly.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(TraceWindow(), nullptr) << "deleted when closed";
}

TEST_F(TargetMenuRules, TracePathOutsideARunIsRefusedWithoutAWindow) {
  // The session was never started, so the command stops at the message: neither a window nor a
  // request to the probe source comes of it.
  Run(Target(0), "Pfad verfolgen …");
  EXPECT_EQ(W.Prompts->Messages,
            QStringList{"Pfade werden nur während der Überwachung verfolgt."});
  EXPECT_EQ(TraceWindow(), nullptr);
  EXPECT_TRUE(W.S.Sources.TraceRequests.isEmpty());
}

TEST_F(TargetMenuRules, GroupOffersTheGroupsThereAreAndSetsTheChosenOne) {
  // One answer for two questions: the router's takes it, and the printer's finds none left, which
  // counts as a cancel.
  W.Prompts->ChoiceAnswers = {"Zentrale Nord"};
  Run(Target(0), "Gruppe …");
  ASSERT_EQ(W.Prompts->OfferedChoices.size(), 1);
  // The choices are gathered from the groups in use. Only the printer has one at first; the second
  // question also offers the group just given to the router.
  EXPECT_EQ(W.Prompts->OfferedChoices[0], QStringList{"Filiale Lindtal"});
  EXPECT_EQ(W.Prompts->ChoiceStarts[0], "") << "the router has no group yet";
  EXPECT_EQ(W.Session().AlertRules().Of(Target(0).Id).Group, "Zentrale Nord");
  EXPECT_EQ(W->StatusLine().LastMessage(),
            "1 Ziel in der Gruppe \"Zentrale Nord\".");

  // The printer's own group is shown first; a cancel changes nothing.
  Run(Target(2), "Gruppe …");
  EXPECT_EQ(W.Prompts->ChoiceStarts[1], "Filiale Lindtal");
  EXPECT_EQ(W.Prompts->OfferedChoices[1],
            QStringList({"Filiale Lindtal", "Zentrale Nord"}));
  EXPECT_EQ(W.Session().AlertRules().Of(Target(2).Id).Group, "Filiale Lindtal");
}

TEST_F(TargetMenuRules, DependencyIsChosenFromTheListAndACycleIsRefused) {
  // The router behind the till that is behind the router: refused.
  W.Prompts->ChoiceAnswers = {"Kasse (192.0.2.10)"};
  // The router itself is missing from the choices, but the till is offered although it would close
  // a circle. That is checked after the choice, and the router's Parent stays empty.
  Run(Target(0), "Abhängig von …");
  ASSERT_EQ(W.Prompts->OfferedChoices.size(), 1);
  EXPECT_EQ(
      W.Prompts->OfferedChoices[0],
      QStringList({"(keines)", "Kasse (192.0.2.10)", "Drucker (192.0.2.11)"}))
      << "every other target";
  EXPECT_EQ(W.Prompts->ChoiceStarts[0], "(keines)");
  EXPECT_EQ(W.Prompts->Messages,
            QStringList{"Router kann nicht von Kasse abhängen: Kasse hängt "
                        "selbst von Router ab, das ergäbe einen Kreis."});
  EXPECT_TRUE(W.Session().AlertRules().Of(Target(0).Id).Parent.isEmpty());

  // The till: its parent shown first, then no parent any more.
  W.Prompts->ChoiceAnswers = {"(keines)"};
  // The till starts with the parent from the settings text, shown as name and address. "(keines)"
  // is stored as an empty Parent.
  Run(Target(1), "Abhängig von …");
  EXPECT_EQ(W.Prompts->ChoiceStarts[1], "Router (192.0.2.1)");
  EXPECT_TRUE(W.Session().AlertRules().Of(Target(1).Id).Parent.isEmpty());
  EXPECT_EQ(W->StatusLine().LastMessage(),
            "Kasse hängt von keinem Ziel mehr ab.");

  W.Prompts->ChoiceAnswers = {"Drucker (192.0.2.11)"};
  Run(Target(1), "Abhängig von …");
  // The parent is kept as a plain address, not as the caption that was chosen.
  EXPECT_EQ(W.Session().AlertRules().Of(Target(1).Id).Parent, "192.0.2.11");
  EXPECT_EQ(W.Prompts->Messages.size(), 1) << "no refusal";
}

TEST_F(TargetMenuRules, MaintenanceSubmenuRunsOnTheSessionsClock) {
  QAction* Submenu = MenuItemFor(Target(2), "Wartung …");
  ASSERT_NE(Submenu, nullptr);
  ASSERT_NE(Submenu->menu(), nullptr);
  QStringList Items;
  // Separators are written as "-", so the comparison also fixes where they stand.
  for (const QAction* A : Submenu->menu()->actions())
    Items.append(A->isSeparator() ? QStringLiteral("-") : A->text());
  EXPECT_EQ(Items, QStringList({"30 min", "1 h", "2 h", "8 h", "bis beendet",
                                "-", "Wartung beenden", "-",
                                "Für die Gruppe „Filiale Lindtal“",
                                "Für alle Ziele"}));

  const int32_t Printer = Target(2).Id;
  W.Session().StartMonitoring();
  Run(Target(2), "1 h");
  EXPECT_TRUE(W.Session().InMaintenance(Printer));
  EXPECT_FALSE(W.Session().InMaintenance(Target(0).Id));
  // Only the beginning is compared, because the end time that follows depends on the clock.
  EXPECT_TRUE(W->StatusLine().LastMessage().startsWith(
      "Wartung für Drucker: 1 h, bis "));
  // 59 minutes leave the hour unfinished; two more make 61 and end it. Tick follows each step so
  // that the session acts on the new time.
  W.S.Clock.AdvanceSeconds(59 * 60);
  W.Session().Tick();
  EXPECT_TRUE(W.Session().InMaintenance(Printer));
  W.S.Clock.AdvanceSeconds(2 * 60);
  W.Session().Tick();
  EXPECT_FALSE(W.Session().InMaintenance(Printer)) << "an hour on the clock";

  Run(Target(2), "bis beendet");
  // A full day passes without ending it: this choice has no end time and needs "Wartung beenden".
  W.S.Clock.AdvanceSeconds(24 * 3600);
  W.Session().Tick();
  EXPECT_TRUE(W.Session().InMaintenance(Printer));
  Run(Target(2), "Wartung beenden");
  EXPECT_FALSE(W.Session().InMaintenance(Printer));
  EXPECT_EQ(W->StatusLine().LastMessage(), "Wartung für Drucker beendet.");
}

// The wider scopes: the group of the target under the click, and all.
TEST_F(TargetMenuRules, MaintenanceOfTheGroupAndOfAllFromTheMenu) {
  // Fetched once and used after every opening, which relies on the window refilling the same menu
  // object.
  const QMenu* Menu = TargetsContextMenu(*W);
  const auto Item = [Menu](const char* Name) {
    // Entries are found by object name, because a search by caption would stop at the target's own
    // durations.
    QAction* A = Menu->findChild<QAction*>(QString::fromLatin1(Name));
    EXPECT_NE(A, nullptr) << Name;
    return A;
  };
  W.Session().StartMonitoring();
  // The menu is filled for the target under the click, so it has to be opened on the right row
  // before each lookup.
  ASSERT_NE(MenuItemFor(Target(0), "Wartung …"), nullptr);
  EXPECT_EQ(Menu->findChild<QMenu*>(QStringLiteral("mnuMaintenanceGroup")),
            nullptr)
      << "the router has no group";

  MenuItemFor(Target(2), "Wartung …");
  // The printer is the only member of its group, so the router must stay out of maintenance.
  Item("actMaintenanceGroup2h")->trigger();
  EXPECT_TRUE(W.Session().InMaintenance(Target(2).Id));
  EXPECT_FALSE(W.Session().InMaintenance(Target(0).Id));
  MenuItemFor(Target(2), "Wartung …");
  Item("actMaintenanceGroupEnd")->trigger();
  EXPECT_FALSE(W.Session().InMaintenance(Target(2).Id));

  MenuItemFor(Target(0), "Wartung …");
  Item("actMaintenanceAllUntilEnded")->trigger();
  for (int I = 0; I < 3; ++I)
    EXPECT_TRUE(W.Session().InMaintenance(Target(I).Id)) << I;
  // Started from the router's row and ended from the till's: this scope does not depend on which
  // target was clicked.
  MenuItemFor(Target(1), "Wartung …");
  Item("actMaintenanceAllEnd")->trigger();
  for (int I = 0; I < 3; ++I)
    EXPECT_FALSE(W.Session().InMaintenance(Target(I).Id)) << I;
}

}  // namespace
