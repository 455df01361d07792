// Start-up and lifecycle of the main window: paths, command-line switches,
// the order in which the window is built and its state loaded, closing and
// destruction, and Enter in the input edits.
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include "GridModel.h"
#include "IniFile.h"
#include "PaintBox.h"
#include "uMain.h"
#include "ui_uMain.h"

namespace {

constexpr int UpdateIntervalMs = 250;
constexpr int DelayedCallMs = 500;
constexpr int ChartBandHeight = 210;
constexpr int KeyEnter = 13;

// The skin to activate before any control exists: demo mode has its own,
// otherwise the INI file decides (no file: the dark default).
TAppSkin StartSkin(bool Demo, bool Light) {
  if (Demo) return Light ? skLight : skDark;
  const QString Path = TfrmMain::IniPath();
  if (!QFileInfo::exists(Path)) return skDark;
  const TMemIniFile Ini(Path);
  return SkinFromStoredName(Ini.ReadString(QStringLiteral("Darstellung"),
                                           QStringLiteral("Skin"),
                                           SkinStoredName(skDark)));
}

}  // namespace

TfrmMain::TfrmMain(const QStringList& Args,
                   std::unique_ptr<TUserPrompts> Prompts, QWidget* Parent)
    : QMainWindow(Parent),
      ui(std::make_unique<Ui::TfrmMain>()),
      FPrompts(Prompts ? std::move(Prompts) : std::make_unique<TUserPrompts>()),
      FArgs(Args) {
  FormCreate();
}

TfrmMain::~TfrmMain() { FormDestroy(); }

// --- Paths: computed anew on every call, never cached ---------------------

QString TfrmMain::AppDataDir() {
  const QString Dir =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
      QStringLiteral("/KP-Zentrovia");
  QDir().mkpath(Dir);  // a failure shows later, when something is written
  return Dir;
}

QString TfrmMain::IniPath() {
  return AppDataDir() + QStringLiteral("/Zentrovia.ini");
}

QString TfrmMain::DefaultLogDir() {
  return AppDataDir() + QStringLiteral("/Protokoll");
}

// A switch is one parameter made of "-" or "/" and the word, any letter case.
bool TfrmMain::HasSwitch(const QString& Word) const {
  for (const QString& Arg : FArgs) {
    if (Arg.size() < 2) continue;
    if (Arg[0] != QLatin1Char('-') && Arg[0] != QLatin1Char('/')) continue;
    if (Arg.mid(1).compare(Word, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// --- Building the window ----------------------------------------------------

namespace {

// The models go onto the views before anything asks for a selection; the
// views helper only configures headers, widths and painting.
void AttachModels(Ui::TfrmMain& Ui, TGridModel* Targets, TGridModel* Events) {
  Ui.sgTargets->setModel(Targets);
  Ui.sgEvents->setModel(Events);
}

void SetupStatusBar(Ui::TfrmMain& Ui) {
  Ui.lblStatus->setContentsMargins(8, 0, 0, 0);
  Ui.sbMain->addWidget(Ui.lblStatus, 1);
}

void SetupPortEdit(QLineEdit* Port) {
  Port->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9]*")), Port));
  Port->setMaxLength(5);
}

// The chart band keeps its height when the window grows; only the table
// takes the extra room.
void SetupChartSplitter(QSplitter* Splitter) {
  Splitter->setStretchFactor(0, 1);
  Splitter->setStretchFactor(1, 0);
}

void SetChartBandHeight(QMainWindow* Window, QSplitter* Splitter, int Height) {
  Window->layout()->activate();
  Window->centralWidget()->layout()->activate();
  const int Total = Splitter->height() - Splitter->handleWidth();
  Splitter->setSizes({qMax(0, Total - Height), Height});
}

void CentreOnScreen(QWidget* Window) {
  const QScreen* Screen = QGuiApplication::primaryScreen();
  if (!Screen) return;
  QRect Frame = Window->frameGeometry();
  Frame.moveCenter(Screen->availableGeometry().center());
  Window->move(Frame.topLeft());
}

// Every control of the form to its handler, also those of other concerns.
void ConnectControls(TfrmMain& W) {
  Ui::TfrmMain& Ui = *W.ui;
  const auto OnClick = [&W](QPushButton* Button, void (TfrmMain::*Handler)()) {
    QObject::connect(Button, &QPushButton::clicked, &W, Handler);
  };
  OnClick(Ui.btnAdd, &TfrmMain::btnAddClick);
  OnClick(Ui.btnApply, &TfrmMain::btnApplyClick);
  OnClick(Ui.btnRemove, &TfrmMain::btnRemoveClick);
  OnClick(Ui.btnPause, &TfrmMain::btnPauseClick);
  OnClick(Ui.btnResetStats, &TfrmMain::btnResetStatsClick);
  OnClick(Ui.btnStart, &TfrmMain::btnStartClick);
  OnClick(Ui.btnExportTargets, &TfrmMain::btnExportTargetsClick);
  OnClick(Ui.btnSettings, &TfrmMain::btnSettingsClick);
  OnClick(Ui.btnExportLog, &TfrmMain::btnExportLogClick);
  OnClick(Ui.btnOpenLogDir, &TfrmMain::btnOpenLogDirClick);

  const auto OnChange = [&W](QComboBox* Box, void (TfrmMain::*Handler)()) {
    QObject::connect(Box, &QComboBox::currentIndexChanged, &W, Handler);
  };
  OnChange(Ui.cbMethod, &TfrmMain::cbMethodChange);
  OnChange(Ui.cbRange, &TfrmMain::cbRangeChange);
  OnChange(Ui.cbFilter, &TfrmMain::cbFilterChange);
  QObject::connect(Ui.chkOnlyOutages, &QCheckBox::toggled, &W,
                   &TfrmMain::cbFilterChange);
  Ui.pbChart->OnPaint = [&W](QPainter& Canvas) { W.pbChartPaint(Canvas); };

  const QItemSelectionModel* Selection = Ui.sgTargets->selectionModel();
  QObject::connect(Selection, &QItemSelectionModel::currentRowChanged, &W,
                   &TfrmMain::sgTargetsSelChanged);
  QObject::connect(Selection, &QItemSelectionModel::selectionChanged, &W,
                   &TfrmMain::sgTargetsSelChanged);

  for (QLineEdit* Edit : {Ui.edAddress, Ui.edName, Ui.edPort})
    Edit->installEventFilter(&W);

  W.tmrUpdate->setInterval(UpdateIntervalMs);
  QObject::connect(W.tmrUpdate, &QTimer::timeout, &W,
                   &TfrmMain::tmrUpdateTimer);
}

// The last steps of a demo start: the demo's range, target, height and tab.
void FinishDemoStart(TfrmMain& W) {
  Ui::TfrmMain& Ui = *W.ui;
  Ui.cbRange->setCurrentIndex(2);
  if (W.FTargets.size() >= 2) W.SelectTarget(W.FTargets[1].get());
  W.resize(W.width(), 800);
  W.tmrUpdate->start();
  if (W.HasSwitch(QStringLiteral("protokoll")))
    Ui.tcMain->setCurrentWidget(Ui.tiLog);
  if (W.HasSwitch(QStringLiteral("einstellungen")))
    QTimer::singleShot(DelayedCallMs, &W, &TfrmMain::ShowSettings);
}

void FinishNormalStart(TfrmMain& W) {
  if (W.FSettings.AutoStart && !W.FTargets.empty())
    W.StartMonitoring();  // sets its own status message
  else if (!W.FTargets.empty())
    W.ShowStatus(QStringLiteral(
        "Überwachung gestoppt – mit \"Überwachung starten\" (F5) beginnen."));
  else
    W.ShowStatus(
        QStringLiteral("Noch keine Ziele: Adresse eingeben und "
                       "\"Hinzufügen\" wählen (oder Eingabetaste)."));
  W.tmrUpdate->start();
  // Queued, so that it runs once the message loop shows the window; dropped
  // when the window is gone before.
  QTimer::singleShot(DelayedCallMs, &W,
                     [&W] { W.FPrompts->ShowReviewPrompt(); });
}

}  // namespace

void TfrmMain::FormCreate() {
  FTargets.clear();
  FById.clear();
  FView.clear();
  FEvents.clear();
  FEventRows.clear();
  FRawBuf.clear();
  FSortCol = -1;
  FSortAsc = true;
  FDemo = HasSwitch(QStringLiteral("demo"));
  // Demo mode touches no files, not even the data folder that
  // DefaultLogDir creates; the demo data bring their own log folder.
  FSettings.SetDefaults(FDemo ? QString() : DefaultLogDir());

  // The skin comes first: the controls take their look when they are made.
  ActivateSkin(StartSkin(FDemo, HasSwitch(QStringLiteral("hell"))));

  ui->setupUi(this);
  tmrUpdate = new QTimer(this);
  FTargetsModel = new TGridModel(this);
  FEventsModel = new TGridModel(this);
  AttachModels(*ui, FTargetsModel, FEventsModel);
  SetupStatusBar(*ui);
  SetupPortEdit(ui->edPort);
  SetupChartSplitter(ui->spChart);
  ConnectControls(*this);

  BuildMenus();
  resize(1180, 760);
  CentreOnScreen(this);
  CreateLogo();
  SetChartBandHeight(this, ui->spChart, ChartBandHeight);
  SetupGrids();
  CreateTargetMenu();
  ui->tcMain->setCurrentWidget(ui->tiMonitor);
  // The cursor waits in the address edit, so the first target can be typed
  // right away (otherwise the tab bar would take the focus).
  ui->edAddress->setFocus();

  for (const char* Text : CheckKindTexts)
    ui->cbMethod->addItem(QString::fromUtf8(Text));
  ui->cbMethod->setCurrentIndex(0);
  ui->cbRange->addItems(
      {QStringLiteral("5 Minuten"), QStringLiteral("15 Minuten"),
       QStringLiteral("1 Stunde"), QStringLiteral("6 Stunden"),
       QStringLiteral("24 Stunden")});
  ui->cbRange->setCurrentIndex(1);
  cbMethodChange();

  if (FDemo) {
    LoadDemoData();
  } else {
    LoadState();
    LoadOutageLog();
  }

  UpdateSortMarks();
  RedrawTargets();
  RebuildFilter();
  ShowSettingsSummary();
  UpdateChartTitle();
  UpdateButtons();

  if (FDemo)
    FinishDemoStart(*this);
  else
    FinishNormalStart(*this);
}

// --- Closing and destruction -------------------------------------------------

void TfrmMain::FormCloseQuery(bool& CanClose) {
  StopMonitoring(QStringLiteral("Programm beendet"));
  CanClose = true;
}

void TfrmMain::FormDestroy() {
  if (tmrUpdate) tmrUpdate->stop();
  if (FEngine) {
    FEngine->Shutdown();
    FEngine.reset();
  }
  FlushRaw();
  SaveState();

  // The views may still ask for cells while they are torn down: empty the
  // models before the lists they read from.
  FSuppressSel = true;
  if (FTargetsModel) FTargetsModel->Refill(0);
  if (FEventsModel) FEventsModel->Refill(0);
  FView.clear();
  FById.clear();
  FTargets.clear();
  FEvents.clear();
  FEventRows.clear();
  FRawBuf.clear();
}

// Enter adds, in all three input edits; every other key is the edit's own.
bool TfrmMain::EditKeyDown(QObject*, int Key) {
  if (Key != KeyEnter) return false;
  btnAddClick();
  return true;
}

void TfrmMain::closeEvent(QCloseEvent* Event) {
  bool CanClose = true;
  FormCloseQuery(CanClose);
  if (CanClose)
    Event->accept();
  else
    Event->ignore();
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

void TfrmMain::resizeEvent(QResizeEvent* Event) {
  QMainWindow::resizeEvent(Event);
}
