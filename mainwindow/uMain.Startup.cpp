// Start-up and lifecycle of the main window: the start plan from the
// switches, the order in which the window is built on its session, closing
// and destruction, and Enter in the input edits.
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <iterator>

#include "AppPaths.h"
#include "ChartPanel.h"
#include "DemoSource.h"
#include "MainActions.h"
#include "OutageLogPanel.h"
#include "StatusLine.h"
#include "TargetsPanel.h"
#include "TrayAlerts.h"
#include "uMain.h"
#include "ui_uMain.h"

namespace {

constexpr int UpdateIntervalMs = 250;
constexpr int DelayedCallMs = 500;
constexpr int ChartBandHeight = 210;
constexpr int KeyEnter = 13;

}  // namespace

// --- The start plan ----------------------------------------------------------

namespace {

// The word of a switch argument ("-demo", "/demo", "--demo"), or an empty
// text when the argument is no switch.
QString SwitchWord(const QString& Arg) {
  if (Arg.startsWith(QLatin1String("--"))) return Arg.mid(2);
  if (Arg.size() < 2) return {};
  if (Arg[0] != QLatin1Char('-') && Arg[0] != QLatin1Char('/')) return {};
  return Arg.mid(1);
}

const char* const KnownSwitches[] = {"demo", "hell", "protokoll",
                                     "einstellungen"};

}  // namespace

bool HasSwitch(const QStringList& Args, const QString& Word) {
  for (const QString& Arg : Args) {
    const QString Found = SwitchWord(Arg);
    if (!Found.isEmpty() && Found.compare(Word, Qt::CaseInsensitive) == 0)
      return true;
  }
  return false;
}

QString UnknownSwitchText(const QStringList& Args) {
  for (const QString& Arg : Args) {
    const QString Word = SwitchWord(Arg);
    const bool Known = std::any_of(
        std::begin(KnownSwitches), std::end(KnownSwitches),
        [&Word](const char* Switch) {
          return Word.compare(QLatin1String(Switch), Qt::CaseInsensitive) == 0;
        });
    if (Known) continue;
    return QStringLiteral(
               "kp-zentrovia: unbekannter Schalter \"%1\" – bekannt sind "
               "--demo, --hell, --protokoll, --einstellungen, --help und "
               "--version.")
        .arg(Arg);
  }
  return {};
}

TStartPlan PlanStart(const QStringList& Args) {
  TStartPlan Plan;
  Plan.Demo = HasSwitch(Args, QStringLiteral("demo"));
  if (!Plan.Demo) return Plan;
  // The demo: its own look, range, selection and size; the other switches
  // only count together with it.
  Plan.Skin = HasSwitch(Args, QStringLiteral("hell")) ? skLight : skDark;
  Plan.ChartRange = 2;
  Plan.SelectTarget = 1;
  Plan.ClientHeight = 800;
  Plan.ShowLogPage = HasSwitch(Args, QStringLiteral("protokoll"));
  Plan.OpenSettings = HasSwitch(Args, QStringLiteral("einstellungen"));
  Plan.Welcome = false;
  return Plan;
}

std::unique_ptr<TMonitorSession> OpenSession(const TStartPlan& Plan) {
  // Demo mode touches no files, not even the data folder that the user's
  // paths would create.
  if (Plan.Demo) {
    auto Session = std::make_unique<TMonitorSession>(DemoSessionSetup());
    StartDemo(*Session);
    return Session;
  }
  auto Session = std::make_unique<TMonitorSession>(DesktopSessionSetup());
  Session->Load();
  return Session;
}

TfrmMain::TfrmMain(const QStringList& Args,
                   std::unique_ptr<TUserPrompts> Prompts, QWidget* Parent)
    : TfrmMain(OpenSession(PlanStart(Args)), PlanStart(Args),
               std::move(Prompts), Parent) {}

TfrmMain::TfrmMain(std::unique_ptr<TMonitorSession> Session,
                   const TStartPlan& Plan,
                   std::unique_ptr<TUserPrompts> Prompts, QWidget* Parent)
    : QMainWindow(Parent),
      ui(std::make_unique<Ui::TfrmMain>()),
      FPrompts(Prompts ? std::move(Prompts) : std::make_unique<TUserPrompts>()),
      FSession(std::move(Session)),
      FPlan(Plan) {
  FormCreate();
}

TfrmMain::~TfrmMain() { FormDestroy(); }

// --- Building the window ----------------------------------------------------

namespace {

void SetupStatusBar(Ui::TfrmMain& Ui) {
  Ui.lblStatus->setContentsMargins(8, 0, 0, 0);
  Ui.sbMain->addWidget(Ui.lblStatus, 1);
}

// Text typed or pasted into a line edit keeps tabs and line breaks; a name
// or an address must not carry them into the INI file or a log line. They
// become blanks as they enter, and the edit shows what will be kept.
class TControlCharsToBlanks final : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& Input, int&) const override {
    if (HasControlChars(Input)) Input = BlankControlChars(Input);
    return Acceptable;
  }
};

// Long enough for 2000 addresses in a pasted list, short enough that typing
// in it stays quick.
constexpr int AddressInputMaxLength = 65536;

void SetupInputEdits(Ui::TfrmMain& Ui) {
  for (QLineEdit* Edit : {Ui.edAddress, Ui.edName})
    Edit->setValidator(new TControlCharsToBlanks(Edit));
  Ui.edAddress->setMaxLength(AddressInputMaxLength);
}

void SetupPortEdit(QLineEdit* Port) {
  Port->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9]*")), Port));
  Port->setMaxLength(5);
}

void CentreOnScreen(QWidget* Window) {
  const QScreen* Screen = QGuiApplication::primaryScreen();
  if (!Screen) return;
  QRect Frame = Window->frameGeometry();
  Frame.moveCenter(Screen->availableGeometry().center());
  Window->move(Frame.topLeft());
}

}  // namespace

// Every control of the form to its handler, also those of other concerns;
// the buttons that share a menu item trigger it.
void TfrmMain::ConnectControls() {
  connect(ui->btnAdd, &QPushButton::clicked, this, &TfrmMain::btnAddClick);
  connect(ui->btnApply, &QPushButton::clicked, this, &TfrmMain::btnApplyClick);
  const struct {
    QPushButton* Button;
    TMainActions::TShared Item;
  } SharedItems[] = {
      {ui->btnRemove, TMainActions::shRemove},
      {ui->btnPause, TMainActions::shPause},
      {ui->btnResetStats, TMainActions::shResetStats},
      {ui->btnStart, TMainActions::shStart},
      {ui->btnExportTargets, TMainActions::shExportStatistics},
      {ui->btnSettings, TMainActions::shSettings},
      {ui->btnExportLog, TMainActions::shExportLog},
      {ui->btnOpenLogDir, TMainActions::shOpenLogFolder},
  };
  for (const auto& Entry : SharedItems)
    connect(Entry.Button, &QPushButton::clicked, FActions->Shared(Entry.Item),
            &QAction::trigger);

  connect(ui->cbMethod, &QComboBox::currentIndexChanged, this,
          &TfrmMain::cbMethodChange);
  connect(ui->chkEveryAddress, &QCheckBox::toggled, this,
          &TfrmMain::chkEveryAddressChange);
  connect(FTargets, &TTargetsPanel::SelectionChanged, this,
          &TfrmMain::sgTargetsSelChanged);
  // A sort by a header click keeps the selection; the chart's caption
  // names the row.
  connect(FTargets, &TTargetsPanel::SortChanged, this,
          &TfrmMain::UpdateChartTitle);
  // Queued: the edit must finish its own change before the text is cut.
  connect(ui->edAddress, &QLineEdit::textEdited, this,
          &TfrmMain::edAddressTextEdited, Qt::QueuedConnection);

  for (QLineEdit* Edit : {ui->edAddress, ui->edName, ui->edPort})
    Edit->installEventFilter(this);

  tmrUpdate->setInterval(UpdateIntervalMs);
  connect(tmrUpdate, &QTimer::timeout, this, &TfrmMain::tmrUpdateTimer);
}

// The menus, the context menu and the keys, with the window's own commands.
void TfrmMain::CreateActions() {
  TMainActions::TWindowCommands Commands;
  Commands.ImportTargets = [this] { ImportTargets(); };
  Commands.ExportTargetList = [this] { ExportTargetList(); };
  Commands.ExportStatistics = [this] { ExportStatistics(); };
  Commands.ExportLog = [this] { ExportLog(); };
  Commands.RemoveSelected = [this] { btnRemoveClick(); };
  Commands.ShowSettings = [this] { ShowSettings(); };
  Commands.ShowAbout = [this] { ShowAbout(); };
  Commands.Quit = [this] { QuitProgram(); };
  Commands.ShowTargetLog = [this](const TTarget* T) { ShowTargetLog(T); };
  Commands.ClearSort = [this] { ClearSort(); };
  Commands.AddViewActions = [this](QMenu& View) {
    FTargets->AddViewActions(View);
  };
  Commands.ChooseSkin = [this](TAppSkin Skin) { ChooseSkin(Skin); };
  Commands.ShowStatus = [this](const QString& Text) { ShowStatus(Text); };
  FActions = new TMainActions({this, ui->sgTargets, ui->tcMain}, *FSession,
                              *FTargets, *FPrompts, std::move(Commands), this);
  FActions->MarkSkin(FSkin.Kind());
}

// The last steps of a start: selection, size, page, the timer and the
// delayed calls the plan asks for.
void TfrmMain::FinishStart() {
  const TTargetList& Targets = FSession->Targets();
  if (FPlan.SelectTarget >= 0 && FPlan.SelectTarget < Targets.Count())
    SelectTarget(&Targets.At(FPlan.SelectTarget));
  if (FPlan.ClientHeight != height()) resize(width(), FPlan.ClientHeight);
  if (FPlan.ShowLogPage) ui->tcMain->setCurrentWidget(ui->tiLog);
  // What the session could not read at start; the message boxes wait for
  // the message loop, and so for the window.
  for (const QString& Problem : FSession->LoadProblems()) {
    ShowStatus(Problem);
    QTimer::singleShot(0, this, [this, Problem] { ShowMessage(Problem); });
  }
  if (FPlan.Welcome) FSession->Begin();  // auto-start or how to begin
  tmrUpdate->start();
  // Queued, so that they run once the message loop shows the window;
  // dropped when the window is gone before.
  if (FPlan.OpenSettings)
    QTimer::singleShot(DelayedCallMs, this, &TfrmMain::ShowSettings);
  if (FPlan.Welcome)
    QTimer::singleShot(DelayedCallMs, this,
                       [this] { FPrompts->ShowReviewPrompt(FSkin); });
}

void TfrmMain::FormCreate() {
  // The skin comes first: the controls take their look when they are made.
  FSkin.Activate(
      FPlan.Skin.value_or(SkinFromStoredName(FSession->ViewState().Skin)));

  ui->setupUi(this);
  tmrUpdate = new QTimer(this);
  tmrUpdate->setObjectName(QStringLiteral("tmrUpdate"));
  FTargets = new TTargetsPanel(*ui->sgTargets, *FSession, FSkin, this);
  FLog = new TOutageLogPanel(
      {ui->cbFilter, ui->chkOnlyOutages, ui->sgEvents, ui->lblLogInfo,
       ui->pnPathHops, ui->lblPathHops, ui->sgPathHops},
      *FSession, this);
  FStatus = new TStatusLine(*ui->lblStatus, *this, *FSession, {}, this);
  SetupStatusBar(*ui);
  SetupInputEdits(*ui);
  SetupPortEdit(ui->edPort);
  FChart =
      new TChartPanel({ui->pbChart, ui->lblChart, ui->cbRange, ui->spChart},
                      *FSession, FSkin, this);
  CreateActions();
  ConnectControls();
  ConnectSession();
  CreateAlertChannels();

  resize(1180, 760);
  CentreOnScreen(this);
  CreateLogo();
  FChart->FitBandHeight(ChartBandHeight);
  KeepInputRowClearOfLogo();
  ui->tcMain->setCurrentWidget(ui->tiMonitor);
  // The cursor waits in the address edit, so the first target can be typed
  // right away (otherwise the tab bar would take the focus).
  ui->edAddress->setFocus();

  for (const char* Text : CheckKindTexts)
    ui->cbMethod->addItem(QString::fromUtf8(Text));
  ui->cbMethod->setCurrentIndex(0);
  cbMethodChange();
  chkEveryAddressChange();

  ApplyViewState(FSession->ViewState());
  if (FPlan.ChartRange >= 0) FChart->SetRange(FPlan.ChartRange);
  GiveViewState();
  FollowLayoutChanges();

  FTargets->SyncRows();
  FTargets->RefreshAll();
  FLog->RebuildFilter();
  ShowSettingsSummary();
  UpdateChartTitle();
  UpdateButtons();
  FinishStart();
}

// --- Closing and destruction -------------------------------------------------

void TfrmMain::FormCloseQuery(bool& CanClose) {
  FSession->StopMonitoring(QStringLiteral("Programm beendet"));
  CanClose = true;
}

void TfrmMain::FormDestroy() {
  if (tmrUpdate) tmrUpdate->stop();
  delete FAlerts;
  FAlerts = nullptr;
  // The layout as the user leaves it, for the last save; then the session
  // tells the window nothing again.
  GiveViewState();
  FSession->Finish();
  FSession->disconnect(this);
  // The session goes before the widgets; the chart and the tables must not
  // ask it for anything while they are torn down.
  delete FActions;
  delete FChart;
  delete FTargets;
  delete FLog;
  FActions = nullptr;
  FChart = nullptr;
  FTargets = nullptr;
  FLog = nullptr;
}

// Enter adds, in all three input edits; every other key is the edit's own.
bool TfrmMain::EditKeyDown(QObject*, int Key) {
  if (Key != KeyEnter) return false;
  btnAddClick();
  return true;
}

void TfrmMain::closeEvent(QCloseEvent* Event) {
  // Into the tray, monitoring on, but only where the tray can give the
  // window back.
  if (!FQuitting && FSession->Settings().CloseToTray && FAlerts &&
      FAlerts->TrayShown()) {
    hide();
    Event->ignore();
    return;
  }
  FQuitting = false;
  bool CanClose = true;
  FormCloseQuery(CanClose);
  if (CanClose)
    Event->accept();
  else
    Event->ignore();
  if (CanClose) Q_EMIT Closed();
}

bool TfrmMain::eventFilter(QObject* Watched, QEvent* Event) {
  const bool IsInputEdit = Watched == ui->edAddress || Watched == ui->edName ||
                           Watched == ui->edPort;
  if (IsInputEdit && Event->type() == QEvent::KeyPress) {
    const int QtKey = static_cast<QKeyEvent*>(Event)->key();
    const bool Enter = QtKey == Qt::Key_Return || QtKey == Qt::Key_Enter;
    if (EditKeyDown(Watched, Enter ? KeyEnter : QtKey)) return true;
  }
  return QMainWindow::eventFilter(Watched, Event);
}
