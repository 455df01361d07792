/*
 * Chooses the exposition format and the compression from a request's Accept headers and writes the
 * metrics in that format. A TExpositionWriter sends families and samples either straight to a
 * page, as text lines or through the protobuf encoder, or into a TExpositionScript, whose WriteTo
 * later replays them into a writer with a page. Common labels and the series table have to be set
 * before samples go to a page, a family comes before its samples, and Finish comes last. Page text
 * is made in place: Room gives the space, the pieces are copied in, and Wrote moves the end on.
 */
#include "MetricsFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "MetricsProto.h"

namespace {

// Strips spaces and tabs only. The result points into the caller's text, so it lives no longer
// than that text.
std::string_view Trimmed(std::string_view S) {
  while (!S.empty() && (S.front() == ' ' || S.front() == '\t'))
    S.remove_prefix(1);
  while (!S.empty() && (S.back() == ' ' || S.back() == '\t'))
    S.remove_suffix(1);
  return S;
}

// The sizes are compared first, which keeps std::equal from reading past the end of B.
bool SameText(std::string_view A, std::string_view B) {
  return A.size() == B.size() &&
         std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           // tolower is undefined for negative values, which a plain char holds for bytes above
           // 127 where char is signed.
           return std::tolower(static_cast<unsigned char>(X)) ==
                  std::tolower(static_cast<unsigned char>(Y));
         });
}

// The value of parameter Key among the parameters of one media range;
// empty without it.
std::string_view Parameter(std::string_view Params, std::string_view Key) {
  // Each round cuts one parameter off the front; without a semicolon, substr(0, npos) takes the
  // whole rest. For "version=1; q=0.5" and key "q" the first round skips version and the second
  // returns "0.5". The first match wins, and parts without "=" are passed over.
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
  // An empty value ("q=") counts like a missing one.
  if (Q.empty()) return 1;
  // strtod needs a terminating zero, which a view into the header doesn't have, hence the copy.
  const std::string Value(Q);
  char* End = nullptr;
  const double W = std::strtod(Value.c_str(), &End);
  // A value that doesn't start with a number gives 0, so the range counts as refused; "q=5" is
  // held to 1.
  return End == Value.c_str() ? 0 : std::clamp(W, 0.0, 1.0);
}

// The protobuf exposition in the one encoding this agent writes.
bool IsDelimitedMetricFamily(std::string_view Params) {
  // The message name must match to the letter, while the encoding may come in either case.
  return Parameter(Params, "proto") == "io.prometheus.client.MetricFamily" &&
         SameText(Parameter(Params, "encoding"), "delimited");
}

}  // namespace

// Keeps the best weight seen for each format and picks the highest; a tie goes to protobuf, then
// OpenMetrics. "application/openmetrics-text;q=0.5,text/plain;q=0.9" gives text, since 0.5 is
// below 0.9. Text is also the answer to an empty header or one that names nothing known.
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
      // A protobuf range with another message or encoding leaves the weight as it was, so the
      // client gets one of the formats it can read instead.
      if (IsDelimitedMetricFamily(Params)) Protobuf = std::max(Protobuf, Q);
    } else if (SameText(Type, "application/openmetrics-text")) {
      OpenMetrics = std::max(OpenMetrics, Q);
    } else if (SameText(Type, "text/plain") || SameText(Type, "text/*") ||
               SameText(Type, "*/*")) {
      // Wildcards count for text only, so a client without special wishes gets the plain format.
      Text = std::max(Text, Q);
    }
  }
  // The test for more than 0 matters: with an empty header all three weights are 0, and the
  // comparisons alone would choose protobuf.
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
  // Reached only with a value outside the enumeration.
  return "";
}

// True at the first item that allows gzip with a weight above 0. An empty header gives false, and
// so does "gzip;q=0" alone.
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

// Copies the stretches between special characters whole and puts a backslash before each special
// one. For a"b it appends a, then the backslash and the quote, sets Start to 2, and appends b
// after the loop. Going byte by byte is fine for UTF-8, whose multi-byte characters contain no
// ASCII bytes.
void AppendLabelValue(std::string& Out, std::string_view Utf8) {
  size_t Start = 0;
  for (size_t I = 0; I < Utf8.size(); ++I) {
    const char C = Utf8[I];
    if (C != '\\' && C != '"' && C != '\n') continue;
    Out.append(Utf8.data() + Start, I - Start);
    Out += '\\';
    // A line break becomes the letter n after the backslash, because a real one would end the
    // sample line.
    Out += C == '\n' ? 'n' : C;
    Start = I + 1;
  }
  Out.append(Utf8.data() + Start, Utf8.size() - Start);
}

namespace {

// The longest number NumberTo and CountTo write.
constexpr size_t MaxNumberChars = 32;

// Checks no bounds: the caller must have made room for Text. Returns the place after the copy, so
// calls can be chained.
char* Put(char* At, std::string_view Text) {
  std::memcpy(At, Text.data(), Text.size());
  return At + Text.size();
}

// NaN and the infinities are spelled out first because to_chars would write "nan" and "inf", not
// the spelling the exposition formats use.
char* NumberTo(char* At, double Value) {
  if (std::isnan(Value)) return Put(At, "NaN");
  if (std::isinf(Value)) return Put(At, Value > 0 ? "+Inf" : "-Inf");
  // Whole numbers (counters kept as doubles) as integers: "1000000", not
  // the shorter "1e+06".
  constexpr double Exact = 9007199254740992.0;  // 2^53
  char* End = At + MaxNumberChars;
  // Below 2^53 a whole double converts to int64_t without loss. Everything else gets the shortest
  // text that reads back as the same value: 0.25 becomes "0.25", 1e300 becomes "1e+300".
  return std::trunc(Value) == Value && std::fabs(Value) < Exact
             ? std::to_chars(At, End, int64_t(Value)).ptr
             : std::to_chars(At, End, Value).ptr;
}

// The largest uint64_t has 20 digits, so it fits in MaxNumberChars.
char* CountTo(char* At, uint64_t Value) {
  return std::to_chars(At, At + MaxNumberChars, Value).ptr;
}

}  // namespace

void AppendNumber(std::string& Out, double Value) {
  char Buffer[MaxNumberChars];
  Out.append(Buffer, NumberTo(Buffer, Value));
}

void AppendCount(std::string& Out, uint64_t Value) {
  char Buffer[MaxNumberChars];
  Out.append(Buffer, CountTo(Buffer, Value));
}

// A bound of 1 gives "1" in the text format and "1.0" in OpenMetrics; 0.5 stays as it is in both,
// and so does a number written with an exponent.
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
    : FPage(Out), FFormat(Format) {
  // FProto stays null for the text formats, and the other methods tell the formats apart by that.
  // The cache is used for protobuf only.
  if (Format == TExpositionFormat::efProtobuf)
    FProto = std::make_unique<TProtoEncoder>(FPage, std::move(Cache));
}

TExpositionWriter::TExpositionWriter(TExpositionScript& Script)
    : FPage(FNoOut), FScript(&Script), FFormat(Script.Format()) {}

TExpositionWriter::~TExpositionWriter() {
  // Room leaves the string longer than its text, so the page is cut here too, for a writer that
  // ends without Finish. A recording writer has no page to cut.
  if (!FScript) FPage.Cut();
}

// Grown to the string's whole capacity, the page would take memory no
// piece needs.
char* TPageText::Room(size_t Need) {
  constexpr size_t Step = 256 * 1024;
  // Grows by at least one step, so that most small pieces need no resize. With 262144 bytes, FEnd
  // at 262100 and a need of 100, the string grows to 524288, not just to 262200.
  if (FOut.size() < FEnd + Need)
    FOut.resize(std::max(FEnd + Need, FOut.size() + Step));
  // Valid only until the next call of Room, since a resize may move the string.
  return FOut.data() + FEnd;
}

void TExpositionWriter::WriteFromStart() { FPage.Restart(); }

void TExpositionWriter::SetCommonLabels(std::string Labels) {
  // Copied before the move below empties Labels. A script holds one set of common labels for the
  // whole replay, so the last call counts even for samples recorded before it.
  if (FScript) FScript->FCommon = Labels;
  FCommon = std::move(Labels);
  if (FProto) FProto->SetSeries(FSeries, FCommon);
}

void TExpositionWriter::SetSeries(std::shared_ptr<const TSeriesLabels> Series) {
  // The script shares ownership of the table, because it records only places in it and looks them
  // up at the replay.
  if (FScript) FScript->FSeries = Series;
  FSeries = std::move(Series);
  if (FProto) FProto->SetSeries(FSeries, FCommon);
}

// In protobuf by place: the encoder keeps the series' labels encoded.
void TExpositionWriter::SampleOf(std::string_view Name, size_t Series,
                                 double Value) {
  // Series is an index into the table given to SetSeries and isn't checked here, so the table must
  // be set and long enough by the time the sample is written.
  if (FScript)
    FScript->AddSample(Name, TExpositionScript::SeriesLabels(Series), Value);
  else if (FProto)
    FProto->NumberOf(Series, Value);
  else
    Sample(Name, (*FSeries)[Series], Value);
}

void TExpositionWriter::CountOf(std::string_view Name, size_t Series,
                                uint64_t Value) {
  // Protobuf takes the count as a double, exact up to 2^53; the text formats write the integer
  // itself.
  if (FScript)
    FScript->AddCount(Name, TExpositionScript::SeriesLabels(Series), Value);
  else if (FProto)
    FProto->NumberOf(Series, double(Value));
  else
    Count(Name, (*FSeries)[Series], Value);
}

void TExpositionWriter::HistogramOf(std::string_view Name, size_t Series,
                                    const THistogramView& H) {
  if (FScript)
    FScript->AddHistogram(Name, TExpositionScript::SeriesLabels(Series), H);
  else if (FProto)
    FProto->HistogramOf(Series, H);
  else
    Histogram(Name, (*FSeries)[Series], H);
}

// Without common labels the sample's own, not a copy of them.
std::string_view TExpositionWriter::WithCommon(std::string_view Labels) {
  // With common labels the result points into FLabels and holds until the next call. target="a"
  // and shard="2/4" give target="a",shard="2/4"; empty Labels give the common ones without a
  // comma.
  if (FCommon.empty()) return Labels;
  FLabels.assign(Labels);
  if (!FLabels.empty()) FLabels += ',';
  FLabels += FCommon;
  return FLabels;
}

void TExpositionWriter::Family(std::string_view Name, std::string_view Type,
                               std::string_view Help) {
  if (FScript) {
    FScript->AddFamily(Name, Type, Help);
    return;
  }
  if (FProto) {
    FProto->Family(Name, Type, Help);
    return;
  }
  std::string_view FamilyName = Name;
  std::string_view FamilyType = Type;
  if (FFormat == TExpositionFormat::efOpenMetrics) {
    // OpenMetrics names a counter or info family without the suffix its samples carry: for a
    // counter x_total the header lines say x, while the samples keep x_total.
    if (Type == "counter" && FamilyName.ends_with("_total"))
      FamilyName.remove_suffix(6);
    else if (Type == "info" && FamilyName.ends_with("_info"))
      FamilyName.remove_suffix(5);
  } else if (Type == "info") {
    // The plain text format has no info type, so such a family is declared as a gauge and keeps
    // its full name.
    FamilyType = "gauge";
  }
  constexpr std::string_view HelpMark = "# HELP ";
  constexpr std::string_view TypeMark = "\n# TYPE ";
  // The name appears twice, and the 3 stands for two spaces and the final line break. Help is
  // copied unchanged, so it must not contain a line break.
  char* P = FPage.Room(HelpMark.size() + TypeMark.size() + 3 +
                       2 * FamilyName.size() + Help.size() + FamilyType.size());
  P = Put(P, HelpMark);
  P = Put(P, FamilyName);
  *P++ = ' ';
  P = Put(P, Help);
  P = Put(P, TypeMark);
  P = Put(P, FamilyName);
  *P++ = ' ';
  P = Put(P, FamilyType);
  *P++ = '\n';
  FPage.Wrote(P);
}

// One sample line, made in place: the line is most of the page, and
// copying its pieces into room made once costs a fraction of one append
// per piece.
template <typename TWriteValue>
void TExpositionWriter::Line(std::string_view Name, std::string_view Labels,
                             std::string_view Extra, TWriteValue WriteValue) {
  // The 6 covers both braces, up to two commas, the space and the line break. A new piece in the
  // line needs its size added here, because Put checks nothing.
  char* P = FPage.Room(Name.size() + Labels.size() + Extra.size() +
                       FCommon.size() + 6 + MaxNumberChars);
  P = Put(P, Name);
  if (!Labels.empty() || !Extra.empty() || !FCommon.empty()) {
    *P++ = '{';
    P = Put(P, Labels);
    // Tracks whether anything stands after the brace yet, so commas come only between non-empty
    // parts: with common labels alone the line has {shard="2/4"}.
    bool Empty = Labels.empty();
    for (const std::string_view More : {Extra, std::string_view(FCommon)}) {
      if (More.empty()) continue;
      if (!Empty) *P++ = ',';
      P = Put(P, More);
      Empty = false;
    }
    *P++ = '}';
  }
  *P++ = ' ';
  // WriteValue may write at most MaxNumberChars and must return the place after its last
  // character.
  P = WriteValue(P);
  *P++ = '\n';
  FPage.Wrote(P);
}

void TExpositionWriter::Sample(std::string_view Name, std::string_view Labels,
                               double Value) {
  // Recording copies the label text, so the caller's view needs to last only for this call.
  if (FScript) {
    FScript->AddSample(Name, FScript->KeepLabels(Labels), Value);
    return;
  }
  // The encoder is given no name here, so the Family call before it decides which family the
  // sample joins.
  if (FProto) {
    FProto->Number(WithCommon(Labels), Value);
    return;
  }
  Line(Name, Labels, {}, [Value](char* At) { return NumberTo(At, Value); });
}

void TExpositionWriter::Count(std::string_view Name, std::string_view Labels,
                              uint64_t Value) {
  if (FScript) {
    FScript->AddCount(Name, FScript->KeepLabels(Labels), Value);
    return;
  }
  if (FProto) {
    FProto->Number(WithCommon(Labels), double(Value));
    return;
  }
  // Not sent through Sample, because a double would turn 9007199254740993 into 9007199254740992.
  Line(Name, Labels, {}, [Value](char* At) { return CountTo(At, Value); });
}

void TExpositionWriter::Histogram(std::string_view Name,
                                  std::string_view Labels,
                                  const THistogramView& H) {
  if (FScript)
    FScript->AddHistogram(Name, FScript->KeepLabels(Labels), H);
  else if (FProto)
    FProto->Histogram(WithCommon(Labels), H);
  else
    TextHistogram(Name, Labels, H);
}

// The bucket lines are a third of a full page and all of a histogram's
// start alike: that start is made once.
void TExpositionWriter::BucketLines(std::string_view Name,
                                    std::string_view Labels,
                                    const uint64_t* Counts) {
  // The comma can go in at once, since an le label always follows.
  FSuffixed.assign(Name);
  FSuffixed += "_bucket{";
  FSuffixed += Labels;
  if (!Labels.empty()) FSuffixed += ',';
  // Counts are per bucket, but the lines show running totals: 3, 2, 1 come out as 3, 5, 6. Counts
  // must have as many entries as FLes, one per bound and one for the overflow, so FLes has to be
  // filled before this call.
  uint64_t Cumulative = 0;
  for (size_t B = 0; B < FLes.size(); ++B) {
    Cumulative += Counts[B];
    // The 4 covers the comma before the common labels, the closing brace with its space, and the
    // line break.
    char* P = FPage.Room(FSuffixed.size() + FLes[B].size() + FCommon.size() +
                         4 + MaxNumberChars);
    P = Put(P, FSuffixed);
    P = Put(P, FLes[B]);
    if (!FCommon.empty()) {
      *P++ = ',';
      P = Put(P, FCommon);
    }
    P = Put(P, "} ");
    P = CountTo(P, Cumulative);
    *P++ = '\n';
    FPage.Wrote(P);
  }
}

void TExpositionWriter::TextHistogram(std::string_view Name,
                                      std::string_view Labels,
                                      const THistogramView& H) {
  // Without bucket counts only the sum and the count are written.
  if (H.Counts) {
    // The le labels are rebuilt only when the address or number of the bounds changes; their
    // values aren't compared. Bounds must therefore not change in place during a writer's life. In
    // a replay, histograms that share bounds in the script share the address too, so the labels
    // are made once for them.
    if (FLeBounds != H.Bounds || FLeCount != H.BoundCount) {
      FLes.clear();
      for (size_t B = 0; B < H.BoundCount; ++B)
        FLes.push_back("le=\"" + BoundText(H.Bounds[B], FFormat) + "\"");
      FLes.push_back("le=\"+Inf\"");
      FLeBounds = H.Bounds;
      FLeCount = H.BoundCount;
    }
    BucketLines(Name, Labels, H.Counts);
  }
  FSuffixed.assign(Name);
  FSuffixed += "_sum";
  Sample(FSuffixed, Labels, H.Sum);
  FSuffixed.assign(Name);
  FSuffixed += "_count";
  Count(FSuffixed, Labels, H.Count);
}

// Must be the last call on a page: it adds the "# EOF" line that OpenMetrics requires at the end
// and then cuts the string to the text written.
void TExpositionWriter::Finish() {
  if (FScript) return;  // the script always ends
  if (FProto)
    FProto->Finish();
  else if (FFormat == TExpositionFormat::efOpenMetrics)
    FPage.Wrote(Put(FPage.Room(6), "# EOF\n"));
  FPage.Cut();
}

// --- TExpositionScript -----------------------------------------------------

void TExpositionScript::Clear(TExpositionFormat Format) {
  FFormat = Format;
  FCommon.clear();
  FSeries.reset();
  FText.clear();
  FSteps.clear();
  FHistograms.clear();
  FBounds.clear();
  FCounts.clear();
  FNative.clear();
  // These entries and FLastName are offsets into FText, so they have to go together with it; a
  // stale one would point at other text or past the end. The cleared vectors keep their memory for
  // the next recording.
  FByPosition.clear();
  FPosition = 0;
  FLastName = {};
}

TExpositionScript::TText TExpositionScript::Keep(std::string_view Text) {
  // Offsets, not pointers, because FText may move as it grows. They have 32 bits, which limits the
  // kept text to 4 GiB.
  const TText Kept{uint32_t(FText.size()), uint32_t(Text.size())};
  FText += Text;
  return Kept;
}

// A family's samples share its name (or one of its few suffixed names).
TExpositionScript::TText TExpositionScript::KeepName(std::string_view Name) {
  if (View(FLastName) != Name) FLastName = Keep(Name);
  return FLastName;
}

TExpositionScript::TText TExpositionScript::KeepLabels(
    std::string_view Labels) {
  // Families usually list the same labels in the same order, so the text is compared with what
  // stood at this position before. If one family has targets a, b, c and the next has them again,
  // nothing new is stored; a different text is kept and takes over the position.
  const size_t Position = FPosition++;
  if (Position < FByPosition.size() && View(FByPosition[Position]) == Labels)
    return FByPosition[Position];
  if (Position >= FByPosition.size()) FByPosition.resize(Position + 1);
  FByPosition[Position] = Keep(Labels);
  return FByPosition[Position];
}

void TExpositionScript::AddFamily(std::string_view Name, std::string_view Type,
                                  std::string_view Help) {
  // Positions count from the start of each family; without the reset the next family's labels
  // would never line up with those of the one before.
  FPosition = 0;
  TStep Step;
  Step.Kind = TStepKind::skFamily;
  Step.Name = Keep(Name);
  // A family has no labels of its own, so its type travels in that field; WriteTo reads it back
  // from there.
  Step.Labels = Keep(Type);
  Step.Help = Keep(Help);
  FSteps.push_back(Step);
}

TExpositionScript::TStep& TExpositionScript::AddStep(TStepKind Kind,
                                                     std::string_view Name,
                                                     TText Labels) {
  // The reference holds only until the next step is added, so the callers set the value at once.
  TStep& Step = FSteps.emplace_back();
  Step.Kind = Kind;
  Step.Name = KeepName(Name);
  Step.Labels = Labels;
  return Step;
}

void TExpositionScript::AddSample(std::string_view Name, TText Labels,
                                  double Value) {
  AddStep(TStepKind::skSample, Name, Labels).Value = Value;
}

void TExpositionScript::AddCount(std::string_view Name, TText Labels,
                                 uint64_t Count) {
  AddStep(TStepKind::skCount, Name, Labels).Count = Count;
}

void TExpositionScript::AddHistogram(std::string_view Name, TText Labels,
                                     const THistogramView& H) {
  // Everything H points to is copied into the script's own arrays, and the step keeps offsets into
  // them, so the caller's histogram may change as soon as this returns. Bounds are compared with
  // the previous histogram's only.
  THistogramStep Kept;
  // Every histogram of a family has the same bounds: kept once.
  const bool SameBounds =
      !FHistograms.empty() && FHistograms.back().BoundCount == H.BoundCount &&
      std::equal(H.Bounds, H.Bounds + H.BoundCount,
                 FBounds.begin() + FHistograms.back().BoundsAt);
  Kept.BoundCount = uint32_t(H.BoundCount);
  if (SameBounds) {
    Kept.BoundsAt = FHistograms.back().BoundsAt;
  } else {
    Kept.BoundsAt = uint32_t(FBounds.size());
    FBounds.insert(FBounds.end(), H.Bounds, H.Bounds + H.BoundCount);
  }
  Kept.HasCounts = H.Counts != nullptr;
  if (H.Counts) {
    Kept.CountsAt = uint32_t(FCounts.size());
    // One more than the bounds, for the overflow bucket.
    FCounts.insert(FCounts.end(), H.Counts, H.Counts + H.BoundCount + 1);
  }
  Kept.HasNative = H.HasNative;
  if (H.HasNative) {
    Kept.NativeAt = uint32_t(FNative.size());
    Kept.NativeCount = uint32_t(H.Native.BucketCount);
    Kept.NativeZero = H.Native.ZeroCount;
    FNative.insert(FNative.end(), H.Native.Buckets,
                   H.Native.Buckets + H.Native.BucketCount);
  }
  Kept.Sum = H.Sum;
  Kept.Count = H.Count;
  // For a histogram step the Count field holds its index in FHistograms, taken before the entry is
  // added: the first one gets 0.
  AddStep(TStepKind::skHistogram, Name, Labels).Count = FHistograms.size();
  FHistograms.push_back(Kept);
}

// Samples recorded by a series' place go to the writer by that place.
void TExpositionScript::WriteTo(TExpositionWriter& W) const {
  // Both must be set before the first step, because samples recorded by place are looked up in
  // this table.
  W.SetCommonLabels(FCommon);
  W.SetSeries(FSeries);
  for (const TStep& Step : FSteps) {
    // This size marks labels recorded by place: At is then an index into the series table and not
    // an offset into FText, so View must not be used on it.
    const bool OfSeries = Step.Labels.Size == SeriesText;
    switch (Step.Kind) {
      case TStepKind::skFamily:
        W.Family(View(Step.Name), View(Step.Labels), View(Step.Help));
        break;
      case TStepKind::skSample:
        if (OfSeries)
          W.SampleOf(View(Step.Name), Step.Labels.At, Step.Value);
        else
          W.Sample(View(Step.Name), View(Step.Labels), Step.Value);
        break;
      case TStepKind::skCount:
        if (OfSeries)
          W.CountOf(View(Step.Name), Step.Labels.At, Step.Count);
        else
          W.Count(View(Step.Name), View(Step.Labels), Step.Count);
        break;
      case TStepKind::skHistogram: {
        const THistogramStep& Kept = FHistograms[Step.Count];
        THistogramView H;
        // The view points straight into the script's arrays, which don't change during the replay,
        // so nothing is copied.
        H.Bounds = FBounds.data() + Kept.BoundsAt;
        H.BoundCount = Kept.BoundCount;
        // Null is passed on as null, which keeps the text formats from writing bucket lines.
        H.Counts = Kept.HasCounts ? FCounts.data() + Kept.CountsAt : nullptr;
        H.Sum = Kept.Sum;
        H.Count = Kept.Count;
        H.HasNative = Kept.HasNative;
        H.Native = {FNative.data() + Kept.NativeAt, Kept.NativeCount,
                    Kept.NativeZero};
        if (OfSeries)
          W.HistogramOf(View(Step.Name), Step.Labels.At, H);
        else
          W.Histogram(View(Step.Name), View(Step.Labels), H);
        break;
      }
    }
  }
  // The replay ends the page itself, so the caller must not add samples to W afterwards.
  W.Finish();
}
