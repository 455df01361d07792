// What /metrics says about a session: read back from the exposition text
// the collector renders for a session whose results the test scripts.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <google/protobuf/io/coded_stream.h>

#include <cmath>
#include <map>

#include "MetricsCollector.h"
#include "MetricsProto.h"
#include "QtPrinters.h"
#include "TestSession.h"
#include "io/prometheus/client/metrics.pb.h"

namespace {

// The samples of an exposition by their whole series text
// ("name{labels}"), and the lines of its comments.
struct TScrape {
  std::map<std::string, std::string> Samples;
  std::vector<std::string> Comments;

  explicit TScrape(const std::string& Text) {
    size_t Start = 0;
    while (Start < Text.size()) {
      const size_t End = Text.find('\n', Start);
      const std::string Line = Text.substr(Start, End - Start);
      Start = End == std::string::npos ? Text.size() : End + 1;
      if (Line.rfind("# ", 0) == 0) {
        Comments.push_back(Line);
        continue;
      }
      const size_t Space = Line.rfind(' ');
      Samples[Line.substr(0, Space)] = Line.substr(Space + 1);
    }
  }
  bool Has(const std::string& Series) const { return Samples.count(Series); }
  std::string operator[](const std::string& Series) const {
    const auto It = Samples.find(Series);
    return It == Samples.end() ? "(fehlt)" : It->second;
  }
};

const std::string A = "name=\"A\",address=\"127.0.0.1\",check=\"icmp\"";
const std::string B = "name=\"B\",address=\"127.0.0.2\",check=\"tcp:443\"";

struct TFixture {
  TTestSession S;
  std::unique_ptr<TMetricsCollector> Collector;

  TFixture() {
    S.WriteIni(
        "[Ueberwachung]\r\nAusfallNach=2\r\n[Ziele]\r\nAnzahl=2\r\n"
        "[Ziel.1]\r\nAdresse=127.0.0.1\r\nBezeichnung=A\r\n"
        "[Ziel.2]\r\nAdresse=127.0.0.2\r\nBezeichnung=B\r\nTcpPort=443\r\n");
    S.Open();
    Collector = std::make_unique<TMetricsCollector>(*S, 1.7e9);
    Collector->SetBuckets({0.001, 0.01, 0.1});
  }
  TTarget& Target(int I) { return S->StartingTargets().At(I); }
  // One batch: A answers in Rtt ms, B fails.
  void Batch(double Rtt) {
    S->ApplyResults(
        {S.Result(Target(0), true, Rtt), S.Result(Target(1), false)});
    S.Clock.AdvanceSeconds(1);
  }
  TScrape Scrape(TExpositionFormat F = TExpositionFormat::efText) {
    return TScrape(Collector->Render(F));
  }
};

// Pages asked for as the server asks: handed back through the event loop.
struct TPageRequests {
  TMetricsCollector& Collector;
  std::vector<TPagePtr> Got;
  TExpositionFormat Format = TExpositionFormat::efText;
  // Asks for a page; true when it came at once (this cycle's was there).
  bool Ask(bool Gzip = false) {
    const size_t Before = Got.size();
    Collector.RequestPage(Format, Gzip,
                          [this](TPagePtr P) { Got.push_back(std::move(P)); });
    return Got.size() > Before;
  }
  // Runs the event loop until Count pages came (at most 10 s).
  void WaitFor(size_t Count) {
    QElapsedTimer Since;
    Since.start();
    while (Got.size() < Count && Since.elapsed() < 10000)
      QEventLoop().processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_EQ(Got.size(), Count);
  }
};

std::string SentOfA(const TPagePtr& Page) {
  return TScrape(Page->Text)["zentrovia_probes_sent_total{" + A + "}"];
}

// The page is written on another thread: a scrape waits for it, those that
// come meanwhile share it (even when the figures moved since it was taken,
// and then it is not kept for the next), and the next cycle writes anew
// while the old page stays whole for whoever still sends it.
TEST(MetricsCollector, ScrapesShareTheCyclesPageWrittenOnItsOwnThread) {
  TFixture F;
  F.S->StartMonitoring();
  F.Batch(5);
  TPageRequests R{*F.Collector, {}};
  EXPECT_FALSE(R.Ask());
  F.Batch(5);  // figures move while the page is being written
  EXPECT_FALSE(R.Ask());
  R.WaitFor(2);
  EXPECT_EQ(R.Got[0], R.Got[1]);
  EXPECT_EQ(SentOfA(R.Got[0]), "1");
  EXPECT_EQ(R.Got[0]->Body.size(), qsizetype(R.Got[0]->Text.size()));

  EXPECT_FALSE(R.Ask());  // the page of the figures as they are now
  R.WaitFor(3);
  EXPECT_EQ(SentOfA(R.Got[2]), "2");
  EXPECT_TRUE(R.Ask());  // the same cycle: at once, the same page
  EXPECT_EQ(R.Got[3], R.Got[2]);
  EXPECT_FALSE(R.Ask(true));
  R.WaitFor(5);
  EXPECT_TRUE(R.Got[4]->Gzip);
  EXPECT_TRUE(R.Got[4]->Body.startsWith("\x1f\x8b"));

  F.Batch(5);
  EXPECT_FALSE(R.Ask());
  R.WaitFor(6);
  EXPECT_NE(R.Got[5], R.Got[2]);
  EXPECT_EQ(SentOfA(R.Got[5]), "3");
  EXPECT_EQ(SentOfA(R.Got[2]), "2");
  // The page written on the other thread says what the calling thread's
  // rendering says.
  EXPECT_EQ(SentOfA(R.Got[5]),
            TScrape(F.Collector->Render(
                TExpositionFormat::efText))["zentrovia_probes_sent_total{" + A +
                                            "}"]);
}

TEST(MetricsCollector, ABeginningRunShowsOnlyWhatIsKnown) {
  TFixture F;
  F.S->StartMonitoring();
  const TScrape Before = F.Scrape();
  // No verdict and no result yet: the gauges that would say one are absent.
  EXPECT_FALSE(Before.Has("zentrovia_target_up{" + A + "}"));
  EXPECT_FALSE(Before.Has("zentrovia_probe_success{" + A + "}"));
  EXPECT_FALSE(Before.Has("zentrovia_response_last_seconds{" + A + "}"));
  EXPECT_FALSE(Before.Has("zentrovia_availability_ratio{" + A + "}"));
  EXPECT_EQ(Before["zentrovia_target_state{" + A + ",state=\"unknown\"}"], "1");
  EXPECT_EQ(Before["zentrovia_target_state{" + A + ",state=\"up\"}"], "0");
  EXPECT_EQ(Before["zentrovia_probes_sent_total{" + A + "}"], "0");
  EXPECT_EQ(Before["zentrovia_monitoring_running"], "1");
  EXPECT_EQ(Before["zentrovia_targets"], "2");
}

TEST(MetricsCollector, StatesCountersAndTimesFollowTheResults) {
  TFixture F;
  F.S->StartMonitoring();
  for (int I = 0; I < 12; ++I) F.Batch(2.5);
  const TScrape M = F.Scrape();

  EXPECT_EQ(M["zentrovia_target_up{" + A + "}"], "1");
  EXPECT_EQ(M["zentrovia_target_up{" + B + "}"], "0");
  EXPECT_EQ(M["zentrovia_probe_success{" + A + "}"], "1");
  EXPECT_EQ(M["zentrovia_probe_success{" + B + "}"], "0");
  EXPECT_EQ(M["zentrovia_target_state{" + B + ",state=\"down\"}"], "1");
  EXPECT_EQ(M["zentrovia_response_last_seconds{" + A + "}"], "0.0025");
  EXPECT_EQ(M["zentrovia_response_average_seconds{" + A + "}"], "0.0025");
  EXPECT_FALSE(M.Has("zentrovia_response_last_seconds{" + B + "}"));
  EXPECT_FALSE(M.Has("zentrovia_response_average_seconds{" + B + "}"));
  EXPECT_EQ(M["zentrovia_probes_sent_total{" + B + "}"], "12");
  EXPECT_EQ(M["zentrovia_probes_lost_total{" + B + "}"], "12");
  EXPECT_EQ(M["zentrovia_outages_total{" + B + "}"], "1");
  // Dated back to the first failure: eleven seconds up to the last result.
  EXPECT_NEAR(std::stod(M["zentrovia_outage_seconds_total{" + B + "}"]), 11,
              1e-3);
  EXPECT_EQ(M["zentrovia_availability_ratio{" + A + "}"], "1");
  EXPECT_EQ(M["zentrovia_availability_ratio{" + B + "}"], "0");
  EXPECT_EQ(M["zentrovia_results_applied_total"], "24");
}

TEST(MetricsCollector, LinkQualityPerTarget) {
  TFixture F;
  F.S->StartMonitoring();
  F.Batch(10);
  const TScrape First = F.Scrape();
  // One answer gives neither jitter nor spread yet; B never answered.
  EXPECT_FALSE(First.Has("zentrovia_rtt_jitter_seconds{" + A + "}"));
  EXPECT_FALSE(First.Has("zentrovia_rtt_stddev_seconds{" + A + "}"));
  EXPECT_FALSE(First.Has("zentrovia_mos{" + B + "}"));
  F.Batch(26);
  const TScrape M = F.Scrape();
  EXPECT_EQ(M["zentrovia_rtt_jitter_seconds{" + A + "}"], "0.001");
  EXPECT_NEAR(std::stod(M["zentrovia_rtt_stddev_seconds{" + A + "}"]),
              std::sqrt(128.0) / 1000, 1e-12);
  // Effective latency 18 + 2 × 1 + 10 ms: R 92.45.
  EXPECT_NEAR(std::stod(M["zentrovia_mos{" + A + "}"]), 4.3943, 1e-4);
  EXPECT_EQ(M["zentrovia_loss_burst_longest{" + A + "}"], "0");
  EXPECT_EQ(M["zentrovia_loss_burst_longest{" + B + "}"], "2");
  EXPECT_FALSE(M.Has("zentrovia_rtt_jitter_seconds{" + B + "}"));
}

TEST(MetricsCollector, TheHistogramCountsAnswersIntoCumulativeBuckets) {
  TFixture F;
  F.S->StartMonitoring();
  for (const double Rtt : {0.5, 1.0, 3.0, 50.0, 2000.0}) F.Batch(Rtt);
  const TScrape M = F.Scrape();
  const std::string Bucket = "zentrovia_response_duration_seconds_bucket{" + A;
  // A bound holds what is at or below it.
  EXPECT_EQ(M[Bucket + ",le=\"0.001\"}"], "2");
  EXPECT_EQ(M[Bucket + ",le=\"0.01\"}"], "3");
  EXPECT_EQ(M[Bucket + ",le=\"0.1\"}"], "4");
  EXPECT_EQ(M[Bucket + ",le=\"+Inf\"}"], "5");
  EXPECT_EQ(M["zentrovia_response_duration_seconds_count{" + A + "}"], "5");
  EXPECT_NEAR(
      std::stod(M["zentrovia_response_duration_seconds_sum{" + A + "}"]),
      2.0545, 1e-12);
  // Losses are no answers: B's histogram is empty but there.
  EXPECT_EQ(
      M["zentrovia_response_duration_seconds_bucket{" + B + ",le=\"+Inf\"}"],
      "0");
  EXPECT_EQ(M["zentrovia_response_duration_seconds_count{" + B + "}"], "0");

  // New bounds start afresh.
  F.Collector->SetBuckets({0.002});
  const TScrape After = F.Scrape();
  EXPECT_EQ(After[Bucket + ",le=\"0.002\"}"], "0");
  EXPECT_FALSE(After.Has(Bucket + ",le=\"0.01\"}"));
}

// The families of a protobuf exposition, read back with the messages of
// metrics.proto.
std::map<std::string, io::prometheus::client::MetricFamily> Families(
    const std::string& Data) {
  std::map<std::string, io::prometheus::client::MetricFamily> Out;
  google::protobuf::io::CodedInputStream In(
      reinterpret_cast<const uint8_t*>(Data.data()), int(Data.size()));
  uint32_t Length = 0;
  while (In.ReadVarint32(&Length)) {
    const auto Limit = In.PushLimit(int(Length));
    io::prometheus::client::MetricFamily F;
    if (!F.ParseFromCodedStream(&In)) break;
    In.PopLimit(Limit);
    Out[F.name()] = F;
  }
  return Out;
}

// Series per target: every sample whose labels name target A.
int SeriesOf(const TScrape& M, const std::string& Target) {
  int Count = 0;
  for (const auto& [Series, Value] : M.Samples)
    if (Series.find(Target) != std::string::npos) ++Count;
  return Count;
}

TEST(MetricsCollector, TheSeriesPerTargetOfEachSet) {
  TFixture F;
  F.S->StartMonitoring();
  for (const double Rtt : {0.5, 1.0, 3.0}) F.Batch(Rtt);
  // Full set: 9 gauges and counters (availability not yet, under 10 s), 7
  // states, 4 of the link quality, 3 of the alert rules (maintenance,
  // behind an outage, unstable), the path changes, 3 bounds + Inf, sum and
  // count.
  EXPECT_EQ(SeriesOf(F.Scrape(), A), 8 + 7 + 4 + 3 + 1 + 4 + 2);
  F.Collector->SetSeriesSet(TSeriesSet::ssCompact);
  const TScrape M = F.Scrape();
  EXPECT_EQ(SeriesOf(M, A), 7);
  EXPECT_EQ(M["zentrovia_target_state_code{" + A + "}"], "1");
  EXPECT_EQ(M["zentrovia_target_state_code{" + B + "}"], "4");
  EXPECT_EQ(M["zentrovia_response_duration_seconds_count{" + A + "}"], "3");
  EXPECT_TRUE(std::count(M.Comments.begin(), M.Comments.end(),
                         "# TYPE zentrovia_response_duration_seconds summary"));
  // In protobuf the response times are one native histogram.
  const auto Proto =
      Families(F.Collector->Render(TExpositionFormat::efProtobuf));
  int PerTarget = 0;
  for (const auto& [Name, Family] : Proto)
    for (const auto& Metric : Family.metric())
      for (const auto& Label : Metric.label())
        if (Label.name() == "name" && Label.value() == "A") ++PerTarget;
  EXPECT_EQ(PerTarget, 6);
}

// A Prometheus user reads the HELP texts in English; only the program's
// own event names, quoted, stay German.
TEST(MetricsCollector, EveryHelpTextIsEnglish) {
  TFixture F;
  F.S->StartMonitoring();
  F.Batch(1.0);
  for (const TSeriesSet Set : {TSeriesSet::ssFull, TSeriesSet::ssCompact}) {
    F.Collector->SetSeriesSet(Set);
    int Helps = 0;
    for (const std::string& Line : F.Scrape().Comments) {
      if (Line.rfind("# HELP ", 0) != 0) continue;
      ++Helps;
      bool Quoted = false;
      for (const char C : Line) {
        if (C == '"') Quoted = !Quoted;
        EXPECT_TRUE(Quoted || static_cast<unsigned char>(C) < 0x80) << Line;
      }
      for (const char* German : {" der ", " die ", " das ", " und ", " sonst "})
        EXPECT_EQ(Line.find(German), std::string::npos) << Line;
    }
    EXPECT_GT(Helps, 5);
  }
}

TEST(MetricsCollector, ProtobufCarriesNativeBucketsBesideTheClassicOnes) {
  TFixture F;
  F.Collector->SetCommonLabels("shard=\"2/4\"");
  F.S->StartMonitoring();
  for (const double Rtt : {1.0, 1.0, 1.2, 4.0}) F.Batch(Rtt);
  auto Proto = Families(F.Collector->Render(TExpositionFormat::efProtobuf));
  ASSERT_TRUE(Proto.count("zentrovia_response_duration_seconds"));
  const auto& Family = Proto["zentrovia_response_duration_seconds"];
  EXPECT_EQ(Family.type(), io::prometheus::client::HISTOGRAM);
  EXPECT_EQ(Family.help().rfind("Response times", 0), 0u) << "English";
  ASSERT_EQ(Family.metric_size(), 2);
  const auto& M = Family.metric(0);
  std::map<std::string, std::string> Labels;
  for (const auto& L : M.label()) Labels[L.name()] = L.value();
  EXPECT_EQ(Labels["name"], "A");
  EXPECT_EQ(Labels["check"], "icmp");
  EXPECT_EQ(Labels["shard"], "2/4");
  const auto& H = M.histogram();
  EXPECT_EQ(H.sample_count(), 4u);
  EXPECT_NEAR(H.sample_sum(), 0.0072, 1e-12);
  ASSERT_EQ(H.bucket_size(), 3) << "classic buckets in the full set";
  EXPECT_EQ(H.bucket(0).cumulative_count(), 2u);
  EXPECT_EQ(H.schema(), 3);
  EXPECT_GT(H.zero_threshold(), 0);
  // 1 ms twice, 1.2 ms, 4 ms: three buckets, spans and deltas decoded.
  std::vector<std::pair<int32_t, uint64_t>> Buckets;
  int32_t Index = 0;
  int64_t Count = 0;
  int Delta = 0;
  for (const auto& Span : H.positive_span()) {
    Index += Span.offset();
    for (uint32_t I = 0; I < Span.length(); ++I, ++Index) {
      Count += H.positive_delta(Delta++);
      Buckets.push_back({Index, uint64_t(Count)});
    }
  }
  const std::vector<std::pair<int32_t, uint64_t>> Expected{
      {TNativeBuckets::IndexOf(0.001), 2},
      {TNativeBuckets::IndexOf(0.0012), 1},
      {TNativeBuckets::IndexOf(0.004), 1}};
  EXPECT_EQ(Buckets, Expected);
  // Every other series carries the shard too.
  for (const auto& [Name, Fam] : Proto)
    for (const auto& Metric : Fam.metric()) {
      bool Shard = false;
      for (const auto& L : Metric.label())
        Shard = Shard || (L.name() == "shard" && L.value() == "2/4");
      EXPECT_TRUE(Shard) << Name;
    }
  const TScrape Text = F.Scrape();
  EXPECT_EQ(Text["zentrovia_targets{shard=\"2/4\"}"], "2");
  EXPECT_EQ(Text["zentrovia_probes_sent_total{" + A + ",shard=\"2/4\"}"], "4");
  EXPECT_EQ(Text["zentrovia_response_duration_seconds_bucket{" + A +
                 ",le=\"0.001\",shard=\"2/4\"}"],
            "2");
  EXPECT_EQ(Text["zentrovia_update_cycle_duration_seconds_bucket{le=\"+Inf\","
                 "shard=\"2/4\"}"],
            "0");
}

// The samples of one family of a protobuf exposition by their labels as
// the text format writes them.
std::map<std::string, double> ProtoSamples(const std::string& Data,
                                           const std::string& Family) {
  std::map<std::string, double> Out;
  const auto All = Families(Data);
  const auto It = All.find(Family);
  if (It == All.end()) return Out;
  for (const auto& M : It->second.metric()) {
    std::string Labels;
    for (const auto& L : M.label())
      Labels +=
          (Labels.empty() ? "" : ",") + L.name() + "=\"" + L.value() + "\"";
    Out[Labels] = M.has_counter() ? M.counter().value() : M.gauge().value();
  }
  return Out;
}

// The protobuf pages keep the encoded labels of the series by their place
// from one page to the next: after the targets or the common labels
// changed, every sample still carries its own target's labels.
TEST(MetricsCollector, ProtobufPagesFollowTheTargetsAndCommonLabels) {
  TFixture F;
  F.S->StartMonitoring();
  for (int I = 0; I < 3; ++I) F.Batch(1);  // A answers, B is lost
  TPageRequests R{*F.Collector, {}, TExpositionFormat::efProtobuf};
  const auto Page = [&R, &F] {
    F.Collector->ObserveCycle(0.001);  // a new cycle: a new page
    EXPECT_FALSE(R.Ask());
    R.WaitFor(R.Got.size() + 1);
    return R.Got.back()->Text;
  };
  const std::string Lost = "zentrovia_probes_lost_total";
  const std::string State = "zentrovia_target_state";
  const std::string Down = ",state=\"down\"";
  const std::string Moved = "name=\"A\",address=\"127.0.0.9\",check=\"icmp\"";
  const std::string Shard = ",shard=\"1/2\"";
  using TSamples = std::map<std::string, double>;

  std::string P = Page();
  EXPECT_EQ(ProtoSamples(P, Lost), (TSamples{{A, 0}, {B, 3}}));
  EXPECT_EQ(ProtoSamples(P, State)[B + Down], 1);

  // As many targets as before, the first with other labels.
  F.S->ChangeTarget(F.Target(0).Id, "127.0.0.9", "A", ckIcmp, 0);
  P = Page();
  EXPECT_EQ(ProtoSamples(P, Lost), (TSamples{{Moved, 0}, {B, 3}}));

  F.Collector->SetCommonLabels(Shard.substr(1));
  P = Page();
  EXPECT_EQ(ProtoSamples(P, Lost),
            (TSamples{{Moved + Shard, 0}, {B + Shard, 3}}));
  EXPECT_EQ(ProtoSamples(P, State)[B + Down + Shard], 1);

  // B moves to the first place.
  F.S->RemoveTarget(F.Target(0).Id);
  P = Page();
  EXPECT_EQ(ProtoSamples(P, Lost), (TSamples{{B + Shard, 3}}));
  EXPECT_EQ(ProtoSamples(P, State)[B + Down + Shard], 1);
  EXPECT_EQ(ProtoSamples(P, State).size(), 7u);

  F.Collector->SetCommonLabels("");
  P = Page();
  EXPECT_EQ(ProtoSamples(P, Lost), (TSamples{{B, 3}}));
  // The page the calling thread renders, without a kept cache, is the
  // same exposition.
  EXPECT_EQ(
      ProtoSamples(P, Lost),
      ProtoSamples(F.Collector->Render(TExpositionFormat::efProtobuf), Lost));
}

// One writer's cache over expositions whose families' lengths need more,
// then fewer bytes than the time before (1, 2 and 3 bytes of length): each
// exposition reads back whole, the family after a moved one included.
TEST(MetricsCollector, ProtobufFamiliesStayWholeWhenTheirLengthsGrowOrShrink) {
  const auto Cache = MakeProtoLabelCache();
  for (const size_t Count : {1, 300, 2, 3000, 300, 1}) {
    SCOPED_TRACE(Count);
    auto Table = std::make_shared<TSeriesLabels>();
    for (size_t I = 0; I < Count; ++I)
      Table->push_back("name=\"T" + std::to_string(I) + "\"");
    std::string Out;
    TExpositionWriter W(Out, TExpositionFormat::efProtobuf, Cache);
    W.SetSeries(Table);
    W.Family("zentrovia_f", "gauge", "By place.");
    for (size_t I = 0; I < Count; ++I) W.SampleOf("zentrovia_f", I, double(I));
    W.Family("zentrovia_g_total", "counter", "As text.");
    for (size_t I = 0; I < Count; ++I)
      W.Count("zentrovia_g_total", (*Table)[I] + ",extra=\"x\"", I + 1);
    W.Finish();

    const auto F = ProtoSamples(Out, "zentrovia_f");
    const auto G = ProtoSamples(Out, "zentrovia_g_total");
    ASSERT_EQ(F.size(), Count);
    ASSERT_EQ(G.size(), Count);
    for (const size_t I : {size_t(0), Count - 1}) {
      EXPECT_EQ(F.at((*Table)[I]), double(I));
      EXPECT_EQ(G.at((*Table)[I] + ",extra=\"x\""), double(I + 1));
    }
  }
}

TEST(MetricsCollector, AChangedTargetIsANewSeriesAndARemovedOneGoes) {
  TFixture F;
  F.S->StartMonitoring();
  for (int I = 0; I < 3; ++I) F.Batch(1);
  F.S->ChangeTarget(F.Target(0).Id, "127.0.0.9", "A", ckIcmp, 0);
  F.S->RemoveTarget(F.Target(1).Id);
  F.S->ApplyResults({F.S.Result(F.Target(0), true, 5)});
  const TScrape M = F.Scrape();
  const std::string Moved = "name=\"A\",address=\"127.0.0.9\",check=\"icmp\"";
  EXPECT_FALSE(M.Has("zentrovia_probes_sent_total{" + A + "}"));
  EXPECT_FALSE(M.Has("zentrovia_probes_sent_total{" + B + "}"));
  EXPECT_EQ(M["zentrovia_probes_sent_total{" + Moved + "}"], "1");
  EXPECT_EQ(M["zentrovia_response_duration_seconds_count{" + Moved + "}"], "1");
}

TEST(MetricsCollector, AwkwardNamesStayInsideTheirLabelAndTwinsAreNumbered) {
  TTestSession S;
  S.WriteIni(QString::fromUtf8(
      "[Ziele]\r\nAnzahl=3\r\n"
      "[Ziel.1]\r\nAdresse=127.0.0.1\r\nBezeichnung=Halle \"2\" \\ Süd\r\n"
      "[Ziel.2]\r\nAdresse=127.0.0.1\r\nBezeichnung=Zwilling\r\n"
      "[Ziel.3]\r\nAdresse=127.0.0.1\r\nBezeichnung=Zwilling\r\n"));
  S.Open();
  TMetricsCollector Collector(*S, 0);
  const TScrape M(Collector.Render(TExpositionFormat::efText));
  EXPECT_TRUE(
      M.Has("zentrovia_probes_sent_total{name=\"Halle \\\"2\\\" \\\\ Süd\","
            "address=\"127.0.0.1\",check=\"icmp\"}"));
  EXPECT_TRUE(
      M.Has("zentrovia_probes_sent_total{name=\"Zwilling\","
            "address=\"127.0.0.1\",check=\"icmp\"}"));
  EXPECT_TRUE(
      M.Has("zentrovia_probes_sent_total{name=\"Zwilling (2)\","
            "address=\"127.0.0.1\",check=\"icmp\"}"));
  EXPECT_FALSE(
      M.Has("zentrovia_target_up{name=\"Zwilling\","
            "address=\"127.0.0.1\",check=\"icmp\"}"))
      << "stopped: no verdict";
}

// Every series name with its label set once in a whole scrape, as an
// OpenMetrics parser demands: the series that appear more than once.
std::vector<std::string> RepeatedSeries(const std::string& Text) {
  std::map<std::string, int> Seen;
  std::vector<std::string> Repeated;
  size_t Start = 0;
  while (Start < Text.size()) {
    const size_t End = std::min(Text.find('\n', Start), Text.size());
    const std::string Line = Text.substr(Start, End - Start);
    Start = End + 1;
    if (Line.empty() || Line[0] == '#') continue;
    const std::string Series = Line.substr(0, Line.rfind(' '));
    if (++Seen[Series] == 2) Repeated.push_back(Series);
  }
  return Repeated;
}

TEST(MetricsCollector, NumberedTwinsNeverMeetATargetOfThatName) {
  const struct {
    const char* What;
    QStringList Names;  // all on 127.0.0.1, ICMP
    QStringList Expected;
  } Cases[] = {
      {"a twin and the name its number would give",
       {"X", "X", "X (2)"},
       {"X", "X (3)", "X (2)"}},
      {"the numbered name first", {"X (2)", "X", "X"}, {"X (2)", "X", "X (3)"}},
      {"three twins and two numbered names",
       {"X", "X (3)", "X", "X", "X (2)"},
       {"X", "X (3)", "X (4)", "X (5)", "X (2)"}},
      {"twins of a numbered name",
       {"X (2)", "X (2)", "X (2) (2)"},
       {"X (2)", "X (2) (3)", "X (2) (2)"}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TTestSession S;
    QString Ini =
        QStringLiteral("[Ziele]\r\nAnzahl=%1\r\n").arg(C.Names.size());
    for (int I = 0; I < C.Names.size(); ++I)
      Ini += QStringLiteral(
                 "[Ziel.%1]\r\nAdresse=127.0.0.1\r\n"
                 "Bezeichnung=%2\r\n")
                 .arg(I + 1)
                 .arg(C.Names[I]);
    S.WriteIni(Ini);
    S.Open();
    S->StartMonitoring();
    QList<TProbeResult> Batch;
    for (const auto& T : S->Targets().Items())
      Batch.append(S.Result(*T, true, 1));
    S->ApplyResults(Batch);
    TMetricsCollector Collector(*S, 0);
    for (const TExpositionFormat Format :
         {TExpositionFormat::efText, TExpositionFormat::efOpenMetrics}) {
      const std::string Text = Collector.Render(Format);
      EXPECT_EQ(RepeatedSeries(Text), std::vector<std::string>{});
      std::vector<std::string> Labelled;
      for (const QString& Name : C.Expected)
        if (Text.find("zentrovia_target_up{name=\"" + Name.toStdString() +
                      "\",address=\"127.0.0.1\",check=\"icmp\"} 1") ==
            std::string::npos)
          Labelled.push_back(Name.toStdString());
      EXPECT_EQ(Labelled, std::vector<std::string>{}) << "not labelled";
    }
  }
}

// An IPv6 literal is labelled in its one canonical form, whatever the INI
// file spells, so that queries need not know how it was typed.
TEST(MetricsCollector, AnIPv6AddressIsLabelledInItsCanonicalForm) {
  TTestSession S;
  S.WriteIni(
      "[Ziele]\r\nAnzahl=1\r\n"
      "[Ziel.1]\r\nAdresse=[2001:DB8:0::1]\r\nBezeichnung=K\r\n"
      "TcpPort=443\r\n");
  S.Open();
  TMetricsCollector Collector(*S, 0);
  const TScrape M(Collector.Render(TExpositionFormat::efText));
  EXPECT_TRUE(
      M.Has("zentrovia_probes_sent_total{name=\"K\",address=\"2001:db8::1\","
            "check=\"tcp:443\"}"));
}

TEST(MetricsCollector, OpenMetricsEndsAndKeepsTheSampleNames) {
  TFixture F;
  F.S->StartMonitoring();
  F.Batch(1);
  const std::string Text =
      F.Collector->Render(TExpositionFormat::efOpenMetrics);
  ASSERT_GE(Text.size(), 6u);
  EXPECT_EQ(Text.substr(Text.size() - 6), "# EOF\n");
  const TScrape M(Text);
  EXPECT_EQ(M["zentrovia_probes_sent_total{" + A + "}"], "1");
  EXPECT_NE(std::find(M.Comments.begin(), M.Comments.end(),
                      "# TYPE zentrovia_probes_sent counter"),
            M.Comments.end());
  EXPECT_TRUE(
      M.Has("zentrovia_update_cycle_duration_seconds_bucket{le=\"1.0\"}"));
}

// Events that cannot be written beyond the outage log's cap of waiting
// lines are counted.
TEST(MetricsCollector, LogLinesDroppedAtTheCapAreCounted) {
  TFixture F;
  TMonSettings Settings = F.S->Settings();
  Settings.LogDir = F.S.IniPath() + "/Protokoll";  // below a file
  F.S->SetSettings(Settings);
  TMonEvent Event;
  Event.Time = F.S.Clock.Now();
  const QList<TMonEvent> Events(TOutageLog::MaxPendingLines + 25, Event);
  F.S->RecordEvents(Events);
  const TScrape After = F.Scrape();
  EXPECT_EQ(After["zentrovia_log_pending_lines{log=\"ausfallprotokoll\"}"],
            "10000");
  EXPECT_EQ(
      After["zentrovia_log_dropped_lines_total{log=\"ausfallprotokoll\"}"],
      "25");
  EXPECT_EQ(After["zentrovia_log_dropped_lines_total{log=\"rohdaten\"}"], "0");
}

}  // namespace

// The path series: absent before a trace, then the hops of the last one,
// its last answering hop and the changes.
TEST(MetricsCollector, PathSeriesFollowTheLastTrace) {
  TFixture F;
  F.S->StartMonitoring();
  F.Batch(2.5);
  EXPECT_FALSE(F.Scrape().Has("zentrovia_path_hops{" + A + "}"));
  EXPECT_EQ(F.Scrape()["zentrovia_path_changes_total{" + A + "}"], "0");

  TPathTrace T;
  T.Request.Id = F.Target(0).Id;
  T.Request.Reason = trCheck;
  T.Done = true;
  for (int Hop = 1; Hop <= 4; ++Hop) {
    TPathHop H;
    H.Hop = Hop;
    if (Hop <= 2) {
      TryParseIpLiteral(QStringLiteral("198.18.%1.2").arg(Hop - 1), H.Address);
      H.Answered = 3;
      H.IcmpStatus = IcmpStatus::TtlExpiredTransit;
    }
    T.Hops.append(H);
  }
  F.S.Sources.TraceQueue.push_back(T);
  F.S->Tick();
  const TScrape M = F.Scrape();
  EXPECT_EQ(M["zentrovia_path_hops{" + A + "}"], "4");
  EXPECT_EQ(M["zentrovia_path_last_answering_hop_info{" + A +
              ",hop=\"198.18.1.2\",ttl=\"2\"}"],
            "1");
  EXPECT_FALSE(M.Has("zentrovia_path_hops{" + B + "}"));
}
namespace {

TEST(MetricsCollector, GroupLabelAndMaintenanceFollowTheSessionAndReload) {
  TFixture F;
  F.S->SetGroup({F.Target(0).Id}, QStringLiteral("Filiale \"Süd\""));
  F.S->StartMonitoring();
  F.Batch(2);
  const std::string GroupA = A + ",group=\"Filiale \\\"Süd\\\"\"";
  TScrape Scrape = F.Scrape();
  EXPECT_EQ(Scrape["zentrovia_target_state{" + GroupA + ",state=\"up\"}"], "1");
  EXPECT_EQ(Scrape["zentrovia_maintenance{" + GroupA + "}"], "0");
  EXPECT_EQ(Scrape["zentrovia_maintenance{" + B + "}"], "0")
      << "no group: no group label";
  EXPECT_EQ(Scrape["zentrovia_unstable{" + B + "}"], "0");

  // The administrator adds a weekly window for all that covers now
  // (Tuesday 12:00) and sends SIGHUP.
  F.S.WriteIni(
      QString::fromUtf8(F.S.IniBytes())
          .replace("\r\nWartung=\r\n", "\r\nWartung=Di 11:00 120\r\n"));
  ASSERT_TRUE(F.S->Reload().Ok());
  F.Batch(2);
  Scrape = F.Scrape();
  EXPECT_EQ(Scrape["zentrovia_maintenance{" + GroupA + "}"], "1");
  EXPECT_EQ(Scrape["zentrovia_maintenance{" + B + "}"], "1");

  // Maintenance of one target by command.
  F.S.WriteIni(QString::fromUtf8(F.S.IniBytes())
                   .replace("Wartung=Di 11:00 120\r\n", "Wartung=\r\n"));
  ASSERT_TRUE(F.S->Reload().Ok());
  F.S->StartMaintenance(
      TMonitorSession::TMaintenanceScope::OfTargets({F.Target(1).Id}),
      mlOneHour);
  F.Batch(2);
  Scrape = F.Scrape();
  EXPECT_EQ(Scrape["zentrovia_maintenance{" + GroupA + "}"], "0");
  EXPECT_EQ(Scrape["zentrovia_maintenance{" + B + "}"], "1");
}

TEST(MetricsCollector, TargetsBehindAParentInOutageAreMarked) {
  TFixture F;
  ASSERT_TRUE(F.S->SetDependency(F.Target(1).Id, F.Target(0).Id).Ok());
  F.S->StartMonitoring();
  F.Batch(2);
  EXPECT_EQ(F.Scrape()["zentrovia_behind_outage{" + B + "}"], "0");
  for (int I = 0; I < 2; ++I) {
    F.S->ApplyResults(
        {F.S.Result(F.Target(0), false), F.S.Result(F.Target(1), false)});
    F.S.Clock.AdvanceSeconds(1);
  }
  const TScrape Scrape = F.Scrape();
  EXPECT_EQ(Scrape["zentrovia_behind_outage{" + B + "}"], "1");
  EXPECT_EQ(Scrape["zentrovia_behind_outage{" + A + "}"], "0");
  EXPECT_EQ(Scrape["zentrovia_target_up{" + A + "}"], "0");
}

}  // namespace
