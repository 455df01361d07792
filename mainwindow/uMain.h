#pragma once
// The main window of KP-Zentrovia. It exists once and owns everything of the
// running program: the targets, the event list, the raw-data buffer, the
// settings in force and, during a monitoring run, the engine.
//
// The class is declared here and defined in one uMain.<Concern>.cpp per
// concern (start-up, address input, targets, monitoring, logs, persistence,
// targets table, chart, log view, status, CSV exchange, demo, menus, skins,
// settings, about). Its state and commands are public so that the widget
// tests drive them the way the buttons and menus do; no other unit of the
// program touches them.

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

#include "AppTheme.h"
#include "UserPrompts.h"
#include "uMonitor.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPainter;
class QTimer;
class TGridModel;

namespace Ui {
class TfrmMain;
}

// --- Address input (uMain.AddressInput.cpp) -------------------------------

// Raised by ParseAddressInput; what() is the German message in UTF-8.
class EAddressInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  QString Message() const { return QString::fromUtf8(what()); }
};

// Expands typed input (addresses separated by commas, semicolons, blanks or
// line breaks; IPv4 ranges "a.b.c.d-e" or "a.b.c.d-a.b.c.e", at most 1024
// addresses each) into single addresses in input order. An empty text gives
// an empty list. Throws EAddressInputError with one of the four German
// refusal messages; never returns a partial list.
QStringList ParseAddressInput(const QString& Text);

// A dotted IPv4 address, or a host name of letters, digits, ".", "-", "_"
// (at most 253 characters, not beginning with "." or "-").
bool IsValidAddress(const QString& Text);

// --- Log files (uMain.Logs.cpp): plain routines the tests call directly ----

// One raw-data line waiting to be written.
struct TRawEntry {
  QString FileName;
  QString Line;
};

// One outage-log line without line end (7 fields, ";"-separated).
QString EventToCsv(const TMonEvent& E);
// "dd.mm.yyyy hh:mm:ss" of a log line; false when it is no valid date-time.
bool ParseLogTime(const QString& Text, TDateTime& Time);

// --- Targets table (uMain.TargetsTable.cpp): comparisons and formats -------

int CompareMeasured(double A, double B);
int CompareReal(double A, double B);
int CompareTextsEmptyLast(const QString& A, const QString& B);
int CompareAddresses(const QString& A, const QString& B);
QString FormatRttNumber(double Ms);
uint32_t StateColor(TTargetState State);
int StateSortRank(TTargetState State);

// --- Chart (uMain.Chart.cpp): the scale rule -------------------------------

double NiceScaleMax(double X);
int ScaleDivisions(double X);

// The days shown by a range choice; an index outside 0..4 counts as 0.
double ChartRangeDays(int RangeIndex);

// Counts of the samples at or after T0 (the first pass of every paint).
struct TChartStats {
  double MaxRtt = 0;
  double Sum = 0;
  int Ok = 0;
  int Fail = 0;
};
TChartStats ChartStatsOf(const QList<THistSample>& Samples, TDateTime T0);
// "%d Prüfungen im Zeitraum, %d ohne Antwort …" of the statistics line.
QString ChartSummaryText(const TChartStats& Stats, int WarnMs);

// Everything one paint of the chart reads; the box starts at (0, 0).
struct TChartInput {
  int Width = 0;
  int Height = 0;
  bool HasTarget = false;
  QList<THistSample> Samples;  // oldest first
  TDateTime NowTime = 0;
  int RangeIndex = 0;
  int IntervalSec = 1;
  int TimeoutMs = 1000;
  int WarnMs = 0;
};
void PaintResponseChart(QPainter& Canvas, const TChartInput& In);

// --- Outage-log view (uMain.LogView.cpp) ------------------------------------

// Row tint of an event kind (ARGB); 0 for kinds shown without a tint.
uint32_t EventRowTint(TEventKind Kind);

// --- CSV import and export (uMain.CsvExchange.cpp): the file grammar ------

// Text of a file read for import: a byte-order mark selects UTF-8, UTF-16 LE
// or UTF-16 BE (the mark itself is dropped); without one the bytes are UTF-8
// when they are valid UTF-8, else Windows-1252 (the ANSI code page of the
// systems such lists usually come from).
QString DecodeImportText(const QByteArray& Bytes);
// Lines ending at CR LF, LF or CR; a last line without line end counts.
QStringList SplitTextLines(const QString& Text);
// Fields of one import line: split at ";" when it holds one, else at tabs,
// else the whole line is the only field (double quotes group text).
QStringList SplitImportFields(const QString& Line);
// The TCP port of a check field ("TCP 443", "443", "Port 443"): all decimal
// digits joined; 0 (= ICMP) unless they form a number from 1 to 65535.
uint16_t PortFromCheckField(const QString& Field);

// One line of a target list that names a target.
struct TImportLine {
  QString Address;  // field 1, whole, for ParseAddressInput
  QString Name;     // field 2, trimmed
  TCheckKind Kind = ckIcmp;
  uint16_t Port = 0;
};
// False for a line to skip: blank, "#" comment or "Adresse" header.
bool ParseImportLine(const QString& Line, TImportLine& Out);

// A column header without the sort mark " ▲" / " ▼" of the targets table.
QString HeaderWithoutSortMark(const QString& Header);
// Bytes of an export file: UTF-8 byte-order mark, every line ended by CR LF.
QByteArray CsvFileBytes(const QStringList& Lines);
// The target list file's header line.
extern const char* const TargetListHeader;

// --- Demo mode (uMain.Demo.cpp) --------------------------------------------

struct TDemoTarget {
  const char* Name;
  const char* Address;
  uint16_t Port;  // 0 = ICMP
};

// The demo's targets in list order; the index selects the simulation model.
extern const std::array<TDemoTarget, 11> DemoTargets;
// The log folder the demo names: the unexpanded form of the usual one, so
// the outage-log page shows a plausible file that is never written.
extern const char* const DemoLogDir;
// One step of the demo's generator: Seed × 134775813 + 1 (mod 2^32).
uint32_t DemoNextSeed(uint32_t Seed);
// The demo's monitoring settings (interval 2 s, warning above 100 ms, no raw
// data, no bringing to the front, DemoLogDir); the others keep their values.
void ApplyDemoSettings(TMonSettings& Settings);

class TfrmMain : public QMainWindow {
  Q_OBJECT

 public:
  // Args are the command-line parameters (without the program path);
  // Prompts is the seam for message boxes and dialogs (a real one when null).
  explicit TfrmMain(const QStringList& Args = {},
                    std::unique_ptr<TUserPrompts> Prompts = nullptr,
                    QWidget* Parent = nullptr);
  ~TfrmMain() override;

  std::unique_ptr<Ui::TfrmMain> ui;
  std::unique_ptr<TUserPrompts> FPrompts;
  QStringList FArgs;

  // === Fields (in the order of the window's description) ==================
  std::vector<std::unique_ptr<TTarget>> FTargets;  // owning, order of adding
  QHash<int32_t, TTarget*> FById;                  // not owning
  QList<TTarget*> FView;                           // table order, not owning
  int32_t FNextId = 0;
  std::unique_ptr<TMonitorEngine> FEngine;
  bool FRunning = false;
  TDateTime FStartTime = 0;
  TMonSettings FSettings;
  QList<TMonEvent> FEvents;  // oldest first
  QList<int32_t> FEventRows;
  QStringList FFilterKeys;
  QList<TRawEntry> FRawBuf;
  int32_t FRawCleanupDay = 0;
  int32_t FSortCol = -1;
  bool FSortAsc = true;
  bool FTargetsDirty = false;
  bool FEventsDirty = false;
  uint64_t FLastRefresh = 0;
  bool FSuppressSel = false;
  bool FUpdatingFilter = false;
  QString FStatusMsg;
  uint64_t FStatusUntil = 0;
  bool FDemo = false;
  TDateTime FDemoT0 = 0;
  TDateTime FDemoNext = 0;
  uint32_t FDemoSeed = 0;
  QMenuBar* FMenuBar = nullptr;
  QLabel* FLogo = nullptr;
  QMenu* FTargetMenu = nullptr;
  QAction* FMiStart = nullptr;
  QAction* FMiSkin[SkinCount] = {};
  QTimer* tmrUpdate = nullptr;
  TGridModel* FTargetsModel = nullptr;
  TGridModel* FEventsModel = nullptr;
  // Outage-log lines whose append failed, written first by the next append.
  QStringList FPendingLogLines;

  // === Start-up and lifecycle (uMain.Startup.cpp) =========================
  static QString AppDataDir();
  static QString IniPath();
  static QString DefaultLogDir();
  bool HasSwitch(const QString& Word) const;
  void FormCreate();
  void FormCloseQuery(bool& CanClose);
  void FormDestroy();
  bool EditKeyDown(QObject* Edit, int Key);

  // === Target list (uMain.Targets.cpp) ====================================
  TTarget* SelectedTarget() const;
  void SelectTarget(TTarget* T);
  TTarget* FindTarget(const QString& Address, TCheckKind Kind,
                      uint16_t Port) const;
  bool ReadCheckInput(TCheckKind& Kind, uint16_t& Port);
  bool ReadAddressInput(QStringList& Addresses);
  int AddTarget(const QStringList& Addresses, const QString& Name,
                TCheckKind Kind, uint16_t Port, int& Skipped,
                TTarget*& LastAdded);
  void AfterTargetsAdded(int Added, int Skipped, TTarget* LastAdded,
                         const QString& Source);
  bool IsTargetAlive(const TTarget* T) const;
  void RemoveTarget(TTarget* T);
  void RemoveAllTargets();
  void TogglePause(TTarget* T);
  void ResetAllStats();
  void btnAddClick();
  void btnApplyClick();
  void btnRemoveClick();
  void btnPauseClick();
  void btnResetStatsClick();
  void cbMethodChange();
  void sgTargetsSelChanged();
  void ShowMessage(const QString& Text);

  // === Monitoring run and update cycle (uMain.Monitoring.cpp) =============
  QList<TProbeJob> BuildJobs() const;
  void PushJobs();
  void StartMonitoring();
  void StopMonitoring(const QString& Reason);
  void btnStartClick();
  void tmrUpdateTimer();
  void ProcessResults();
  void ApplyResults(const QList<TProbeResult>& Results);
  void Alert();

  // === Event recording and log files (uMain.Logs.cpp) =====================
  QString OutageLogPath() const;
  QString RawLogPath(TDateTime Time) const;
  void RecordEvents(const QList<TMonEvent>& Events);
  void AddGlobalEvent(TEventKind Kind, const QString& TargetText,
                      const QString& AddressText, const QString& Details);
  void AddTargetEvent(const TTarget* T, TEventKind Kind,
                      const QString& Details);
  void BufferRaw(const TTarget* T, const TProbeResult& R);
  void FlushRaw();
  void PruneRawLogs();
  void LoadOutageLog();
  void btnOpenLogDirClick();
  // Appends FPendingLogLines to the outage log; they stay pending on failure.
  void WritePendingLogLines();
  // Built once per day and folder, and once per batch, rather than for each
  // of up to 2000 raw-data lines a tick.
  QString FRawPathDir;
  int64_t FRawPathDay = -1;
  QString FRawPath;
  QChar FRawTimeSep;

  // === State persistence (uMain.Persistence.cpp) ==========================
  void LoadState();
  void SaveState();

  // === Targets table (uMain.TargetsTable.cpp) =============================
  void SetupGrids();
  QString TargetCellText(int Column, const TTarget& T) const;
  int CompareTargets(const TTarget* A, const TTarget* B) const;
  void RedrawTargets();
  void TargetsHeaderClick(int Column);
  void ClearSort();
  void UpdateSortMarks();

  // === Response-time chart (uMain.Chart.cpp) ==============================
  void pbChartPaint(QPainter& Canvas);
  void cbRangeChange();
  void UpdateChartTitle();

  // === Outage-log view (uMain.LogView.cpp) ================================
  void RebuildFilter();
  void RedrawEvents();
  void ShowTargetLog(TTarget* T);
  void cbFilterChange();
  QString EventCellText(int Column, const TMonEvent& E) const;

  // === Status line, title, command states (uMain.Status.cpp) ==============
  void ShowStatus(const QString& Msg);
  void UpdateStatusLine();
  void UpdateButtons();
  void ShowSettingsSummary();

  // === CSV import and export (uMain.CsvExchange.cpp) ======================
  void ExportGrid(const TGridModel* Grid, const QString& SuggestedName);
  void btnExportTargetsClick();
  void btnExportLogClick();
  void ExportTargetList();
  void ImportTargets();

  // === Demo mode (uMain.Demo.cpp) =========================================
  void LoadDemoData();
  void DemoTick();
  TProbeResult DemoResult(int Index, const TTarget& T, TDateTime Time);
  double DemoRandom();

  // === Menus and context menu (uMain.Menus.cpp) ===========================
  QAction* AddMenuItem(QMenu* Parent, const QString& Caption,
                       void (TfrmMain::*Handler)(), const QKeySequence& Key);
  void BuildMenus();
  void CreateLogo();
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
  QString SystemInfoText() const;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
};
