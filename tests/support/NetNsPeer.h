#pragma once
// The far side of a veth pair: a second network namespace, held by a thread
// of its own for as long as the object lives. Commands run inside it (and
// only there) through Run; the namespace and every link in it vanish with
// the thread. Nothing has a name outside the process, so parallel tests
// never meet. Use from a thread that is itself in a namespace of its own
// (NetNs::Run), which then holds the other end:
//
//   TNetNsPeer Peer;
//   Shell("ip link add zal0 type veth peer name zal1 netns " + Peer.Pid());
//   Peer.Run("ip addr add 192.0.2.2/24 dev zal1 && ip link set zal1 up");
#include <sys/syscall.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "NetNs.h"

// Runs a shell command in the calling thread's namespaces; true on exit 0.
inline bool Shell(const std::string& Command) {
  return NetNs::Spawn("sh", "-c", Command.c_str());
}

class TNetNsPeer {
 public:
  TNetNsPeer() {
    FThread = std::thread([this] { Serve(); });
    std::unique_lock Lock(FMutex);
    FWake.wait(Lock, [this] { return FTid != 0 || !FFailure.empty(); });
  }
  ~TNetNsPeer() {
    {
      std::lock_guard Lock(FMutex);
      FStop = true;
    }
    FWake.notify_all();
    FThread.join();
  }
  TNetNsPeer(const TNetNsPeer&) = delete;
  TNetNsPeer& operator=(const TNetNsPeer&) = delete;

  // Empty when the namespace exists, else why not.
  const std::string& Failure() const { return FFailure; }
  // The thread's id as "ip ... netns" takes it (it opens /proc/<id>/ns/net).
  std::string Pid() const { return std::to_string(FTid); }

  // Runs a shell command inside the peer namespace; true on exit 0.
  bool Run(const std::string& Command) {
    std::unique_lock Lock(FMutex);
    if (!FFailure.empty()) return false;
    FCommand = Command;
    FHasCommand = true;
    FWake.notify_all();
    FWake.wait(Lock, [this] { return !FHasCommand; });
    return FResult;
  }

 private:
  void Serve() {
    NetNs::TOptions Options;
    Options.OpenPingSockets = false;
    const std::string Failure = NetNs::Enter(Options);
    std::unique_lock Lock(FMutex);
    if (!Failure.empty()) {
      FFailure = Failure;
      FWake.notify_all();
      return;
    }
    FTid = pid_t(syscall(SYS_gettid));
    FWake.notify_all();
    for (;;) {
      FWake.wait(Lock, [this] { return FStop || FHasCommand; });
      if (FStop) return;
      const std::string Command = FCommand;
      Lock.unlock();
      const bool Ok = Shell(Command);
      Lock.lock();
      FResult = Ok;
      FHasCommand = false;
      FWake.notify_all();
    }
  }

  std::mutex FMutex;
  std::condition_variable FWake;
  pid_t FTid = 0;
  std::string FFailure;
  bool FStop = false;
  bool FHasCommand = false;
  std::string FCommand;
  bool FResult = false;
  std::thread FThread;
};
