// What /metrics says about the look-ups of host names, against a real name
// server (dnsmasq) in a namespace of the test.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

#include "DnsServer.h"
#include "MetricsCollector.h"
#include "MonitorSession.h"
#include "NetNs.h"
#include "TestSession.h"

namespace {

// The value of the sample "Series value" in Text, or "" without one.
std::string ValueOf(const std::string& Text, const std::string& Series) {
  // The space after the series demands the complete label set, so a series that carries a further
  // label is not taken for this one.
  std::istringstream Lines(Text);
  for (std::string Line; std::getline(Lines, Line);)
    if (Line.rfind(Series + " ", 0) == 0) return Line.substr(Series.size() + 1);
  return {};
}

// Labels as they stand between the braces, without the braces, so that a test can append a further
// label such as resolved.
const std::string Moving =
    "name=\"wandert.test\",address=\"wandert.test\",check=\"icmp\"";
const std::string Fixed =
    "name=\"bleibt.test\",address=\"bleibt.test\",check=\"icmp\"";
// A target given as an address, for comparison: it must have no look-up time at all.
const std::string Dotted =
    "name=\"127.0.0.1\",address=\"127.0.0.1\",check=\"icmp\"";

}  // namespace

TEST(DnsMetrics, LookUpTimeFailuresChangesAndResolvedAddresses) {
  SKIP_UNLESS_ROOT();
  if (!TDnsServer::Installed())
    GTEST_SKIP() << "needs dnsmasq (Debian package dnsmasq-base)";
  QTemporaryDir Dir;
  NetNs::TOptions O;
  O.FileDir = Dir.path();
  // The hosts file knows localhost only, so the test names can be resolved by nothing but the name
  // server of the test.
  O.Hosts = "127.0.0.1 localhost\n";
  O.ResolvConf = TDnsServer::ResolverConf();
  IN_NETNS(O, [&] {
    const std::string Link = NetNs::AddLocalLink("zdns0", {"10.77.0.1/24"});
    ASSERT_TRUE(Link.empty()) << Link;
    TDnsServer Dns(Dir.path());
    // bleibt.test has two addresses from the start, which must show up as two series and not as a
    // change from one to the other.
    ASSERT_TRUE(
        Dns.Start("127.0.0.2 wandert.test\n127.0.0.3 bleibt.test\n"
                  "127.0.0.4 bleibt.test\n",
                  "wandert.test"));
    TTestSession Files;
    TMonitorSession::TSetup Setup = Files.Setup();
    Setup.Clock = nullptr;
    Setup.StartProbing = StartEngine;
    // Results go stale after fractions of a second, so each wait of 3 s below has time for several
    // look-ups. With long times the changes on the server would go unnoticed.
    Setup.NameTiming.ResolvedFreshMs = 300;
    Setup.NameTiming.FailedFreshMs = 200;
    TMonitorSession Session(Setup);
    Session.Load();
    Session.AddTargets({"wandert.test", "bleibt.test", "127.0.0.1"}, QString(),
                       ckIcmp, 0, QString());
    TMetricsCollector Collector(Session, 1.7e9);
    // The session moves on only through Tick, so waiting means ticking. Every 50 ms it ticks once
    // and then asks the condition; it returns true at the first success and false when the time is
    // up.
    const auto TickFor = [&](int Ms, const std::function<bool()>& Done) {
      const auto End =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
      while (std::chrono::steady_clock::now() < End) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Session.Tick();
        if (Done()) return true;
      }
      return false;
    };
    const auto Scrape = [&] {
      return Collector.Render(TExpositionFormat::efText);
    };
    Session.StartMonitoring();
    // ASSERT, because std::stod below would throw on the empty text of a missing sample.
    ASSERT_TRUE(TickFor(3000, [&] {
      return !ValueOf(Scrape(), "zentrovia_dns_lookup_seconds{" + Fixed + "}")
                  .empty();
    }));
    // One scrape for all checks that follow, so they describe the same moment.
    std::string Text = Scrape();
    const double LookUp =
        std::stod(ValueOf(Text, "zentrovia_dns_lookup_seconds{" + Fixed + "}"));
    EXPECT_GT(LookUp, 0);
    EXPECT_LT(LookUp, 1);
    // The value is constantly 1; the information is in the resolved label, with one series for
    // each address.
    EXPECT_EQ(ValueOf(Text, "zentrovia_resolved_address_info{" + Fixed +
                                ",resolved=\"127.0.0.3\"}"),
              "1");
    EXPECT_EQ(ValueOf(Text, "zentrovia_resolved_address_info{" + Fixed +
                                ",resolved=\"127.0.0.4\"}"),
              "1");
    EXPECT_EQ(ValueOf(Text, "zentrovia_dns_failures_total{" + Fixed + "}"),
              "0");
    EXPECT_TRUE(
        ValueOf(Text, "zentrovia_dns_lookup_seconds{" + Dotted + "}").empty())
        << "an address needs no look-up";

    // One name moves, then goes: a change, then failures.
    ASSERT_TRUE(
        Dns.Serve("127.0.0.5 wandert.test\n127.0.0.3 bleibt.test\n"
                  "127.0.0.4 bleibt.test\n"));
    ASSERT_TRUE(TickFor(3000, [&] {
      return ValueOf(Scrape(), "zentrovia_dns_address_changes_total{" + Moving +
                                   "}") == "1";
    }));
    Text = Scrape();
    EXPECT_EQ(ValueOf(Text, "zentrovia_resolved_address_info{" + Moving +
                                ",resolved=\"127.0.0.5\"}"),
              "1");
    // The series of the old address has to disappear, or the target would seem to have both.
    EXPECT_TRUE(ValueOf(Text, "zentrovia_resolved_address_info{" + Moving +
                                  ",resolved=\"127.0.0.2\"}")
                    .empty());
    // wandert.test is missing from the new list, so its look-ups fail from now on while
    // bleibt.test is still answered.
    ASSERT_TRUE(Dns.Serve("127.0.0.3 bleibt.test\n127.0.0.4 bleibt.test\n"));
    ASSERT_TRUE(TickFor(3000, [&] {
      const std::string V =
          ValueOf(Scrape(), "zentrovia_dns_failures_total{" + Moving + "}");
      // The empty text is ruled out first because std::stoi throws on it. At least 2 shows that a
      // failed look-up is repeated; more may have been added between two polls.
      return !V.empty() && std::stoi(V) >= 2;
    }));
    Text = Scrape();
    // The last address still holds while the name server fails.
    EXPECT_EQ(ValueOf(Text, "zentrovia_resolved_address_info{" + Moving +
                                ",resolved=\"127.0.0.5\"}"),
              "1");
    // Failures are counted for each name: those of wandert.test must not appear under its
    // neighbour.
    EXPECT_EQ(ValueOf(Text, "zentrovia_dns_failures_total{" + Fixed + "}"),
              "0");
    Session.StopMonitoring(QStringLiteral("Test"));
    Session.Finish();
  });
}
