#pragma once
// A real name server for tests: dnsmasq, started in the calling thread's
// network and mount namespaces (see NetNs.h), answering from a hosts file
// the test rewrites. The namespace's /etc/resolv.conf must name 127.0.0.53
// (ResolverConf below). Needs root and Debian's dnsmasq-base.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <netdb.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "NetNs.h"

class TDnsServer {
 public:
  // For NetNs::TOptions::ResolvConf: look-ups that give up after Seconds.
  static QByteArray ResolverConf(int Seconds = 1) {
    return QByteArray("nameserver 127.0.0.53\noptions timeout:") +
           QByteArray::number(Seconds) + " attempts:1\n";
  }
  static bool Installed() { return access("/usr/sbin/dnsmasq", X_OK) == 0; }

  explicit TDnsServer(const QString& Folder)
      : FHosts(Folder + QStringLiteral("/dns-hosts")) {}
  ~TDnsServer() { Stop(); }
  TDnsServer(const TDnsServer&) = delete;
  TDnsServer& operator=(const TDnsServer&) = delete;

  // Serves Hosts ("127.0.0.2 name.test" lines); true once it answers for
  // ProbeName.
  bool Start(const QByteArray& Hosts, const char* ProbeName) {
    if (!NetNs::WriteFile(FHosts, Hosts)) return false;
    const std::string HostsArg = "--addn-hosts=" + FHosts.toStdString();
    const char* Argv[] = {"/usr/sbin/dnsmasq", "--keep-in-foreground",
                          "--no-resolv", "--no-hosts", HostsArg.c_str(),
                          "--listen-address=127.0.0.53", "--bind-interfaces",
                          "--user=root", "--conf-file=/dev/null", "--pid-file",
                          "--local-ttl=0",
                          // Names it does not know do not exist (not a
                          // refusal, as without an upstream server).
                          "--local=/test/", nullptr};
    // Ends with the thread that started it, should the test die first.
    FPid = fork();
    if (FPid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      execv(Argv[0], const_cast<char**>(Argv));
      _exit(127);
    }
    if (FPid < 0) {
      FPid = 0;
      return false;
    }
    return WaitUntilAnswering(ProbeName);
  }
  // New records: the file rewritten, then read again on SIGHUP.
  bool Serve(const QByteArray& Hosts) {
    return NetNs::WriteFile(FHosts, Hosts) && FPid > 0 &&
           kill(FPid, SIGHUP) == 0;
  }
  void Stop() {
    if (FPid <= 0) return;
    kill(FPid, SIGTERM);
    int Status = 0;
    waitpid(FPid, &Status, 0);
    FPid = 0;
  }

 private:
  bool WaitUntilAnswering(const char* Name) {
    for (int I = 0; I < 100; ++I) {  // 5 s at most
      addrinfo Hints{};
      Hints.ai_socktype = SOCK_STREAM;
      addrinfo* List = nullptr;
      if (getaddrinfo(Name, nullptr, &Hints, &List) == 0) {
        freeaddrinfo(List);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  QString FHosts;
  pid_t FPid = 0;
};
