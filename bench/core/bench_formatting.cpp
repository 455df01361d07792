// Cost of the text routines on the hot paths of the outage log and tables.
#include <benchmark/benchmark.h>

#include "uMonitor.h"

namespace {

// Seven fields, six quoted and the number 125 bare, with commas but no semicolon inside the
// quotes.
const QString LogLine = QString::fromUtf8(
    "\"17.12.2026 09:41:05\";\"Router Halle 2\";\"192.168.1.1\";\"Wieder "
    "erreichbar\";\"2 min 05 s\";125;\"Ausfall seit 17.12.2026 09:39:00, "
    "Antwortzeit 12 ms\"");

void BM_SplitCsvLine(benchmark::State& State) {
  for (auto _ : State) benchmark::DoNotOptimize(SplitCsvLine(LogLine, ';'));
}
BENCHMARK(BM_SplitCsvLine);

void BM_CsvQuote(benchmark::State& State) {
  // Holds quotes, the separator and a non-ASCII letter in one field.
  const QString Field = QString::fromUtf8("Router \"Halle\" 2; Büro");
  for (auto _ : State) benchmark::DoNotOptimize(CsvQuote(Field));
}
BENCHMARK(BM_CsvQuote);

void BM_FormatRtt(benchmark::State& State) {
  double V = 0.5;
  for (auto _ : State) {
    benchmark::DoNotOptimize(FormatRtt(V));
    // Grows from 0.5 by 1.7 each time to about 842, the first value past 500, then restarts, so 15
    // magnitudes take turns.
    V = V < 500 ? V * 1.7 : 0.5;
  }
}
BENCHMARK(BM_FormatRtt);

void BM_FormatDuration(benchmark::State& State) {
  double D = 1.0 / 86400;
  for (auto _ : State) {
    benchmark::DoNotOptimize(FormatDuration(D));
    // Starts at one second in days and climbs to about 4.35 days before restarting.
    D = D < 3 ? D * 1.9 : 1.0 / 86400;
  }
}
BENCHMARK(BM_FormatDuration);

}  // namespace
