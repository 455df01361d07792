#include "MetricsProto.h"

#include <google/protobuf/io/coded_stream.h>

#include <unordered_map>
#include <vector>

#include "MetricsFormat.h"
#include "NativeHistogram.h"
#include "io/prometheus/client/metrics.pb.h"

namespace pb = io::prometheus::client;

namespace {

pb::MetricType TypeOf(std::string_view Type) {
  if (Type == "counter") return pb::COUNTER;
  if (Type == "histogram") return pb::HISTOGRAM;
  if (Type == "summary") return pb::SUMMARY;
  return pb::GAUGE;  // "gauge", and "info" as in the text format
}

void AddLabels(pb::Metric& M, std::string_view Labels) {
  ForEachLabel(Labels, [&M](std::string_view Name, std::string_view Value) {
    pb::LabelPair* Pair = M.add_label();
    Pair->set_name(std::string(Name));
    Pair->set_value(std::string(Value));
  });
}

// Spans of consecutive buckets and the counts as deltas, as the native
// histogram carries them.
void AddNative(pb::Histogram& Out, const TNativeView& Native) {
  Out.set_schema(TNativeBuckets::Schema);
  // Set even without observations: a zero threshold marks the histogram as
  // native for Prometheus.
  Out.set_zero_threshold(TNativeBuckets::ZeroThreshold);
  Out.set_zero_count(Native.ZeroCount);
  int32_t Next = 0;  // the index after the last bucket written
  int64_t Previous = 0;
  pb::BucketSpan* Span = nullptr;
  for (size_t B = 0; B < Native.BucketCount; ++B) {
    const auto& [Index, Count] = Native.Buckets[B];
    if (!Span || Index != Next) {
      Span = Out.add_positive_span();
      Span->set_offset(Out.positive_span_size() == 1 ? Index : Index - Next);
      Span->set_length(0);
    }
    Span->set_length(Span->length() + 1);
    Out.add_positive_delta(int64_t(Count) - Previous);
    Previous = int64_t(Count);
    Next = Index + 1;
  }
}

}  // namespace

struct TProtoLabelCache {
  std::unordered_map<std::string, std::string> ByText;
  // By place in a family: the families list the targets in the same
  // order, so the labels at the same place in the previous family are
  // almost always these, found without a hash look-up (whose cache misses
  // cost more than the rest of the encoding); a family that leaves a
  // target out falls back to it.
  std::vector<std::pair<std::string, std::string>> ByPosition;
  std::string Key;

  const std::string& Find(std::string_view Labels, size_t Position) {
    if (Position < ByPosition.size() && ByPosition[Position].first == Labels)
      return ByPosition[Position].second;
    // Labels of targets gone since: dropped once they could outnumber
    // those in use.
    if (ByText.size() > 2 * ByPosition.size() + 1024) ByText.clear();
    Key.assign(Labels);
    auto [It, New] = ByText.try_emplace(Key);
    if (New) {
      pb::Metric OnlyLabels;
      AddLabels(OnlyLabels, Labels);
      OnlyLabels.AppendToString(&It->second);
    }
    if (Position >= ByPosition.size()) ByPosition.resize(Position + 1);
    ByPosition[Position] = *It;
    return ByPosition[Position].second;
  }
};

std::shared_ptr<TProtoLabelCache> MakeProtoLabelCache() {
  return std::make_shared<TProtoLabelCache>();
}

// Each message is built by the generated classes; a Metric is its labels'
// bytes (from the cache) followed by its value's (fields of a message may
// be joined so). Without this, a scrape of 50 000 targets spends most of
// its time making label strings.
struct TProtoEncoder::TState {
  std::string& Out;
  std::shared_ptr<TProtoLabelCache> Labels;
  std::string Family;  // the family being written, encoded
  pb::MetricType Type = pb::GAUGE;
  bool Open = false;
  pb::MetricFamily Head;
  pb::Metric Value;  // reused: cleared, its fields keep their memory
  std::string ValueBytes;
  size_t Position = 0;  // of the next metric in its family

  TState(std::string& AOut, std::shared_ptr<TProtoLabelCache> Cache)
      : Out(AOut), Labels(Cache ? std::move(Cache) : MakeProtoLabelCache()) {}

  static void AppendVarint(std::string& To, uint64_t N) {
    uint8_t Bytes[10];
    uint8_t* End =
        google::protobuf::io::CodedOutputStream::WriteVarint64ToArray(N, Bytes);
    To.append(reinterpret_cast<const char*>(Bytes), size_t(End - Bytes));
  }

  const std::string& LabelsOf(std::string_view Text) {
    return Labels->Find(Text, Position++);
  }

  // The metric whose value Value holds, with Labels.
  void AddMetric(std::string_view Labels) {
    const std::string& Encoded = LabelsOf(Labels);
    ValueBytes.clear();
    Value.AppendToString(&ValueBytes);
    constexpr char MetricTag = (4 << 3) | 2;  // field 4, length-delimited
    Family += MetricTag;
    AppendVarint(Family, Encoded.size() + ValueBytes.size());
    Family += Encoded;
    Family += ValueBytes;
  }

  void Flush() {
    if (!Open) return;
    AppendVarint(Out, Family.size());
    Out += Family;
    Open = false;
  }
};

TProtoEncoder::TProtoEncoder(std::string& Out,
                             std::shared_ptr<TProtoLabelCache> Cache)
    : F(new TState(Out, std::move(Cache))) {}

TProtoEncoder::~TProtoEncoder() = default;

void TProtoEncoder::Family(std::string_view Name, std::string_view Type,
                           std::string_view Help) {
  F->Flush();
  F->Head.set_name(std::string(Name));
  F->Head.set_help(std::string(Help));
  F->Head.set_type(TypeOf(Type));
  F->Type = F->Head.type();
  F->Family.clear();
  F->Position = 0;
  F->Head.AppendToString(&F->Family);
  F->Open = true;
}

void TProtoEncoder::Number(std::string_view Labels, double Value) {
  if (!F->Open) return;
  F->Value.Clear();
  if (F->Type == pb::COUNTER)
    F->Value.mutable_counter()->set_value(Value);
  else
    F->Value.mutable_gauge()->set_value(Value);
  F->AddMetric(Labels);
}

void TProtoEncoder::Histogram(std::string_view Labels,
                              const THistogramView& H) {
  if (!F->Open) return;
  F->Value.Clear();
  if (F->Type == pb::SUMMARY) {
    F->Value.mutable_summary()->set_sample_count(H.Count);
    F->Value.mutable_summary()->set_sample_sum(H.Sum);
    F->AddMetric(Labels);
    return;
  }
  pb::Histogram* Out = F->Value.mutable_histogram();
  Out->set_sample_count(H.Count);
  Out->set_sample_sum(H.Sum);
  if (H.Counts) {
    uint64_t Cumulative = 0;
    for (size_t B = 0; B < H.BoundCount; ++B) {
      Cumulative += H.Counts[B];
      pb::Bucket* Bucket = Out->add_bucket();
      Bucket->set_upper_bound(H.Bounds[B]);
      Bucket->set_cumulative_count(Cumulative);
    }
  }
  if (H.HasNative) AddNative(*Out, H.Native);
  F->AddMetric(Labels);
}

void TProtoEncoder::Finish() { F->Flush(); }
