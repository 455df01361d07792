#include "Agent.h"

#include <QDateTime>
#include <QFileInfo>

#include "AgentSettings.h"
#include "AppPaths.h"
#include "Clock.h"
#include "IniFile.h"
#include "MetricsCollector.h"
#include "MetricsServer.h"
#include "MonitorSession.h"

namespace {

// The desktop program's update cycle.
constexpr int TickMs = 250;

}  // namespace

TAgent::TAgent(const TAgentOptions& Options, QObject* Parent)
    : QObject(Parent), FOptions(Options), FNotices(SystemClock()) {
  FIniPath = Options.ConfigPath.isEmpty()
                 ? DefaultIniPath()
                 : QFileInfo(Options.ConfigPath).absoluteFilePath();
  FTimer.setInterval(TickMs);
  connect(&FTimer, &QTimer::timeout, this, &TAgent::Tick);
}

TAgent::~TAgent() {
  // Server and collector read the session: they go first.
  delete FServer;
  delete FCollector;
}

bool TAgent::Start(QString& Failure) {
  // A file named on the command line must be there; the default one may
  // be missing at a first start, and the agent then waits for targets.
  const bool Exists = QFileInfo::exists(FIniPath);
  if (Exists || !FOptions.ConfigPath.isEmpty()) {
    Failure = IniReadFailure(FIniPath);
    if (!Failure.isEmpty()) return false;
  }
  FLock.emplace(FIniPath);
  if (!FLock->TryLock()) {
    Failure = FLock->RefusalText();
    return false;
  }

  FSession = std::make_unique<TMonitorSession>(DesktopSessionSetup(FIniPath));
  connect(FSession.get(), &TMonitorSession::StatusMessage, this,
          &TAgent::SayOnce);
  connect(FSession.get(), &TMonitorSession::UserMessage, this,
          &TAgent::SayOnce);
  FSession->Load();
  // Files the session could not read (a pipe or a folder at the log's path)
  // are said like any other notice.
  for (const QString& Problem : FSession->LoadProblems()) SayOnce(Problem);
  FCollector = new TMetricsCollector(
      *FSession, double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
  ApplyAgentSettings(true);

  FServer = new TMetricsServer([this](const QByteArray& Accept) {
    const TExpositionFormat Format = NegotiateFormat(Accept.toStdString());
    return TMetricsPage{QByteArray::fromStdString(FCollector->Render(Format)),
                        ContentType(Format)};
  });
  if (!FServer->Listen(FOptions.ListenHost, FOptions.ListenPort, Failure))
    return false;
  // After the tick (connected first): scrapes share a page within a cycle.
  connect(&FTimer, &QTimer::timeout, FServer, &TMetricsServer::NewCycle);

  StartRunWhenTargets();
  FTimer.start();
  return true;
}

void TAgent::Stop() {
  FTimer.stop();
  if (!FSession) return;
  FSession->StopMonitoring(QStringLiteral("Programm beendet"));
  FSession->Finish();
}

void TAgent::Reload() {
  if (!FSession) return;
  const TMonitorSession::TReloadOutcome Outcome = FSession->Reload();
  FCollector->NoteReload(Outcome.Done);
  if (!Outcome.Done) {
    // Counted every time, said once (again at most once a minute): a burst
    // of signals during a rewrite must not flood the journal.
    SayOnce(QStringLiteral("Einstellungsdatei nicht neu gelesen: ") +
            Outcome.Failure +
            QStringLiteral(" Es gilt weiter der bisherige Stand."));
    return;
  }
  ApplyAgentSettings(false);
  StartRunWhenTargets();
}

QString TAgent::ListenText() const {
  return FServer ? FServer->ListenText() : QString();
}

void TAgent::Tick() {
  QElapsedTimer Took;
  Took.start();
  FSession->Tick();
  FCollector->ObserveCycle(double(Took.nsecsElapsed()) / 1e9);
}

void TAgent::ApplyAgentSettings(bool AtStart) {
  const TAgentSettings S = TAgentSettings::FromIni(TMemIniFile(FIniPath));
  if (!S.Warning.isEmpty()) Q_EMIT Notice(S.Warning);
  if (!AtStart && S.Buckets != FCollector->Buckets())
    Q_EMIT Notice(QStringLiteral(
        "Neue Histogrammgrenzen: die Antwortzeit-Histogramme beginnen neu."));
  FCollector->SetBuckets(S.Buckets);
}

void TAgent::StartRunWhenTargets() {
  if (FSession->Targets().IsEmpty()) {
    Q_EMIT Notice(QStringLiteral("Keine Ziele in %1: Ziele eintragen und "
                                 "SIGHUP senden (systemctl reload "
                                 "kp-zentrovia-agent).")
                      .arg(FIniPath));
    return;
  }
  if (!FSession->Running()) FSession->StartMonitoring();
}

void TAgent::SayOnce(const QString& Text) {
  if (FNotices.Admit(Text)) Q_EMIT Notice(Text);
}
