#include "MetricsServer.h"

#include <QDateTime>
#include <QHostAddress>
#include <QHostInfo>
#include <QLocale>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <limits>

namespace {

// A page is handed to the socket in pieces of this size, so that a client
// that reads slowly holds one piece of copied memory, never the page.
constexpr qint64 ChunkBytes = 64 * 1024;

QByteArray Utf8(const QString& Text) { return Text.toUtf8(); }

// What the body of a refusal says; Limit is the size a request may have.
QByteArray RefusalText(THttpStatus Status, qint64 Limit) {
  const QString KiB = QString::number(Limit / 1024);
  switch (Status) {
    case THttpStatus::hsOk:
      return {};
    case THttpStatus::hsBadRequest:
      return Utf8(QStringLiteral("Die Anfrage ist fehlerhaft.\n"));
    case THttpStatus::hsNotFound:
      return Utf8(QStringLiteral(
          "Nicht gefunden. Die Messwerte stehen unter /metrics.\n"));
    case THttpStatus::hsMethodNotAllowed:
      return Utf8(QStringLiteral("Nur GET und HEAD.\n"));
    case THttpStatus::hsLengthRequired:
      return Utf8(QStringLiteral(
          "Ein Inhalt ohne Längenangabe (Content-Length) wird nicht "
          "angenommen.\n"));
    case THttpStatus::hsPayloadTooLarge:
      return Utf8(QStringLiteral("Der Inhalt der Anfrage ist zu groß "
                                 "(höchstens %1 KiB).\n")
                      .arg(KiB));
    case THttpStatus::hsUriTooLong:
      return Utf8(QStringLiteral("Die Adresse der Anfrage ist zu lang "
                                 "(höchstens %1 KiB).\n")
                      .arg(KiB));
    case THttpStatus::hsHeaderFieldsTooLarge:
      return Utf8(QStringLiteral("Die Kopfzeilen der Anfrage sind zu groß "
                                 "(höchstens %1 KiB).\n")
                      .arg(KiB));
    case THttpStatus::hsVersionNotSupported:
      return Utf8(QStringLiteral("Nur HTTP/1.0 und HTTP/1.1.\n"));
  }
  return {};
}

// A web view's answer as the server sends it; the figures change with
// every cycle, so nothing of it is kept by a cache.
TMetricsAnswer FromWeb(const TWebAnswer& Web) {
  TMetricsAnswer A;
  A.Status = THttpStatus(Web.Status);
  A.Headers =
      "Content-Type: " + Web.ContentType + "\r\nCache-Control: no-store\r\n";
  if (A.Status == THttpStatus::hsMethodNotAllowed)
    A.Headers += "Allow: GET, HEAD\r\n";
  A.Body = QByteArray::fromStdString(Web.Body);
  return A;
}

// Another method than GET and HEAD on a path of the web view: JSON under
// /api/, text elsewhere.
TMetricsAnswer WebRefusal(const QByteArray& Path) {
  return FromWeb(WebMethodNotAllowed(
      QString::fromUtf8(QByteArray::fromPercentEncoding(Path))));
}

// On every answer: a page of the agent takes nothing from elsewhere and no
// inline script or style, and no answer is read as another type than it
// says.
const QByteArray SafetyHeaders =
    "Content-Security-Policy: default-src 'self'\r\n"
    "X-Content-Type-Options: nosniff\r\n";

TMetricsAnswer Refusal(THttpStatus Status, qint64 Limit) {
  TMetricsAnswer A;
  A.Status = Status;
  A.Headers = "Content-Type: text/plain; charset=utf-8\r\n";
  if (Status == THttpStatus::hsMethodNotAllowed)
    A.Headers += "Allow: GET, HEAD\r\n";
  A.Body = RefusalText(Status, Limit);
  return A;
}

QByteArray HttpDate() {
  return QLocale::c()
      .toString(QDateTime::currentDateTimeUtc(),
                QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
      .toLatin1();
}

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
  if (Host.isEmpty()) {
    Address = QHostAddress::Any;
    return true;
  }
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

// One client connection: reads one request head at a time, sends its
// answer, and only then looks at what the client pipelined behind it.
class TMetricsConnection : public QObject {
 public:
  TMetricsConnection(QTcpSocket* Socket, TMetricsServer& Server)
      : QObject(&Server), FSocket(Socket), FServer(Server) {
    Socket->setParent(this);
    // What the client sends beyond this waits in the kernel's buffer.
    Socket->setReadBufferSize(Limits().MaxRequestBytes);
    FPeer = Socket->peerAddress();
    FTimer.setSingleShot(true);
    connect(&FTimer, &QTimer::timeout, this, &TMetricsConnection::Drop);
    connect(Socket, &QTcpSocket::readyRead, this,
            &TMetricsConnection::Received);
    connect(Socket, &QTcpSocket::bytesWritten, this, &TMetricsConnection::Pump);
    connect(Socket, &QTcpSocket::disconnected, this, &TMetricsConnection::Gone);
    WaitForRequest(Limits().HeadTimeoutMs);
  }

  // Once the server counts it: a scraper sends its request with the
  // connection, and taken now, it is answered before later connections
  // could take this one's place.
  void Begin() { FSocket->waitForReadyRead(0); }
  // Reads what has arrived of a request; true when that completed it (or
  // the connection ended), so it no longer waits for one.
  bool TookRequest() {
    if (FPhase != cpHead && FPhase != cpBody) return false;
    Begin();
    return FGone || (FPhase != cpHead && FPhase != cpBody);
  }
  const QHostAddress& Peer() const { return FPeer; }

  // Who goes first when room is needed: a connection that is done, then
  // one still waiting for a complete request, then one being answered.
  int EvictionRank() const {
    switch (FPhase) {
      case cpLinger:
        return 0;
      case cpHead:
      case cpBody:
        return 1;
      case cpWait:
      case cpAnswer:
        return 2;
    }
    return 2;
  }
  // Since when it has been waiting: for a request, or for its client to
  // take more of the answer. A client that reads is never the longest.
  qint64 StalledSinceMs() const { return FSinceMs; }

  void Drop() {
    if (FGone) return;
    Gone();
    FSocket->abort();
  }

 private:
  enum TPhase { cpHead, cpBody, cpWait, cpAnswer, cpLinger };

  const TMetricsServer::TLimits& Limits() const { return FServer.FLimits; }

  // The next request may take TimeoutMs to start; once it has started, its
  // head must be complete within HeadTimeoutMs.
  void WaitForRequest(int TimeoutMs) {
    FPhase = cpHead;
    FSinceMs = FServer.NowMs();
    FHeadStarted = false;
    FTimer.start(TimeoutMs);
  }

  void Received() {
    if (FPhase == cpLinger) {
      FSocket->skip(FSocket->bytesAvailable());
      return;
    }
    while (FPhase == cpHead || FPhase == cpBody) {
      if (FPhase == cpHead && !TakeHead()) return;
      if (FPhase == cpBody && !SkipBody()) return;
    }
  }

  // Reads until a whole head is there and parses it; false while it is not
  // complete or when it was refused.
  bool TakeHead() {
    const qint64 Room = Limits().MaxRequestBytes - FIn.size();
    if (Room > 0) FIn += FSocket->read(Room);
    FIn.remove(0, LeadingEmptyLines(FIn));
    if (FIn.isEmpty()) return false;
    if (!FHeadStarted) {
      FHeadStarted = true;
      if (FTimer.remainingTime() > Limits().HeadTimeoutMs)
        FTimer.start(Limits().HeadTimeoutMs);
    }
    const qsizetype End = RequestHeadEnd(FIn);
    if (End < 0) {
      if (FIn.size() >= Limits().MaxRequestBytes)
        Refuse(FIn.contains('\n') ? THttpStatus::hsHeaderFieldsTooLarge
                                  : THttpStatus::hsUriTooLong);
      return false;
    }
    const THttpStatus Status =
        ParseRequestHead(QByteArrayView(FIn).first(End), FRequest);
    FIn.remove(0, End);
    if (Status != THttpStatus::hsOk) {
      Refuse(Status);
      return false;
    }
    if (FRequest.BodyBytes > Limits().MaxRequestBytes) {
      Refuse(THttpStatus::hsPayloadTooLarge);
      return false;
    }
    FPhase = cpBody;
    FBodyLeft = FRequest.BodyBytes;
    return true;
  }

  // Drops the body (nothing here takes one), then answers.
  bool SkipBody() {
    const qint64 Buffered = std::min<qint64>(FBodyLeft, FIn.size());
    FIn.remove(0, Buffered);
    FBodyLeft -= Buffered;
    if (FBodyLeft > 0)
      FBodyLeft -= std::max<qint64>(0, FSocket->skip(FBodyLeft));
    if (FBodyLeft > 0) return false;
    // Until the answer is there, what the client sends stays unread; a page
    // that takes longer than an idle connection may wait ends it.
    FPhase = cpWait;
    FSinceMs = FServer.NowMs();
    FTimer.start(Limits().IdleTimeoutMs);
    const QPointer<TMetricsConnection> Self(this);
    const bool KeepAlive = FRequest.KeepAlive;
    FServer.Answer(FRequest, [Self, KeepAlive](const TMetricsAnswer& Answer) {
      if (Self && !Self->FGone && Self->FPhase == cpWait)
        Self->Send(Answer, KeepAlive);
    });
    return true;
  }

  void Refuse(THttpStatus Status) {
    Send(Refusal(Status, Limits().MaxRequestBytes), false);
  }

  void Send(const TMetricsAnswer& Answer, bool KeepAlive) {
    QByteArray Head =
        "HTTP/1.1 " + QByteArray::number(int(Answer.Status)) + ' ' +
        ReasonPhrase(Answer.Status) + "\r\nDate: " + HttpDate() + "\r\n" +
        SafetyHeaders + Answer.Headers +
        "Content-Length: " + QByteArray::number(Answer.Body.size()) + "\r\n";
    if (!KeepAlive) Head += "Connection: close\r\n";
    FHead = Head + "\r\n";
    FHeadAt = 0;
    FOut = Answer.HeadOnly ? QByteArray() : Answer.Body;
    FOutOwner = Answer.HeadOnly ? nullptr : Answer.Owner;
    FOutAt = 0;
    FCloseAfter = !KeepAlive;
    FPhase = cpAnswer;
    Pump();
  }

  // Hands the kernel what it takes of the answer, then the socket the next
  // piece when the kernel's buffer is full; once all is out, the next
  // request's turn.
  void Pump() {
    if (FPhase != cpAnswer) return;
    FSinceMs = FServer.NowMs();
    FTimer.start(Limits().IdleTimeoutMs);
    if (FSocket->bytesToWrite() == 0) SendDirectly();
    if (FHeadAt < FHead.size() && FSocket->bytesToWrite() == 0) {
      FSocket->write(FHead.constData() + FHeadAt, FHead.size() - FHeadAt);
      FHeadAt = FHead.size();
    }
    while (FHeadAt == FHead.size() && FOutAt < FOut.size() &&
           FSocket->bytesToWrite() < ChunkBytes) {
      const qint64 Piece = std::min<qint64>(ChunkBytes, FOut.size() - FOutAt);
      FSocket->write(FOut.constData() + FOutAt, Piece);
      FOutAt += Piece;
    }
    if (FHeadAt < FHead.size() || FOutAt < FOut.size() ||
        FSocket->bytesToWrite() > 0)
      return;
    FHead = QByteArray();
    FOut = QByteArray();
    FOutOwner.reset();
    if (FCloseAfter) {
      Linger();
      return;
    }
    WaitForRequest(Limits().IdleTimeoutMs);
    Received();
  }

  // Head and body straight from their memory into the kernel, as much as
  // it takes without waiting: the socket's own buffer would copy the page
  // once more and write it in 64 KiB pieces. Only while that buffer is
  // empty, so that nothing overtakes what waits in it; a refusal or an
  // error is left to the socket's own write, which then reports it.
  void SendDirectly() {
    const int Descriptor = int(FSocket->socketDescriptor());
    while (FHeadAt < FHead.size() || FOutAt < FOut.size()) {
      iovec Parts[2] = {{const_cast<char*>(FHead.constData()) + FHeadAt,
                         size_t(FHead.size() - FHeadAt)},
                        {const_cast<char*>(FOut.constData()) + FOutAt,
                         size_t(FOut.size() - FOutAt)}};
      msghdr Message{};
      Message.msg_iov = Parts;
      Message.msg_iovlen = 2;
      const ssize_t Sent =
          ::sendmsg(Descriptor, &Message, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (Sent <= 0) return;
      const qint64 OfHead = std::min<qint64>(Sent, FHead.size() - FHeadAt);
      FHeadAt += OfHead;
      FOutAt += Sent - OfHead;
    }
  }

  // The answer is out: the end is said, and what the client still sends is
  // read and dropped, since closing on unread data would reset the
  // connection and could destroy the answer before the client read it.
  void Linger() {
    FPhase = cpLinger;
    FSinceMs = FServer.NowMs();
    ::shutdown(int(FSocket->socketDescriptor()), SHUT_WR);
    FIn.clear();
    FSocket->skip(FSocket->bytesAvailable());
    FTimer.start(Limits().LingerMs);
  }

  void Gone() {
    if (FGone) return;
    FGone = true;
    FTimer.stop();
    FServer.Closed(this);
    deleteLater();
  }

  QTcpSocket* FSocket;
  TMetricsServer& FServer;
  QHostAddress FPeer;
  QTimer FTimer;
  TPhase FPhase = cpHead;
  qint64 FSinceMs = 0;
  bool FHeadStarted = false;
  QByteArray FIn;  // the request head being read, at most the limit
  THttpRequest FRequest;
  qint64 FBodyLeft = 0;
  QByteArray FHead;  // the answer's status line and header fields
  qint64 FHeadAt = 0;
  QByteArray FOut;  // the body being sent, shared with the page it is of
  std::shared_ptr<const void> FOutOwner;  // keeps FOut's memory
  qint64 FOutAt = 0;
  bool FCloseAfter = false;
  bool FGone = false;
};

TMetricsServer::TMetricsServer(TRender Render, QObject* Parent)
    : TMetricsServer(std::move(Render), TLimits(), Parent) {}

TMetricsServer::TMetricsServer(TRender Render, const TLimits& Limits,
                               QObject* Parent)
    : QObject(Parent), FRender(std::move(Render)), FLimits(Limits) {
  FClock.start();
}

TMetricsServer::~TMetricsServer() = default;

bool TMetricsServer::Listen(const QString& Host, quint16 Port,
                            QString& Failure) {
  QHostAddress Address;
  if (!ResolveHost(Host, Address, Failure)) return false;
  auto* Tcp = new QTcpServer(this);
  if (!Tcp->listen(Address, Port)) {
    Failure = ListenFailure(*Tcp, HostPort(Address, Port));
    delete Tcp;
    return false;
  }
  connect(Tcp, &QTcpServer::newConnection, this, &TMetricsServer::Admit);
  FTcp = Tcp;
  return true;
}

QString TMetricsServer::ListenText() const {
  if (!FTcp) return {};
  // Every address of both families: shown as IPv6 says it.
  const QHostAddress Address =
      FTcp->serverAddress().protocol() == QAbstractSocket::AnyIPProtocol
          ? QHostAddress(QHostAddress::AnyIPv6)
          : FTcp->serverAddress();
  return HostPort(Address, FTcp->serverPort());
}

quint16 TMetricsServer::Port() const { return FTcp ? FTcp->serverPort() : 0; }

void TMetricsServer::Admit() {
  while (QTcpSocket* Socket = FTcp->nextPendingConnection()) {
    MakeRoomFor(Socket->peerAddress());
    auto* Connection = new TMetricsConnection(Socket, *this);
    FConnections.append(Connection);
    Connection->Begin();
  }
}

TMetricsConnection* TMetricsServer::Victim(const QHostAddress& Peer) const {
  if (FConnections.size() < FLimits.MaxConnections) return nullptr;
  const auto Same = [](const QHostAddress& A, const QHostAddress& B) {
    return A.isEqual(B, QHostAddress::TolerantConversion);
  };
  // How many an address holds, the new one counted with its own.
  const auto Holds = [&](const QHostAddress& Address) {
    qsizetype Count = Same(Address, Peer) ? 1 : 0;
    for (const TMetricsConnection* C : FConnections)
      if (Same(C->Peer(), Address)) ++Count;
    return Count;
  };
  // Those of addresses beyond their share give way first.
  QList<TMetricsConnection*> Candidates;
  for (TMetricsConnection* C : FConnections)
    if (Holds(C->Peer()) > FLimits.MaxPerAddress) Candidates.append(C);
  if (Candidates.isEmpty()) Candidates = FConnections;
  TMetricsConnection* Victim = nullptr;
  for (TMetricsConnection* C : Candidates) {
    const int Rank = C->EvictionRank();
    if (!Victim || Rank < Victim->EvictionRank() ||
        (Rank == Victim->EvictionRank() &&
         C->StalledSinceMs() < Victim->StalledSinceMs()))
      Victim = C;
  }
  return Victim;
}

void TMetricsServer::MakeRoomFor(const QHostAddress& Peer) {
  // Each turn either closes a connection or sees one past its request.
  for (int Turn = 0; Turn <= FLimits.MaxConnections; ++Turn) {
    TMetricsConnection* C = Victim(Peer);
    if (!C) return;
    // Connections come in bursts: a request that has arrived since this
    // one was taken is read first, so that a scraper is not closed only
    // because later connections were taken before its request was read.
    if (C->TookRequest()) continue;
    C->Drop();
    return;
  }
}

void TMetricsServer::Closed(TMetricsConnection* Connection) {
  FConnections.removeOne(Connection);
}

namespace {

TMetricsAnswer MetricsAnswer(const TMetricsPage& Page, bool Head) {
  TMetricsAnswer A;
  A.Headers = "Content-Type: " + Page.ContentType + "\r\n";
  if (!Page.ContentEncoding.isEmpty())
    A.Headers += "Content-Encoding: " + Page.ContentEncoding + "\r\n";
  // Caches between the scraper and the agent must not hand one scraper's
  // format or coding to another.
  A.Headers += "Vary: Accept, Accept-Encoding\r\n";
  A.Body = Page.Body;
  A.Owner = Page.Owner;
  A.HeadOnly = Head;
  return A;
}

}  // namespace

void TMetricsServer::Answer(
    const THttpRequest& Request,
    const std::function<void(const TMetricsAnswer&)>& Done) {
  const bool Head = Request.Method == "HEAD";
  const bool Metrics = Request.Path == "/metrics";
  if (Request.Method != "GET" && !Head) {
    Done(Metrics || !FWeb
             ? Refusal(THttpStatus::hsMethodNotAllowed, FLimits.MaxRequestBytes)
             : WebRefusal(Request.Path));
    return;
  }
  if (!Metrics && !FWeb) {
    Done(Refusal(THttpStatus::hsNotFound, FLimits.MaxRequestBytes));
    return;
  }
  if (!Metrics) {
    TMetricsAnswer A = FromWeb(FWeb(Request.Path, Request.Query));
    A.HeadOnly = Head;
    Done(A);
    return;
  }
  FRender(Request.Accept, Request.AcceptEncoding,
          [Done, Head](const TMetricsPage& Page) {
            Done(MetricsAnswer(Page, Head));
          });
}
