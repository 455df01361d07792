#pragma once
// The building blocks of what /metrics sends: the Prometheus text format
// (version 0.0.4), OpenMetrics 1.0.0, and the protobuf exposition
// (delimited io.prometheus.client.MetricFamily messages), the only one
// that carries native histograms. The two text formats differ only in
// details: OpenMetrics names a counter's family without "_total", has an
// info type, writes whole bucket bounds as "1.0" and ends with "# EOF".

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "NativeHistogram.h"

class TProtoEncoder;
struct TProtoLabelCache;

enum class TExpositionFormat { efText, efOpenMetrics, efProtobuf };

// The format a scraper's Accept header prefers, by weight (ties go to the
// richer format): protobuf for "application/vnd.google.protobuf" with
// proto=io.prometheus.client.MetricFamily and encoding=delimited,
// OpenMetrics for "application/openmetrics-text", else the text format,
// which every scraper reads.
TExpositionFormat NegotiateFormat(std::string_view Accept);
const char* ContentType(TExpositionFormat Format);
// Whether an Accept-Encoding header admits gzip (a weight above 0 for
// "gzip", "x-gzip" or "*").
bool AcceptsGzip(std::string_view AcceptEncoding);

// A label value between its quotes: backslash, double quote and line feed
// escaped as the formats require; everything else (UTF-8) as it is.
void AppendLabelValue(std::string& Out, std::string_view Utf8);
// The shortest text that reads back as the same double; "NaN", "+Inf",
// "-Inf".
void AppendNumber(std::string& Out, double Value);
void AppendCount(std::string& Out, uint64_t Value);
// A bucket bound as the "le" label shows it ("+Inf" for the last).
std::string BoundText(double Bound, TExpositionFormat Format);

// One histogram's figures for the writer. Counts (one per bound, then the
// overflow, not cumulative) may be null: then only sum and count go out in
// the text formats (the family is then a "summary"). Native, when HasNative,
// goes out in the protobuf exposition only.
struct THistogramView {
  const double* Bounds = nullptr;
  size_t BoundCount = 0;
  const uint64_t* Counts = nullptr;
  double Sum = 0;
  uint64_t Count = 0;
  bool HasNative = false;
  TNativeView Native;
};

class TExpositionWriter;

// The label texts of the series (one a target), shared by the writer and
// what it records: a sample may name its labels by their place here.
using TSeriesLabels = std::vector<std::string>;

// What a writer was told, its texts and figures copied: recorded on the
// session's thread in a fraction of the time the writing takes, then
// written out (and compressed) on another thread while the figures move
// on. A target's labels are kept once for all families that list the
// targets in the same order.
class TExpositionScript {
 public:
  // Forgets what was recorded but keeps its memory for the next recording,
  // which is in Format.
  void Clear(TExpositionFormat Format);
  TExpositionFormat Format() const { return FFormat; }
  // Writes what was recorded, the end included, into W (of the same
  // format).
  void WriteTo(TExpositionWriter& W) const;

 private:
  friend class TExpositionWriter;
  // A text of FText, or (Size SeriesText) the labels of series At.
  struct TText {
    uint32_t At;
    uint32_t Size;
  };
  static constexpr uint32_t SeriesText = ~uint32_t(0);
  enum class TStepKind : uint8_t { skFamily, skSample, skCount, skHistogram };
  struct TStep {
    TStepKind Kind = TStepKind::skSample;
    TText Name{};
    TText Labels{};  // of a family: its type
    union {
      double Value = 0;
      uint64_t Count;  // of a histogram: its place in FHistograms
      TText Help;      // of a family
    };
  };
  struct THistogramStep {
    uint32_t BoundsAt = 0;
    uint32_t BoundCount = 0;
    bool HasCounts = false;
    bool HasNative = false;
    uint32_t CountsAt = 0;
    uint32_t NativeAt = 0;
    uint32_t NativeCount = 0;
    uint64_t NativeZero = 0;
    double Sum = 0;
    uint64_t Count = 0;
  };

  std::string_view View(TText T) const {
    if (T.Size == SeriesText) return (*FSeries)[T.At];
    return {FText.data() + T.At, T.Size};
  }
  TText Keep(std::string_view Text);
  TText KeepName(std::string_view Name);
  TText KeepLabels(std::string_view Labels);
  static TText SeriesLabels(size_t Series) {
    return {uint32_t(Series), SeriesText};
  }
  void AddFamily(std::string_view Name, std::string_view Type,
                 std::string_view Help);
  TStep& AddStep(TStepKind Kind, std::string_view Name, TText Labels);
  void AddSample(std::string_view Name, TText Labels, double Value);
  void AddCount(std::string_view Name, TText Labels, uint64_t Count);
  void AddHistogram(std::string_view Name, TText Labels,
                    const THistogramView& H);

  TExpositionFormat FFormat = TExpositionFormat::efText;
  std::string FCommon;
  std::shared_ptr<const TSeriesLabels> FSeries;
  std::string FText;
  std::vector<TStep> FSteps;
  std::vector<THistogramStep> FHistograms;
  std::vector<double> FBounds;
  std::vector<uint64_t> FCounts;
  std::vector<std::pair<int32_t, uint64_t>> FNative;
  // The labels by place in the current family, and that place.
  std::vector<TText> FByPosition;
  size_t FPosition = 0;
  TText FLastName{};
};

// The pairs of a label text as the writer takes it (name="value",…, values
// escaped as AppendLabelValue does), unescaped; Visit(name, value) for
// each. False for text not of that form.
template <typename TVisit>
bool ForEachLabel(std::string_view Labels, TVisit Visit);

// A page written in place into one string: room at its end grows in steps
// of 256 KiB, and the string is cut to what was written at the end. Grown
// piece by piece, every piece's room would be filled twice.
class TPageText {
 public:
  // Writes after what Out holds.
  explicit TPageText(std::string& Out) : FOut(Out), FEnd(Out.size()) {}
  // Writes over what Out holds from its start: its memory is reused
  // without being filled first.
  void Restart() { FEnd = 0; }
  // Room for Need more bytes after what was written; Wrote(End) says where
  // the writing in it ended, Take(Size) takes Size bytes of it at once.
  char* Room(size_t Need);
  void Wrote(const char* End) { FEnd = size_t(End - FOut.data()); }
  char* Take(size_t Size) {
    char* At = Room(Size);
    FEnd += Size;
    return At;
  }
  // The last Size bytes written are given back.
  void Drop(size_t Size) { FEnd -= Size; }
  char* Data() { return FOut.data(); }
  size_t Size() const { return FEnd; }
  // The string ends where the writing did.
  void Cut() { FOut.resize(FEnd); }

 private:
  std::string& FOut;
  size_t FEnd;
};

// Writes families and their samples in order into one string.
class TExpositionWriter {
 public:
  // Cache: the protobuf labels of earlier expositions, or none.
  TExpositionWriter(std::string& Out, TExpositionFormat Format,
                    std::shared_ptr<TProtoLabelCache> Cache = {});
  // Records into Script (in its format) instead of writing.
  explicit TExpositionWriter(TExpositionScript& Script);
  ~TExpositionWriter();
  TExpositionWriter(const TExpositionWriter&) = delete;
  TExpositionWriter& operator=(const TExpositionWriter&) = delete;

  // Writes over what Out holds from its start rather than after it: a
  // page's old memory is reused without being filled first.
  void WriteFromStart();
  // Labels added to every sample from now on (e.g. shard="1/4"), or none.
  void SetCommonLabels(std::string Labels);
  // The labels the ...Of calls name by their place.
  void SetSeries(std::shared_ptr<const TSeriesLabels> Series);

  // HELP and TYPE of a family. Name is the sample name for gauges, counters
  // (ending in "_total") and info metrics (ending in "_info"), and the base
  // name for histograms and summaries. Type: "gauge", "counter",
  // "histogram", "summary" or "info" (a gauge of value 1 in the text
  // format).
  void Family(std::string_view Name, std::string_view Type,
              std::string_view Help);
  // One sample; Labels is the text between the braces (may be empty).
  void Sample(std::string_view Name, std::string_view Labels, double Value);
  void Count(std::string_view Name, std::string_view Labels, uint64_t Value);
  // One histogram (or summary) of the family Name.
  void Histogram(std::string_view Name, std::string_view Labels,
                 const THistogramView& H);
  // The same with the labels of series Series (SetSeries): recorded as
  // that place, not as a copy of the text.
  void SampleOf(std::string_view Name, size_t Series, double Value);
  void CountOf(std::string_view Name, size_t Series, uint64_t Value);
  void HistogramOf(std::string_view Name, size_t Series,
                   const THistogramView& H);
  // The end of the exposition ("# EOF" in OpenMetrics).
  void Finish();

  TExpositionFormat Format() const { return FFormat; }

 private:
  // Name{Labels,Extra,common} and the value WriteValue(At) writes (at
  // most 32 characters), then the end of the line.
  template <typename TWriteValue>
  void Line(std::string_view Name, std::string_view Labels,
            std::string_view Extra, TWriteValue WriteValue);
  void TextHistogram(std::string_view Name, std::string_view Labels,
                     const THistogramView& H);
  // Name_bucket{Labels,le="…"} lines of Counts (one per bound of FLes).
  void BucketLines(std::string_view Name, std::string_view Labels,
                   const uint64_t* Counts);
  std::string_view WithCommon(std::string_view Labels);

  std::string FNoOut;  // what FPage writes into while recording
  TPageText FPage;
  TExpositionScript* FScript = nullptr;
  TExpositionFormat FFormat;
  std::string FCommon;
  std::shared_ptr<const TSeriesLabels> FSeries;
  std::string FLabels;  // scratch for labels with the common ones
  std::string FSuffixed;
  // The "le" labels of the bounds last written, for the next histogram.
  const double* FLeBounds = nullptr;
  size_t FLeCount = 0;
  std::vector<std::string> FLes;
  std::unique_ptr<TProtoEncoder> FProto;
};

template <typename TVisit>
bool ForEachLabel(std::string_view Labels, TVisit Visit) {
  std::string Value;
  while (!Labels.empty()) {
    const size_t Eq = Labels.find("=\"");
    if (Eq == std::string_view::npos || Eq == 0) return false;
    const std::string_view Name = Labels.substr(0, Eq);
    size_t I = Eq + 2;
    Value.clear();
    for (; I < Labels.size() && Labels[I] != '"'; ++I) {
      if (Labels[I] != '\\') {
        Value += Labels[I];
        continue;
      }
      if (++I == Labels.size()) return false;
      Value += Labels[I] == 'n' ? '\n' : Labels[I];
    }
    if (I == Labels.size()) return false;
    Visit(Name, std::string_view(Value));
    Labels.remove_prefix(I + 1);
    if (!Labels.empty()) {
      if (Labels.front() != ',') return false;
      Labels.remove_prefix(1);
    }
  }
  return true;
}
