#pragma once
// The main window of KP-Zentrovia: a view of one monitoring session. It
// shows the session's targets, chart and events, hands the user's commands
// to the session and follows its signals; it keeps only its own layout
// (column widths, sort, chart band and range, the skin), which the session
// stores beside its data in the INI file.
//
// The class is declared here and defined in one uMain.<Concern>.cpp per
// concern (start-up, targets, monitoring, persistence, log view, status,
// exchange, menus, skins, settings, about). Its handlers are public so that
// the widget tests drive them the way the buttons and menus do.

#include <QKeySequence>
#include <QMainWindow>
#include <QStringList>

#include <memory>
#include <optional>

#include "AddressInput.h"
#include "AppTheme.h"
#include "MonitorSession.h"
#include "UserPrompts.h"
#include "uMonitor.h"

class QAbstractItemModel;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QTableView;
class QTimer;
class TDesktopNotifications;
class TEventsModel;
class TTargetsModel;
class TTargetsSortProxy;
class TTrayIcon;

namespace Ui {
class TfrmMain;
}

// How the window starts, read from the command-line switches in one place:
// "demo" (with "hell", "protokoll", "einstellungen") or a normal start.
struct TStartPlan {
  bool Demo = false;             // the demo's session, not the user's files
  std::optional<TAppSkin> Skin;  // otherwise the stored one
  int ChartRange = -1;           // otherwise the stored one
  int SelectTarget = -1;         // list position selected at start
  int ClientHeight = 760;
  bool ShowLogPage = false;
  bool OpenSettings = false;  // the settings dialog half a second after start
  // Auto-start (or the message how to begin) and the review prompt.
  bool Welcome = true;
};

// A switch is one argument made of "-", "--" or "/" and the word, any
// letter case.
bool HasSwitch(const QStringList& Args, const QString& Word);
// The one German line that names the first argument which is no known
// switch of the window (demo, hell, protokoll, einstellungen) and lists the
// known ones; empty when every argument is known. --help and --version are
// answered before the window's switches are read.
QString UnknownSwitchText(const QStringList& Args);
TStartPlan PlanStart(const QStringList& Args);
// The session a plan starts on, loaded: the demo's, or the user's INI file
// and outage log.
std::unique_ptr<TMonitorSession> OpenSession(const TStartPlan& Plan);

class TfrmMain : public QMainWindow {
  Q_OBJECT

 public:
  // Args are the command-line parameters (without the program path);
  // Prompts is the seam for message boxes and dialogs (a real one when null).
  explicit TfrmMain(const QStringList& Args = {},
                    std::unique_ptr<TUserPrompts> Prompts = nullptr,
                    QWidget* Parent = nullptr);
  // A window on a session made and loaded elsewhere.
  TfrmMain(std::unique_ptr<TMonitorSession> Session, const TStartPlan& Plan,
           std::unique_ptr<TUserPrompts> Prompts, QWidget* Parent = nullptr);
  ~TfrmMain() override;

  TMonitorSession& Session() const { return *FSession; }
  const TSkin& Skin() const { return FSkin; }

  std::unique_ptr<Ui::TfrmMain> ui;
  std::unique_ptr<TUserPrompts> FPrompts;
  std::unique_ptr<TMonitorSession> FSession;
  TStartPlan FPlan;
  TSkin FSkin;

  // === View state =========================================================
  TTargetsModel* FTargetsModel = nullptr;
  TTargetsSortProxy* FTargetsProxy = nullptr;
  TEventsModel* FEventsModel = nullptr;
  QStringList FFilterKeys;  // address text of each filter entry
  bool FTargetsDirty = false;
  bool FEventsDirty = false;
  uint64_t FLastRefresh = 0;
  bool FSuppressSel = false;
  bool FUpdatingFilter = false;
  QString FStatusMsg;
  uint64_t FStatusUntil = 0;
  QMenuBar* FMenuBar = nullptr;
  QLabel* FLogo = nullptr;
  QMenu* FTargetMenu = nullptr;
  QAction* FMiStart = nullptr;
  QAction* FMiSkin[SkinCount] = {};
  QTimer* tmrUpdate = nullptr;
  TTrayIcon* FTray = nullptr;
  TDesktopNotifications* FNotifications = nullptr;
  bool FQuitting = false;  // the next close ends the program, tray or not

  // === Start-up and lifecycle (uMain.Startup.cpp) =========================
  static QString AppDataDir();
  static QString IniPath();
  static QString DefaultLogDir();
  void FormCreate();
  void FormCloseQuery(bool& CanClose);
  void FormDestroy();
  bool EditKeyDown(QObject* Edit, int Key);

  // === Targets (uMain.Targets.cpp) ========================================
  TTarget* SelectedTarget() const;
  void SelectTarget(const TTarget* T);
  bool ReadCheckInput(TCheckKind& Kind, uint16_t& Port);
  // Truncated (when given) tells that the input named more addresses than
  // can be monitored.
  bool ReadAddressInput(QStringList& Addresses, bool* Truncated = nullptr);
  // A paste that reached the edit's length limit was cut there: it is cut
  // back to its last whole address, and the user is told.
  void edAddressTextEdited();
  void btnAddClick();
  void btnApplyClick();
  void btnRemoveClick();
  void btnPauseClick();
  void btnResetStatsClick();
  void cbMethodChange();
  void sgTargetsSelChanged();
  void ShowMessage(const QString& Text);

  // === Following the session (uMain.Monitoring.cpp) =======================
  void ConnectSession();
  void btnStartClick();
  void tmrUpdateTimer();
  void RedrawTargets();
  void Alert();

  // === Tray and desktop notifications (uMain.Alerts.cpp) =================
  void CreateAlertChannels();
  // Shows the window (from the tray or a notification) with the target of
  // TargetId selected, if it still exists.
  void ShowFromTray(int32_t TargetId = 0);
  // Ends the program even when closing goes to the tray; false when the
  // window stays open.
  bool QuitProgram();
  void NotifyOutages(const QList<int32_t>& Ids);
  void NotifyReturns(const QList<TOutageReturn>& Returns);
  void OwnConnectionLostAlert(const QString& Reason);
  void OwnConnectionRestoredAlert(double Duration);
  void MenuReferenceClick();

  // === Layout kept in the INI file (uMain.Persistence.cpp) ================
  void ApplyViewState(const TViewState& State);
  TViewState CurrentViewState() const;
  // The chart height read from the INI file, written back as it was until
  // the user drags the splitter (a window too small to show it would
  // otherwise store the cut-down height); NoChartHeight after a drag.
  int32_t FStoredChartHeight = TViewState::NoChartHeight;

  // === Targets table and chart ============================================
  void SetupGrids();
  void TargetsHeaderClick(int Column);
  void ClearSort();
  void cbRangeChange();
  void UpdateChartTitle();

  // === Outage-log view (uMain.LogView.cpp) ================================
  void RebuildFilter();
  void RedrawEvents();
  void ShowTargetLog(const TTarget* T);
  void cbFilterChange();

  // === Status line, title, command states (uMain.Status.cpp) ==============
  void ShowStatus(const QString& Msg);
  void UpdateStatusLine();
  void UpdateButtons();
  void ShowSettingsSummary();

  // === CSV import and export (uMain.Exchange.cpp) =========================
  // The rows as shown (sorted, filtered) under the plain column captions;
  // with RowTargets (the target of each shown row) the link-quality
  // columns after them.
  void ExportTable(const QAbstractItemModel& Shown,
                   const QAbstractItemModel& Captions,
                   const QString& SuggestedName,
                   const QList<const TTarget*>& RowTargets = {});
  void btnExportTargetsClick();
  void btnExportLogClick();
  void ExportTargetList();
  void ImportTargets();
  void btnOpenLogDirClick();

  // === Menus and context menu (uMain.Menus.cpp) ===========================
  QAction* AddMenuItem(QMenu* Parent, const QString& Caption,
                       void (TfrmMain::*Handler)(), const QKeySequence& Key);
  void BuildMenus();
  // Page switching from the keyboard and Entf in the targets table.
  void CreateKeys();
  void TurnPage(int Step);
  void CreateLogo();
  // The window cannot become so narrow that the logo covers the input row.
  void KeepInputRowClearOfLogo();
  void CreateTargetMenu();
  void TargetMenuPopup(const QPoint& Pos);
  int RowUnderMouse(const QPoint& Pos);
  void MenuExitClick();
  void MenuPauseClick();
  void MenuResetAllClick();
  void MenuRemoveAllClick();
  void MenuTargetLogClick();
  void MenuCopyIpClick(const QString& Text);
  void MenuOpenIniClick();
  void LogoClick();

  // === Skins (uMain.Skins.cpp) ============================================
  void ApplySkin(TAppSkin Skin);
  void UpdateSkinMarks();
  void MenuSkinClick(int Tag);

  // === Settings dialog (uMain.Settings.cpp) ===============================
  void ShowSettings();
  void btnSettingsClick();

  // === About box (uMain.About.cpp) ========================================
  void ShowAbout();

 Q_SIGNALS:
  // The window closed for good (not into the tray): the program may end.
  void Closed();

 protected:
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
};
