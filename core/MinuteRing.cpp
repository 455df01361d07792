// The per-minute aggregates of a target and their 8-byte form (see
// MinuteRing.h for the layout and its precision).
#include "MinuteRing.h"

#include <algorithm>
#include <cmath>

#include "LinkQuality.h"

namespace {

constexpr double MinutesPerDay = 1440.0;

// Bit positions and widths, lowest first.
constexpr int ChecksBits = 6, LostBits = 6, MedianBits = 13, JitterBits = 13,
              MinBits = 6, P10Bits = 7, P90Bits = 7, MaxBits = 6;
constexpr int ChecksAt = 0;
constexpr int LostAt = ChecksAt + ChecksBits;
constexpr int MedianAt = LostAt + LostBits;
constexpr int JitterAt = MedianAt + MedianBits;
constexpr int MinAt = JitterAt + JitterBits;
constexpr int P10At = MinAt + MinBits;
constexpr int P90At = P10At + P10Bits;
constexpr int MaxAt = P90At + P90Bits;
// The fields must fill the 64 bits exactly. Changing a width or the order changes the meaning of
// every value already packed, also of those on disk.
static_assert(MaxAt + MaxBits == 64);

// The absolute scale: 256 steps per octave from 2^-18 ms; code 0 is "none"
// for the median and "zero" for the jitter.
constexpr double StepsPerOctave = 256;
constexpr double LowestOctave = -18;

uint64_t Bits(uint64_t Value, int At) { return Value << At; }
uint32_t Field(uint64_t Packed, int At, int Width) {
  return uint32_t((Packed >> At) & ((uint64_t(1) << Width) - 1));
}

// Codes a time on the absolute scale: 1 ms is (0 + 18) * 256 = 4608, 2 ms one octave more, 4864.
// Zero, negative and NaN give 0; a positive time gets at least 1, so it never turns into "none".
uint32_t AbsoluteCode(double Ms) {
  if (!(Ms > 0)) return 0;
  const double Code =
      std::round((std::log2(Ms) - LowestOctave) * StepsPerOctave);
  return uint32_t(std::clamp(Code, 1.0, double((1 << MedianBits) - 1)));
}

float FromAbsoluteCode(uint32_t Code) {
  if (Code == 0) return 0;
  return float(std::exp2(double(Code) / StepsPerOctave + LowestOctave));
}

// Ratio >= 1 in 1/Steps octaves, capped at the width.
uint32_t RatioCode(double Ratio, int Steps, int Width) {
  // A ratio up to 1 (or NaN) becomes code 0, which reads back as the median itself. The cap is
  // applied while the code is still a double, so a huge ratio cannot overflow the conversion.
  if (!(Ratio > 1)) return 0;
  const double Code = std::round(std::log2(Ratio) * Steps);
  return uint32_t(std::min(Code, double((1 << Width) - 1)));
}

double FromRatioCode(uint32_t Code, int Steps) {
  return std::exp2(double(Code) / Steps);
}

float Rank(const std::vector<float>& Sorted, double Percent) {
  return float(PercentileOfSorted(Sorted, Percent));
}

}  // namespace

int64_t MinuteOf(TDateTime Time) {
  // Days in a double are exact to about 10 ns today; a time a whole minute
  // after another may come out a hair below the minute's start, and 60 us
  // of tolerance puts it into its minute.
  return int64_t(std::floor(Time * MinutesPerDay + 1e-6));
}

TDateTime MinuteStart(int64_t Minute) { return double(Minute) / MinutesPerDay; }

uint64_t PackMinute(const TMinuteAggregate& A) {
  const auto Checks = uint64_t(std::clamp(A.Checks, 0, (1 << ChecksBits) - 1));
  // A minute without checks must pack to 0, the value the ring takes for an empty slot.
  if (Checks == 0) return 0;
  const auto Lost = uint64_t(std::clamp(A.Lost, 0, int(Checks)));
  uint64_t Packed = Bits(Checks, ChecksAt) | Bits(Lost, LostAt) |
                    Bits(AbsoluteCode(A.Jitter), JitterAt);
  // The median's bits stay 0 here, which is how UnpackMinute knows that there were no answers.
  if (A.Median < 0) return Packed;  // nothing answered
  // The median keeps at least the lowest code, so that an answer of 0 ms
  // is told apart from none.
  const uint32_t MedianCode = std::max<uint32_t>(1, AbsoluteCode(A.Median));
  // The ratios are taken against the median as it will be read back, so its rounding does not add
  // to theirs. Median 10 gives code 5458, read back as 9.989; a min of 5 is then 8 eighths of an
  // octave below and reads back as 4.994.
  const double Median = FromAbsoluteCode(MedianCode);
  const auto Below = [&](float V, int Steps, int Width) {
    // A value of 0 cannot be divided by; 1e30 drives the code to its cap, so a min of 0 reads back
    // as the median / 234.
    return RatioCode(V > 0 ? Median / V : 1e30, Steps, Width);
  };
  const auto Above = [&](float V, int Steps, int Width) {
    return RatioCode(V / Median, Steps, Width);
  };
  return Packed | Bits(MedianCode, MedianAt) |
         Bits(Below(A.Min, 8, MinBits), MinAt) |
         Bits(Below(A.P10, 16, P10Bits), P10At) |
         Bits(Above(A.P90, 16, P90Bits), P90At) |
         Bits(Above(A.Max, 8, MaxBits), MaxAt);
}

TMinuteAggregate UnpackMinute(uint64_t Packed, int64_t Minute) {
  TMinuteAggregate A;
  A.Start = MinuteStart(Minute);
  A.Checks = int32_t(Field(Packed, ChecksAt, ChecksBits));
  A.Lost = int32_t(Field(Packed, LostAt, LostBits));
  if (A.Checks == 0) return A;
  A.Jitter = FromAbsoluteCode(Field(Packed, JitterAt, JitterBits));
  const uint32_t MedianCode = Field(Packed, MedianAt, MedianBits);
  if (MedianCode == 0) {
    // Jitter code 0 has just been read as 0 ms; without answers it has to be -1 like the other
    // times.
    A.Jitter = -1;
    return A;
  }
  const double Median = FromAbsoluteCode(MedianCode);
  A.Median = float(Median);
  A.Min = float(Median / FromRatioCode(Field(Packed, MinAt, MinBits), 8));
  A.P10 = float(Median / FromRatioCode(Field(Packed, P10At, P10Bits), 16));
  A.P90 = float(Median * FromRatioCode(Field(Packed, P90At, P90Bits), 16));
  A.Max = float(Median * FromRatioCode(Field(Packed, MaxAt, MaxBits), 8));
  return A;
}

uint64_t MergeMinutes(uint64_t A, uint64_t B) {
  if (A == 0) return B;
  if (B == 0) return A;
  const TMinuteAggregate First = UnpackMinute(A, 0);
  const TMinuteAggregate Second = UnpackMinute(B, 0);
  // On equal answer counts the first part leads; for Put that is the one already in the ring.
  const bool FirstLeads =
      First.Checks - First.Lost >= Second.Checks - Second.Lost;
  TMinuteAggregate M = FirstLeads ? First : Second;
  const TMinuteAggregate& Other = FirstLeads ? Second : First;
  M.Checks = First.Checks + Second.Checks;
  M.Lost = First.Lost + Second.Lost;
  // A part without answers has -1 for min and max, and that -1 would win the minimum.
  if (Other.Median >= 0) {
    M.Min = std::min(M.Min, Other.Min);
    M.Max = std::max(M.Max, Other.Max);
  }
  // Beyond the largest count the loss share is kept.
  const int Cap = (1 << ChecksBits) - 1;
  if (M.Checks > Cap) {
    // For example 80 checks with 15 lost become 63 with 12 lost (15 * 63 / 80 = 11.8). Lost is
    // scaled first, as it needs the uncapped count.
    M.Lost = int(std::lround(double(M.Lost) * Cap / M.Checks));
    M.Checks = Cap;
  }
  return PackMinute(M);
}

TMinuteAggregate AggregateMinute(int64_t Minute, std::vector<float>& Answers,
                                 int32_t Checks, int32_t Lost, double Jitter) {
  TMinuteAggregate A;
  A.Start = MinuteStart(Minute);
  A.Checks = Checks;
  A.Lost = Lost;
  if (Answers.empty()) return A;
  std::sort(Answers.begin(), Answers.end());
  A.Min = Answers.front();
  A.P10 = Rank(Answers, 10);
  A.Median = Rank(Answers, 50);
  A.P90 = Rank(Answers, 90);
  A.Max = Answers.back();
  // A negative jitter is raised to 0, because -1 stands for a minute without answers.
  A.Jitter = float(std::max(0.0, Jitter));
  return A;
}

// --- The ring -----------------------------------------------------------

void TMinuteRing::SetDays(int32_t Days) {
  const int32_t Capacity = std::clamp(Days, 1, MaxDays) * DayMinutes;
  // The second condition lets the constructor through: FCapacity already has its default then, but
  // there are no blocks yet.
  if (Capacity == FCapacity && !FBlocks.empty()) return;
  std::vector<std::pair<int64_t, uint64_t>> Kept;
  // A slot depends on the capacity (minute 1500 is at 60 in a one-day ring, at 1500 in a two-day
  // one), so the minutes are taken out and put in again. Only those inside both the old and the
  // new span are kept.
  if (FNewest >= 0)
    for (int64_t M = FNewest - std::min(Capacity, FCapacity) + 1; M <= FNewest;
         ++M)
      if (const uint64_t P = At(M)) Kept.emplace_back(M, P);
  const int64_t Newest = FNewest;
  FCapacity = Capacity;
  FBlocks.clear();
  FBlocks.resize(size_t(Capacity / BlockMinutes));
  FNewest = -1;
  for (const auto& [M, P] : Kept) Put(M, P);
  // The newest minute may have held no checks and so be missing from Kept; without this the span
  // would end too early.
  FNewest = Newest;
}

// Finds a minute's place: with a capacity of 1440, minute 4700 is at position 380, which is slot
// 140 of block 1. Minute must not be negative. Without Create a block not yet taken gives nullptr.
uint64_t* TMinuteRing::Slot(int64_t Minute, bool Create) {
  const int64_t Position = Minute % FCapacity;
  auto& Block = FBlocks[size_t(Position / BlockMinutes)];
  if (!Block) {
    if (!Create) return nullptr;
    Block = std::make_unique<uint64_t[]>(BlockMinutes);  // zeroed: no minutes
  }
  return &Block[size_t(Position % BlockMinutes)];
}

void TMinuteRing::ClearSpan(int64_t From, int64_t To) {
  // One lap of the ring clears every slot, so after a longer gap the loop starts only a capacity
  // before To.
  for (int64_t M = std::max(From, To - FCapacity + 1); M <= To; ++M)
    if (uint64_t* S = Slot(M, false)) *S = 0;
}

void TMinuteRing::Put(int64_t Minute, uint64_t Packed) {
  if (Minute < 0) return;
  if (FNewest >= 0 && Minute <= FNewest - FCapacity) return;  // too old
  if (Minute > FNewest) {
    // The slots the span moves onto still hold minutes one capacity older. They are cleared before
    // the merge below, which would otherwise mix the old minute into the new one.
    if (FNewest >= 0) ClearSpan(FNewest + 1, Minute);
    FNewest = Minute;
  }
  // A minute without checks still moves the span on, but takes no block.
  if (Packed == 0) return;
  uint64_t& S = *Slot(Minute, true);
  S = MergeMinutes(S, Packed);
}

uint64_t TMinuteRing::At(int64_t Minute) const {
  // Outside the span the slot belongs to another minute, so the limits are checked before it is
  // read.
  if (FNewest < 0 || Minute > FNewest || Minute <= FNewest - FCapacity ||
      Minute < 0)
    return 0;
  const int64_t Position = Minute % FCapacity;
  const auto& Block = FBlocks[size_t(Position / BlockMinutes)];
  return Block ? Block[size_t(Position % BlockMinutes)] : 0;
}

void TMinuteRing::Collect(int64_t From, int64_t To,
                          std::vector<TMinuteAggregate>& Out) const {
  if (FNewest < 0) return;
  // Cut to the span, so that a wide range costs at most one step per slot. Out is appended to, not
  // cleared, and a range that ends before it starts adds nothing.
  From = std::max(From, FNewest - FCapacity + 1);
  To = std::min(To, FNewest);
  for (int64_t M = From; M <= To; ++M)
    if (const uint64_t P = At(M)) Out.push_back(UnpackMinute(P, M));
}

void TMinuteRing::Clear() {
  // The blocks are freed but their table keeps its size, so Put works again without SetDays.
  for (auto& Block : FBlocks) Block.reset();
  FNewest = -1;
}

size_t TMinuteRing::AllocatedBytes() const {
  // The table of pointers plus 1920 bytes for each block taken; a full day has six blocks, 11520
  // bytes.
  size_t Bytes = FBlocks.capacity() * sizeof(FBlocks[0]);
  for (const auto& Block : FBlocks)
    if (Block) Bytes += BlockMinutes * sizeof(uint64_t);
  return Bytes;
}
