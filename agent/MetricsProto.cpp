#include "MetricsProto.h"

#include <google/protobuf/arena.h>
#include <google/protobuf/io/coded_stream.h>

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
void AddNative(pb::Histogram& Out, const TNativeBuckets& Native) {
  Out.set_schema(TNativeBuckets::Schema);
  // Set even without observations: a zero threshold marks the histogram as
  // native for Prometheus.
  Out.set_zero_threshold(TNativeBuckets::ZeroThreshold);
  Out.set_zero_count(Native.ZeroCount());
  int32_t Next = 0;  // the index after the last bucket written
  int64_t Previous = 0;
  pb::BucketSpan* Span = nullptr;
  for (const auto& [Index, Count] : Native.Buckets()) {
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

struct TProtoEncoder::TState {
  std::string& Out;
  google::protobuf::Arena Arena;
  pb::MetricFamily* Family = nullptr;
  std::string Buffer;

  void Flush() {
    if (!Family) return;
    Buffer.clear();
    Family->SerializeToString(&Buffer);
    uint8_t Length[10];
    uint8_t* End =
        google::protobuf::io::CodedOutputStream::WriteVarint32ToArray(
            uint32_t(Buffer.size()), Length);
    Out.append(reinterpret_cast<const char*>(Length), size_t(End - Length));
    Out += Buffer;
    Family = nullptr;
    Arena.Reset();
  }
};

TProtoEncoder::TProtoEncoder(std::string& Out)
    : F(new TState{Out, {}, nullptr, {}}) {}

TProtoEncoder::~TProtoEncoder() = default;

void TProtoEncoder::Family(std::string_view Name, std::string_view Type,
                           std::string_view Help) {
  F->Flush();
  F->Family =
      google::protobuf::Arena::CreateMessage<pb::MetricFamily>(&F->Arena);
  F->Family->set_name(std::string(Name));
  F->Family->set_help(std::string(Help));
  F->Family->set_type(TypeOf(Type));
}

void TProtoEncoder::Number(std::string_view Labels, double Value) {
  if (!F->Family) return;
  pb::Metric* M = F->Family->add_metric();
  AddLabels(*M, Labels);
  if (F->Family->type() == pb::COUNTER)
    M->mutable_counter()->set_value(Value);
  else
    M->mutable_gauge()->set_value(Value);
}

void TProtoEncoder::Histogram(std::string_view Labels,
                              const THistogramView& H) {
  if (!F->Family) return;
  pb::Metric* M = F->Family->add_metric();
  AddLabels(*M, Labels);
  if (F->Family->type() == pb::SUMMARY) {
    M->mutable_summary()->set_sample_count(H.Count);
    M->mutable_summary()->set_sample_sum(H.Sum);
    return;
  }
  pb::Histogram* Out = M->mutable_histogram();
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
  if (H.Native) AddNative(*Out, *H.Native);
}

void TProtoEncoder::Finish() { F->Flush(); }
