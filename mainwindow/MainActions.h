#pragma once
// The commands of the main window as a user reaches them: the menu bar,
// the context menu of the targets table and the keys that are no menu
// item's (page switching, Entf in the table). Every item is a QAction with
// an object name ("act…"), so that users of the accessibility tree and
// tests find it.
//
// Commands on the selected targets and on the whole session go from here
// to the session by target id; what only the window can do (its file
// dialogs, its input row, its pages and look) the window hands in as
// TWindowCommands.

#include <QKeySequence>
#include <QList>
#include <QObject>

#include <array>
#include <cstdint>
#include <functional>

#include "AppTheme.h"
#include "MonitorSession.h"

class QAction;
class QMainWindow;
class QMenu;
class QPoint;
class QString;
class QTabWidget;
class QTableView;
class QWidget;

class TTarget;
class TTargetsPanel;
class TUserPrompts;

class TMainActions : public QObject {
  Q_OBJECT

 public:
  // The window's own commands the items call.
  struct TWindowCommands {
    std::function<void()> ImportTargets;
    std::function<void()> ExportTargetList;
    std::function<void()> ExportStatistics;
    std::function<void()> ExportLog;
    // Removes the selected target after the usual question.
    std::function<void()> RemoveSelected;
    std::function<void()> ShowSettings;
    std::function<void()> ShowAbout;
    std::function<void()> Quit;
    // The outage-log page, with the log of T when there is one.
    std::function<void(const TTarget* T)> ShowTargetLog;
    // The order of adding again.
    std::function<void()> ClearSort;
    // The targets table's own entries of the View menu (columns, groups).
    std::function<void(QMenu& View)> AddViewActions;
    std::function<void(TAppSkin Skin)> ChooseSkin;
    std::function<void(const QString& Text)> ShowStatus;
  };
  // The window's controls the items act on (not owned).
  struct TControls {
    QMainWindow* Window;
    QTableView* Targets;
    QTabWidget* Pages;
  };
  // The items the window's buttons share.
  enum TShared : uint8_t {
    shStart,
    shPause,
    shResetStats,
    shRemove,
    shSettings,
    shExportStatistics,
    shExportLog,
    shOpenLogFolder,
    SharedCount
  };

  TMainActions(const TControls& Controls, TMonitorSession& Session,
               const TTargetsPanel& Targets, TUserPrompts& Prompts,
               TWindowCommands Commands, QObject* Parent = nullptr);

  QAction* Shared(TShared Item) const { return FShared[Item]; }
  // The mark of the skin in force among the look items.
  void MarkSkin(TAppSkin Skin);

 private:
  QAction* AddItem(QMenu* Menu, const char* Name, const QString& Caption,
                   std::function<void()> Run, const QKeySequence& Key);
  void BuildMenuBar();
  void BuildFileMenu();
  void BuildMonitorMenu();
  void BuildViewMenu();
  void BuildOptionsMenu();
  void BuildKeys();
  void TurnPage(int Step);
  void FollowRunState();

  // The context menu of the targets table, built anew at each opening.
  void CreateTargetMenu();
  void OpenTargetMenu(QWidget* Source, const QPoint& Pos);
  void FillTargetMenu(const QPoint& Pos);
  void AddTargetItems(const TTarget& T);
  void AddRuleItems();
  void AddMaintenanceMenu();
  // The lengths and the end of a maintenance of Scope's targets.
  void AddMaintenanceItems(
      QMenu& Menu, const QString& ScopeName,
      std::function<TMonitorSession::TMaintenanceScope()> Scope);
  // The row under a right click, selected unless it is already; -1 for none.
  int RowUnderMouse(const QPoint& Pos);

  // The targets the commands act on: the selected rows of the table.
  QList<int32_t> SelectedIds() const;
  const TTarget* Selected() const;
  void ShowMessage(const QString& Text);

  void TogglePause();
  void ResetStats();
  void ResetAllStats();
  void RemoveAll();
  void ToggleReference();
  void CopyAddress(const QString& Text);
  void OpenIni();
  void OpenLogFolder();
  void TracePath();
  void ChooseGroup();
  void ChooseParent();

  TControls FControls;
  TMonitorSession& FSession;
  const TTargetsPanel& FTargets;
  TUserPrompts& FPrompts;
  TWindowCommands FCommands;
  std::array<QAction*, SharedCount> FShared = {};
  std::array<QAction*, SkinCount> FSkinItems = {};
  QMenu* FTargetMenu = nullptr;
};
