// The link-quality figures of a target (formulas in LinkQuality.h). The
// update per check runs inside TTarget::Apply for every result of every
// target, so it neither allocates (but once per target for the open
// minute) nor sorts; sorting waits until a figure is asked for.
#include "LinkQuality.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "DateTime.h"
#include "MonitorRecords.h"
#include "Target.h"
#include "TextFormat.h"

namespace {

constexpr double JitterGain = 1.0 / 16.0;
// Closed minutes the session has not taken (a target outside a session):
// the oldest go first.
constexpr size_t MaxClosedKept = 64;

bool RecentBit(const uint64_t* Bits, int32_t Pos) {
  return (Bits[Pos / 64] >> (Pos % 64)) & 1;
}

void SetRecentBit(uint64_t* Bits, int32_t Pos, bool Value) {
  const uint64_t Mask = uint64_t(1) << (Pos % 64);
  if (Value)
    Bits[Pos / 64] |= Mask;
  else
    Bits[Pos / 64] &= ~Mask;
}

}  // namespace

// --- The formulas -------------------------------------------------------

double JitterStep(double Jitter, double PreviousRtt, double Rtt) {
  return Jitter + (std::fabs(Rtt - PreviousRtt) - Jitter) * JitterGain;
}

// The rank is worked out on a tenth of a per mille, so that 95 % of 20
// values is rank 19 and not 20 through the rounding of 0.95 × 20.
size_t PercentileIndex(size_t N, double Percent) {
  const double Rank =
      std::ceil(std::round(Percent * double(N) * 10.0) / 1000.0);
  return std::clamp<size_t>(size_t(Rank), 1, N) - 1;
}

double PercentileOfSorted(const std::vector<float>& Sorted, double Percent) {
  if (Sorted.empty()) return -1;
  return Sorted[PercentileIndex(Sorted.size(), Percent)];
}

double MeanOpinionScore(double AvgRtt, double Jitter, double LossPercent) {
  if (AvgRtt < 0) return -1;
  const double Latency = AvgRtt + 2 * std::max(0.0, Jitter) + 10;
  double R = Latency < 160 ? 93.2 - Latency / 40 : 93.2 - (Latency - 120) / 10;
  R -= 2.5 * std::max(0.0, LossPercent);
  R = std::clamp(R, 0.0, 100.0);
  const double Mos = 1 + 0.035 * R + 0.000007 * R * (R - 60) * (100 - R);
  return std::clamp(Mos, 1.0, 4.5);
}

QString FormatQualityMs(double Ms) {
  if (Ms < 0) return QStringLiteral("–");
  if (Ms == 0) return QStringLiteral("0 ms");
  if (Ms >= 1) return FormatRtt(Ms);
  // Two significant digits; a value that rounds up to 1 ms reads as one.
  const int Decimals = std::min(9, 1 - int(std::floor(std::log10(Ms))));
  const double Scale = std::pow(10.0, Decimals);
  const double Rounded = std::round(Ms * Scale) / Scale;
  if (Rounded >= 1) return FormatRtt(Rounded);
  return FormatFixed(Rounded, Decimals) + QStringLiteral(" ms");
}

QString FormatMos(double Mos) {
  if (Mos < 0) return QStringLiteral("–");
  return FormatFixed(Mos, 1);
}

QString FormatLossPercent(double Percent) {
  if (Percent < 0) return QStringLiteral("–");
  const double Tenths = std::round(Percent * 10) / 10;
  return FormatFixed(Tenths, Tenths == std::round(Tenths) ? 0 : 1) +
         QStringLiteral(" %");
}

// --- The running state --------------------------------------------------

void TLinkQuality::AddAnswer(TDateTime Time, double Rtt) {
  Count(Time, false);
  if (FAnswers > 0) FJitter = JitterStep(FJitter, FPrevRtt, Rtt);
  FPrevRtt = Rtt;
  ++FAnswers;
  const double Delta = Rtt - FMean;
  FMean += Delta / double(FAnswers);
  FM2 += Delta * (Rtt - FMean);
  if (FOpenAnswers.size() < FOpenAnswers.capacity())
    FOpenAnswers.push_back(float(Rtt));
}

void TLinkQuality::AddLoss(TDateTime Time) {
  Count(Time, true);
  ++FOpenLost;
  if (FCurrentRun++ == 0) ++FRuns;
  FLongestRun = std::max(FLongestRun, FCurrentRun);
}

// What every check does: the generation, the window of the last 100, the
// end of a loss run, and the minute it belongs to.
void TLinkQuality::Count(TDateTime Time, bool Lost) {
  ++FGeneration;
  if (FRecentCount == RecentChecks) {
    FRecentLost -= RecentBit(FRecent, FRecentPos);
  } else {
    ++FRecentCount;
  }
  SetRecentBit(FRecent, FRecentPos, Lost);
  FRecentLost += Lost;
  FRecentPos = (FRecentPos + 1) % RecentChecks;
  if (!Lost) FCurrentRun = 0;

  const int64_t Minute = MinuteOf(Time);
  if (Minute != FOpenMinute) {
    CloseOpenMinute();
    FOpenMinute = Minute;
    // At most 61 checks a minute at the shortest interval; room for more
    // keeps a burst of results from allocating.
    if (FOpenAnswers.capacity() == 0) FOpenAnswers.reserve(64);
  }
  ++FOpenChecks;
}

void TLinkQuality::CloseOpenMinute() {
  if (FOpenMinute >= 0 && FOpenChecks > 0) {
    TMinuteAggregate A = AggregateMinute(FOpenMinute, FOpenAnswers, FOpenChecks,
                                         FOpenLost, FJitter);
    if (FAnswers < 2) A.Jitter = A.Median < 0 ? -1 : 0;
    const uint64_t Packed = PackMinute(A);
    if (FMinutesKept) FMinutes.Put(FOpenMinute, Packed);
    if (FClosed.size() >= MaxClosedKept) FClosed.erase(FClosed.begin());
    FClosed.emplace_back(FOpenMinute, Packed);
  }
  FOpenMinute = -1;
  FOpenChecks = 0;
  FOpenLost = 0;
  FOpenAnswers.clear();
}

bool TLinkQuality::CloseMinuteBefore(int64_t Minute) {
  if (FOpenMinute < 0 || FOpenMinute >= Minute) return false;
  CloseOpenMinute();
  return true;
}

void TLinkQuality::TakeClosedMinutes(
    std::vector<std::pair<int64_t, uint64_t>>& Out) {
  Out.insert(Out.end(), FClosed.begin(), FClosed.end());
  FClosed.clear();
}

void TLinkQuality::RestoreMinute(int64_t Minute, uint64_t Packed) {
  if (FMinutesKept) FMinutes.Put(Minute, Packed);
}

void TLinkQuality::SetMinutesKept(bool Kept) {
  FMinutesKept = Kept;
  if (!Kept) FMinutes.Clear();
}

void TLinkQuality::RestoreMinutes(TMinuteRing&& Read) {
  // The ring read is taken over whole and the few minutes this run has
  // closed already go into it, rather than a day of minutes one by one
  // into this ring.
  if (Read.Capacity() == FMinutes.Capacity()) std::swap(FMinutes, Read);
  if (Read.Newest() < 0) return;
  for (int64_t M = Read.Newest() - Read.Capacity() + 1; M <= Read.Newest(); ++M)
    if (const uint64_t Packed = Read.At(M)) FMinutes.Put(M, Packed);
}

void TLinkQuality::ForgetMinutes() {
  FOpenMinute = -1;
  FOpenChecks = 0;
  FOpenLost = 0;
  FOpenAnswers.clear();
  FClosed.clear();
  FMinutes.Clear();
}

void TLinkQuality::Reset() {
  ++FGeneration;
  FAnswers = 0;
  FMean = 0;
  FM2 = 0;
  FJitter = 0;
  FPrevRtt = 0;
  FRecent[0] = FRecent[1] = 0;
  FRecentPos = 0;
  FRecentCount = 0;
  FRecentLost = 0;
  FCurrentRun = 0;
  FLongestRun = 0;
  FRuns = 0;
}

double TLinkQuality::StdDev() const {
  if (FAnswers < 2) return -1;
  return std::sqrt(std::max(0.0, FM2 / double(FAnswers - 1)));
}

double TLinkQuality::RecentLossPercent() const {
  if (FRecentCount == 0) return -1;
  return double(FRecentLost) * 100.0 / double(FRecentCount);
}

double TLinkQuality::Mos(double AvgRtt) const {
  return MeanOpinionScore(AvgRtt, std::max(0.0, Jitter()),
                          std::max(0.0, RecentLossPercent()));
}

// --- Figures of the history ---------------------------------------------

TRttPercentiles RttPercentiles(const TTarget& T) {
  const TLinkQuality& Q = T.Quality;
  if (Q.FPercentilesAt == Q.FGeneration) return Q.FPercentiles;
  // One buffer for every target: the figures are worked out one target
  // after the other on the session's thread.
  static thread_local std::vector<float> Answers;
  Answers.clear();
  const int32_t Count = T.HistoryCount();
  for (int32_t I = 0; I < Count; ++I)
    if (const float Rtt = T.HistoryRtt(I); Rtt >= 0) Answers.push_back(Rtt);
  Q.FPercentiles = {};
  if (const size_t N = Answers.size(); N > 0) {
    // Three selections instead of a sort, each in the part above the one
    // before: about twice the list's length in steps instead of n log n.
    const auto At = [&](size_t From, size_t Index) {
      std::nth_element(Answers.begin() + ptrdiff_t(From),
                       Answers.begin() + ptrdiff_t(Index), Answers.end());
      return double(Answers[Index]);
    };
    const size_t I50 = PercentileIndex(N, 50), I95 = PercentileIndex(N, 95),
                 I99 = PercentileIndex(N, 99);
    Q.FPercentiles.P50 = At(0, I50);
    Q.FPercentiles.P95 = At(I50, I95);
    Q.FPercentiles.P99 = At(I95, I99);
  }
  Q.FPercentilesAt = Q.FGeneration;
  return Q.FPercentiles;
}

TPeriodFigures PeriodFigures(const TTarget& T, TDateTime From, TDateTime To) {
  TPeriodFigures F;
  static thread_local std::vector<float> Answers;
  Answers.clear();
  double DiffSum = 0;
  float Previous = -1;
  const int32_t Count = T.HistoryCount();
  for (int32_t I = 0; I < Count; ++I) {
    const THistSample H = T.HistoryItem(I);
    if (H.Time < From || H.Time > To) continue;
    ++F.Checks;
    if (H.RTT < 0) {
      ++F.Lost;
      continue;
    }
    if (Previous >= 0) DiffSum += std::fabs(double(H.RTT) - Previous);
    Previous = H.RTT;
    Answers.push_back(H.RTT);
  }
  if (Answers.size() >= 2) F.Jitter = DiffSum / double(Answers.size() - 1);
  if (!Answers.empty()) {
    const size_t I95 = PercentileIndex(Answers.size(), 95);
    std::nth_element(Answers.begin(), Answers.begin() + ptrdiff_t(I95),
                     Answers.end());
    F.P95 = Answers[I95];
  }
  return F;
}

namespace {

// The share of a minute's answers at or below X, its distribution taken as
// even between the five figures it keeps.
double MinuteShareBelow(const TMinuteAggregate& M, double X) {
  const double Edges[5] = {M.Min, M.P10, M.Median, M.P90, M.Max};
  constexpr double Shares[5] = {0, 0.1, 0.5, 0.9, 1};
  if (X < Edges[0]) return 0;
  for (int I = 1; I < 5; ++I) {
    if (X >= Edges[I]) continue;
    const double Width = Edges[I] - Edges[I - 1];
    const double Part = Width > 0 ? (X - Edges[I - 1]) / Width : 1;
    return Shares[I - 1] + (Shares[I] - Shares[I - 1]) * Part;
  }
  return 1;
}

}  // namespace

TPeriodFigures PeriodFiguresOfMinutes(
    const std::vector<TMinuteAggregate>& Minutes) {
  TPeriodFigures F;
  double Answers = 0, JitterSum = 0, JitterWeight = 0;
  double Low = std::numeric_limits<double>::max(), High = 0;
  for (const TMinuteAggregate& M : Minutes) {
    F.Checks += M.Checks;
    F.Lost += M.Lost;
    const int32_t Answered = M.Checks - M.Lost;
    if (Answered <= 0 || M.Median < 0) continue;
    Answers += Answered;
    Low = std::min(Low, double(M.Min));
    High = std::max(High, double(M.Max));
    if (M.Jitter >= 0 && Answered >= 2) {
      JitterSum += double(M.Jitter) * Answered;
      JitterWeight += Answered;
    }
  }
  if (JitterWeight > 0) F.Jitter = JitterSum / JitterWeight;
  if (Answers <= 0) return F;
  // Bisection of the mixture's share below X to 95 %: 40 halvings leave
  // the answer a trillionth of the range off.
  const auto ShareBelow = [&](double X) {
    double Below = 0;
    for (const TMinuteAggregate& M : Minutes)
      if (const int32_t Answered = M.Checks - M.Lost;
          Answered > 0 && M.Median >= 0)
        Below += MinuteShareBelow(M, X) * Answered;
    return Below / Answers;
  };
  for (int I = 0; I < 40 && High > Low; ++I) {
    const double Mid = (Low + High) / 2;
    if (ShareBelow(Mid) >= 0.95)
      High = Mid;
    else
      Low = Mid;
  }
  F.P95 = High;
  return F;
}

std::vector<TMinuteAggregate> MinuteAggregates(const TTarget& T, TDateTime From,
                                               TDateTime To) {
  std::vector<TMinuteAggregate> Out;
  if (To < From) return Out;
  T.Quality.Minutes().Collect(MinuteOf(From), MinuteOf(To), Out);
  return Out;
}
