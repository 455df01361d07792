#pragma once
// The real kp-zentrovia-agent as a child process of a test, in a folder of
// its own (XDG_CONFIG_HOME), listening on a free loopback port; and a small
// blocking HTTP client for its /metrics and Prometheus's API.
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <grp.h>
#include <signal.h>
#include <unistd.h>

#include <functional>

struct THttpReply {
  int Status = 0;  // 0: no answer
  QByteArray Head;
  QByteArray Body;
};

// One request on a connection of its own; HTTP/1.0, so the server closes.
inline THttpReply HttpGet(quint16 Port, const QByteArray& Target,
                          const QByteArray& Method = "GET",
                          const QByteArray& ExtraHeaders = {},
                          int TimeoutMs = 10000) {
  THttpReply Reply;
  QTcpSocket Socket;
  Socket.connectToHost(QStringLiteral("127.0.0.1"), Port);
  if (!Socket.waitForConnected(TimeoutMs)) return Reply;
  Socket.write(Method + ' ' + Target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" +
               ExtraHeaders + "\r\n");
  QByteArray All;
  QElapsedTimer Clock;
  Clock.start();
  static const QRegularExpression Length(
      QStringLiteral("\r\nContent-Length: *(\\d+)"),
      QRegularExpression::CaseInsensitiveOption);
  while (Clock.elapsed() < TimeoutMs) {
    if (Socket.waitForReadyRead(200)) All += Socket.readAll();
    if (Socket.state() != QAbstractSocket::ConnectedState) break;
    const qsizetype End = All.indexOf("\r\n\r\n");
    if (End < 0) continue;
    // A HEAD answer ends with its headers, any other after its length.
    if (Method == "HEAD") break;
    const auto M = Length.match(QString::fromLatin1(All.left(End)));
    if (M.hasMatch() && All.size() - End - 4 >= M.captured(1).toLongLong())
      break;
  }
  All += Socket.readAll();
  const qsizetype Split = All.indexOf("\r\n\r\n");
  if (Split < 0) return Reply;
  Reply.Head = All.left(Split);
  Reply.Body = All.mid(Split + 4);
  const QList<QByteArray> First = Reply.Head.split('\n').first().split(' ');
  Reply.Status = First.size() > 1 ? First[1].toInt() : 0;
  return Reply;
}

// Waits up to TimeoutMs for Done, looking every 100 ms.
inline bool WaitFor(const std::function<bool()>& Done, int TimeoutMs) {
  QElapsedTimer Clock;
  Clock.start();
  while (!Done()) {
    if (Clock.elapsed() > TimeoutMs) return false;
    QThread::msleep(100);
  }
  return true;
}

class TAgentProcess {
 public:
  // Folder: the configuration folder (XDG_CONFIG_HOME) the agent gets;
  // Extra: more variables of its environment.
  explicit TAgentProcess(const QString& Folder,
                         const QProcessEnvironment& Extra = {})
      : FFolder(Folder) {
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(Extra);
    Env.insert(QStringLiteral("XDG_CONFIG_HOME"), Folder);
    Env.insert(QStringLiteral("XDG_STATE_HOME"), Folder + "/state");
    // Never the service manager of whoever runs the tests.
    for (const char* Name : {"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID"})
      Env.remove(QString::fromLatin1(Name));
    FProcess.setProcessEnvironment(Env);
    // Into files: they fill without an event loop in the test.
    FProcess.setStandardOutputFile(FOutput.filePath("stdout"));
    FProcess.setStandardErrorFile(FOutput.filePath("stderr"));
  }
  ~TAgentProcess() {
    if (FProcess.state() != QProcess::NotRunning) {
      FProcess.kill();
      FProcess.waitForFinished(5000);
    }
  }

  void SetEnv(const QString& Name, const QString& Value) {
    QProcessEnvironment Env = FProcess.processEnvironment();
    Env.insert(Name, Value);
    FProcess.setProcessEnvironment(Env);
  }

  // Starts the agent; with Listening, waits for its start line and reads
  // the port from it.
  bool Start(const QStringList& Args, bool Listening = true) {
    FProcess.start(QStringLiteral(ZENTROVIA_AGENT_BIN), Args);
    if (!FProcess.waitForStarted(5000)) return false;
    if (!Listening) return true;
    static const QRegularExpression Line(
        QStringLiteral("Messwerte unter http://\\S+:(\\d+)/metrics"));
    return WaitFor(
               [&] {
                 const auto M = Line.match(Stderr());
                 if (M.hasMatch()) FPort = quint16(M.captured(1).toUInt());
                 return M.hasMatch() ||
                        FProcess.state() == QProcess::NotRunning;
               },
               15000) &&
           FPort != 0;
  }
  // The port from the INI file's folder: "--listen 127.0.0.1:0".
  static QStringList Args(const QString& Ini) {
    return {"--config", Ini, "--listen", "127.0.0.1:0"};
  }

  // Starts the agent as an ordinary user: no capability, no groups (the
  // test must run as root).
  void RunAsUser(uid_t Uid, gid_t Gid) {
    FProcess.setChildProcessModifier([Uid, Gid] {
      if (setgroups(0, nullptr) != 0 || setresgid(Gid, Gid, Gid) != 0 ||
          setresuid(Uid, Uid, Uid) != 0)
        _exit(126);
    });
  }

  void Signal(int Number) { ::kill(pid_t(FProcess.processId()), Number); }
  // Waits for the end; the exit code, -1 when it did not end or crashed.
  int Finish(int TimeoutMs = 15000) {
    if (!FProcess.waitForFinished(TimeoutMs)) return -1;
    return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode()
                                                         : -1;
  }
  QString Stderr() const {
    return QString::fromUtf8(ReadFile(FOutput.filePath("stderr")));
  }
  QString Stdout() const {
    return QString::fromUtf8(ReadFile(FOutput.filePath("stdout")));
  }
  qint64 Pid() const { return FProcess.processId(); }
  quint16 Port() const { return FPort; }
  THttpReply Metrics() { return HttpGet(FPort, "/metrics"); }

 private:
  static QByteArray ReadFile(const QString& Path) {
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
  }

  QString FFolder;
  QTemporaryDir FOutput;
  QProcess FProcess;
  quint16 FPort = 0;
};

inline bool WriteText(const QString& Path, const QByteArray& Text) {
  QDir().mkpath(QFileInfo(Path).absolutePath());
  QFile File(Path);
  return File.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
         File.write(Text) == Text.size();
}

// The value of one sample in a scrape, empty when it is not there.
inline QString SampleValue(const QByteArray& Scrape, const QString& Series) {
  for (const QByteArray& Line : Scrape.split('\n'))
    if (Line.startsWith(Series.toUtf8() + ' '))
      return QString::fromUtf8(Line.mid(Series.toUtf8().size() + 1));
  return {};
}

inline QByteArray ReadBytes(const QString& Path) {
  QFile File(Path);
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// An INI file with these targets ("Adresse=…" lines, more keys after CR LF),
// monitored every second, the log folder beside it.
inline QByteArray AgentIni(const QString& LogDir, const QStringList& Targets,
                           const QByteArray& More = {}) {
  QByteArray Text =
      "[Ueberwachung]\r\nIntervallSek=1\r\nTimeoutMs=500\r\n"
      "AusfallNach=2\r\n[Protokoll]\r\nOrdner=" +
      LogDir.toUtf8() + "\r\n" + More +
      "[Ziele]\r\nAnzahl=" + QByteArray::number(Targets.size()) + "\r\n";
  for (int I = 0; I < Targets.size(); ++I)
    Text += "[Ziel." + QByteArray::number(I + 1) + "]\r\n" +
            Targets[I].toUtf8() + "\r\n";
  return Text;
}
