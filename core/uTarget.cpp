// The per-target state machine (up, loss, slow, outage), its statistics and
// the ring of the last samples. Apply runs for every probe result of every
// target on the user-interface thread, so its success path stays free of
// allocations: texts are only built when an event arises.
#include <algorithm>
#include <cmath>
#include <limits>

#include "uMonitor.h"

namespace {

const QString EventDatePattern = QStringLiteral("dd.MM.yyyy hh:mm:ss");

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

}  // namespace

TTarget::TTarget() : FHistory(new THistSample[HistoryCapacity]()) {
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
  return Address + QLatin1Char(':') + QString::number(Port);
}

QString TTarget::CheckText() const {
  if (Kind == ckTcp) return QStringLiteral("TCP ") + QString::number(Port);
  return QStringLiteral("ICMP");
}

TProbeJob TTarget::Job() const { return {Id, Gen, Address, Kind, Port}; }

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
  LastInfo.clear();
  FHistStart = 0;
  FHistCount = 0;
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

void TTarget::Apply(const TProbeResult& R, const TMonSettings& S,
                    QList<TMonEvent>& Events) {
  AccountTime(R, S);
  if (R.IP != 0) IP = R.IP;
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

void TTarget::PushHistory(const TProbeResult& R) {
  THistSample& Sample = FHistory[(FHistStart + FHistCount) % HistoryCapacity];
  Sample.Time = R.Time;
  Sample.RTT = R.Ok ? float(R.RTT) : -1.0f;
  if (FHistCount < HistoryCapacity)
    ++FHistCount;
  else
    FHistStart = (FHistStart + 1) % HistoryCapacity;  // oldest overwritten
}

void TTarget::ApplySuccess(const TProbeResult& R, const TMonSettings& S,
                           QList<TMonEvent>& Events) {
  LastRtt = R.RTT;
  RttSum += R.RTT;
  ++RttCount;
  if (RttMin < 0 || RttMin > R.RTT) RttMin = R.RTT;
  if (R.RTT > RttMax) RttMax = R.RTT;
  LastOk = R.Time;
  LastInfo.clear();
  ConsecFail = 0;
  if (++ConsecOk == 1) OkStreakStart = R.Time;

  // The outage ends at the first success of the recovery streak.
  if (Down && ConsecOk >= S.RecoverCount) {
    Down = false;
    const double Length = std::max(0.0, OkStreakStart - DownSince);
    DownTotal += Length;
    AddEvent(Events, ekUp, OkStreakStart, Length,
             QStringLiteral("Ausfall seit %1, Antwortzeit %2")
                 .arg(FormatDateTime(EventDatePattern, DownSince),
                      FormatRtt(R.RTT)));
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
  ++Lost;
  LastInfo = R.Info;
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
  return FHistory[(I + FHistStart) % HistoryCapacity];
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
  ++Gen;
  ResetRuntime();
  ResetStats();
  SetState(AState, Time);
}
