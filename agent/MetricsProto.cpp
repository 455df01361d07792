#include "MetricsProto.h"

#include <google/protobuf/io/coded_stream.h>

#include <cstring>
#include <vector>

#include "MetricsFormat.h"
#include "NativeHistogram.h"
#include "io/prometheus/client/metrics.pb.h"

namespace pb = io::prometheus::client;
using google::protobuf::io::CodedOutputStream;

namespace {

pb::MetricType TypeOf(std::string_view Type) {
  if (Type == "counter") return pb::COUNTER;
  if (Type == "histogram") return pb::HISTOGRAM;
  if (Type == "summary") return pb::SUMMARY;
  return pb::GAUGE;  // "gauge", and "info" as in the text format
}

// The tag of a length-delimited field of a message.
constexpr uint8_t DelimitedTag(int Field) { return uint8_t((Field << 3) | 2); }

// Fields of MetricFamily and of Metric.
constexpr uint8_t MetricTag = DelimitedTag(4);
constexpr uint8_t LabelTag = DelimitedTag(1);
constexpr uint8_t GaugeTag = DelimitedTag(2);
constexpr uint8_t CounterTag = DelimitedTag(3);
constexpr uint8_t SummaryTag = DelimitedTag(4);
constexpr uint8_t HistogramTag = DelimitedTag(7);

size_t VarintSize(size_t N) {
  return CodedOutputStream::VarintSize64(uint64_t(N));
}

uint8_t* PutVarint(uint8_t* At, size_t N) {
  return CodedOutputStream::WriteVarint64ToArray(uint64_t(N), At);
}

// The bytes of Message (its size computed) as field Tag of another.
size_t FieldSize(const google::protobuf::MessageLite& Message) {
  const size_t Size = size_t(Message.GetCachedSize());
  return 1 + VarintSize(Size) + Size;
}

uint8_t* PutField(uint8_t* At, uint8_t Tag,
                  const google::protobuf::MessageLite& Message) {
  *At++ = Tag;
  At = PutVarint(At, size_t(Message.GetCachedSize()));
  return Message.SerializeWithCachedSizesToArray(At);
}

// The bytes of a Metric's label fields for Labels as the writer takes them;
// Pair for each label's message.
void AppendEncodedLabels(std::string& To, std::string_view Labels,
                         pb::LabelPair& Pair) {
  ForEachLabel(Labels, [&](std::string_view Name, std::string_view Value) {
    Pair.mutable_name()->assign(Name);
    Pair.mutable_value()->assign(Value);
    Pair.ByteSizeLong();
    const size_t At = To.size();
    To.resize(At + FieldSize(Pair));
    PutField(reinterpret_cast<uint8_t*>(To.data() + At), LabelTag, Pair);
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

// What one exposition leaves for the next: the encoded labels, and how
// long each family's length was.
struct TProtoLabelCache {
  // The labels of each series with the common ones after them, by place:
  // valid for the table Series (held, so that no other table can come to
  // its address) and Common.
  std::shared_ptr<const TSeriesLabels> Series;
  std::string Common;
  std::string SeriesBytes;
  std::vector<size_t> SeriesEnds;

  // What each family (by its place in the exposition) left: how many bytes
  // its length took, and the labels given as text (those with a label of
  // their own besides the series', e.g. state=) by their place in it. The
  // families list their samples in the same order each time, so the text
  // at a place is almost always the one before, found without a hash
  // look-up; another is encoded anew.
  struct TKept {
    std::string Text;
    std::string Bytes;
  };
  struct TFamilyKept {
    uint8_t LengthSize = 1;
    std::vector<TKept> Labels;
  };
  std::vector<TFamilyKept> Families;
  pb::LabelPair Scratch;

  std::string_view Find(size_t Family, size_t Place, std::string_view Labels) {
    std::vector<TKept>& Kept = Families[Family].Labels;
    if (Place >= Kept.size()) Kept.resize(Place + 1);
    TKept& K = Kept[Place];
    if (K.Text != Labels) {
      K.Text.assign(Labels);
      K.Bytes.clear();
      AppendEncodedLabels(K.Bytes, Labels, Scratch);
    }
    return K.Bytes;
  }

  // Encodes the labels of every series of Table unless they are those kept.
  void UseSeries(const std::shared_ptr<const TSeriesLabels>& Table,
                 std::string_view WithCommon) {
    if (Table == Series && WithCommon == Common) return;
    Series = Table;
    Common.assign(WithCommon);
    SeriesBytes.clear();
    SeriesEnds.clear();
    if (!Table) return;
    SeriesEnds.reserve(Table->size());
    std::string Text;
    for (const std::string& Labels : *Table) {
      Text.assign(Labels);
      if (!Common.empty()) {
        if (!Text.empty()) Text += ',';
        Text += Common;
      }
      AppendEncodedLabels(SeriesBytes, Text, Scratch);
      SeriesEnds.push_back(SeriesBytes.size());
    }
  }

  std::string_view OfSeries(size_t I) const {
    const size_t Start = I ? SeriesEnds[I - 1] : 0;
    return {SeriesBytes.data() + Start, SeriesEnds[I] - Start};
  }
};

std::shared_ptr<TProtoLabelCache> MakeProtoLabelCache() {
  return std::make_shared<TProtoLabelCache>();
}

// Each message is built by the generated classes and written straight into
// the output: a Metric is its labels' bytes (from the cache) followed by
// its value's field (fields of a message may be joined so), and a family's
// length goes before it into room left for it (as long as last time, so
// the family is almost never moved).
struct TProtoEncoder::TState {
  TPageText& Out;
  std::shared_ptr<TProtoLabelCache> Labels;
  pb::MetricType Type = pb::GAUGE;
  bool Open = false;
  size_t FamilyIndex = 0;  // of the open family, in this exposition
  size_t TextPlace = 0;    // of its next sample with labels as text
  size_t LengthAt = 0;     // where its length goes
  size_t LengthRoom = 0;
  // The table of series the ...Of calls name, and whether the cache was
  // made to hold its labels.
  std::shared_ptr<const TSeriesLabels> Series;
  std::string Common;
  bool SeriesReady = false;
  pb::MetricFamily Head;
  // The values, reused: cleared, their fields keep their memory.
  pb::Gauge Gauge;
  pb::Counter Counter;
  pb::Summary Summary;
  pb::Histogram Histogram;

  TState(TPageText& AOut, std::shared_ptr<TProtoLabelCache> Cache)
      : Out(AOut), Labels(Cache ? std::move(Cache) : MakeProtoLabelCache()) {}

  // Size bytes at the end of the page, to be written in place.
  uint8_t* Room(size_t Size) {
    return reinterpret_cast<uint8_t*>(Out.Take(Size));
  }

  std::string_view LabelsOfText(std::string_view Text) {
    return Labels->Find(FamilyIndex, TextPlace++, Text);
  }

  std::string_view LabelsOfSeries(size_t Index) {
    if (!SeriesReady) {
      Labels->UseSeries(Series, Common);
      SeriesReady = true;
    }
    return Labels->OfSeries(Index);
  }

  // A Metric of Encoded labels and the value Value (whose size is known)
  // as field Tag.
  void AddMetric(std::string_view Encoded, uint8_t Tag,
                 const google::protobuf::MessageLite& Value) {
    const size_t MetricSize = Encoded.size() + FieldSize(Value);
    uint8_t* P = Room(1 + VarintSize(MetricSize) + MetricSize);
    *P++ = MetricTag;
    P = PutVarint(P, MetricSize);
    std::memcpy(P, Encoded.data(), Encoded.size());
    PutField(P + Encoded.size(), Tag, Value);
  }

  void AddNumber(std::string_view Encoded, double Value) {
    if (Type == pb::COUNTER) {
      Counter.set_value(Value);
      Counter.ByteSizeLong();
      AddMetric(Encoded, CounterTag, Counter);
    } else {
      Gauge.set_value(Value);
      Gauge.ByteSizeLong();
      AddMetric(Encoded, GaugeTag, Gauge);
    }
  }

  void AddHistogram(std::string_view Encoded, const THistogramView& H) {
    if (Type == pb::SUMMARY) {
      Summary.set_sample_count(H.Count);
      Summary.set_sample_sum(H.Sum);
      Summary.ByteSizeLong();
      AddMetric(Encoded, SummaryTag, Summary);
      return;
    }
    Histogram.Clear();
    Histogram.set_sample_count(H.Count);
    Histogram.set_sample_sum(H.Sum);
    if (H.Counts) {
      uint64_t Cumulative = 0;
      for (size_t B = 0; B < H.BoundCount; ++B) {
        Cumulative += H.Counts[B];
        pb::Bucket* Bucket = Histogram.add_bucket();
        Bucket->set_upper_bound(H.Bounds[B]);
        Bucket->set_cumulative_count(Cumulative);
      }
    }
    if (H.HasNative) AddNative(Histogram, H.Native);
    Histogram.ByteSizeLong();
    AddMetric(Encoded, HistogramTag, Histogram);
  }

  void Begin() {
    auto& Families = Labels->Families;
    if (FamilyIndex >= Families.size()) Families.resize(FamilyIndex + 1);
    TextPlace = 0;
    LengthAt = Out.Size();
    LengthRoom = Families[FamilyIndex].LengthSize;
    Room(LengthRoom);
    Head.SerializeWithCachedSizesToArray(Room(Head.ByteSizeLong()));
    Open = true;
  }

  void Flush() {
    if (!Open) return;
    const size_t BodyAt = LengthAt + LengthRoom;
    const size_t Length = Out.Size() - BodyAt;
    const size_t Needed = VarintSize(Length);
    if (Needed != LengthRoom) {
      if (Needed > LengthRoom)
        Room(Needed - LengthRoom);
      else
        Out.Drop(LengthRoom - Needed);
      std::memmove(Out.Data() + LengthAt + Needed, Out.Data() + BodyAt, Length);
    }
    PutVarint(reinterpret_cast<uint8_t*>(Out.Data() + LengthAt), Length);
    TProtoLabelCache::TFamilyKept& Kept = Labels->Families[FamilyIndex++];
    Kept.LengthSize = uint8_t(Needed);
    Kept.Labels.resize(TextPlace);  // the places it no longer has
    Open = false;
  }
};

TProtoEncoder::TProtoEncoder(TPageText& Out,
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
  F->Begin();
}

void TProtoEncoder::SetSeries(std::shared_ptr<const TSeriesLabels> Series,
                              std::string_view Common) {
  F->Series = std::move(Series);
  F->Common.assign(Common);
  F->SeriesReady = false;
}

void TProtoEncoder::Number(std::string_view Labels, double Value) {
  if (F->Open) F->AddNumber(F->LabelsOfText(Labels), Value);
}

void TProtoEncoder::NumberOf(size_t Series, double Value) {
  if (F->Open) F->AddNumber(F->LabelsOfSeries(Series), Value);
}

void TProtoEncoder::Histogram(std::string_view Labels,
                              const THistogramView& H) {
  if (F->Open) F->AddHistogram(F->LabelsOfText(Labels), H);
}

void TProtoEncoder::HistogramOf(size_t Series, const THistogramView& H) {
  if (F->Open) F->AddHistogram(F->LabelsOfSeries(Series), H);
}

void TProtoEncoder::Finish() {
  F->Flush();
  F->Labels->Families.resize(F->FamilyIndex);
}
