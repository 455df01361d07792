// Path traces through real routers: a chain of namespaces host → r1 → r2 →
// r3 → target with the kernel's default ICMP rate limit, traced by the
// tracer on a probe loop of its own, by ICMP (ping socket and raw socket,
// IPv4 and IPv6) and by TCP SYN. Needs root.
#include <gtest/gtest.h>

#include <QMap>
#include <QStringList>
#include <QThread>

#include "IcmpRoutes.h"
#include "MassOutage.h"
#include "PathTrace.h"
#include "QtPrinters.h"
#include "RouterChain.h"

namespace {

TIpAddress Ip(const char* Text) {
  TIpAddress A;
  TryParseIpLiteral(QString::fromLatin1(Text), A);
  return A;
}

// Traces once on a loop of its own, as the engine drives it.
TPathTrace TraceOnce(const TTraceRequest& R, TIcmpRoute* Route = nullptr) {
  TProbeLoop Loop;
  TPathTracer Tracer(Loop);
  Tracer.Request(R);
  const TSteadyNs Until = SteadyNowNs() + 6000 * TSteadyNs(1000000);
  while (SteadyNowNs() < Until) {
    Tracer.Advance(SteadyNowNs());
    for (TPathTrace& T : Tracer.TakeReports())
      if (T.Done) {
        if (Route && Loop.IcmpRoute(R.Address.Family()))
          *Route = *Loop.IcmpRoute(R.Address.Family());
        return T;
      }
    std::vector<TProbeOutcome> Done;
    Loop.Poll(std::min(Tracer.NextWake(), Until), Done);
    for (const TProbeOutcome& O : Done) Tracer.Handle(O, SteadyNowNs());
  }
  ADD_FAILURE() << "the trace never ended";
  return {};
}

TTraceRequest Icmp(const char* Target) {
  TTraceRequest R;
  R.Id = 1;
  R.Address = Ip(Target);
  R.TimeoutMs = 900;
  return R;
}

// "1 198.18.0.2 | 2 * | …": the answering address per hop, "*" for silence.
QString Shape(const TPathTrace& T) {
  QStringList Parts;
  for (const TPathHop& H : T.Hops)
    Parts.append(QString::number(H.Hop) + " " +
                 (H.Silent() ? QStringLiteral("*") : H.Address.Text()));
  return Parts.join(QStringLiteral(" | "));
}

#define SKIP_WITHOUT_CHAIN(Chain) \
  ASSERT_TRUE((Chain).Ok()) << "router chain: " << (Chain).Failure()

}  // namespace

// Both ICMP paths, both families: every router answers every round in
// order, and the trace ends at the target's echo reply.
TEST(PathTraceNetns, IcmpThroughFourHopsOnBothRoutes) {
  SKIP_UNLESS_ROOT();
  const std::string Failure = NetNs::RunEach(BothRoutes(), [&](size_t I) {
    SCOPED_TRACE(Routes[I].Name);
    TRouterChain Chain;
    SKIP_WITHOUT_CHAIN(Chain);
    struct TCase {
      const char* Target;
      const char* Shape;
    } const Cases[] = {
        {"198.18.3.2",
         "1 198.18.0.2 | 2 198.18.1.2 | 3 198.18.2.2 | 4 198.18.3.2"},
        {"2001:db8:3::2",
         "1 2001:db8::2 | 2 2001:db8:1::2 | 3 2001:db8:2::2 | "
         "4 2001:db8:3::2"},
    };
    for (const TCase& C : Cases) {
      SCOPED_TRACE(C.Target);
      TIcmpRoute Used = TIcmpRoute::PingSocket;
      const TPathTrace T = TraceOnce(Icmp(C.Target), &Used);
      EXPECT_EQ(Used, Routes[I].Expected);
      EXPECT_EQ(Shape(T), QString::fromLatin1(C.Shape));
      EXPECT_TRUE(T.Reached);
      for (const TPathHop& H : T.Hops) {
        EXPECT_EQ(H.Answered, TPathTracer::Rounds) << H.Hop;
        EXPECT_GE(H.RttMs, 0);
        EXPECT_LT(H.RttMs, 100);
      }
    }
  });
  ASSERT_TRUE(Failure.empty()) << Failure;
}

// The faults of a path as nftables makes them.
TEST(PathTraceNetns, FaultsOnThePath) {
  SKIP_UNLESS_ROOT();
  IN_NETNS(NetNs::TOptions{}, [&] {
    TRouterChain Chain;
    SKIP_WITHOUT_CHAIN(Chain);
    struct TCase {
      const char* Name;
      TNetNsPeer* Where;
      const char* Rules;
      const char* Target;
      const char* Shape;
      bool Reached;
    } const Cases[] = {
        {"r2 drops all traffic to the target before routing", &Chain.R2,
         "table inet t { chain pre { type filter hook prerouting priority "
         "-300\n ip daddr 198.18.3.2 drop\n ip6 daddr 2001:db8:3::2 "
         "drop\n}\n}\n",
         "198.18.3.2", "1 198.18.0.2 | 2 * | 3 * | 4 *", false},
        {"the same for IPv6", &Chain.R2,
         "table inet t { chain pre { type filter hook prerouting priority "
         "-300\n ip daddr 198.18.3.2 drop\n ip6 daddr 2001:db8:3::2 "
         "drop\n}\n}\n",
         "2001:db8:3::2", "1 2001:db8::2 | 2 * | 3 * | 4 *", false},
        {"r1 drops the time-exceeded errors of r2", &Chain.R1,
         "table ip t { chain forw { type filter hook forward priority 0\n "
         "ip saddr 198.18.1.2 icmp type time-exceeded drop\n}\n}\n",
         "198.18.3.2", "1 198.18.0.2 | 2 * | 3 198.18.2.2 | 4 198.18.3.2",
         true},
        {"the target rejects", &Chain.Target,
         "table ip t { chain inp { type filter hook input priority 0\n "
         "icmp type echo-request reject with icmp type "
         "admin-prohibited\n}\n}\n",
         "198.18.3.2",
         "1 198.18.0.2 | 2 198.18.1.2 | 3 198.18.2.2 | 4 198.18.3.2", true},
        // A blackhole route drops before the hop limit is looked at.
        {"r3 drops it silently: the lost network", nullptr, "", "198.18.6.9",
         "1 198.18.0.2 | 2 198.18.1.2 | 3 * | 4 * | 5 *", false},
    };
    for (const TCase& C : Cases) {
      SCOPED_TRACE(C.Name);
      if (C.Where) {
        ASSERT_TRUE(TRouterChain::Nft(*C.Where, C.Rules));
      }
      const TPathTrace T = TraceOnce(Icmp(C.Target));
      EXPECT_EQ(Shape(T), QString::fromLatin1(C.Shape));
      EXPECT_EQ(T.Reached, C.Reached);
      if (C.Where) {
        ASSERT_TRUE(TRouterChain::Flush(*C.Where));
      }
    }
  });
}

// A TCP target is traced by SYNs to its port: the routers' time-exceeded
// come from the error queue, the target's reset ends the trace.
TEST(PathTraceNetns, TcpTargetsAreTracedBySyn) {
  SKIP_UNLESS_ROOT();
  IN_NETNS(NetNs::TOptions{}, [&] {
    TRouterChain Chain;
    SKIP_WITHOUT_CHAIN(Chain);
    // Only TCP gets through: an ICMP trace would end at r1.
    ASSERT_TRUE(TRouterChain::Nft(
        Chain.R1,
        "table inet t { chain forw { type filter hook forward priority 0\n "
        "ip protocol icmp icmp type echo-request drop\n"
        "icmpv6 type echo-request drop\n}\n}\n"));
    for (const char* Target : {"198.18.3.2", "2001:db8:3::2"}) {
      SCOPED_TRACE(Target);
      TTraceRequest R = Icmp(Target);
      R.Kind = ckTcp;
      R.Port = 4711;  // closed: the target answers with a reset
      const TPathTrace T = TraceOnce(R);
      ASSERT_EQ(T.Hops.size(), 4);
      EXPECT_TRUE(T.Reached);
      EXPECT_EQ(T.Hops[3].Address, Ip(Target));
      EXPECT_FALSE(T.Hops[1].Silent());
      EXPECT_EQ(T.Hops[1].IcmpStatus, IcmpStatus::TtlExpiredTransit);
      const TPathTrace Echo = TraceOnce(Icmp(Target));
      EXPECT_FALSE(Echo.Reached);
    }
  });
}

// The second route is seen at hop 2 (r3 answers from the address of its
// own route back, through r2).
TEST(PathTraceNetns, SwitchedRouteShowsAtItsHop) {
  SKIP_UNLESS_ROOT();
  IN_NETNS(NetNs::TOptions{}, [&] {
    TRouterChain Chain;
    SKIP_WITHOUT_CHAIN(Chain);
    ASSERT_TRUE(Chain.UseSecondRoute(true));
    const TPathTrace T = TraceOnce(Icmp("198.18.3.2"));
    EXPECT_EQ(Shape(T),
              "1 198.18.0.2 | 2 198.18.4.2 | 3 198.18.2.2 | 4 198.18.3.2");
  });
}

// The pure end rule.
TEST(PathEndHop, Table) {
  const auto Hops = [](const char* Pattern) {
    // "a" answers, "." is silent, "T" is a final answer.
    QList<TPathHop> L;
    for (int I = 0; Pattern[I]; ++I) {
      TPathHop H;
      H.Hop = I + 1;
      if (Pattern[I] != '.') H.Address = TIpAddress::FromV4(0x0A000001 + I);
      H.IcmpStatus = Pattern[I] == 'T' ? 0 : IcmpStatus::TtlExpiredTransit;
      L.append(H);
    }
    return L;
  };
  struct TCase {
    const char* Pattern;
    int32_t End;
  } const Cases[] = {
      {"aaaT..", 4}, {"a.....", 4},
      {"......", 3}, {"a..a..a...", 10},
      {"a.aT", 4},   {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 30},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(PathEndHop(Hops(C.Pattern)), C.End) << C.Pattern;
}

// 500 targets behind r3 fail at once and are all traced: the traces wait
// their turn and start at the bounded rate, while the answering targets
// keep one answered check per cycle.
TEST(PathTraceNetns, ManyFailingTargetsKeepTheOthersRate) {
  SKIP_UNLESS_ROOT();
  IN_NETNS(NetNs::TOptions{}, [&] {
    TRouterChain Chain;
    ASSERT_TRUE(Chain.Ok()) << Chain.Failure();
    const int Healthy = 20, Failing = 500;
    const QList<TProbeJob> Jobs =
        MassOutageJobs(Healthy, QStringLiteral("198.18.3.2"), Failing, 6);
    TMonitorEngine Engine(Jobs, 1000, 500);
    QThread::msleep(1500);
    Engine.TakeResults();
    TraceFailing(Engine, Jobs, 500);
    QMap<int32_t, QList<TDateTime>> Answers;
    int Traced = 0;
    const int Seconds = 8;
    for (int Step = 0; Step < Seconds * 10; ++Step) {
      QThread::msleep(100);
      for (const TProbeResult& R : Engine.TakeResults())
        if (R.Id <= Healthy && R.Ok) Answers[R.Id].append(R.Time);
      for (const TPathTrace& T : Engine.TakeTraces()) {
        if (!T.Done) continue;
        ++Traced;
        EXPECT_EQ(T.LastAnswering(), 2);  // r2; r3 drops silently
      }
    }
    Engine.Shutdown();
    for (int Id = 1; Id <= Healthy; ++Id) {
      const QList<TDateTime>& Times = Answers[Id];
      EXPECT_GE(Times.size(), Seconds - 1) << Id;
      for (qsizetype I = 1; I < Times.size(); ++I)
        EXPECT_LT((Times[I] - Times[I - 1]) * SecsPerDay, 1.5) << Id;
    }
    // A burst, then the bounded rate: far from all 500.
    EXPECT_GE(Traced, 5);
    EXPECT_LE(Traced, TPathTracer::StartBurst +
                          int(TPathTracer::StartsPerSecond * Seconds) + 2);
  });
}

// The queue: reference targets first, then outages, then the periodic
// checks; the burst starts four at once, one trace per target.
TEST(PathTraceNetns, TheQueueServesReferencesAndOutagesFirst) {
  SKIP_UNLESS_ROOT();
  IN_NETNS(NetNs::TOptions{}, [&] {
    TProbeLoop Loop;
    TPathTracer Tracer(Loop);
    const auto Request = [&](int32_t Id, TTraceReason Reason, bool Ref) {
      TTraceRequest R;
      R.Id = Id;
      R.Address = TIpAddress::FromV4(0x7F000000 + uint32_t(Id));
      R.Reason = Reason;
      R.Reference = Ref;
      R.TimeoutMs = 300;
      Tracer.Request(R);
    };
    for (int32_t Id = 1; Id <= 5; ++Id) Request(Id, trCheck, false);
    Request(6, trOutage, false);
    Request(7, trCheck, true);
    Request(6, trOutage, false);  // already queued
    EXPECT_EQ(Tracer.Waiting(), 7);
    Tracer.Advance(SteadyNowNs());
    EXPECT_EQ(Tracer.Running(), TPathTracer::StartBurst);
    QList<int32_t> Order;
    const TSteadyNs Until = SteadyNowNs() + 2500 * TSteadyNs(1000000);
    while (SteadyNowNs() < Until && Order.size() < 4) {
      std::vector<TProbeOutcome> Done;
      Loop.Poll(std::min(Tracer.NextWake(), Until), Done);
      for (const TProbeOutcome& O : Done) Tracer.Handle(O, SteadyNowNs());
      Tracer.Advance(SteadyNowNs());
      for (const TPathTrace& T : Tracer.TakeReports())
        if (T.Done) {
          Order.append(T.Request.Id);
          EXPECT_TRUE(T.Reached);
          EXPECT_EQ(T.Hops.size(), 1);
        }
    }
    ASSERT_EQ(Order.size(), 4);
    std::sort(Order.begin(), Order.end());
    EXPECT_EQ(Order, (QList<int32_t>{1, 2, 6, 7}));
  });
}
