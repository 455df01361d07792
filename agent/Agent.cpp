#include "Agent.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

#include "AgentSettings.h"
#include "AppPaths.h"
#include "Clock.h"
#include "IniFile.h"
#include "MetricsCollector.h"
#include "MetricsServer.h"
#include "MonitorSession.h"
#include "WebRoutes.h"

TAgent::TAgent(const TAgentOptions& Options, QObject* Parent)
    : QObject(Parent), FOptions(Options), FNotices(SystemClock()) {
  FIniPath = Options.ConfigPath.isEmpty()
                 ? DefaultIniPath()
                 : QFileInfo(Options.ConfigPath).absoluteFilePath();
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

  // The limit before the load: 60 000 targets are not even made.
  const TMemIniFile Ini(FIniPath);
  const TAgentSettings Settings = TAgentSettings::FromIni(Ini);
  const int Count = TakenTargetCount(Ini);
  Failure = TooManyTargetsText(Count, Settings.MaxTargets);
  if (!Failure.isEmpty()) return false;
  TMonitorSession::TSetup Setup = DesktopSessionSetup(FIniPath);
  Setup.KeepHistory = Settings.KeepsHistoryFor(Count);
  // Without charts nothing reads the minutes: at 50 000 targets their
  // file would grow by several hundred MB a day.
  if (!Setup.KeepHistory) Setup.HistoryDir.clear();
  const bool KeepsHistory = Setup.KeepHistory;
  if (!FOptions.Shard.IsWhole())
    Setup.TakesTarget = [Shard = FOptions.Shard](const TTargetEntry& E) {
      return Shard.Takes(E);
    };
  FSession = std::make_unique<TMonitorSession>(std::move(Setup));
  // Whatever the session tells, infos included: the journal is the
  // agent's status line.
  connect(FSession.get(), &TMonitorSession::Message, this,
          [this](const TOutcome& Told) { SayOnce(Told.Text); });
  FSession->Load();
  if (const QString History =
          HistoryNotice(KeepsHistory, FSession->Targets().Count(),
                        FSession->Settings().HistoryDays);
      !History.isEmpty())
    Q_EMIT Notice(History);
  // Files the session could not read (a pipe or a folder at the log's path)
  // are said like any other notice.
  for (const QString& Problem : FSession->LoadProblems()) SayOnce(Problem);
  FCollector = new TMetricsCollector(
      *FSession, double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
  connect(FSession.get(), &TMonitorSession::CycleEnded, FCollector,
          &TMetricsCollector::ObserveCycle);
  if (!FOptions.Shard.IsWhole())
    FCollector->SetCommonLabels("shard=\"" +
                                FOptions.Shard.Text().toStdString() + '"');
  ApplyAgentSettings(true);

  FServer = new TMetricsServer([this](const QByteArray& Accept,
                                      const QByteArray& Encoding,
                                      TMetricsServer::TPageDone Done) {
    const TExpositionFormat Format = NegotiateFormat(Accept.toStdString());
    // The cycle's page itself, not a copy of it.
    FCollector->RequestPage(
        Format, AcceptsGzip(Encoding.toStdString()),
        [Format, Done = std::move(Done)](TPagePtr Page) {
          const QByteArray Body = Page->Body;
          Done(TMetricsPage{Body, ContentType(Format),
                            Page->Gzip ? QByteArray("gzip") : QByteArray(),
                            std::move(Page)});
        });
  });
  StartWebView();
  if (!FServer->Listen(FOptions.ListenHost, FOptions.ListenPort, Failure))
    return false;

  StartRunWhenTargets();
  return true;
}

void TAgent::StartWebView() {
  // The web view reads the session through its const view only. Its hooks
  // for a target's group and its smoke band (the p10 … p90 of the
  // link-quality minutes) stay empty until the session provides them.
  FWeb.Session = FSession.get();
  FWeb.Version = QStringLiteral(ZENTROVIA_VERSION);
  FWeb.AgentStart = FSession->Clock().Now();
  FServer->SetWebRender([this](const QByteArray& Path,
                               const QByteArray& Query) {
    return WebAnswer(FWeb,
                     QString::fromUtf8(QByteArray::fromPercentEncoding(Path)),
                     QUrlQuery(QString::fromUtf8(Query)));
  });
}

void TAgent::Stop() {
  if (!FSession) return;
  FSession->StopMonitoring(QStringLiteral("Programm beendet"));
  FSession->Finish();
}

void TAgent::Reload() {
  if (!FSession) return;
  if (const QString TooMany = TooManyTargetsInFile(); !TooMany.isEmpty()) {
    FCollector->NoteReload(false);
    SayOnce(QStringLiteral("Einstellungsdatei nicht neu gelesen: ") + TooMany +
            QStringLiteral(" Es gilt weiter der bisherige Stand."));
    return;
  }
  const TMonitorSession::TReloadOutcome Outcome = FSession->Reload();
  FCollector->NoteReload(Outcome.Ok());
  if (!Outcome.Ok()) {
    // Counted every time, said once (again at most once a minute): a burst
    // of signals during a rewrite must not flood the journal.
    SayOnce(QStringLiteral("Einstellungsdatei nicht neu gelesen: ") +
            Outcome.Text +
            QStringLiteral(" Es gilt weiter der bisherige Stand."));
    return;
  }
  ApplyAgentSettings(false);
  StartRunWhenTargets();
}

QString TAgent::ListenText() const {
  return FServer ? FServer->ListenText() : QString();
}

void TAgent::ApplyAgentSettings(bool AtStart) {
  const TAgentSettings S = TAgentSettings::FromIni(TMemIniFile(FIniPath));
  if (!S.Warning.isEmpty()) Q_EMIT Notice(S.Warning);
  if (!AtStart && S.Buckets != FCollector->Buckets())
    Q_EMIT Notice(QStringLiteral(
        "Neue Histogrammgrenzen: die Antwortzeit-Histogramme beginnen neu."));
  FCollector->SetBuckets(S.Buckets);
  FCollector->SetSeriesSet(S.Series);
}

int TAgent::TakenTargetCount(const TMemIniFile& Ini) const {
  const QList<TTargetEntry> Entries = ReadTargetEntries(Ini);
  if (FOptions.Shard.IsWhole()) return int(Entries.size());
  return int(std::count_if(
      Entries.begin(), Entries.end(),
      [this](const TTargetEntry& E) { return FOptions.Shard.Takes(E); }));
}

QString TAgent::TooManyTargetsInFile() const {
  const TMemIniFile Ini(FIniPath);
  return TooManyTargetsText(TakenTargetCount(Ini),
                            TAgentSettings::FromIni(Ini).MaxTargets);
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
