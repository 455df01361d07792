// The parts of an agent for many targets: shards of a shared list, native
// histogram buckets, the protobuf and gzip choices of a scraper, the
// agent's keys for the limit and the series set, and the charts' history
// it keeps or not.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "AgentOptions.h"
#include "AgentProcess.h"
#include "AgentSettings.h"
#include "Gzip.h"
#include "IniFile.h"
#include "LinkQuality.h"
#include "MetricsFormat.h"
#include "NativeHistogram.h"
#include "QtPrinters.h"
#include "Shard.h"

namespace {

// Sets just the three fields that go into the target hash; the defaults describe an ICMP target,
// which has no port.
TTargetEntry Entry(const QString& Address, TCheckKind Kind = ckIcmp,
                   uint16_t Port = 0) {
  TTargetEntry E;
  E.Address = Address;
  E.Kind = Kind;
  E.Port = Port;
  return E;
}

TEST(Shard, EveryTargetIsInExactlyOneShardAndTheShardsAreEven) {
  // 1 is the case without sharding, where one shard must take everything; 7 is neither a power of
  // two nor a divisor of 8000.
  for (const int N : {1, 2, 4, 7}) {
    SCOPED_TRACE(N);
    std::vector<int> Sizes(size_t(N), 0);
    for (int I = 0; I < 8000; ++I) {
      const TTargetEntry E =
          Entry(QStringLiteral("127.%1.%2.%3")
                    .arg(1 + I / 65536)
                    .arg((I / 256) % 256)
                    .arg(I % 256),
                I % 3 ? ckIcmp : ckTcp, uint16_t(I % 3 ? 0 : 80));
      // Counts the shards that take this target. 0 would mean that nobody probes it, 2 that it is
      // probed twice.
      int In = 0;
      for (int K = 1; K <= N; ++K)
        if (TShard{K, N}.Takes(E)) {
          ++In;
          ++Sizes[size_t(K - 1)];
        }
      ASSERT_EQ(In, 1) << E.Address.toStdString();
    }
    // The tolerance is a tenth of the even share plus one. For 7 shards that is 1142 plus or minus
    // 115, all in whole numbers.
    for (const int Size : Sizes)
      EXPECT_NEAR(Size, 8000 / N, 8000 / N / 10 + 1) << "roughly even";
  }
}

TEST(Shard, TheHashDependsOnAddressKindAndPortOnly) {
  const uint64_t Icmp = TargetHash("Router.Example", ckIcmp, 0);
  EXPECT_EQ(Icmp, TargetHash("router.example", ckIcmp, 0)) << "letter case";
  EXPECT_EQ(Icmp, TargetHash("router.example", ckIcmp, 443))
      << "ICMP has no port";
  // The kind counts by itself: address and port are the same here, and only ICMP and TCP differ.
  EXPECT_NE(Icmp, TargetHash("router.example", ckTcp, 0));
  EXPECT_NE(TargetHash("router.example", ckTcp, 80),
            TargetHash("router.example", ckTcp, 443));
  // Fixed for ever: agents of different builds must agree.
  EXPECT_EQ(TargetHash("127.0.0.1", ckIcmp, 0), 0xf010596c4986479eull);
}

TEST(Shard, TheSwitchAndItsMistakes) {
  // K counts from 1 up to and including N, so 0/4 and 5/4 are refused while 4/4 is valid. In the
  // refused rows K and N are fillers that are not compared.
  const struct {
    const char* Arg;
    bool Ok;
    int K, N;
  } Cases[] = {
      {"--shard=1/1", true, 1, 1},     {"--shard=2/4", true, 2, 4},
      {"--shard=4/4", true, 4, 4},     {"--shard=0/4", false, 0, 0},
      {"--shard=5/4", false, 0, 0},    {"--shard=1/0", false, 0, 0},
      {"--shard=2", false, 0, 0},      {"--shard=a/b", false, 0, 0},
      {"--shard=1/1001", false, 0, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Arg);
    TAgentOptions O;
    QString Error;
    // ASSERT, because the fields below have a meaning only if the result is the expected one.
    ASSERT_EQ(ParseAgentOptions({C.Arg}, O, Error), C.Ok)
        << Error.toStdString();
    if (C.Ok) {
      EXPECT_EQ(O.Shard.K, C.K);
      EXPECT_EQ(O.Shard.N, C.N);
    } else {
      // Every refusal has to show the expected form K/N, whichever part of the argument was wrong.
      EXPECT_TRUE(Error.contains("K/N")) << Error.toStdString();
    }
  }
}

TEST(NativeHistogram, BucketsAreClosedAboveAndAbout9PercentWide) {
  // The index is log2(value) * 8, rounded up. For 0.75 that is -3.32, so -3; for 0.001 it is
  // -79.7, so -79. Powers of two lie exactly on an upper bound and belong to the bucket below it:
  // 2 gives 8. The bound of bucket 1 is 2^(1/8), about 1.0905, which separates 1.09 from 1.0906.
  const struct {
    double Value;
    int32_t Index;
  } Cases[] = {
      {1, 0},       {2, 8},     {0.5, -8},
      {1.0001, 1},  {1.09, 1},  {1.0906, 2},
      {0.001, -79}, {0.75, -3}, {std::pow(2.0, 5.0 / 8), 5},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(TNativeBuckets::IndexOf(C.Value), C.Index) << C.Value;
  // Every value lies in (2^((i-1)/8), 2^(i/8)] of its bucket.
  for (double V = 1e-5; V < 30; V *= 1.013) {
    const int32_t I = TNativeBuckets::IndexOf(V);
    // The tiny factors allow for rounding in pow and log2 at the bounds. The loop grows by 1.3
    // percent a step, so each bucket of about 9 percent is hit several times.
    EXPECT_GT(V, std::pow(2.0, (I - 1) / 8.0) * (1 - 1e-12)) << V;
    EXPECT_LE(V, std::pow(2.0, I / 8.0) * (1 + 1e-12)) << V;
  }

  TNativeBuckets B;
  for (const double V : {0.002, 0.001, 0.002, 0.0, 0.5}) B.Observe(V);
  // Zero has no logarithm and so no bucket; it is counted apart.
  EXPECT_EQ(B.ZeroCount(), 1u);
  // Buckets come in ascending order whatever the order of the observations, here -79, -71 and -8,
  // and the empty ones between them are left out.
  const std::vector<std::pair<int32_t, uint64_t>> Expected{
      {TNativeBuckets::IndexOf(0.001), 1},
      {TNativeBuckets::IndexOf(0.002), 2},
      {-8, 1}};
  EXPECT_EQ(B.Buckets(), Expected);
}

TEST(MetricsFormat, ProtobufWhenTheScraperAsksForItDelimited) {
  // Protobuf needs all of it: this message type, the delimited encoding, and a weight that is not
  // below that of text. So 0.3 against 0.5 for text loses, and q=0 rules the format out
  // altogether. In each such case the answer falls back to text.
  const struct {
    const char* Accept;
    TExpositionFormat Expected;
  } Cases[] = {
      // Prometheus 2.42 with --enable-feature=native-histograms.
      {"application/vnd.google.protobuf;proto=io.prometheus.client."
       "MetricFamily;encoding=delimited;q=0.8,application/"
       "openmetrics-text;version=1.0.0;q=0.7,application/"
       "openmetrics-text;version=0.0.1;q=0.6,text/plain;version=0.0.4;q=0.5,"
       "*/*;q=0.1",
       TExpositionFormat::efProtobuf},
      {"application/vnd.google.protobuf;proto=io.prometheus.client."
       "MetricFamily;encoding=text",
       TExpositionFormat::efText},
      {"application/vnd.google.protobuf;proto=other.Message;"
       "encoding=delimited",
       TExpositionFormat::efText},
      {"application/vnd.google.protobuf; proto=io.prometheus.client."
       "MetricFamily; encoding=delimited; q=0.3, text/plain;q=0.5",
       TExpositionFormat::efText},
      {"application/vnd.google.protobuf;proto=io.prometheus.client."
       "MetricFamily;encoding=delimited;q=0",
       TExpositionFormat::efText},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(int(NegotiateFormat(C.Accept)), int(C.Expected)) << C.Accept;
}

TEST(Gzip, ABodyComesBackWholeAndSmall) {
  // Nearly identical lines, as in a real scrape; the bound of a fifth below relies on that
  // repetition and would not hold for random data.
  std::string Text;
  for (int I = 0; I < 20000; ++I)
    Text += "zentrovia_probes_sent_total{name=\"Ziel " + std::to_string(I) +
            "\",address=\"127.0.0.1\",check=\"icmp\"} " +
            std::to_string(I * 7) + "\n";
  const QByteArray Packed = GzipCompress(Text);
  EXPECT_EQ(Gunzip(Packed), Text);
  EXPECT_LT(Packed.size(), qsizetype(Text.size() / 5));
  // An empty body must survive the round trip as well.
  EXPECT_EQ(Gunzip(GzipCompress("")), "");
}

TEST(Gzip, TheScraperMustAdmitIt) {
  // Names are compared as whole words and without regard to case, so "gzipped" does not count as
  // gzip. The star admits any coding, and a weight of zero refuses it however it is written.
  const struct {
    const char* Header;
    bool Gzip;
  } Cases[] = {
      {"gzip", true},
      {"GZIP", true},
      {"deflate, gzip", true},
      {"x-gzip", true},
      {"*", true},
      {"gzip;q=0", false},
      {"gzip; q=0.0", false},
      {"identity", false},
      {"", false},
      {"gzipped", false},
      {"br;q=1, gzip;q=0.5", true},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(AcceptsGzip(C.Header), C.Gzip) << C.Header;
}

TEST(AgentSettings, LimitSeriesSetAndHistoryFromTheIniFile) {
  const struct {
    // A null key stands for an INI file without any entry, so the first row shows the defaults
    // that the other rows depart from.
    const char* Key;
    const char* Value;
    int MaxTargets;
    TSeriesSet Series;
    // 2000 and 2001 lie on either side of the default limit for keeping history; Verlauf=1 keeps
    // it for both, Verlauf=0 for neither.
    bool RingsFor2000, RingsFor2001;
    bool Warns;
  } Cases[] = {
      {nullptr, nullptr, 50000, TSeriesSet::ssFull, true, false, false},
      {"HoechstZiele", "8000", 8000, TSeriesSet::ssFull, true, false, false},
      {"HoechstZiele", "0", 50000, TSeriesSet::ssFull, true, false, true},
      {"HoechstZiele", "viele", 50000, TSeriesSet::ssFull, true, false, true},
      {"Reihen", "kompakt", 50000, TSeriesSet::ssCompact, true, false, false},
      {"Reihen", "Voll", 50000, TSeriesSet::ssFull, true, false, false},
      {"Reihen", "knapp", 50000, TSeriesSet::ssFull, true, false, true},
      {"Verlauf", "1", 50000, TSeriesSet::ssFull, true, true, false},
      {"Verlauf", "0", 50000, TSeriesSet::ssFull, false, false, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Key ? C.Key : "(kein Schlüssel)");
    // The path names no file, so the settings see nothing but the one key written below.
    TMemIniFile Ini("/nonexistent/Zentrovia.ini");
    if (C.Key) Ini.WriteString("Agent", C.Key, C.Value);
    const TAgentSettings S = TAgentSettings::FromIni(Ini);
    EXPECT_EQ(S.MaxTargets, C.MaxTargets);
    EXPECT_EQ(int(S.Series), int(C.Series));
    EXPECT_EQ(S.KeepsHistoryFor(2000), C.RingsFor2000);
    EXPECT_EQ(S.KeepsHistoryFor(2001), C.RingsFor2001);
    // An unusable value such as 0 or "viele" is not an error: the default is used, and the warning
    // is the only sign of it.
    EXPECT_EQ(!S.Warning.isEmpty(), C.Warns) << S.Warning.toStdString();
  }
  // The limit itself is still allowed; one target more gives the text, which names the key with
  // its value.
  EXPECT_TRUE(TooManyTargetsText(50000, 50000).isEmpty());
  EXPECT_TRUE(TooManyTargetsText(50001, 50000).contains("HoechstZiele=50000"));
}

// Without charts a target holds no minute aggregates (50 000 targets
// would take 560 MB a day), yet closed minutes still go out for a file.
TEST(ChartHistory, MinutesAreKeptInMemoryOnlyWithTheCharts) {
  for (const bool Kept : {true, false}) {
    SCOPED_TRACE(Kept ? "kept" : "not kept");
    TLinkQuality Q;
    Q.SetMinutesKept(Kept);
    // TDateTime counts in days, so .5 is noon and the start of a minute. The 180 answers, one a
    // second, therefore fill three minutes.
    const TDateTime Start = 46000.5;
    for (int Second = 0; Second < 180; ++Second)
      Q.AddAnswer(Start + Second / SecsPerDay, 1.5);
    // No answer follows the last one to show that its minute is over, so the third minute is
    // closed by this call.
    Q.CloseMinuteBefore(MinuteOf(Start) + 10);
    std::vector<TMinuteAggregate> Minutes;
    Q.Minutes().Collect(MinuteOf(Start), MinuteOf(Start) + 3, Minutes);
    EXPECT_EQ(Minutes.size(), Kept ? 3u : 0u);
    // Compared with a fresh ring, so the test does not depend on what an empty one occupies.
    EXPECT_EQ(Q.Minutes().AllocatedBytes() > TMinuteRing().AllocatedBytes(),
              Kept);
    std::vector<std::pair<int64_t, uint64_t>> Closed;
    Q.TakeClosedMinutes(Closed);
    // Three in both cases: what is handed out for a file must not depend on whether the minutes
    // stay in memory.
    EXPECT_EQ(Closed.size(), 3u);
  }
}

TEST(ChartHistory, TheStartSaysWhatTheHistoryCostsWhenItMatters) {
  // 3600 samples and a day of minutes: 40 kB a target.
  EXPECT_NEAR(HistoryBytes(1, 1), 8 * (3600 + 1440), 1e-9);
  // With 2000 targets the start stays silent either way, whether the history is kept or not.
  EXPECT_TRUE(HistoryNotice(true, 2000, 1).isEmpty());
  EXPECT_TRUE(HistoryNotice(false, 2000, 1).isEmpty());
  // The notice names the setting that would change the present state. The figure is 40 320 bytes *
  // 50 000 targets = 2016 million bytes, so MB is meant in decimal.
  const QString None = HistoryNotice(false, 50000, 1);
  EXPECT_TRUE(None.contains("Verlauf=1")) << None.toStdString();
  EXPECT_TRUE(None.contains("2016 MB")) << None.toStdString();
  // Seven days need 8 * (3600 + 7 * 1440) = 109 440 bytes a target; times 8000 that is 875.5
  // million, rounded to 876 MB.
  const QString Large = HistoryNotice(true, 8000, 7);
  EXPECT_TRUE(Large.contains("Verlauf=0")) << Large.toStdString();
  EXPECT_TRUE(Large.contains("876 MB")) << Large.toStdString();
}

}  // namespace
