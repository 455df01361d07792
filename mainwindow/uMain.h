#pragma once
// The main window of KP-Zentrovia: a view of one monitoring session. It
// composes the parts that show the session (the targets panel with its
// model and proxy, the chart panel, the outage-log panel, the status line,
// the tray and notifications) and the menus and actions (TMainActions);
// the input row is its own. It hands the user's commands to the session by
// target id and follows its signals; it keeps only its own layout (column
// widths, sort, chart band and range, the skin), which it gives the
// session whenever it changes.
//
// The class is declared here and defined in one uMain.<Concern>.cpp per
// concern. Publicly it offers read-only access to what it shows and the
// end of the program; users and tests reach its commands through its
// buttons, menus and keys.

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
class QLabel;
class QTimer;
class TChartPanel;
class TMainActions;
class TOutageLogPanel;
class TStatusLine;
class TTargetsPanel;
class TTrayAlerts;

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

  // --- What the window shows (read-only) -------------------------------------
  TMonitorSession& Session() const { return *FSession; }
  const TSkin& Skin() const { return FSkin; }
  const TStartPlan& Plan() const { return FPlan; }
  const TTargetsPanel& TargetsPanel() const { return *FTargets; }
  const TOutageLogPanel& OutageLogPanel() const { return *FLog; }
  const TStatusLine& StatusLine() const { return *FStatus; }
  TTrayAlerts& TrayAlerts() const { return *FAlerts; }

  // Ends the program even when closing goes to the tray; false when the
  // window stays open.
  bool QuitProgram();

 Q_SIGNALS:
  // The window closed for good (not into the tray): the program may end.
  void Closed();

 protected:
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // Start-up and lifecycle (uMain.Startup.cpp)
  void FormCreate();
  void ConnectControls();
  void CreateActions();
  void FinishStart();
  void FormCloseQuery(bool& CanClose);
  void FormDestroy();
  // Enter in an input edit adds; false for every other key.
  bool EditKeyDown(QObject* Edit, int Key);

  // Targets and input row (uMain.Targets.cpp)
  const TTarget* SelectedTarget() const;
  void SelectTarget(const TTarget* T);
  bool ReadCheckInput(TCheckKind& Kind, uint16_t& Port);
  // Truncated (when given) tells that the input named more addresses than
  // can be monitored.
  bool ReadAddressInput(QStringList& Addresses, bool* Truncated = nullptr);
  void btnAddClick();
  void btnApplyClick();
  void btnRemoveClick();
  // A paste that reached the edit's length limit was cut there: it is cut
  // back to its last whole address, and the user is told.
  void edAddressTextEdited();
  void cbMethodChange();
  // "erreichbar, wenn eine Adresse antwortet" only with "Alle Adressen
  // prüfen".
  void chkEveryAddressChange();
  // The two address check boxes to target Id.
  void ApplyAddressChecks(int32_t Id);
  void sgTargetsSelChanged();
  void ShowMessage(const QString& Text);
  void ShowStatus(const QString& Text);
  // The CSV exchange's file dialogs (uMain.Exchange.cpp)
  void ExportStatistics();
  void ExportLog();
  void ExportTargetList();
  void ImportTargets();
  // The rows as shown under the plain captions (TableExport.h).
  void ExportTable(const QAbstractItemModel& Shown,
                   const QAbstractItemModel& Captions,
                   const QString& SuggestedName);
  // Asks for the file and writes the rows (the header row first); nothing
  // to export without rows below the header.
  void ExportRows(const QList<QStringList>& Rows, const QString& SuggestedName);

  // Following the session (uMain.Monitoring.cpp)
  void ConnectSession();
  // The rows, the chart and the counts of the targets that changed.
  void FollowChanges(const TTargetChanges& Changes);
  // Status line, title and tray: the counts of the states.
  void UpdateCounts();
  // The repaint throttle: the event list at most once per period, what
  // moves with the time alone once a second.
  void tmrUpdateTimer();
  void RefreshTimeShown();
  // Sound and raise, as the settings ask, for a new outage.
  void Alert();

  // Layout kept in the INI file (uMain.Persistence.cpp)
  void ApplyViewState(const TViewState& State);
  TViewState CurrentViewState() const;
  // Gives the session the layout as it is now; at every change of it.
  void GiveViewState();
  void FollowLayoutChanges();

  // The chart follows the selected target; the pages (uMain.Table.cpp)
  void UpdateChartTitle();
  void ClearSort();
  // The outage-log page, with the log of T when there is one.
  void ShowTargetLog(const TTarget* T);

  // Command states and settings line (uMain.Status.cpp)
  void UpdateButtons();
  void ShowSettingsSummary();

  // Settings, look and about box (uMain.Settings.cpp, uMain.Skins.cpp,
  // uMain.About.cpp)
  void ShowSettings();
  void ApplySkin(TAppSkin Skin);
  // A look chosen from the menu: in force and saved at once.
  void ChooseSkin(TAppSkin Skin);
  void ShowAbout();

  // The maker's logo (uMain.Logo.cpp)
  void CreateLogo();
  // The window cannot become so narrow that the logo covers the input row.
  void KeepInputRowClearOfLogo();
  void LogoClick();

  // Tray and desktop notifications (uMain.Alerts.cpp)
  void CreateAlertChannels();
  // Shows the window (from the tray or a notification) with the target of
  // TargetId selected, if it still exists.
  void ShowFromTray(int32_t TargetId = 0);

  std::unique_ptr<Ui::TfrmMain> ui;
  std::unique_ptr<TUserPrompts> FPrompts;
  std::unique_ptr<TMonitorSession> FSession;
  TStartPlan FPlan;
  TSkin FSkin;
  TTargetsPanel* FTargets = nullptr;
  TChartPanel* FChart = nullptr;
  TOutageLogPanel* FLog = nullptr;
  TStatusLine* FStatus = nullptr;
  TTrayAlerts* FAlerts = nullptr;
  TMainActions* FActions = nullptr;
  uint64_t FLastRefresh = 0;
  QLabel* FLogo = nullptr;
  QTimer* tmrUpdate = nullptr;
  bool FQuitting = false;  // the next close ends the program, tray or not
};
