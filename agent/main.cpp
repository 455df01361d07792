// kp-zentrovia-agent: the monitoring of KP-Zentrovia without a window, its
// figures for Prometheus at /metrics.
#include <QCoreApplication>

#include <cstdio>

#include "Agent.h"
#include "AgentOptions.h"
#include "AgentSignals.h"
#include "SystemdNotify.h"

namespace {

void Say(FILE* Stream, const QString& Text) {
  std::fputs(qUtf8Printable(Text), Stream);
  if (!Text.endsWith(QLatin1Char('\n'))) std::fputc('\n', Stream);
  std::fflush(Stream);
}

const QString Prefix = QStringLiteral("kp-zentrovia-agent: ");

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  // Named in the lock file, so that a second program learns who holds it.
  QCoreApplication::setApplicationName(QStringLiteral("kp-zentrovia-agent"));
  QCoreApplication::setApplicationVersion(QStringLiteral(ZENTROVIA_VERSION));

  QStringList Args = QCoreApplication::arguments();
  Args.removeFirst();
  TAgentOptions Options;
  QString Error;
  if (!ParseAgentOptions(Args, Options, Error)) {
    Say(stderr, Prefix + Error);
    return 2;
  }
  if (Options.Action == TAgentOptions::aaHelp) {
    Say(stdout, AgentUsageText());
    return 0;
  }
  if (Options.Action == TAgentOptions::aaVersion) {
    Say(stdout, AgentVersionText());
    return 0;
  }

  // Before the start, so that a signal during it waits for the event loop.
  TAgentSignals Signals;
  TAgent Agent(Options);
  QObject::connect(&Agent, &TAgent::Notice,
                   [](const QString& Text) { Say(stderr, Prefix + Text); });
  QString Failure;
  if (!Agent.Start(Failure)) {
    Say(stderr, Prefix + Failure);
    return 1;
  }
  const QString Where = QStringLiteral("Messwerte unter http://%1/metrics")
                            .arg(Agent.ListenText());
  Say(stderr,
      Prefix + Where +
          QStringLiteral(", Einstellungsdatei %1").arg(Agent.IniPath()));
  // Only now: it listens and monitors.
  TSystemdNotifier Systemd;
  Systemd.Ready(Where);

  QObject::connect(&Signals, &TAgentSignals::ReloadRequested, &Agent,
                   &TAgent::Reload);
  QObject::connect(
      &Signals, &TAgentSignals::TerminateRequested, &Agent,
      [&Agent, &Systemd](int Signal) {
        Systemd.Stopping();
        Agent.Stop();
        Say(stderr,
            Prefix + QStringLiteral("beendet (Signal %1).").arg(Signal));
        QCoreApplication::exit(0);
      });
  return QCoreApplication::exec();
}
