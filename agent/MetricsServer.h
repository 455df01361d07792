#pragma once
// The agent's HTTP side: GET (and HEAD) of /metrics and nothing else, on
// Qt HttpServer in the session's own event loop. A request can neither
// change anything nor tie the agent up: Qt HttpServer sets no limits of
// its own, so every connection is watched here: a request may be at most
// MaxRequestBytes long and must be complete within RequestTimeoutMs, an
// idle or stalled connection is closed after IdleTimeoutMs, and at most
// MaxConnections are open at once (more are closed at once).

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QString>

#include <functional>

class QTcpServer;

struct TMetricsPage {
  QByteArray Body;
  QByteArray ContentType;
};

class TMetricsServer : public QAbstractHttpServer {
  Q_OBJECT

 public:
  struct TLimits {
    int MaxConnections = 16;
    qint64 MaxRequestBytes = 16 * 1024;
    int RequestTimeoutMs = 10000;
    int IdleTimeoutMs = 30000;
  };
  // Builds the page for a request's Accept header; runs on the server's
  // thread (the session's).
  using TRender = std::function<TMetricsPage(const QByteArray& Accept)>;

  explicit TMetricsServer(TRender Render, QObject* Parent = nullptr);
  TMetricsServer(TRender Render, const TLimits& Limits,
                 QObject* Parent = nullptr);

  // Listens on Host (an address or a name that resolves to one) and Port
  // (0: a free port the system chooses). False with a German reason.
  bool Listen(const QString& Host, quint16 Port, QString& Failure);
  // "127.0.0.1:9469", "[::1]:9469" once listening.
  QString ListenText() const;
  quint16 Port() const;

 protected:
  bool handleRequest(const QHttpServerRequest& Request,
                     QTcpSocket* Socket) override;
  void missingHandler(const QHttpServerRequest& Request,
                      QTcpSocket* Socket) override;

 private:
  TRender FRender;
  TLimits FLimits;
  QTcpServer* FTcp = nullptr;
};
