#include "MetricsFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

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

// The weight of one media range: its "q" parameter, 1 without one.
double Weight(std::string_view Params) {
  while (!Params.empty()) {
    const size_t Semi = Params.find(';');
    const std::string_view Param = Trimmed(Params.substr(0, Semi));
    Params = Semi == std::string_view::npos ? std::string_view()
                                            : Params.substr(Semi + 1);
    if (Param.size() < 2 || (Param[0] != 'q' && Param[0] != 'Q') ||
        Param[1] != '=')
      continue;
    const std::string Value(Param.substr(2));
    char* End = nullptr;
    const double Q = std::strtod(Value.c_str(), &End);
    return End == Value.c_str() ? 0 : std::clamp(Q, 0.0, 1.0);
  }
  return 1;
}

}  // namespace

TExpositionFormat NegotiateFormat(std::string_view Accept) {
  double OpenMetrics = 0;
  double Text = 0;
  while (!Accept.empty()) {
    const size_t Comma = Accept.find(',');
    const std::string_view Range = Accept.substr(0, Comma);
    Accept = Comma == std::string_view::npos ? std::string_view()
                                             : Accept.substr(Comma + 1);
    const size_t Semi = Range.find(';');
    const std::string_view Type = Trimmed(Range.substr(0, Semi));
    const double Q =
        Weight(Semi == std::string_view::npos ? std::string_view()
                                              : Range.substr(Semi + 1));
    if (SameText(Type, "application/openmetrics-text"))
      OpenMetrics = std::max(OpenMetrics, Q);
    else if (SameText(Type, "text/plain") || SameText(Type, "text/*") ||
             SameText(Type, "*/*"))
      Text = std::max(Text, Q);
  }
  return OpenMetrics > 0 && OpenMetrics >= Text
             ? TExpositionFormat::efOpenMetrics
             : TExpositionFormat::efText;
}

const char* ContentType(TExpositionFormat Format) {
  return Format == TExpositionFormat::efOpenMetrics
             ? "application/openmetrics-text; version=1.0.0; charset=utf-8"
             : "text/plain; version=0.0.4; charset=utf-8";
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

void TExpositionWriter::Family(std::string_view Name, std::string_view Type,
                               std::string_view Help) {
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
  if (!Labels.empty()) {
    FOut += '{';
    FOut += Labels;
    FOut += '}';
  }
  FOut += ' ';
}

void TExpositionWriter::Sample(std::string_view Name, std::string_view Labels,
                               double Value) {
  Head(Name, Labels);
  AppendNumber(FOut, Value);
  FOut += '\n';
}

void TExpositionWriter::Count(std::string_view Name, std::string_view Labels,
                              uint64_t Value) {
  Head(Name, Labels);
  AppendCount(FOut, Value);
  FOut += '\n';
}

void TExpositionWriter::Finish() {
  if (FFormat == TExpositionFormat::efOpenMetrics) FOut += "# EOF\n";
}
