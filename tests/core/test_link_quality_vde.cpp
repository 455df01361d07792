// The link-quality figures of a real link with delay, jitter and loss: a
// VDE hub with a tap device in the test's namespace and a wire filter to a
// tap device in a second namespace, where the target lives. The filter
// delays and drops the echo requests only (left to right: from the hub to
// the target), so that the round trip carries exactly what it was set to:
// 20 ± 10 ms, uniformly spread, and 5 % loss.
//
// Expected from that setting: mean 20 ms, p95 29 ms, standard deviation
// 20 / sqrt(12) = 5.8 ms, RFC 3550 jitter E|X1 - X2| = 20 / 3 = 6.7 ms,
// loss 5 % (15 of 300, binomial spread 3.8). The bounds below allow for
// the sampling of 300 checks (about four spreads) and for the millisecond
// timers of the filter on a loaded machine.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>

#include <chrono>

#include "LinkQuality.h"
#include "NetNsPeer.h"
#include "uMonitor.h"

namespace {

constexpr int Checks = 300;
constexpr int IntervalMs = 50;
constexpr int TimeoutMs = 300;  // well above the longest delay, 30 ms

std::string FileText(const QString& Path) {
  QFile File(Path);
  return File.open(QIODevice::ReadOnly) ? File.readAll().toStdString() : "";
}

// Whether the process still runs (a zombie has ended).
bool Running(pid_t Pid) {
  QFile Stat(QStringLiteral("/proc/%1/stat").arg(Pid));
  if (!Stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray Text = Stat.readAll();
  const qsizetype Paren = Text.lastIndexOf(')');
  return Paren > 0 && Paren + 2 < Text.size() && Text[Paren + 2] != 'Z';
}

// A shell command that starts Command in a session of its own, its id (the
// session's and process group's) in PidFile, its console kept open by a
// "sleep" on its input, all output to Log. Both end by themselves after
// 150 s, should the test itself be killed before it stops them.
std::string InBackground(const QString& PidFile, const std::string& Command,
                         const std::string& Log) {
  return "setsid -f sh -c 'echo $$ > " + PidFile.toStdString() +
         "; sleep 150 | timeout --foreground 150 " + Command + " > " + Log +
         " 2>&1'";
}

// Ends the process group whose leader's id is in PidFile and waits up to
// 2 s until it is gone, so that the hub has removed its sockets before the
// folder goes.
void Stop(const QString& PidFile) {
  const pid_t Pid = QString::fromStdString(FileText(PidFile)).trimmed().toInt();
  if (Pid <= 1) return;
  ::kill(-Pid, SIGTERM);
  for (int I = 0; I < 100 && Running(Pid); ++I) QThread::msleep(20);
}

}  // namespace

TEST(LinkQualityVde, FiguresOfAWireFilterWithDelayJitterAndLoss) {
  SKIP_UNLESS_ROOT();
  if (QStandardPaths::findExecutable("vde_switch").isEmpty() ||
      QStandardPaths::findExecutable("wirefilter").isEmpty())
    GTEST_SKIP() << "needs vde_switch and wirefilter (vde-switch, "
                    "vde-wirefilter)";
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const std::string D = Dir.path().toStdString();
  const QString SwitchPids = Dir.path() + "/switch.pid";
  const QString FilterPids = Dir.path() + "/filter.pid";

  TTarget T;
  T.Address = "192.0.2.2";
  int Applied = 0;
  bool Set = false;
  IN_NETNS(NetNs::TOptions(), [&] {
    TNetNsPeer Peer;
    if (!Peer.Failure().empty()) return;
    // The program's side: a tap device joined to the hub.
    Set = Shell(
              "ip tuntap add dev zvq0 mode tap && "
              "ip addr add 192.0.2.1/24 dev zvq0 && ip link set zvq0 up") &&
          Shell(InBackground(SwitchPids,
                             "vde_switch --hub --tap zvq0 --sock " + D + "/hub",
                             D + "/switch.log"));
    // The target's side, and the wire filter between it and the hub.
    Set = Set && Peer.Run(
                     "ip tuntap add dev zvq1 mode tap && "
                     "ip addr add 192.0.2.2/24 dev zvq1 && "
                     "ip link set zvq1 up");
    for (int I = 0; Set && I < 100 &&
                    !QFileInfo::exists(QString::fromStdString(D + "/hub/ctl"));
         ++I)
      QThread::msleep(20);
    Set = Set && Peer.Run(InBackground(FilterPids,
                                       "wirefilter -v " + D +
                                           "/hub:tap://zvq1 -d LR20+10U -l LR5",
                                       D + "/filter.log"));
    if (Set) {
      TMonitorEngine Engine({{1, 0, "192.0.2.2", ckIcmp, 0}}, IntervalMs,
                            TimeoutMs);
      TMonSettings S;
      QList<TMonEvent> Events;
      // A few checks first, while the neighbour is being looked up
      // through the filter; then the counted ones.
      constexpr int WarmUp = 10;
      const auto Deadline =
          std::chrono::steady_clock::now() + std::chrono::seconds(90);
      while (Applied < WarmUp + Checks &&
             std::chrono::steady_clock::now() < Deadline) {
        for (const TProbeResult& R : Engine.TakeResults()) {
          if (Applied == WarmUp) T.ResetStats();
          if (Applied++ < WarmUp + Checks) T.Apply(R, S, Events);
        }
        QThread::msleep(20);
      }
      Engine.Shutdown();
    }
    Stop(FilterPids);
    Stop(SwitchPids);
  });
  ASSERT_TRUE(Set) << "the VDE link could not be set up: "
                   << FileText(Dir.path() + "/switch.log")
                   << FileText(Dir.path() + "/filter.log");
  ASSERT_GE(Applied, 10 + Checks) << "not enough checks in 90 s";

  ASSERT_EQ(T.Sent, Checks);
  const TLinkQuality& Q = T.Quality;
  const TRttPercentiles P = RttPercentiles(T);
  const double Loss = T.LossPercent();
  std::printf(
      "  wire filter 20+10 ms uniform, 5 %% loss; measured: mean %.2f ms, "
      "p50 %.2f, p95 %.2f, p99 %.2f ms, jitter %.2f ms, stddev %.2f ms, "
      "loss %.1f %% (last 100: %.0f %%), longest run %d, MOS %.2f\n",
      T.AvgRtt(), P.P50, P.P95, P.P99, Q.Jitter(), Q.StdDev(), Loss,
      Q.RecentLossPercent(), Q.LongestLossRun(), Q.Mos(T.AvgRtt()));
  EXPECT_NEAR(T.AvgRtt(), 20, 2.5);
  EXPECT_NEAR(P.P95, 29, 3);
  EXPECT_NEAR(Q.StdDev(), 5.8, 1.3);
  // Two delays drawn uniformly from 10…30 ms differ by 20/3 = 6.7 ms on
  // average. The gain-1/16 estimate is a running mean of the last few dozen
  // differences, so its final value scatters (σ about 0.9 ms), and a busy
  // machine only adds to the differences, never takes from them.
  EXPECT_GE(Q.Jitter(), 4.0);
  EXPECT_LE(Q.Jitter(), 12.0);
  EXPECT_GE(Loss, 1.0);
  EXPECT_LE(Loss, 10.0);
  EXPECT_LE(Q.RecentLossPercent(), 15.0);
  EXPECT_GE(Q.LossRuns(), 1);
  // The score of such a link: latency 20 + 2 × 6.7 + 10 ms, some 5 % lost.
  EXPECT_GT(Q.Mos(T.AvgRtt()), 3.0);
  EXPECT_LT(Q.Mos(T.AvgRtt()), 4.4);
}
