// The per-target state machine (up, loss, slow, outage), its statistics and
// the ring of the last samples. Apply runs for every probe result of every
// target on the user-interface thread, so its success path stays free of
// allocations: texts are only built when an event arises, and the history
// takes a block of memory only every 240 results while it fills.
#include "Target.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "DateTime.h"
#include "MonSettings.h"
#include "MonitorRecords.h"
#include "ProbeOutcomeKind.h"
#include "TextFormat.h"

namespace {

// Three answers in a row decide a change of the slow flag.
constexpr int32_t SlowStreak = 3;

// Below this much monitored time the availability says nothing yet.
constexpr int64_t MinMonitoredMs = 10000;

// A gap between two results counts as monitored time only up to three
// intervals (or three time-outs, whichever is longer) plus two seconds.
// The settings in force are clamped, so the product fits 32 bits; the wide
// arithmetic only keeps unclamped values from overflowing.
double MonitoredGapLimitDays(const TMonSettings& S) {
  const int64_t Longest =
      std::max<int64_t>(S.TimeoutMs, int64_t(S.IntervalSec) * 1000);
  const int64_t LimitMs = std::min<int64_t>(
      Longest * 3 + 2000, std::numeric_limits<int32_t>::max());
  return double(int32_t(LimitMs)) / MSecsPerDay;
}

bool IsBlank(QChar C) { return C.unicode() <= 32; }

// --- The packed history sample
// ------------------------------------------------ 64 bits: the time since the
// target's history base in units of 32 us in the upper 40 bits (about 400
// days), the response time in the lower 24: the bits of the non-negative
// single-precision value without its sign and its lowest seven mantissa bits
// (rounded), or all ones for -1.

constexpr int RttBits = 24;
constexpr uint32_t RttMask = (1u << RttBits) - 1;
constexpr uint32_t NoAnswer = RttMask;
constexpr uint32_t LargestFinite = 0xFEFFFF;  // below the exponent of infinity
constexpr uint64_t MaxTimeUnits = (uint64_t(1) << (64 - RttBits)) - 1;
constexpr double MicrosPerUnit = 32;
constexpr double MicrosPerDay = 86400e6;
constexpr double UnitsPerDay = MicrosPerDay / MicrosPerUnit;

uint32_t PackRtt(float Rtt) {
  if (!(Rtt >= 0)) return NoAnswer;  // -1 (a failed check) or nonsense
  if (Rtt == 0) return 0;            // also -0
  uint32_t Bits;
  std::memcpy(&Bits, &Rtt, sizeof Bits);
  return std::min<uint32_t>((Bits + 0x40) >> 7, LargestFinite);
}

float UnpackRtt(uint32_t Packed) {
  if (Packed == NoAnswer) return -1.0f;
  const uint32_t Bits = Packed << 7;
  float Rtt;
  std::memcpy(&Rtt, &Bits, sizeof Rtt);
  return Rtt;
}

uint64_t TimeUnits(TDateTime Time, TDateTime Base) {
  const double Units = std::round((Time - Base) * UnitsPerDay);
  if (!(Units > 0)) return 0;
  return Units >= double(MaxTimeUnits) ? MaxTimeUnits : uint64_t(Units);
}

// Whole microseconds divided once: a time a whole number of seconds after
// the base comes back as the same double as Base + Seconds / 86400.
TDateTime UnitsToTime(uint64_t Units, TDateTime Base) {
  return Base + double(Units * uint64_t(MicrosPerUnit)) / MicrosPerDay;
}

uint64_t PackSample(TDateTime Time, TDateTime Base, float Rtt) {
  return TimeUnits(Time, Base) << RttBits | PackRtt(Rtt);
}

}  // namespace

TTarget::TTarget() {
  const TDateTime Created = Now();
  StateSince = Created;
  StatsSince = Created;
}

QString TTarget::DisplayName() const {
  // The name is shown as typed; only a name of nothing but blanks and
  // control characters falls back to the address.
  const bool NameIsBlank = std::all_of(Name.cbegin(), Name.cend(), IsBlank);
  return NameIsBlank ? Address : Name;
}

QString TTarget::AddressText() const {
  if (Kind != ckTcp) return Address;
  return AddressWithPort(Address, Port);
}

TIpAddress TTarget::AddressInUse() const {
  if (IpAddress.IsV6()) return IpAddress;
  return IP != 0 ? TIpAddress::FromV4(IP) : TIpAddress();
}

QString TTarget::CheckText() const {
  if (Kind == ckTcp) return QStringLiteral("TCP ") + QString::number(Port);
  return QStringLiteral("ICMP");
}

TProbeJob TTarget::Job() const {
  return {Id, Gen, Address, Kind, Port, EveryAddress, OneAddressEnough};
}

void TTarget::ResetStats() {
  const TDateTime Moment = Now();
  StatsSince = Moment;
  Sent = 0;
  Lost = 0;
  RttSum = 0;
  RttCount = 0;
  RttMin = -1;
  RttMax = -1;
  LastRtt = -1;
  Outages = 0;
  DownTotal = 0;
  Monitored = 0;
  LastSample = 0;
  LastOk = 0;
  NoteOutcome(ocNone, QString());
  Quality.Reset();
  FHistStart = 0;
  FHistCount = 0;
  for (auto& Block : FHistory) Block.reset();
  // An outage in progress goes on, counted from the reset.
  if (Down) {
    DownSince = Moment;
    Outages = 1;
  }
}

void TTarget::ResetRuntime() {
  ConsecFail = 0;
  ConsecOk = 0;
  ConsecSlow = 0;
  ConsecFast = 0;
  // An outage cut off here ends at its last applied result, silently.
  if (Down) DownTotal += std::max(0.0, LastSample - DownSince);
  Down = false;
  Slow = false;
  LastSample = 0;
}

void TTarget::SetState(TTargetState AState, TDateTime Time) {
  if (AState == State) return;
  State = AState;
  StateSince = Time;
}

void TTarget::NoteOutcome(TOutcomeKind Kind, const QString& Info) {
  LastOutcome = Kind;
  LastInfo = Info;
}

void TTarget::ShiftTimes(double Days) {
  for (TDateTime* Time : {&StateSince, &FailStreakStart, &OkStreakStart,
                          &DownSince, &StatsSince, &LastSample, &LastOk})
    if (*Time != 0) *Time += Days;  // 0 stays "not set"
  if (FHistCount > 0) FHistBase += Days;
}

void TTarget::Apply(const TProbeResult& R, const TMonSettings& S,
                    QList<TMonEvent>& Events) {
  // The name is still being looked up: nothing was checked yet.
  if (IsLookUpPending(R)) {
    NoteOutcome(R.Outcome, R.Info);
    return;
  }
  AccountTime(R, S);
  // A failure without an address (a name that did not resolve) keeps the
  // last one.
  if (const TIpAddress Probed = R.ProbedAddress(); !Probed.IsNone()) {
    IpAddress = Probed;
    IP = Probed.V4();
  }
  ++Sent;
  PushHistory(R);
  if (R.Ok)
    ApplySuccess(R, S, Events);
  else
    ApplyFailure(R, S, Events);
  UpdateState(R.Time);
}

void TTarget::AccountTime(const TProbeResult& R, const TMonSettings& S) {
  if (LastSample > 0 && R.Time > LastSample &&
      R.Time - LastSample <= MonitoredGapLimitDays(S))
    Monitored += R.Time - LastSample;
  LastSample = R.Time;
}

void TTarget::SetHistoryKept(bool Kept) {
  FHistoryKept = Kept;
  Quality.SetMinutesKept(Kept);
  if (Kept) return;
  FHistStart = 0;
  FHistCount = 0;
  for (auto& Block : FHistory) Block.reset();
}

void TTarget::PushHistory(const TProbeResult& R) {
  if (!FHistoryKept) return;
  if (FHistCount == 0) FHistBase = R.Time;
  const double Units = (R.Time - FHistBase) * UnitsPerDay;
  if (!(Units >= 0) || Units > double(MaxTimeUnits)) RebaseHistory(R.Time);
  HistorySlot((FHistStart + FHistCount) % HistoryCapacity) =
      PackSample(R.Time, FHistBase, R.Ok ? float(R.RTT) : -1.0f);
  if (FHistCount < HistoryCapacity)
    ++FHistCount;
  else
    FHistStart = (FHistStart + 1) % HistoryCapacity;  // oldest overwritten
}

uint64_t& TTarget::HistorySlot(int32_t Position) {
  std::unique_ptr<uint64_t[]>& Block = FHistory[Position / HistoryBlock];
  if (!Block) Block.reset(new uint64_t[HistoryBlock]);  // filled as it goes
  return Block[Position % HistoryBlock];
}

// A time before the base (the clock was set back) or too far after it: a
// new base that holds Time and as many of the kept samples as the range
// allows; samples older than that keep the oldest time there is.
void TTarget::RebaseHistory(TDateTime Time) {
  TDateTime Oldest = Time, Newest = Time;
  for (int32_t I = 0; I < FHistCount; ++I) {
    const TDateTime T = HistoryItem(I).Time;
    Oldest = std::min(Oldest, T);
    Newest = std::max(Newest, T);
  }
  const TDateTime Base =
      std::max(Oldest, Newest - double(MaxTimeUnits) / UnitsPerDay);
  for (int32_t I = 0; I < FHistCount; ++I) {
    const THistSample Old = HistoryItem(I);
    HistorySlot((FHistStart + I) % HistoryCapacity) =
        PackSample(Old.Time, Base, Old.RTT);
  }
  FHistBase = Base;
}

void TTarget::ApplySuccess(const TProbeResult& R, const TMonSettings& S,
                           QList<TMonEvent>& Events) {
  LastRtt = R.RTT;
  Quality.AddAnswer(R.Time, R.RTT);
  RttSum += R.RTT;
  ++RttCount;
  if (RttMin < 0 || RttMin > R.RTT) RttMin = R.RTT;
  if (R.RTT > RttMax) RttMax = R.RTT;
  LastOk = R.Time;
  NoteOutcome(ocNone, QString());
  ConsecFail = 0;
  if (++ConsecOk == 1) OkStreakStart = R.Time;

  // The outage ends at the first success of the recovery streak.
  if (Down && ConsecOk >= S.RecoverCount) {
    Down = false;
    const double Length = std::max(0.0, OkStreakStart - DownSince);
    DownTotal += Length;
    AddEvent(Events, ekUp, OkStreakStart, Length,
             QStringLiteral("Ausfall seit %1, Antwortzeit %2")
                 .arg(FormatEventTime(DownSince), FormatRtt(R.RTT)));
  }

  if (S.WarnMs <= 0) {
    Slow = false;
    return;
  }
  if (Down) return;  // slowness is neither counted nor judged in an outage
  if (R.RTT > S.WarnMs) {
    ++ConsecSlow;
    ConsecFast = 0;
  } else {
    ++ConsecFast;
    ConsecSlow = 0;
  }
  if (!Slow && ConsecSlow >= SlowStreak) {
    Slow = true;
    AddEvent(Events, ekSlow, R.Time, -1, SlowDetails(R.RTT, S.WarnMs));
  } else if (Slow && ConsecFast >= SlowStreak) {
    Slow = false;
    AddEvent(Events, ekNormal, R.Time, -1, SlowDetails(R.RTT, S.WarnMs));
  }
}

void TTarget::ApplyFailure(const TProbeResult& R, const TMonSettings& S,
                           QList<TMonEvent>& Events) {
  LastRtt = -1;
  Quality.AddLoss(R.Time);
  ++Lost;
  NoteOutcome(R.Outcome, R.Info);
  ConsecOk = 0;
  ConsecSlow = 0;
  ConsecFast = 0;
  if (++ConsecFail == 1) FailStreakStart = R.Time;

  // The outage is dated back to the first failure of the streak.
  if (!Down && ConsecFail >= S.FailCount) {
    Down = true;
    Slow = false;
    DownSince = FailStreakStart;
    ++Outages;
    AddEvent(Events, ekDown, DownSince, -1,
             QStringLiteral("%1 – %2 Prüfungen ohne Antwort")
                 .arg(R.Info, QString::number(ConsecFail)));
  }
}

void TTarget::UpdateState(TDateTime Time) {
  TTargetState NewState = tsUp;
  if (Down)
    NewState = tsDown;
  else if (ConsecFail > 0)
    NewState = tsLoss;
  else if (Slow)
    NewState = tsSlow;
  // An outage's state dates from the outage's start, not from this result.
  if (NewState == tsDown && State != tsDown)
    SetState(tsDown, DownSince);
  else
    SetState(NewState, Time);
}

QString TTarget::SlowDetails(double Rtt, int32_t WarnMs) {
  return QStringLiteral("%1 (Grenze %2 ms)")
      .arg(FormatRtt(Rtt), QString::number(WarnMs));
}

double TTarget::AvgRtt() const {
  return RttCount > 0 ? RttSum / double(RttCount) : -1;
}

double TTarget::LossPercent() const {
  return Sent > 0 ? double(Lost * 100) / double(Sent) : 0;
}

double TTarget::DownTimeTotal() const {
  if (Down && LastSample > DownSince)
    return DownTotal + (LastSample - DownSince);
  return DownTotal;
}

double TTarget::Availability() const {
  // Whole milliseconds, so that ten seconds summed from date-time
  // differences count as ten seconds despite rounding in the last bit.
  if (std::llround(Monitored * MSecsPerDay) < MinMonitoredMs) return -1;
  return std::clamp(1.0 - DownTimeTotal() / Monitored, 0.0, 1.0);
}

int32_t TTarget::HistoryCount() const { return FHistCount; }

THistSample TTarget::HistoryItem(int32_t I) const {
  const int32_t Position = (I + FHistStart) % HistoryCapacity;
  if (Position < 0) return {};
  const uint64_t* Block = FHistory[Position / HistoryBlock].get();
  if (!Block) return {};  // beyond the samples held
  const uint64_t Sample = Block[Position % HistoryBlock];
  return {UnitsToTime(Sample >> RttBits, FHistBase),
          UnpackRtt(uint32_t(Sample & RttMask))};
}

float TTarget::HistoryRtt(int32_t I) const {
  const int32_t Position = (I + FHistStart) % HistoryCapacity;
  if (Position < 0) return 0;
  const uint64_t* Block = FHistory[Position / HistoryBlock].get();
  if (!Block) return 0;
  return UnpackRtt(uint32_t(Block[Position % HistoryBlock] & RttMask));
}

void TTarget::AddEvent(QList<TMonEvent>& Events, TEventKind Kind,
                       TDateTime Time, double Duration,
                       const QString& Details) const {
  Events.append({Time, Kind, DisplayName(), AddressText(), Duration, Details});
}

void TTarget::Retarget(const QString& AAddress, TCheckKind AKind,
                       uint16_t APort, TTargetState AState, TDateTime Time) {
  Address = AAddress;
  Kind = AKind;
  Port = APort;
  IP = 0;
  IpAddress = {};
  LookUpMs = -1;
  ++Gen;
  ResetRuntime();
  ResetStats();
  Quality.ForgetMinutes();  // another link's minutes
  SetState(AState, Time);
}
