#pragma once
// A main window for widget tests: its own configuration folder (created
// before the window, removed after it) and scripted prompts, so that no
// modal dialog opens and nothing outside the temporary folder is touched.
//
//   TTestWindow W;                     // normal start, empty INI folder
//   TTestWindow D({"-demo"});          // any command-line switches
//   TTestWindow I({}, "[Ziele]\r\nAnzahl=0\r\n");  // INI file first
//   W.Ui().edAddress->setText(…); W.Ui().btnAdd->click();
//   Trigger(*W, "actPause"); W.Prompts->Messages;
//   (Ui() finds the window's controls by their names, Trigger its menu
//   items.)
//
// TSessionWindow puts a window on a TTestSession instead: a clock and a
// probe source the test controls.
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QTableView>
#include <QTimer>

#include <memory>

#include "AppPaths.h"
#include "FormControls.h"
#include "OutageLogPanel.h"
#include "ScriptedPrompts.h"
#include "StatusLine.h"
#include "TargetsModel.h"
#include "TargetsPanel.h"
#include "TempConfig.h"
#include "TestSession.h"
#include "TrayAlerts.h"
#include "uMain.h"

// What a user reaches of a window besides its named controls: the items of
// the menu bar, the targets' context menu, the logo, and the timer that
// repaints (running the event loop until it did).
inline QAction* SkinAction(const TfrmMain& W, int Skin) {
  for (QAction* A : W.menuBar()->findChildren<QAction*>())
    if (A->isCheckable() && A->data().isValid() && A->data().toInt() == Skin)
      return A;
  return nullptr;
}
inline QAction* StartAction(const TfrmMain& W) {
  for (QAction* A : W.menuBar()->findChildren<QAction*>())
    if (A->shortcut() == QKeySequence(Qt::Key_F5)) return A;
  return nullptr;
}
// A menu item or action of the window by its object name ("actPause").
inline QAction* ActionNamed(const TfrmMain& W, const char* Name) {
  return W.findChild<QAction*>(QString::fromLatin1(Name));
}
inline void Trigger(const TfrmMain& W, const char* Name) {
  if (QAction* A = ActionNamed(W, Name)) A->trigger();
}
// Selects T's row of the targets table as a click does (none: clears the
// selection).
inline void SelectTarget(const TfrmMain& W, const TTarget* T) {
  QTableView* Grid = W.findChild<QTableView*>(QStringLiteral("sgTargets"));
  const int Row = W.TargetsPanel().RowOf(T);
  if (Row < 0)
    Grid->clearSelection();
  else
    Grid->selectRow(Row);
}
// A click on the header of the targets table.
inline void ClickHeader(const TfrmMain& W, int Column) {
  QTableView* Grid = W.findChild<QTableView*>(QStringLiteral("sgTargets"));
  Q_EMIT Grid->horizontalHeader()->sectionClicked(Column);
}
inline QMenu* TargetsContextMenu(const TfrmMain& W) {
  return W.findChild<QMenu*>(QStringLiteral("mnuTarget"));
}
inline QLabel* LogoLabel(const TfrmMain& W) {
  return W.findChild<QLabel*>(QStringLiteral("imgLogo"));
}
inline QTimer* RepaintTimer(const TfrmMain& W) {
  return W.findChild<QTimer*>(QStringLiteral("tmrUpdate"));
}
// Runs the event loop until the window's repaint timer has refilled the
// event list (at most two seconds).
inline bool WaitForEventList(const TfrmMain& W) {
  QElapsedTimer Waited;
  Waited.start();
  while (W.OutageLogPanel().Changed() && Waited.elapsed() < 2000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  return !W.OutageLogPanel().Changed();
}

class TTestWindow {
 public:
  explicit TTestWindow(const QStringList& Args = {},
                       const QString& IniText = {}) {
    if (!IniText.isEmpty()) WriteIni(IniText);
    Open(Args);
  }

  // Writes the INI file the next window reads (UTF-8).
  void WriteIni(const QString& Text) const {
    QDir().mkpath(Config.AppDir());
    QFile File(Config.AppDir() + QStringLiteral("/Zentrovia.ini"));
    if (File.open(QIODevice::WriteOnly | QIODevice::Truncate))
      File.write(Text.toUtf8());
  }

  // Closes the window the way a user does (close query, then destruction)
  // and opens a new one on the same configuration folder.
  void Reopen(const QStringList& Args = {}) {
    Close();
    Open(Args);
  }

  // Close query and destruction, as when the user closes the window.
  void Close() {
    if (!Window) return;
    Window->close();
    Window.reset();
    Prompts = nullptr;
  }

  TfrmMain* operator->() const { return Window.get(); }
  TfrmMain& operator*() const { return *Window; }
  TFormControls Ui() const { return TFormControls(*Window); }
  TMonitorSession& Session() const { return Window->Session(); }

  TTempConfig Config;                   // first: lives longer than the window
  TScriptedPrompts* Prompts = nullptr;  // owned by the window
  std::unique_ptr<TfrmMain> Window;

 private:
  void Open(const QStringList& Args) {
    auto Scripted = std::make_unique<TScriptedPrompts>();
    Prompts = Scripted.get();
    Window = std::make_unique<TfrmMain>(Args, std::move(Scripted));
  }
};

// A window on a session whose clock and probe source the test controls.
// No review prompt and no auto-start unless the plan says so.
class TSessionWindow {
 public:
  explicit TSessionWindow(const QString& IniText = {},
                          TStartPlan Plan = QuietPlan()) {
    if (!IniText.isEmpty()) S.WriteIni(IniText);
    Open(Plan);
  }

  static TStartPlan QuietPlan() {
    TStartPlan Plan;
    Plan.Welcome = false;
    return Plan;
  }

  void Open(const TStartPlan& Plan = QuietPlan()) {
    auto Session = std::make_unique<TMonitorSession>(S.Setup());
    Session->Load();
    auto Scripted = std::make_unique<TScriptedPrompts>();
    Prompts = Scripted.get();
    Window = std::make_unique<TfrmMain>(std::move(Session), Plan,
                                        std::move(Scripted));
  }
  void Close() {
    if (!Window) return;
    Window->close();
    Window.reset();
    Prompts = nullptr;
  }
  void Reopen(const TStartPlan& Plan = QuietPlan()) {
    Close();
    Open(Plan);
  }

  TfrmMain* operator->() const { return Window.get(); }
  TfrmMain& operator*() const { return *Window; }
  TFormControls Ui() const { return TFormControls(*Window); }
  TMonitorSession& Session() const { return Window->Session(); }

  TTempConfig Config;  // the window's own folders stay out of the user's
  TTestSession S;      // files, clock, probe source
  TScriptedPrompts* Prompts = nullptr;
  std::unique_ptr<TfrmMain> Window;
};
