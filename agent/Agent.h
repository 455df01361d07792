#pragma once
// The headless agent: the monitoring session of the desktop program on
// the same INI file, running its own update cycle as under the window, its
// figures served at /metrics, and the system's signals for the end and
// for a reload. Everything runs on the thread of the event loop.

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include "AgentOptions.h"
#include "InstanceLock.h"
#include "NoticeThrottle.h"
#include "WebView.h"

class TMemIniFile;
class TMetricsCollector;
class TMetricsServer;
class TMonitorSession;

class TAgent : public QObject {
  Q_OBJECT

 public:
  explicit TAgent(const TAgentOptions& Options, QObject* Parent = nullptr);
  ~TAgent() override;

  // Takes the INI file's lock, loads the session, opens the port and
  // starts monitoring. False with the German reason; nothing is written
  // then (no event, no save).
  bool Start(QString& Failure);
  // The end the normal way: the run stops with "Programm beendet", what is
  // buffered is written, the INI file is saved only when something changed.
  void Stop();
  // Settings, targets and the agent's own keys again from the INI file.
  void Reload();

  QString IniPath() const { return FIniPath; }
  QString ListenText() const;
  TMonitorSession& Session() const { return *FSession; }

 Q_SIGNALS:
  // A line for the operator (stderr, the journal under systemd).
  void Notice(const QString& Text);

 private:
  // The status page, the target pages and the JSON interface on the port.
  void StartWebView();
  void ApplyAgentSettings(bool AtStart);
  void StartRunWhenTargets();
  void SayOnce(const QString& Text);
  // The targets of the INI file this agent takes (its shard).
  int TakenTargetCount(const TMemIniFile& Ini) const;
  // Why the INI file as it is now names too many targets; empty when not.
  QString TooManyTargetsInFile() const;

  TAgentOptions FOptions;
  QString FIniPath;
  std::optional<TInstanceLock> FLock;
  std::unique_ptr<TMonitorSession> FSession;
  TMetricsCollector* FCollector = nullptr;
  TMetricsServer* FServer = nullptr;
  TWebContext FWeb;
  TNoticeThrottle FNotices;
};
