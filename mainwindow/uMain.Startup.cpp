// Placeholder: this concern is not built yet.
#include "uMain.h"
#include <QCloseEvent>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>

#include "GridModel.h"
#include "ui_uMain.h"

TfrmMain::TfrmMain(const QStringList& Args,
                   std::unique_ptr<TUserPrompts> Prompts, QWidget* Parent)
    : QMainWindow(Parent),
      ui(std::make_unique<Ui::TfrmMain>()),
      FPrompts(Prompts ? std::move(Prompts) : std::make_unique<TUserPrompts>()),
      FArgs(Args) {
  FormCreate();
}

TfrmMain::~TfrmMain() { FormDestroy(); }

QString TfrmMain::AppDataDir() {
  const QString Dir =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
      QStringLiteral("/KP-Zentrovia");
  QDir().mkpath(Dir);
  return Dir;
}

QString TfrmMain::IniPath() {
  return AppDataDir() + QStringLiteral("/Zentrovia.ini");
}

QString TfrmMain::DefaultLogDir() {
  return AppDataDir() + QStringLiteral("/Protokoll");
}

bool TfrmMain::HasSwitch(const QString&) const { return false; }

void TfrmMain::FormCreate() {
  ui->setupUi(this);
  tmrUpdate = new QTimer(this);
  FTargetsModel = new TGridModel(this);
  FEventsModel = new TGridModel(this);
}

void TfrmMain::FormCloseQuery(bool& CanClose) { CanClose = true; }

void TfrmMain::FormDestroy() {}

bool TfrmMain::EditKeyDown(QObject*, int) { return false; }

void TfrmMain::closeEvent(QCloseEvent* Event) {
  bool CanClose = true;
  FormCloseQuery(CanClose);
  if (CanClose)
    Event->accept();
  else
    Event->ignore();
}

bool TfrmMain::eventFilter(QObject* Watched, QEvent* Event) {
  return QMainWindow::eventFilter(Watched, Event);
}

void TfrmMain::resizeEvent(QResizeEvent* Event) {
  QMainWindow::resizeEvent(Event);
}
