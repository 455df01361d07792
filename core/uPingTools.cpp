// Name look-ups, the ICMP and TCP probes and the bounded parallel loop.
#include "uPingTools.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "IcmpEcho.h"
#include "ResolverLock.h"
#include "WorkerPool.h"

namespace {

// Serialises every host-name look-up of the process. Timed, so that a
// waiter can give up when its engine stops.
std::timed_mutex& ResolverLock() {
  static std::timed_mutex Lock;
  return Lock;
}

QString TrimControl(const QString& Text) {
  qsizetype Begin = 0, End = Text.size();
  while (Begin < End && Text[Begin].unicode() <= 32) ++Begin;
  while (End > Begin && Text[End - 1].unicode() <= 32) --End;
  return Text.mid(Begin, End - Begin);
}

}  // namespace

// --- Name look-ups --------------------------------------------------------

bool ResolveName(const QString& Name, uint32_t& IP) {
  IP = 0;
  addrinfo Hints{};
  Hints.ai_family = AF_INET;
  Hints.ai_socktype = SOCK_STREAM;  // one entry per address, not per protocol
  addrinfo* List = nullptr;
  if (getaddrinfo(Name.toLocal8Bit().constData(), nullptr, &Hints, &List) != 0)
    return false;
  bool Found = false;
  if (List && List->ai_family == AF_INET && List->ai_addr) {
    IP = ntohl(
        reinterpret_cast<const sockaddr_in*>(List->ai_addr)->sin_addr.s_addr);
    Found = true;
  }
  freeaddrinfo(List);
  return Found;
}

bool ResolveAddressUnlessCancelled(const QString& Text, uint32_t& IP,
                                   const std::function<bool()>& Cancelled,
                                   bool& Skipped) {
  Skipped = false;
  if (TryParseIPv4(Text, IP)) return true;
  IP = 0;
  const QString Name = TrimControl(Text);
  if (Name.isEmpty()) return false;
  std::unique_lock Lock(ResolverLock(), std::defer_lock);
  if (!Cancelled) {
    Lock.lock();
  } else {
    while (!Lock.try_lock_for(std::chrono::milliseconds(20))) {
      if (Cancelled()) {
        Skipped = true;
        return false;
      }
    }
    if (Cancelled()) {
      Skipped = true;
      return false;
    }
  }
  return ResolveName(Name, IP);
}

bool ResolveAddress(const QString& Text, uint32_t& IP) {
  bool Skipped = false;
  return ResolveAddressUnlessCancelled(Text, IP, nullptr, Skipped);
}

// --- ICMP -------------------------------------------------------------------

QString IcmpStatusText(int32_t Status) {
  switch (Status) {
    case IcmpStatus::NetUnreachable:
      return QStringLiteral("Zielnetz nicht erreichbar");
    case IcmpStatus::HostUnreachable:
      return QStringLiteral("Zielhost nicht erreichbar");
    case IcmpStatus::ProtocolUnreachable:
      return QStringLiteral("Protokoll nicht erreichbar");
    case IcmpStatus::PortUnreachable:
      return QStringLiteral("Port nicht erreichbar");
    case IcmpStatus::NoResources:
      return QStringLiteral("keine Ressourcen");
    case IcmpStatus::PacketTooBig:
      return QStringLiteral("Paket zu groß");
    case IcmpStatus::TimedOut:
      return QStringLiteral("Zeitüberschreitung");
    case IcmpStatus::TtlExpiredTransit:
      return QStringLiteral("TTL abgelaufen (Routing-Schleife?)");
    case IcmpStatus::TtlExpiredReassembly:
      return QStringLiteral("TTL beim Zusammensetzen abgelaufen");
    case IcmpStatus::GeneralFailure:
      return QStringLiteral("allgemeiner Fehler (keine Route?)");
    default:
      return QStringLiteral("ICMP-Fehler %1").arg(Status);
  }
}

bool PingIcmp(uint32_t IP, int32_t TimeoutMs, double& RttMs, QString& Info) {
  RttMs = -1;
  Info.clear();
  // Ping sockets are tried every time: they are the cheap path, and the
  // system may allow them later (ping_group_range is a run-time setting).
  TEchoOutcome Echo = EchoViaPingSocket(IP, TimeoutMs);
  if (Echo.Refused) Echo = EchoViaSharedRawSocket(IP, TimeoutMs);
  if (Echo.Refused) {
    Info = QStringLiteral("ICMP nicht verfügbar");
    return false;
  }
  if (Echo.Status != IcmpStatus::Success) {
    Info = IcmpStatusText(Echo.Status);
    return false;
  }
  if (Echo.From != IP) {
    Info = QStringLiteral("Antwort von fremder Adresse ") + IpToStr(Echo.From);
    return false;
  }
  RttMs = Echo.RttMs < 0 ? 0 : Echo.RttMs;
  return true;
}

// --- TCP --------------------------------------------------------------------

namespace {

// Closes abortively (SO_LINGER 0, set right after creation): a probe's
// connection ends with a reset instead of leaving a TIME_WAIT entry behind
// for each of thousands of targets every second.
class TProbeSocket {
 public:
  TProbeSocket()
      : FFd(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC,
                   IPPROTO_TCP)) {
    if (FFd < 0) return;
    const linger Abort{1, 0};
    setsockopt(FFd, SOL_SOCKET, SO_LINGER, &Abort, sizeof Abort);
    // One SYN retransmission is the fewest Linux allows; the poll below
    // bounds the wait anyway.
    const int SynCount = 1;
    setsockopt(FFd, IPPROTO_TCP, TCP_SYNCNT, &SynCount, sizeof SynCount);
  }
  ~TProbeSocket() {
    if (FFd >= 0) close(FFd);
  }
  TProbeSocket(const TProbeSocket&) = delete;
  TProbeSocket& operator=(const TProbeSocket&) = delete;
  int Fd() const { return FFd; }

 private:
  int FFd;
};

QString ConnectFailureText(int Errno, uint16_t Port) {
  switch (Errno) {
    case ECONNREFUSED:
      return QStringLiteral("Port %1 geschlossen").arg(Port);
    case EHOSTUNREACH:
    case ENETUNREACH:
      return QStringLiteral("Ziel nicht erreichbar");
    case ETIMEDOUT:  // the kernel gave up on its SYN before our time-out
      return QStringLiteral("Zeitüberschreitung");
    default:
      return QStringLiteral("Verbindungsfehler %1").arg(Errno);
  }
}

// Waits until the connection attempt has an outcome or the time-out is
// over; false on time-out.
bool WaitForConnect(int Fd, std::chrono::steady_clock::time_point Deadline) {
  for (;;) {
    const auto Left = std::chrono::ceil<std::chrono::milliseconds>(
        Deadline - std::chrono::steady_clock::now());
    pollfd P{Fd, POLLOUT, 0};
    const int Ready = poll(&P, 1, Left.count() > 0 ? int(Left.count()) : 0);
    if (Ready > 0) return true;
    if (Ready < 0 && errno == EINTR) continue;
    return false;
  }
}

}  // namespace

bool TcpProbe(uint32_t IP, uint16_t Port, int32_t TimeoutMs, double& RttMs,
              QString& Info) {
  RttMs = -1;
  Info.clear();
  TProbeSocket Sock;
  if (Sock.Fd() < 0) {
    Info = QStringLiteral("Socket-Fehler");
    return false;
  }
  sockaddr_in To{};
  To.sin_family = AF_INET;
  To.sin_port = htons(Port);
  To.sin_addr.s_addr = htonl(IP);

  const auto Start = std::chrono::steady_clock::now();
  const auto Deadline = Start + std::chrono::milliseconds(TimeoutMs);
  if (connect(Sock.Fd(), reinterpret_cast<const sockaddr*>(&To), sizeof To) <
      0) {
    if (errno != EINPROGRESS) {
      Info = ConnectFailureText(errno, Port);
      return false;
    }
    if (!WaitForConnect(Sock.Fd(), Deadline)) {
      Info = QStringLiteral("Zeitüberschreitung");
      return false;
    }
  }
  const auto Finished = std::chrono::steady_clock::now();
  // On Linux a failed attempt is "writable" too: only SO_ERROR tells.
  int Error = 0;
  socklen_t Length = sizeof Error;
  if (getsockopt(Sock.Fd(), SOL_SOCKET, SO_ERROR, &Error, &Length) < 0)
    Error = errno;
  if (Error != 0) {
    Info = ConnectFailureText(Error, Port);
    return false;
  }
  RttMs = std::chrono::duration<double, std::milli>(Finished - Start).count();
  return true;
}

// --- Parallel loop ------------------------------------------------------

void RunParallel(int32_t Count, int32_t MaxThreads,
                 std::function<bool()> Cancelled,
                 std::function<void(int32_t)> Proc) {
  if (Count <= 0) return;
  const int32_t Wanted = std::max<int32_t>(1, std::min(MaxThreads, Count));
  std::atomic<int32_t> Next{-1};
  const auto Worker = [&] {
    while (!(Cancelled && Cancelled())) {
      const int32_t I = Next.fetch_add(1) + 1;
      if (I >= Count) return;
      try {
        Proc(I);
      } catch (...) {
        // One failed item must not cost the others their turn.
      }
    }
  };
  // The calling thread is one of the workers; the others come from the
  // pool of parked threads. Should the system refuse new threads, the work
  // goes on with those there are, at worst with the caller alone, rather
  // than leave a whole cycle unprobed.
  const std::function<void()> Body = Worker;
  TWorkerBatch Batch;
  Batch.Body = &Body;
  LendWorkers(Batch, Wanted - 1);
  Worker();
  WaitForWorkerBatch(Batch);
}
