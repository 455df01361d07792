#pragma once
// Network tests in namespaces of their own. A thread that unshares its
// network namespace takes every socket it opens, every thread it starts and
// every program it spawns into a namespace that holds nothing but a
// loopback interface: nothing can leave the machine, nftables rules and
// sysctls stay private, and nothing has a fixed name (parallel test
// processes never meet). Needs root (CAP_SYS_ADMIN).

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace NetNs {

inline bool IsRoot() { return geteuid() == 0; }

struct TOptions {
  bool OpenPingSockets = true;  // ping_group_range "0 2147483647"
  QByteArray NftRules;          // for "nft -f", empty = none
  QByteArray ResolvConf;        // bind-mounted over /etc/resolv.conf
  QByteArray Hosts;             // bind-mounted over /etc/hosts
  QByteArray GaiConf;           // bind-mounted over /etc/gai.conf
  QString FileDir;              // where the files above are kept
};

inline bool WriteFile(const QString& Path, const QByteArray& Data) {
  const int Fd = open(Path.toLocal8Bit().constData(),
                      O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (Fd < 0) return false;
  const bool Ok =
      write(Fd, Data.constData(), size_t(Data.size())) == ssize_t(Data.size());
  close(Fd);
  return Ok;
}

inline bool BringLoopbackUp() {
  const int Fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (Fd < 0) return false;
  ifreq Req{};
  std::strcpy(Req.ifr_name, "lo");
  bool Ok = ioctl(Fd, SIOCGIFFLAGS, &Req) == 0;
  Req.ifr_flags |= IFF_UP;
  Ok = Ok && ioctl(Fd, SIOCSIFFLAGS, &Req) == 0;
  close(Fd);
  return Ok;
}

// Runs a program in the calling thread's namespaces; true on exit code 0.
inline bool Spawn(const char* Program, const char* Arg1, const char* Arg2) {
  char* Argv[] = {const_cast<char*>(Program), const_cast<char*>(Arg1),
                  const_cast<char*>(Arg2), nullptr};
  pid_t Pid = 0;
  if (posix_spawnp(&Pid, Program, nullptr, nullptr, Argv, environ) != 0)
    return false;
  int Status = 0;
  while (waitpid(Pid, &Status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

inline bool BindOver(const QString& Source, const char* Target) {
  return mount(Source.toLocal8Bit().constData(), Target, nullptr, MS_BIND,
               nullptr) == 0;
}

// Sets up the calling thread's namespace; empty text or what went wrong.
inline std::string Enter(const TOptions& O) {
  const bool Files =
      !O.ResolvConf.isEmpty() || !O.Hosts.isEmpty() || !O.GaiConf.isEmpty();
  if (unshare(CLONE_NEWNET | (Files ? CLONE_NEWNS : 0)) != 0)
    return std::string("unshare: ") + std::strerror(errno);
  if (!BringLoopbackUp()) return "loopback interface stays down";
  if (O.OpenPingSockets &&
      !WriteFile("/proc/sys/net/ipv4/ping_group_range", "0 2147483647"))
    return "ping_group_range not writable";
  if (Files) {
    // Private, so that the bind mounts never reach the rest of the system.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      return "mount namespace not private";
    if (!O.ResolvConf.isEmpty() &&
        !(WriteFile(O.FileDir + "/resolv.conf", O.ResolvConf) &&
          BindOver(O.FileDir + "/resolv.conf", "/etc/resolv.conf")))
      return "resolv.conf not replaced";
    if (!O.Hosts.isEmpty() && !(WriteFile(O.FileDir + "/hosts", O.Hosts) &&
                                BindOver(O.FileDir + "/hosts", "/etc/hosts")))
      return "hosts not replaced";
    // The C library reads it again once it sees another file there.
    if (!O.GaiConf.isEmpty() &&
        !(WriteFile(O.FileDir + "/gai.conf", O.GaiConf) &&
          BindOver(O.FileDir + "/gai.conf", "/etc/gai.conf")))
      return "gai.conf not replaced (does /etc/gai.conf exist?)";
  }
  if (!O.NftRules.isEmpty()) {
    char Path[] = "/tmp/zentrovia-nft-XXXXXX";
    const int Fd = mkstemp(Path);
    if (Fd < 0) return "no file for the nftables rules";
    const bool Written =
        write(Fd, O.NftRules.constData(), size_t(O.NftRules.size())) ==
        ssize_t(O.NftRules.size());
    close(Fd);
    // Root's PATH normally has /usr/sbin; a trimmed environment may not.
    const bool Loaded = Written && (Spawn("nft", "-f", Path) ||
                                    Spawn("/usr/sbin/nft", "-f", Path));
    unlink(Path);
    if (!Loaded) return "nft -f failed (nftables installed?)";
  }
  return {};
}

// Runs Body on a thread of its own inside a fresh namespace. Returns the
// reason when the namespace could not be set up (Body then did not run).
inline std::string Run(const TOptions& O, const std::function<void()>& Body) {
  std::string Failure;
  std::thread T([&] {
    Failure = Enter(O);
    if (Failure.empty()) Body();
  });
  T.join();
  return Failure;
}

// Runs Body in a forked child (a process with one thread and no state of
// the probes of this one) and returns what Body returned, or a text that
// starts with "!" when the child failed.
inline QByteArray RunInChild(const std::function<QByteArray()>& Body) {
  int Pipe[2];
  if (pipe2(Pipe, O_CLOEXEC) != 0) return "!pipe";
  const pid_t Pid = fork();
  if (Pid < 0) return "!fork";
  if (Pid == 0) {
    close(Pipe[0]);
    const QByteArray Out = Body();
    const ssize_t W = write(Pipe[1], Out.constData(), size_t(Out.size()));
    _exit(W == ssize_t(Out.size()) ? 0 : 1);
  }
  close(Pipe[1]);
  QByteArray Out;
  char Buf[512];
  ssize_t N;
  while ((N = read(Pipe[0], Buf, sizeof Buf)) > 0) Out.append(Buf, N);
  close(Pipe[0]);
  int Status = 0;
  waitpid(Pid, &Status, 0);
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) return "!child failed";
  return Out;
}

// Runs Bodies[i] on a thread of its own inside a fresh namespace set up
// with Options[i], all at the same time. Returns the first reason a
// namespace could not be set up (its body then did not run), or "".
inline std::string RunEach(const std::vector<TOptions>& Options,
                           const std::function<void(size_t)>& Body) {
  std::vector<std::string> Failures(Options.size());
  std::vector<std::thread> Threads;
  for (size_t I = 0; I < Options.size(); ++I)
    Threads.emplace_back([&, I] {
      Failures[I] = Enter(Options[I]);
      if (Failures[I].empty()) Body(I);
    });
  for (std::thread& T : Threads) T.join();
  for (const std::string& F : Failures)
    if (!F.empty()) return F;
  return {};
}

// A link of the calling thread's namespace for addresses of the test's own:
// a dummy interface, or where the kernel has no dummy driver one end of a
// veth pair whose other end (Name + "p") is up here too. The addresses
// (with their prefix length, "2001:db8:5::1/64") are added without
// duplicate address detection, so that they are usable at once, all by
// one "ip -batch"; returns once they are in use, "" or what failed.
inline std::string AddLocalLink(const std::string& Name,
                                const std::vector<std::string>& Addresses) {
  const std::string Link = "ip link add " + Name + " type dummy 2>/dev/null" +
                           " || { ip link add " + Name + " type veth peer" +
                           " name " + Name + "p && ip link set " + Name +
                           "p up; }";
  if (!Spawn("sh", "-c", Link.c_str())) return "no dummy or veth link";
  QByteArray Batch = QByteArray("link set ") + Name.c_str() + " up\n";
  for (const std::string& A : Addresses)
    Batch += QByteArray("addr add ") + A.c_str() + " dev " + Name.c_str() +
             " nodad\n";
  char Path[] = "/tmp/zentrovia-ip6-XXXXXX";
  const int Fd = mkstemp(Path);
  if (Fd < 0) return "no file for the addresses";
  const bool Written = write(Fd, Batch.constData(), size_t(Batch.size())) ==
                       ssize_t(Batch.size());
  close(Fd);
  const bool Added = Written && Spawn("ip", "-batch", Path);
  unlink(Path);
  if (!Added) return "ip -batch failed";
  // IPv6 takes addresses into use once the link has its carrier, which a
  // new veth pair reports with a delay of up to a second.
  const std::string Tentative =
      "ip -6 addr show dev " + Name + " tentative | grep -q inet6";
  for (int I = 0; I < 100; ++I) {
    if (!Spawn("sh", "-c", Tentative.c_str())) return {};
    usleep(50000);
  }
  return "the addresses stay tentative";
}

// Allows or refuses ping sockets in the calling thread's namespace.
inline bool AllowPingSockets(bool Allow) {
  return WriteFile("/proc/sys/net/ipv4/ping_group_range",
                   Allow ? "0 2147483647" : "1 0");
}

}  // namespace NetNs

// Skips the test unless it runs as root (CI does).
#define SKIP_UNLESS_ROOT()                                                 \
  do {                                                                     \
    if (!NetNs::IsRoot())                                                  \
      GTEST_SKIP() << "needs root for network namespaces and raw sockets"; \
  } while (0)

// Runs Body in a namespace; the test fails with the reason when the
// namespace cannot be set up.
#define IN_NETNS(Options, ...)                                           \
  do {                                                                   \
    const std::string NsFailure_ = NetNs::Run((Options), (__VA_ARGS__)); \
    ASSERT_TRUE(NsFailure_.empty()) << "namespace: " << NsFailure_;      \
  } while (0)

// A TCP listener on all addresses of one family (AF_INET or AF_INET6) of
// the current namespace that accepts and closes every connection on a
// thread of its own.
class TLoopbackListener {
 public:
  explicit TLoopbackListener(int Family = AF_INET) {
    FFd = socket(Family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int On = 1;
    setsockopt(FFd, SOL_SOCKET, SO_REUSEADDR, &On, sizeof On);
    sockaddr_storage A{};
    A.ss_family = sa_family_t(Family);  // the wildcard address, any port
    const socklen_t Size =
        Family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    bind(FFd, reinterpret_cast<sockaddr*>(&A), Size);
    socklen_t L = sizeof A;
    getsockname(FFd, reinterpret_cast<sockaddr*>(&A), &L);
    FPort = Family == AF_INET6
                ? ntohs(reinterpret_cast<sockaddr_in6*>(&A)->sin6_port)
                : ntohs(reinterpret_cast<sockaddr_in*>(&A)->sin_port);
    listen(FFd, 4096);
    FThread = std::thread([this] {
      while (!FStop) {
        pollfd P{FFd, POLLIN, 0};
        if (poll(&P, 1, 50) > 0) {
          const int C = accept4(FFd, nullptr, nullptr, SOCK_CLOEXEC);
          if (C >= 0) close(C);
        }
      }
    });
  }
  ~TLoopbackListener() {
    FStop = true;
    FThread.join();
    close(FFd);
  }
  uint16_t Port() const { return FPort; }

 private:
  int FFd = -1;
  uint16_t FPort = 0;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

// A name server on 127.0.0.1:53 of the current namespace that takes every
// query and never answers: each look-up lasts the resolver's full time-out.
class TSilentNameServer {
 public:
  TSilentNameServer() {
    FFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_port = htons(53);
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FBound = bind(FFd, reinterpret_cast<sockaddr*>(&A), sizeof A) == 0;
  }
  ~TSilentNameServer() { close(FFd); }
  bool Bound() const { return FBound; }

 private:
  int FFd = -1;
  bool FBound = false;
};

// A port of the current namespace on which nothing listens.
inline uint16_t ClosedLoopbackPort() {
  const int Fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in A{};
  A.sin_family = AF_INET;
  A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(Fd, reinterpret_cast<sockaddr*>(&A), sizeof A);
  socklen_t L = sizeof A;
  getsockname(Fd, reinterpret_cast<sockaddr*>(&A), &L);
  close(Fd);  // never listened: connections to it are refused
  return ntohs(A.sin_port);
}
