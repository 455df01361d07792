#pragma once
// A real Prometheus on loopback for a test: its own configuration, storage
// and port, asked through its HTTP query API. Skipped by the caller when
// the program is missing (Debian package prometheus).
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QUrl>

#include "AgentProcess.h"

inline quint16 FreeLoopbackPort() {
  QTcpServer Probe;
  Probe.listen(QHostAddress::LocalHost, 0);
  return Probe.serverPort();
}

class TPrometheusProcess {
 public:
  static QString Program() {
    return QStandardPaths::findExecutable(QStringLiteral("prometheus"));
  }

  // Writes Config as prometheus.yml into Folder and starts Prometheus on a
  // free loopback port with the Extra switches; true once it is ready.
  bool Start(const QString& Folder, const QByteArray& Config,
             const QStringList& Extra = {}) {
    FFolder = Folder;
    if (!WriteText(Folder + "/prometheus.yml", Config)) return false;
    FPort = FreeLoopbackPort();
    FProcess.setStandardOutputFile(Folder + "/prometheus.log");
    FProcess.setStandardErrorFile(Folder + "/prometheus.log");
    FProcess.start(
        Program(),
        QStringList{
            "--config.file=" + Folder + "/prometheus.yml",
            "--storage.tsdb.path=" + Folder + "/tsdb",
            QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(FPort),
            "--log.level=warn"} +
            Extra);
    return FProcess.waitForStarted(10000) &&
           WaitFor([&] { return HttpGet(FPort, "/-/ready").Status == 200; },
                   60000);
  }
  ~TPrometheusProcess() {
    if (FProcess.state() == QProcess::NotRunning) return;
    FProcess.terminate();
    if (!FProcess.waitForFinished(10000)) FProcess.kill();
    FProcess.waitForFinished(5000);
  }

  // The result list of an instant query.
  QJsonArray Query(const QString& Expression) const {
    const THttpReply R = HttpGet(
        FPort, "/api/v1/query?query=" + QUrl::toPercentEncoding(Expression),
        "GET", {}, 30000);
    return QJsonDocument::fromJson(R.Body)
        .object()["data"]
        .toObject()["result"]
        .toArray();
  }
  // The value of a query with one result; -1 without one.
  double Scalar(const QString& Expression) const {
    const QJsonArray Result = Query(Expression);
    return Result.size() == 1 ? Result[0]
                                    .toObject()["value"]
                                    .toArray()[1]
                                    .toString()
                                    .toDouble()
                              : -1;
  }
  // The scrape targets' health, "up" for each when all went well.
  QJsonArray ActiveTargets() const {
    return QJsonDocument::fromJson(HttpGet(FPort, "/api/v1/targets").Body)
        .object()["data"]
        .toObject()["activeTargets"]
        .toArray();
  }
  std::string Log() const {
    return ReadBytes(FFolder + "/prometheus.log").toStdString();
  }
  qint64 Pid() const { return FProcess.processId(); }

 private:
  QString FFolder;
  QProcess FProcess;
  quint16 FPort = 0;
};

// A scrape configuration for the agents on these loopback ports, every
// Seconds, job "zentrovia".
inline QByteArray ScrapeConfig(const QList<quint16>& Ports, int Seconds = 1,
                               const QByteArray& More = {}) {
  QByteArray Targets;
  for (const quint16 Port : Ports)
    Targets += (Targets.isEmpty() ? "" : ", ") + QByteArray("'127.0.0.1:") +
               QByteArray::number(Port) + "'";
  return "global:\n  scrape_interval: " + QByteArray::number(Seconds) +
         "s\n  scrape_timeout: " + QByteArray::number(Seconds) +
         "s\n  evaluation_interval: 1s\n" + More +
         "scrape_configs:\n  - job_name: zentrovia\n    static_configs:\n"
         "      - targets: [" +
         Targets + "]\n        labels: {site: test}\n";
}

// Count loopback ICMP targets 127.1.B.C, 250 per /24, named by number.
inline QStringList LoopbackTargets(int Count) {
  QStringList Targets;
  Targets.reserve(Count);
  for (int I = 0; I < Count; ++I)
    Targets.append(QStringLiteral("Adresse=127.%1.%2.%3\r\nBezeichnung=Z%4")
                       .arg(1 + I / 62500)
                       .arg((I / 250) % 250)
                       .arg(I % 250 + 1)
                       .arg(I + 1));
  return Targets;
}
