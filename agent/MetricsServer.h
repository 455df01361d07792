#pragma once
// The agent's HTTP side: GET (and HEAD) of /metrics and nothing else, a
// small HTTP/1.1 server in the session's own event loop. No client can
// take the agent's memory or lock Prometheus out:
// - a connection has at most one answer queued; the requests it pipelined
//   behind wait in its (bounded) receive buffer until that answer is out,
//   and the page is written in pieces from one rendering that every scrape
//   of the same update cycle shares; while the page is being made the
//   connection waits and the loop serves the others;
// - a request head is at most MaxRequestBytes and must arrive within
//   HeadTimeoutMs; a longer one is answered 414 or 431, a body over the
//   limit 413, each followed by the end of the connection;
// - at most MaxConnections are open. A new connection beyond them takes the
//   place of the one that has waited longest without a complete request,
//   or, when all have one, of the one whose client has taken nothing of its
//   answer for longest: a scrape always gets through. The place is taken
//   from an address that holds more than MaxPerAddress when there is one,
//   so one client address keeps only a few places once others need them
//   (a hard cap would let clients of the scraper's own address that
//   reconnect at once close it before its request is read);
// - "Connection: close" and HTTP/1.0 end the connection after the answer,
//   an idle one ends after IdleTimeoutMs.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "HttpRequest.h"
#include "WebRoutes.h"

class QHostAddress;
class QTcpServer;
class TMetricsConnection;

// One page as it goes out. Body may point into memory that Owner keeps
// alive (the rendered text, handed over without a copy): every answer that
// sends it holds Owner until the last byte is out.
struct TMetricsPage {
  QByteArray Body;
  QByteArray ContentType;
  QByteArray ContentEncoding;  // "gzip", or empty
  std::shared_ptr<const void> Owner;
};

// What the server sends for one request: status, extra header lines (each
// ending in CR LF) and the body; a HEAD answer sends the body's length only.
struct TMetricsAnswer {
  THttpStatus Status = THttpStatus::hsOk;
  QByteArray Headers;
  QByteArray Body;
  std::shared_ptr<const void> Owner;  // of Body's memory
  bool HeadOnly = false;
};

class TMetricsServer : public QObject {
  Q_OBJECT

 public:
  struct TLimits {
    int MaxConnections = 16;
    int MaxPerAddress = 4;
    qint64 MaxRequestBytes = 16 * 1024;
    int HeadTimeoutMs = 5000;
    int IdleTimeoutMs = 30000;
    // After the last answer of a connection: how long the rest of what the
    // client sends is read and dropped, so that the answer is not lost to
    // a reset.
    int LingerMs = 2000;
  };
  // The page for a request's Accept and Accept-Encoding headers, handed to
  // Done on the server's thread (the session's), at once or once it is
  // ready; until then the connection waits and the event loop goes on.
  // Every answer says that it varies by both.
  using TPageDone = std::function<void(const TMetricsPage& Page)>;
  using TRender = std::function<void(
      const QByteArray& Accept, const QByteArray& Encoding, TPageDone Done)>;
  // Every other path (the web view), from the request's path and query as
  // sent (percent-encoded); without one every other path is 404.
  using TWebRender = std::function<TWebAnswer(const QByteArray& Path,
                                              const QByteArray& Query)>;

  explicit TMetricsServer(TRender Render, QObject* Parent = nullptr);
  TMetricsServer(TRender Render, const TLimits& Limits,
                 QObject* Parent = nullptr);
  ~TMetricsServer() override;

  // Listens on Host (an address or a name that resolves to one; empty:
  // every address, IPv6 and IPv4) and Port (0: a free port the system
  // chooses). False with a German reason.
  bool Listen(const QString& Host, quint16 Port, QString& Failure);
  // "127.0.0.1:9469", "[::1]:9469", "[::]:9469" once listening.
  QString ListenText() const;
  quint16 Port() const;

  void SetWebRender(TWebRender Render) { FWeb = std::move(Render); }

 private:
  friend class TMetricsConnection;

  qint64 NowMs() const { return FClock.elapsed(); }
  // The answer to Request, handed to Done at once or (a page of /metrics)
  // once it is ready.
  void Answer(const THttpRequest& Request,
              const std::function<void(const TMetricsAnswer&)>& Done);
  void Closed(TMetricsConnection* Connection);
  void Admit();
  // The connection to close so that one from Peer fits; nullptr if it
  // fits.
  TMetricsConnection* Victim(const QHostAddress& Peer) const;
  void MakeRoomFor(const QHostAddress& Peer);

  TRender FRender;
  TWebRender FWeb;
  TLimits FLimits;
  QTcpServer* FTcp = nullptr;
  QElapsedTimer FClock;
  QList<TMetricsConnection*> FConnections;
};
