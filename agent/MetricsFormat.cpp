#include "MetricsFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "MetricsProto.h"

namespace {

std::string_view Trimmed(std::string_view S) {
  while (!S.empty() && (S.front() == ' ' || S.front() == '\t'))
    S.remove_prefix(1);
  while (!S.empty() && (S.back() == ' ' || S.back() == '\t'))
    S.remove_suffix(1);
  return S;
}

bool SameText(std::string_view A, std::string_view B) {
  return A.size() == B.size() &&
         std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return std::tolower(static_cast<unsigned char>(X)) ==
                  std::tolower(static_cast<unsigned char>(Y));
         });
}

// The value of parameter Key among the parameters of one media range;
// empty without it.
std::string_view Parameter(std::string_view Params, std::string_view Key) {
  while (!Params.empty()) {
    const size_t Semi = Params.find(';');
    const std::string_view Param = Trimmed(Params.substr(0, Semi));
    Params = Semi == std::string_view::npos ? std::string_view()
                                            : Params.substr(Semi + 1);
    const size_t Eq = Param.find('=');
    if (Eq != std::string_view::npos &&
        SameText(Trimmed(Param.substr(0, Eq)), Key))
      return Trimmed(Param.substr(Eq + 1));
  }
  return {};
}

// The weight of one media range: its "q" parameter, 1 without one.
double Weight(std::string_view Params) {
  const std::string_view Q = Parameter(Params, "q");
  if (Q.empty()) return 1;
  const std::string Value(Q);
  char* End = nullptr;
  const double W = std::strtod(Value.c_str(), &End);
  return End == Value.c_str() ? 0 : std::clamp(W, 0.0, 1.0);
}

// The protobuf exposition in the one encoding this agent writes.
bool IsDelimitedMetricFamily(std::string_view Params) {
  return Parameter(Params, "proto") == "io.prometheus.client.MetricFamily" &&
         SameText(Parameter(Params, "encoding"), "delimited");
}

}  // namespace

TExpositionFormat NegotiateFormat(std::string_view Accept) {
  double Protobuf = 0;
  double OpenMetrics = 0;
  double Text = 0;
  while (!Accept.empty()) {
    const size_t Comma = Accept.find(',');
    const std::string_view Range = Accept.substr(0, Comma);
    Accept = Comma == std::string_view::npos ? std::string_view()
                                             : Accept.substr(Comma + 1);
    const size_t Semi = Range.find(';');
    const std::string_view Type = Trimmed(Range.substr(0, Semi));
    const std::string_view Params = Semi == std::string_view::npos
                                        ? std::string_view()
                                        : Range.substr(Semi + 1);
    const double Q = Weight(Params);
    if (SameText(Type, "application/vnd.google.protobuf")) {
      if (IsDelimitedMetricFamily(Params)) Protobuf = std::max(Protobuf, Q);
    } else if (SameText(Type, "application/openmetrics-text")) {
      OpenMetrics = std::max(OpenMetrics, Q);
    } else if (SameText(Type, "text/plain") || SameText(Type, "text/*") ||
               SameText(Type, "*/*")) {
      Text = std::max(Text, Q);
    }
  }
  if (Protobuf > 0 && Protobuf >= OpenMetrics && Protobuf >= Text)
    return TExpositionFormat::efProtobuf;
  return OpenMetrics > 0 && OpenMetrics >= Text
             ? TExpositionFormat::efOpenMetrics
             : TExpositionFormat::efText;
}

const char* ContentType(TExpositionFormat Format) {
  switch (Format) {
    case TExpositionFormat::efText:
      return "text/plain; version=0.0.4; charset=utf-8";
    case TExpositionFormat::efOpenMetrics:
      return "application/openmetrics-text; version=1.0.0; charset=utf-8";
    case TExpositionFormat::efProtobuf:
      return "application/vnd.google.protobuf; "
             "proto=io.prometheus.client.MetricFamily; encoding=delimited";
  }
  return "";
}

bool AcceptsGzip(std::string_view AcceptEncoding) {
  while (!AcceptEncoding.empty()) {
    const size_t Comma = AcceptEncoding.find(',');
    const std::string_view Item = AcceptEncoding.substr(0, Comma);
    AcceptEncoding = Comma == std::string_view::npos
                         ? std::string_view()
                         : AcceptEncoding.substr(Comma + 1);
    const size_t Semi = Item.find(';');
    const std::string_view Coding = Trimmed(Item.substr(0, Semi));
    const double Q =
        Weight(Semi == std::string_view::npos ? std::string_view()
                                              : Item.substr(Semi + 1));
    if ((SameText(Coding, "gzip") || SameText(Coding, "x-gzip") ||
         Coding == "*") &&
        Q > 0)
      return true;
  }
  return false;
}

void AppendLabelValue(std::string& Out, std::string_view Utf8) {
  size_t Start = 0;
  for (size_t I = 0; I < Utf8.size(); ++I) {
    const char C = Utf8[I];
    if (C != '\\' && C != '"' && C != '\n') continue;
    Out.append(Utf8.data() + Start, I - Start);
    Out += '\\';
    Out += C == '\n' ? 'n' : C;
    Start = I + 1;
  }
  Out.append(Utf8.data() + Start, Utf8.size() - Start);
}

void AppendNumber(std::string& Out, double Value) {
  if (std::isnan(Value)) {
    Out += "NaN";
    return;
  }
  if (std::isinf(Value)) {
    Out += Value > 0 ? "+Inf" : "-Inf";
    return;
  }
  char Buffer[32];
  // Whole numbers (counters kept as doubles) as integers: "1000000", not
  // the shorter "1e+06".
  constexpr double Exact = 9007199254740992.0;  // 2^53
  const auto Result =
      std::trunc(Value) == Value && std::fabs(Value) < Exact
          ? std::to_chars(Buffer, Buffer + sizeof Buffer, int64_t(Value))
          : std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
  Out.append(Buffer, Result.ptr);
}

void AppendCount(std::string& Out, uint64_t Value) {
  char Buffer[24];
  const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value);
  Out.append(Buffer, Result.ptr);
}

std::string BoundText(double Bound, TExpositionFormat Format) {
  if (std::isinf(Bound)) return "+Inf";
  std::string Text;
  AppendNumber(Text, Bound);
  // OpenMetrics writes bounds as floats: a whole number carries ".0".
  if (Format == TExpositionFormat::efOpenMetrics &&
      Text.find_first_of(".eE") == std::string::npos)
    Text += ".0";
  return Text;
}

TExpositionWriter::TExpositionWriter(std::string& Out, TExpositionFormat Format,
                                     std::shared_ptr<TProtoLabelCache> Cache)
    : FOut(Out), FFormat(Format) {
  if (Format == TExpositionFormat::efProtobuf)
    FProto = std::make_unique<TProtoEncoder>(Out, std::move(Cache));
}

TExpositionWriter::~TExpositionWriter() = default;

const std::string& TExpositionWriter::WithCommon(std::string_view Labels) {
  FLabels.assign(Labels);
  if (FCommon.empty()) return FLabels;
  if (!FLabels.empty()) FLabels += ',';
  FLabels += FCommon;
  return FLabels;
}

void TExpositionWriter::Family(std::string_view Name, std::string_view Type,
                               std::string_view Help) {
  if (FProto) {
    FProto->Family(Name, Type, Help);
    return;
  }
  std::string_view FamilyName = Name;
  std::string_view FamilyType = Type;
  if (FFormat == TExpositionFormat::efOpenMetrics) {
    if (Type == "counter" && FamilyName.ends_with("_total"))
      FamilyName.remove_suffix(6);
    else if (Type == "info" && FamilyName.ends_with("_info"))
      FamilyName.remove_suffix(5);
  } else if (Type == "info") {
    FamilyType = "gauge";
  }
  FOut += "# HELP ";
  FOut += FamilyName;
  FOut += ' ';
  FOut += Help;
  FOut += "\n# TYPE ";
  FOut += FamilyName;
  FOut += ' ';
  FOut += FamilyType;
  FOut += '\n';
}

void TExpositionWriter::Head(std::string_view Name, std::string_view Labels) {
  FOut += Name;
  if (!Labels.empty() || !FCommon.empty()) {
    FOut += '{';
    FOut += Labels;
    if (!FCommon.empty()) {
      if (!Labels.empty()) FOut += ',';
      FOut += FCommon;
    }
    FOut += '}';
  }
  FOut += ' ';
}

void TExpositionWriter::Sample(std::string_view Name, std::string_view Labels,
                               double Value) {
  if (FProto) {
    FProto->Number(WithCommon(Labels), Value);
    return;
  }
  Head(Name, Labels);
  AppendNumber(FOut, Value);
  FOut += '\n';
}

void TExpositionWriter::Count(std::string_view Name, std::string_view Labels,
                              uint64_t Value) {
  if (FProto) {
    FProto->Number(WithCommon(Labels), double(Value));
    return;
  }
  Head(Name, Labels);
  AppendCount(FOut, Value);
  FOut += '\n';
}

void TExpositionWriter::Histogram(std::string_view Name,
                                  std::string_view Labels,
                                  const THistogramView& H) {
  if (FProto)
    FProto->Histogram(WithCommon(Labels), H);
  else
    TextHistogram(Name, Labels, H);
}

void TExpositionWriter::TextHistogram(std::string_view Name,
                                      std::string_view Labels,
                                      const THistogramView& H) {
  if (H.Counts) {
    if (FLeBounds != H.Bounds || FLeCount != H.BoundCount) {
      FLes.clear();
      for (size_t B = 0; B < H.BoundCount; ++B)
        FLes.push_back("le=\"" + BoundText(H.Bounds[B], FFormat) + "\"");
      FLes.push_back("le=\"+Inf\"");
      FLeBounds = H.Bounds;
      FLeCount = H.BoundCount;
    }
    FSuffixed.assign(Name);
    FSuffixed += "_bucket";
    uint64_t Cumulative = 0;
    for (size_t B = 0; B < FLes.size(); ++B) {
      Cumulative += H.Counts[B];
      FLabels.assign(Labels);
      if (!FLabels.empty()) FLabels += ',';
      FLabels += FLes[B];
      Count(FSuffixed, FLabels, Cumulative);
    }
  }
  FSuffixed.assign(Name);
  FSuffixed += "_sum";
  Sample(FSuffixed, Labels, H.Sum);
  FSuffixed.assign(Name);
  FSuffixed += "_count";
  Count(FSuffixed, Labels, H.Count);
}

void TExpositionWriter::Finish() {
  if (FProto) {
    FProto->Finish();
    return;
  }
  if (FFormat == TExpositionFormat::efOpenMetrics) FOut += "# EOF\n";
}
