#pragma once
// The building blocks of what /metrics sends: the Prometheus text format
// (version 0.0.4) and OpenMetrics 1.0.0, which Prometheus asks for first.
// The two differ only in details: OpenMetrics names a counter's family
// without "_total", has an info type, writes whole bucket bounds as "1.0"
// and ends with "# EOF".

#include <cstdint>
#include <string>
#include <string_view>

enum class TExpositionFormat { efText, efOpenMetrics };

// The format a scraper's Accept header prefers: OpenMetrics when it names
// "application/openmetrics-text" with a higher weight than the text format
// (and above 0), else the text format, which every scraper reads.
TExpositionFormat NegotiateFormat(std::string_view Accept);
const char* ContentType(TExpositionFormat Format);

// A label value between its quotes: backslash, double quote and line feed
// escaped as the formats require; everything else (UTF-8) as it is.
void AppendLabelValue(std::string& Out, std::string_view Utf8);
// The shortest text that reads back as the same double; "NaN", "+Inf",
// "-Inf".
void AppendNumber(std::string& Out, double Value);
void AppendCount(std::string& Out, uint64_t Value);
// A bucket bound as the "le" label shows it ("+Inf" for the last).
std::string BoundText(double Bound, TExpositionFormat Format);

// Writes families and their samples in order into one string.
class TExpositionWriter {
 public:
  TExpositionWriter(std::string& Out, TExpositionFormat Format)
      : FOut(Out), FFormat(Format) {}

  // HELP and TYPE of a family. Name is the sample name for gauges, counters
  // (ending in "_total") and info metrics (ending in "_info"), and the base
  // name for histograms. Type: "gauge", "counter", "histogram" or "info"
  // (a gauge of value 1 in the text format).
  void Family(std::string_view Name, std::string_view Type,
              std::string_view Help);
  // One sample; Labels is the text between the braces (may be empty).
  void Sample(std::string_view Name, std::string_view Labels, double Value);
  void Count(std::string_view Name, std::string_view Labels, uint64_t Value);
  // The end of the exposition ("# EOF" in OpenMetrics).
  void Finish();

  TExpositionFormat Format() const { return FFormat; }
  std::string& Out() { return FOut; }

 private:
  void Head(std::string_view Name, std::string_view Labels);

  std::string& FOut;
  TExpositionFormat FFormat;
};
