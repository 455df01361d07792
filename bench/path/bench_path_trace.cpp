// Path traces on real routers: a chain of nine router namespaces and a
// target (ten hops) with the kernel's default ICMP rate limit.
//  1. CPU time of one trace on our probe loop beside `traceroute` and
//     `mtr --report -c 3` on the same chain in the same run (three probes a
//     hop each, numeric).
//  2. The longest gap between two answered checks of an answering target
//     while 1000 targets behind the chain fail at once and are all asked to
//     be traced (goal: at most 1.05 s at an interval of 1 s).
// Needs root; run as `sudo build/bench/zentrovia_path_bench`.
#include <QCoreApplication>
#include <QThread>

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "MassOutage.h"
#include "NetNsPeer.h"
#include "PathTrace.h"
#include "ProbeLoop.h"
#include "uMonitor.h"
#include "uPingTools.h"

namespace {

// Target and the address given to the last peer spell out subnet 9, so a change here must be
// carried over to both.
constexpr int Routers = 9;
const char* const Target = "198.18.9.2";  // hop 10
// 1000 addresses behind the last router, which drops them silently.
const char* const LostNet = "198.18.200.0/22";

// Subnet N is the link behind router N; subnet 0 joins the host to the first router.
std::string Net(int N, int Host) {
  return "198.18." + std::to_string(N) + "." + std::to_string(Host);
}

// host 198.18.0.1 – r1 (.0.2 | .1.1) – … – r9 (.8.2 | .9.1) – target .9.2
bool BuildChain(std::vector<std::unique_ptr<TNetNsPeer>>& Peers) {
  // Ten peers for nine routers: indexes 0 to 8 are the routers, and the last one is the target.
  for (int I = 0; I <= Routers; ++I)
    Peers.push_back(std::make_unique<TNetNsPeer>());
  for (auto& P : Peers)
    if (!P->Failure().empty()) return false;
  if (!Shell("ip link add name h0 type veth peer name w0 netns " +
             Peers[0]->Pid()))
    return false;
  // Each peer's e0 is paired with w0 of the next, so w0 faces the host and e0 faces the target all
  // along the chain.
  for (int I = 0; I < Routers; ++I)
    if (!Shell("ip link add name e0 netns " + Peers[size_t(I)]->Pid() +
               " type veth peer name w0 netns " + Peers[size_t(I) + 1]->Pid()))
      return false;
  // The one /16 route covers every link subnet as well as LostNet, so the host needs no route per
  // hop.
  if (!Shell("ip addr add 198.18.0.1/24 dev h0 && ip link set h0 up && "
             "ip route add 198.18.0.0/16 via 198.18.0.2"))
    return false;
  for (int K = 1; K <= Routers; ++K) {
    std::string Cmd =
        "ip link set lo up && sysctl -qw net.ipv4.ip_forward=1 && "
        "ip addr add " +
        Net(K - 1, 2) +
        "/24 dev w0 && ip link set w0 up && "
        "ip addr add " +
        Net(K, 1) +
        "/24 dev e0 && ip link set e0 up && "
        "ip route add 198.18.0.0/16 via " +
        Net(K - 1, 1);
    for (int N = K + 1; N <= Routers; ++N)
      Cmd += " && ip route add " + Net(N, 0) + "/24 via " + Net(K, 2);
    // Without a forward route of its own, LostNet would match the /16 and be sent back towards the
    // host. Each router passes it on until the last one discards it without an ICMP error.
    Cmd += K < Routers ? " && ip route add " + std::string(LostNet) + " via " +
                             Net(K, 2)
                       : " && ip route add blackhole " + std::string(LostNet);
    if (!Peers[size_t(K) - 1]->Run(Cmd)) return false;
  }
  if (!Peers.back()->Run("ip link set lo up && ip addr add " + Net(9, 2) +
                         "/24 dev w0 && ip link set w0 up && ip route add "
                         "default via " +
                         Net(9, 1)))
    return false;
  TIpAddress To;
  TryParseIpLiteral(QString::fromLatin1(Target), To);
  // The links need a moment after being set up, so the chain counts as built only once the far end
  // answers a ping; after 50 failed tries it is given up.
  for (int I = 0; I < 50; ++I) {
    double Rtt = -1;
    QString Info;
    if (PingIcmp(To, 200, Rtt, Info)) return true;
    QThread::msleep(100);
  }
  return false;
}

// Counts user and system time of the calling thread only, so the work to be measured must run on
// that same thread.
double ThreadCpuUs() {
  rusage U{};
  getrusage(RUSAGE_THREAD, &U);
  return (U.ru_utime.tv_sec + U.ru_stime.tv_sec) * 1e6 + U.ru_utime.tv_usec +
         U.ru_stime.tv_usec;
}

// One trace on a loop of its own: CPU µs, wall ms, hops found.
void OurTrace(double& CpuUs, double& WallMs, int& Hops) {
  TProbeLoop Loop;
  TPathTracer Tracer(Loop);
  TTraceRequest R;
  R.Id = 1;
  TryParseIpLiteral(QString::fromLatin1(Target), R.Address);
  R.TimeoutMs = 900;
  const double Cpu0 = ThreadCpuUs();
  const TSteadyNs Start = SteadyNowNs();
  Tracer.Request(R);
  // The tracer sends what is due, its reports are checked, and the loop then waits for outcomes
  // until the tracer's next wake time. Those outcomes go back to the tracer, which decides the
  // next step on the following pass.
  for (bool Done = false; !Done;) {
    Tracer.Advance(SteadyNowNs());
    for (const TPathTrace& T : Tracer.TakeReports())
      if (T.Done) {
        Done = true;
        Hops = int(T.Hops.size());
      }
    // Leaves before Poll, so that a finished trace adds no further wait to the wall time.
    if (Done) break;
    std::vector<TProbeOutcome> Out;
    Loop.Poll(Tracer.NextWake(), Out);
    for (const TProbeOutcome& O : Out) Tracer.Handle(O, SteadyNowNs());
  }
  WallMs = double(SteadyNowNs() - Start) / 1e6;
  CpuUs = ThreadCpuUs() - Cpu0;
}

// A peer program's CPU µs (user + system of the child) and wall ms.
bool PeerTrace(const std::string& Command, double& CpuUs, double& WallMs) {
  const TSteadyNs Start = SteadyNowNs();
  const pid_t Pid = fork();
  if (Pid == 0) {
    execl("/bin/sh", "sh", "-c", (Command + " >/dev/null 2>&1").c_str(),
          nullptr);
    // Reached only if the shell could not be started. _exit skips the exit handlers and stdio
    // buffers copied from the parent, which would otherwise run or be written twice.
    _exit(127);
  }
  int Status = 0;
  rusage U{};
  // wait4 reports the usage of this one child, including the children it waited for itself, so
  // earlier runs do not add up in the figure.
  if (wait4(Pid, &Status, 0, &U) < 0) return false;
  WallMs = double(SteadyNowNs() - Start) / 1e6;
  CpuUs = (U.ru_utime.tv_sec + U.ru_stime.tv_sec) * 1e6 + U.ru_utime.tv_usec +
          U.ru_stime.tv_usec;
  // A shell that does not find the program exits with a non-zero status, which makes the caller
  // print the peer as not run.
  return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

// Takes a copy, so the caller's order stays as it was. With five runs this is the third smallest
// value.
double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V.empty() ? 0 : V[V.size() / 2];
}

void CompareTraces() {
  struct TPeer {
    const char* Name;
    std::string Command;
  } const Peers[] = {
      {"traceroute -n -q 3 (UDP)", std::string("traceroute -n -q 3 ") + Target},
      {"traceroute -n -q 3 -I (ICMP)",
       std::string("traceroute -n -q 3 -I ") + Target},
      {"mtr --report -c 3 -n", std::string("mtr --report -c 3 -n ") + Target},
  };
  constexpr int Runs = 5;
  std::vector<double> OurCpu, OurWall;
  int Hops = 0;
  for (int I = 0; I < Runs; ++I) {
    double Cpu = 0, Wall = 0;
    OurTrace(Cpu, Wall, Hops);
    OurCpu.push_back(Cpu);
    OurWall.push_back(Wall);
    QThread::msleep(3000);  // the routers' rate limit refills
  }
  const double Ours = Median(OurCpu);
  std::printf("one trace of %d hops (median of %d):\n", Hops, Runs);
  std::printf("  %-30s %8.0f µs CPU  %6.0f ms\n", "zentrovia tracer", Ours,
              Median(OurWall));
  for (const TPeer& P : Peers) {
    std::vector<double> Cpu, Wall;
    bool Ran = true;
    // The first failed run ends the loop, and its figures are never printed because the check on
    // Ran skips the peer.
    for (int I = 0; I < Runs && Ran; ++I) {
      double C = 0, W = 0;
      Ran = PeerTrace(P.Command, C, W);
      Cpu.push_back(C);
      Wall.push_back(W);
      QThread::msleep(3000);
    }
    if (!Ran) {
      std::printf("  %-30s (not run: installed?)\n", P.Name);
      continue;
    }
    // A ratio below 1 means that our tracer used less CPU time than the peer.
    std::printf("  %-30s %8.0f µs CPU  %6.0f ms   ours/peer CPU %.2f\n", P.Name,
                Median(Cpu), Median(Wall), Ours / Median(Cpu));
  }
}

void GapWhileManyFail() {
  const int Healthy = 50, Failing = 1000;
  const QList<TProbeJob> Jobs =
      MassOutageJobs(Healthy, QString::fromLatin1(Target), Failing, 200);
  TMonitorEngine Engine(Jobs, 1000, 1000);
  // Lets the engine run for 2.5 s and drops those results, so that the start-up does not count as
  // a gap.
  QThread::msleep(2500);
  Engine.TakeResults();
  TraceFailing(Engine, Jobs, 1000);
  QHash<int32_t, TDateTime> Last;
  double Longest = 0;
  int Traced = 0;
  const int Seconds = 30;
  // 20 steps of 50 ms per second make 600 steps, or about 30 s.
  for (int Step = 0; Step < Seconds * 20; ++Step) {
    QThread::msleep(50);
    for (const TProbeResult& R : Engine.TakeResults()) {
      // Relies on the answering targets having the ids up to Healthy; failures are skipped, so a
      // lost check lengthens the gap.
      if (R.Id > Healthy || !R.Ok) continue;
      // The first answer of a target only sets its starting point. Times are in days: answers at
      // 10.0 s and 11.02 s give a gap of 1.02 s.
      if (Last.contains(R.Id))
        Longest = std::max(Longest, (R.Time - Last[R.Id]) * SecsPerDay);
      Last[R.Id] = R.Time;
    }
    // Traces still under way are reported too, so only those marked done are counted.
    for (const TPathTrace& T : Engine.TakeTraces()) Traced += T.Done ? 1 : 0;
  }
  Engine.Shutdown();
  std::printf(
      "%d answering targets while %d fail and are traced, %d s at 1 s:\n"
      "  longest gap between answered checks %.3f s (goal ≤ 1.05 s, ratio "
      "%.2f); %d traces finished (bounded start rate)\n",
      Healthy, Failing, Seconds, Longest, Longest / 1.05, Traced);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication App(argc, argv);
  if (geteuid() != 0) {
    std::printf("needs root (network namespaces)\n");
    return 77;
  }
  NetNs::TOptions Options;
  const std::string Failure = NetNs::Run(Options, [] {
    // The peers belong to this function, so the chain lasts through both measurements and is
    // released when it returns.
    std::vector<std::unique_ptr<TNetNsPeer>> Peers;
    if (!BuildChain(Peers)) {
      std::printf("the router chain could not be built\n");
      return;
    }
    CompareTraces();
    GapWhileManyFail();
  });
  if (!Failure.empty()) std::printf("namespace: %s\n", Failure.c_str());
  return 0;
}
