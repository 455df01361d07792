#pragma once
// Plain blocking sockets for attacks on the agent's HTTP port: a client
// address of the test's choice (any of 127.0.0.0/8), bytes as they are,
// and the answers read back one by one.
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace RawHttp {

// A connection from Source (e.g. "127.0.0.2") to 127.0.0.1:Port; -1 when
// it failed.
inline int Connect(quint16 Port, const char* Source = "127.0.0.1") {
  const int Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Fd < 0) return -1;
  sockaddr_in From{};
  From.sin_family = AF_INET;
  inet_pton(AF_INET, Source, &From.sin_addr);
  sockaddr_in To{};
  To.sin_family = AF_INET;
  To.sin_port = htons(Port);
  To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(Fd, reinterpret_cast<sockaddr*>(&From), sizeof From) != 0 ||
      connect(Fd, reinterpret_cast<sockaddr*>(&To), sizeof To) != 0) {
    close(Fd);
    return -1;
  }
  return Fd;
}

// Sends what fits without blocking; false when the connection is gone.
inline bool Send(int Fd, const QByteArray& Data) {
  qsizetype At = 0;
  while (At < Data.size()) {
    const ssize_t N = send(Fd, Data.constData() + At, size_t(Data.size() - At),
                           MSG_NOSIGNAL | MSG_DONTWAIT);
    if (N < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    At += N;
  }
  return true;
}

// Whether the peer has closed (end of file or reset) within TimeoutMs;
// what arrives meanwhile is appended to Got.
inline bool ClosedWithin(int Fd, int TimeoutMs, QByteArray* Got = nullptr) {
  QElapsedTimer Clock;
  Clock.start();
  char Buf[65536];
  do {
    pollfd P{Fd, POLLIN, 0};
    if (poll(&P, 1, int(std::max<qint64>(0, TimeoutMs - Clock.elapsed()))) <= 0)
      continue;
    const ssize_t N = recv(Fd, Buf, sizeof Buf, 0);
    if (N <= 0) return true;
    if (Got) Got->append(Buf, N);
  } while (Clock.elapsed() < TimeoutMs);
  return false;
}

struct TAnswer {
  int Status = 0;
  QByteArray Head;
  QByteArray Body;
};

// Splits Data into answers; HeadOnly[i] tells that the i-th answered a HEAD
// (its body is not sent). Stops at the first incomplete one.
inline QList<TAnswer> SplitAnswers(QByteArray Data,
                                   const QList<bool>& HeadOnly = {}) {
  QList<TAnswer> Answers;
  while (true) {
    const qsizetype End = Data.indexOf("\r\n\r\n");
    if (End < 0) return Answers;
    TAnswer A;
    A.Head = Data.left(End);
    qint64 Length = 0;
    for (const QByteArray& Line : A.Head.split('\n'))
      if (Line.toLower().startsWith("content-length:"))
        Length = Line.mid(15).trimmed().toLongLong();
    if (HeadOnly.value(Answers.size(), false)) Length = 0;
    if (Data.size() < End + 4 + Length) return Answers;
    A.Body = Data.mid(End + 4, Length);
    const QList<QByteArray> First = A.Head.split('\n').first().split(' ');
    A.Status = First.size() > 1 ? First[1].toInt() : 0;
    Answers.append(A);
    Data.remove(0, End + 4 + Length);
  }
}

// A figure in kB from /proc/PID/status ("VmRSS", "VmHWM"); 0 if unknown.
inline qint64 StatusKb(qint64 Pid, const char* Key) {
  char Path[64];
  std::snprintf(Path, sizeof Path, "/proc/%lld/status", (long long)Pid);
  FILE* F = std::fopen(Path, "r");
  if (!F) return 0;
  char Line[256];
  qint64 Kb = 0;
  const size_t KeyLength = std::strlen(Key);
  while (std::fgets(Line, sizeof Line, F))
    if (std::strncmp(Line, Key, KeyLength) == 0 && Line[KeyLength] == ':')
      Kb = std::atoll(Line + KeyLength + 1);
  std::fclose(F);
  return Kb;
}

}  // namespace RawHttp
