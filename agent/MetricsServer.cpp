#include "MetricsServer.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <unistd.h>

#include <algorithm>

namespace {

using TStatus = QHttpServerResponder::StatusCode;

// Watches one connection: how much a request sends and how long it takes,
// and how long the connection sits idle. Lives as a child of its socket.
class TConnectionGuard : public QObject {
 public:
  TConnectionGuard(QTcpSocket* Socket, const TMetricsServer::TLimits& Limits)
      : QObject(Socket), FSocket(Socket), FLimits(Limits) {
    setObjectName(Name);
    FRequestTimer.setSingleShot(true);
    FIdleTimer.setSingleShot(true);
    connect(&FRequestTimer, &QTimer::timeout, this, &TConnectionGuard::Close);
    connect(&FIdleTimer, &QTimer::timeout, this, &TConnectionGuard::Close);
    // Connected before the HTTP server's own handler, so this runs first
    // and sees each chunk before the parser takes it.
    connect(Socket, &QTcpSocket::readyRead, this, &TConnectionGuard::Received);
    // Queued, so it runs after the HTTP server took what it wanted: what is
    // left is the base against which the next chunk is measured.
    connect(
        Socket, &QTcpSocket::readyRead, this,
        [this] { FLeft = FSocket->bytesAvailable(); }, Qt::QueuedConnection);
    connect(Socket, &QTcpSocket::bytesWritten, this,
            [this] { FIdleTimer.start(FLimits.IdleTimeoutMs); });
    FIdleTimer.start(FLimits.IdleTimeoutMs);
  }

  // The socket's guard. Found by name: the class has no meta-object of
  // its own, so a search by type would take any child.
  static TConnectionGuard* Of(QTcpSocket* Socket) {
    return static_cast<TConnectionGuard*>(
        Socket->findChild<QObject*>(Name, Qt::FindDirectChildrenOnly));
  }

  // A whole request has been read: the next one starts its own count.
  void Answered() {
    FInRequest = false;
    FRequestTimer.stop();
    FIdleTimer.start(FLimits.IdleTimeoutMs);
  }

 private:
  void Received() {
    if (FClosing) return;
    if (!FInRequest) {
      FInRequest = true;
      FReceived = 0;
      FRequestTimer.start(FLimits.RequestTimeoutMs);
    }
    const qint64 Buffered = FSocket->bytesAvailable();
    FReceived += std::max<qint64>(0, Buffered - FLeft);
    FLeft = Buffered;
    FIdleTimer.start(FLimits.IdleTimeoutMs);
    // The parser keeps an unfinished request in the socket's buffer, whose
    // size is the limit: a full buffer is a request too long.
    if (FReceived > FLimits.MaxRequestBytes ||
        Buffered >= FLimits.MaxRequestBytes)
      Close();
  }

  // Deferred: the HTTP server's handler of the same chunk still runs.
  void Close() {
    FRequestTimer.stop();
    FIdleTimer.stop();
    QMetaObject::invokeMethod(FSocket, &QTcpSocket::abort,
                              Qt::QueuedConnection);
    // Nothing more of this connection reaches the parser.
    FSocket->setReadBufferSize(1);
    FClosing = true;
  }

  static inline const QString Name = QStringLiteral("zentrovia-guard");

  QTcpSocket* FSocket;
  const TMetricsServer::TLimits& FLimits;
  QTimer FRequestTimer;
  QTimer FIdleTimer;
  qint64 FReceived = 0;
  qint64 FLeft = 0;  // bytes the parser left in the buffer
  bool FInRequest = false;
  bool FClosing = false;
};

// Hands the HTTP server only connections it may take, each with a guard.
class TGuardedTcpServer : public QTcpServer {
 public:
  TGuardedTcpServer(const TMetricsServer::TLimits& Limits, QObject* Parent)
      : QTcpServer(Parent), FLimits(Limits) {}

 protected:
  void incomingConnection(qintptr Descriptor) override {
    if (FOpen >= FLimits.MaxConnections) {
      ::close(int(Descriptor));
      return;
    }
    auto* Socket = new QTcpSocket(this);
    if (!Socket->setSocketDescriptor(Descriptor)) {
      delete Socket;
      ::close(int(Descriptor));
      return;
    }
    Socket->setReadBufferSize(FLimits.MaxRequestBytes);
    new TConnectionGuard(Socket, FLimits);
    ++FOpen;
    connect(Socket, &QObject::destroyed, this, [this] { --FOpen; });
    addPendingConnection(Socket);
  }

 private:
  const TMetricsServer::TLimits& FLimits;
  int FOpen = 0;
};

QString ListenFailure(const QTcpServer& Tcp, const QString& Where) {
  switch (Tcp.serverError()) {
    case QAbstractSocket::AddressInUseError:
      return QStringLiteral(
                 "%1 ist bereits belegt (läuft dort schon ein "
                 "anderes Programm?).")
          .arg(Where);
    case QAbstractSocket::SocketAccessError:
      return QStringLiteral(
                 "Keine Berechtigung für %1 (Ports unter 1024 "
                 "nur mit besonderen Rechten).")
          .arg(Where);
    case QAbstractSocket::SocketAddressNotAvailableError:
      return QStringLiteral(
                 "Die Adresse von %1 gehört nicht zu diesem "
                 "Rechner.")
          .arg(Where);
    default:
      return QStringLiteral("%1 kann nicht geöffnet werden (%2).")
          .arg(Where, Tcp.errorString());
  }
}

QString HostPort(const QHostAddress& Address, quint16 Port) {
  const QString Host =
      Address.protocol() == QAbstractSocket::IPv6Protocol
          ? QLatin1Char('[') + Address.toString() + QLatin1Char(']')
          : Address.toString();
  return Host + QLatin1Char(':') + QString::number(Port);
}

bool ResolveHost(const QString& Host, QHostAddress& Address, QString& Failure) {
  if (Address.setAddress(Host)) return true;
  const QHostInfo Info = QHostInfo::fromName(Host);
  if (Info.error() != QHostInfo::NoError || Info.addresses().isEmpty()) {
    Failure = QStringLiteral("Die Adresse \"%1\" ist unbekannt.").arg(Host);
    return false;
  }
  Address = Info.addresses().first();
  return true;
}

}  // namespace

TMetricsServer::TMetricsServer(TRender Render, QObject* Parent)
    : TMetricsServer(std::move(Render), TLimits(), Parent) {}

TMetricsServer::TMetricsServer(TRender Render, const TLimits& Limits,
                               QObject* Parent)
    : QAbstractHttpServer(Parent),
      FRender(std::move(Render)),
      FLimits(Limits) {}

bool TMetricsServer::Listen(const QString& Host, quint16 Port,
                            QString& Failure) {
  QHostAddress Address;
  if (!ResolveHost(Host, Address, Failure)) return false;
  auto* Tcp = new TGuardedTcpServer(FLimits, this);
  if (!Tcp->listen(Address, Port)) {
    Failure = ListenFailure(*Tcp, HostPort(Address, Port));
    delete Tcp;
    return false;
  }
  bind(Tcp);
  FTcp = Tcp;
  return true;
}

QString TMetricsServer::ListenText() const {
  return FTcp ? HostPort(FTcp->serverAddress(), FTcp->serverPort()) : QString();
}

quint16 TMetricsServer::Port() const { return FTcp ? FTcp->serverPort() : 0; }

bool TMetricsServer::handleRequest(const QHttpServerRequest& Request,
                                   QTcpSocket* Socket) {
  if (TConnectionGuard* Guard = TConnectionGuard::Of(Socket)) Guard->Answered();
  QHttpServerResponder Responder = makeResponder(Request, Socket);
  const auto Method = Request.method();
  const bool Head = Method == QHttpServerRequest::Method::Head;
  if (Method != QHttpServerRequest::Method::Get && !Head) {
    Responder.write(
        "Nur GET und HEAD.\n",
        {{"Content-Type", "text/plain; charset=utf-8"}, {"Allow", "GET, HEAD"}},
        TStatus::MethodNotAllowed);
    return true;
  }
  if (Request.url().path() != QLatin1String("/metrics")) {
    Responder.write(
        QStringLiteral("Nicht gefunden. Die Messwerte stehen unter /metrics.\n")
            .toUtf8(),
        "text/plain; charset=utf-8", TStatus::NotFound);
    return true;
  }
  const TMetricsPage Page = FRender(Request.value("Accept"));
  if (Head) {
    Responder.writeStatusLine(TStatus::Ok);
    Responder.writeHeader("Content-Type", Page.ContentType);
    Responder.writeHeader("Content-Length",
                          QByteArray::number(Page.Body.size()));
    Responder.writeBody(QByteArray());
    return true;
  }
  Responder.write(Page.Body, Page.ContentType);
  return true;
}

void TMetricsServer::missingHandler(const QHttpServerRequest& Request,
                                    QTcpSocket* Socket) {
  makeResponder(Request, Socket).write(TStatus::NotFound);
}
