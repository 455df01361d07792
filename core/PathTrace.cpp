// Path traces driven by the probing thread's loop: rounds of hop-limited
// probes, their answers per hop and round, and the queue of traces waiting.
#include "PathTrace.h"

#include <algorithm>

#include "IcmpEcho.h"

namespace {

// Finds the hops to a target by sending hop-limited probes through the probe loop and sorting
// their outcomes by hop and round. Request puts a trace in the queue, Advance starts it when a
// slot and a token are free and sends its later rounds, and Handle files each outcome under the
// hop and round its tag stands for. Once all rounds are out and no probe is pending, the answers
// are condensed into a report for TakeReports. The owner calls Advance again at the time NextWake
// gives, and also after outcomes, since only Advance ends a trace.
constexpr TSteadyNs NsPerMs = 1000000;
// A hop's answer must come before the next SYN retry of the kernel (after
// one second), and a trace of three rounds stays within about 1.6 s.
constexpr int32_t MinHopTimeoutMs = 200;
// The last round leaves 600 ms after the start and may wait 950 ms more, so 1550 ms in all.
constexpr int32_t MaxHopTimeoutMs = 950;
// Tags run downwards from -1 and start again long before they could meet
// the tag of a probe still out.
constexpr int32_t LowestTag = -(1 << 30);

}  // namespace

bool SameHost(const TIpAddress& A, const TIpAddress& B) {
  if (A.IsV6() && B.IsV6()) return A.V6Bytes() == B.V6Bytes();
  return A == B;
}

QString TraceReasonText(TTraceReason Reason) {
  switch (Reason) {
    case trOutage:
      return QStringLiteral("Ausfall");
    case trCheck:
      return QStringLiteral("Prüfung");
    case trManual:
      return QStringLiteral("manuell");
  }
  return {};
}

// A silent hop is never final, whatever its status field holds.
bool TPathHop::Final() const {
  return !Silent() && IcmpStatus != IcmpStatus::TtlExpiredTransit;
}

// Gives the hop number, not the index; callers subtract 1 to reach into Hops.
int32_t TPathTrace::LastAnswering() const {
  for (qsizetype I = Hops.size() - 1; I >= 0; --I)
    if (!Hops[I].Silent()) return Hops[I].Hop;
  return 0;
}

// The silent hops that end a trace are kept in the count. With answers at hops 1 and 2 and silence
// after them, hop 5 gives 5 - 2 = 3 and the result is 5. A gap of two silent hops before another
// answer does not end it, as that answer moves Last on.
int32_t PathEndHop(const QList<TPathHop>& Hops) {
  const int32_t Count =
      int32_t(std::min<qsizetype>(Hops.size(), TPathTracer::MaxHops));
  int32_t Last = 0;
  for (int32_t I = 0; I < Count; ++I) {
    const TPathHop& H = Hops[I];
    if (!H.Silent()) {
      Last = I + 1;
      if (H.Final()) return I + 1;
    } else if (I + 1 - Last >= TPathTracer::SilentHopsToEnd) {
      return I + 1;
    }
  }
  return Count;
}

// --- The queue ---------------------------------------------------------------

int32_t TPathTracer::Priority(const TTraceRequest& R) const {
  // A lower number starts earlier.
  if (R.Reference) return 0;
  return R.Reason == trCheck ? 2 : 1;
}

// Looks through the queue and the running traces with one lambda; a run carries its id inside its
// request, hence the branch on the type.
bool TPathTracer::Known(int32_t Id) const {
  const auto SameId = [Id](const auto& X) {
    if constexpr (std::is_same_v<std::decay_t<decltype(X)>, TRun>)
      return X.Request.Id == Id;
    else
      return X.Id == Id;
  };
  return std::any_of(FQueue.begin(), FQueue.end(), SameId) ||
         std::any_of(FRunning.begin(), FRunning.end(), SameId);
}

void TPathTracer::Request(const TTraceRequest& R) {
  if (R.Address.IsNone()) return;
  if (Known(R.Id)) {
    // A manual request for a known target starts nothing new; it only changes the reason, which
    // for a running trace turns on the progress reports in Handle.
    if (R.Reason != trManual) return;
    for (TTraceRequest& Q : FQueue)
      if (Q.Id == R.Id) Q.Reason = trManual;
    for (TRun& Run : FRunning)
      if (Run.Request.Id == R.Id) Run.Request.Reason = trManual;
    return;
  }
  // Inserted before the first entry of a higher number, so requests of equal priority keep their
  // order of arrival. With 0, 1, 2 waiting, a new 1 goes between the 1 and the 2.
  const int32_t P = Priority(R);
  auto It =
      std::find_if(FQueue.begin(), FQueue.end(),
                   [&](const TTraceRequest& Q) { return Priority(Q) > P; });
  FQueue.insert(It, R);
}

// Reports already made stay for TakeReports. The tag counter runs on, so a late outcome of a
// forgotten probe finds no entry in FProbes.
void TPathTracer::AbandonAll() {
  FQueue.clear();
  FRunning.clear();
  FProbes.clear();
}

std::vector<TPathTrace> TPathTracer::TakeReports() {
  std::vector<TPathTrace> Taken;
  Taken.swap(FReports);
  return Taken;
}

// --- Rounds ------------------------------------------------------------------

void TPathTracer::Advance(TSteadyNs Now) {
  // New traces send their first round inside StartQueued. Round 1 is then due 300 ms and round 2
  // 600 ms after the start; a loop that comes back only after 700 ms sends both at once.
  StartQueued(Now);
  for (TRun& Run : FRunning)
    while (Run.RoundsSent < Rounds &&
           Now >=
               Run.Started + TSteadyNs(Run.RoundsSent) * RoundGapMs * NsPerMs)
      SendRound(Run, Now);
  FinishDone();
}

TSteadyNs TPathTracer::NextWake() const {
  TSteadyNs Next = SteadyNever;
  // With all slots taken the queue sets no wake time, as only the end of a running trace can free
  // one. Otherwise the time is when the bucket reaches one whole token: 0.25 tokens at one a
  // second means 0.75 s after FTokensAt.
  if (!FQueue.empty() && FRunning.size() < size_t(MaxInFlight)) {
    const double Missing = std::max(0.0, 1.0 - FStartTokens);
    Next = FTokensAt + TSteadyNs(Missing / StartsPerSecond * 1e9);
  }
  for (const TRun& Run : FRunning)
    if (Run.RoundsSent < Rounds)
      Next = std::min(
          Next, Run.Started + TSteadyNs(Run.RoundsSent) * RoundGapMs * NsPerMs);
  return Next;
}

// The start rate is a token bucket: a burst of StartBurst traces, then
// StartsPerSecond.
void TPathTracer::StartQueued(TSteadyNs Now) {
  // With six traces waiting and a full bucket, four start at once, the fifth after one second and
  // the sixth after two. Idle time never saves up more than StartBurst tokens.
  if (FTokensAt == 0) FTokensAt = Now;
  FStartTokens =
      std::min<double>(StartBurst, FStartTokens + double(Now - FTokensAt) /
                                                      1e9 * StartsPerSecond);
  FTokensAt = Now;
  while (!FQueue.empty() && FRunning.size() < size_t(MaxInFlight) &&
         FStartTokens >= 1) {
    FStartTokens -= 1;
    TRun& Run = FRunning.emplace_back();
    Run.Request = FQueue.front();
    FQueue.pop_front();
    Run.Serial = FNextSerial++;
    Run.Started = Now;
    SendRound(Run, Now);
  }
}

int32_t TPathTracer::NewTag(const TRun& Run, int32_t Hop, int32_t Round) {
  const int32_t Tag = FNextTag;
  // Stays below zero on every path, because IsTraceTag tells trace probes from the others by the
  // sign.
  FNextTag = FNextTag <= LowestTag ? -1 : FNextTag - 1;
  FProbes[Tag] = {Run.Serial, int8_t(Hop), int8_t(Round)};
  return Tag;
}

bool TPathTracer::HasAnswer(const TRun& Run, int32_t Hop) const {
  for (int32_t R = 0; R < Rounds; ++R)
    if (!Run.Answers[Hop][R].From.IsNone()) return true;
  return false;
}

void TPathTracer::SendRound(TRun& Run, TSteadyNs) {
  // Counted before anything is sent; Advance's loop ends by this number.
  const int32_t Round = Run.RoundsSent++;
  // Nothing is known before round 0, so it asks all 30 hops. Later rounds stop at the end found so
  // far: if hop 8 gave a final answer, indexes 0 to 7 are asked.
  const int32_t Last = Round == 0 ? MaxHops - 1 : EndEstimate(Run);
  // With traces waiting, a hop that answered is not asked again.
  const bool Sparing = Round > 0 && !FQueue.empty();
  const TTraceRequest& Q = Run.Request;
  const int32_t Timeout =
      std::clamp(Q.TimeoutMs, MinHopTimeoutMs, MaxHopTimeoutMs);
  for (int32_t Hop = 0; Hop <= Last; ++Hop) {
    if (Sparing && HasAnswer(Run, Hop)) continue;
    // The tag is registered before the probe starts, so that its outcome can be matched.
    const int32_t Tag = NewTag(Run, Hop, Round);
    Run.Asked[Hop][Round] = true;
    ++Run.Pending;
    if (Q.Kind == ckTcp)
      FLoop.StartTcpHop(Tag, Q.Address, Q.Port, uint8_t(Hop + 1), Timeout);
    else
      FLoop.StartIcmpHop(Tag, Q.Address, uint8_t(Hop + 1), Timeout);
  }
}

int32_t TPathTracer::EndEstimate(const TRun& Run) const {
  // PathEndHop counts hops, the caller wants an index. If nothing has answered yet, the count is 3
  // and the next round asks indexes 0 to 2.
  return PathEndHop(Evaluate(Run, false).Hops) - 1;
}

TPathTracer::TRun* TPathTracer::RunOf(int32_t Serial) {
  // Probes refer to a run by serial, since pointers into FRunning break when it grows or an
  // earlier run is erased.
  for (TRun& Run : FRunning)
    if (Run.Serial == Serial) return &Run;
  return nullptr;
}

void TPathTracer::Handle(const TProbeOutcome& O, TSteadyNs) {
  const auto It = FProbes.find(O.Tag);
  if (It == FProbes.end()) return;
  const TProbeRef Ref = It->second;
  FProbes.erase(It);
  TRun* Run = RunOf(Ref.Serial);
  if (!Run) return;
  // Counted down before the test for an answer: a time-out is an outcome too, and without this the
  // trace would never finish.
  --Run->Pending;
  if (O.From.IsNone()) return;
  TAnswer& A = Run->Answers[Ref.Hop][Ref.Round];
  A.From = O.From;
  A.RttMs = O.RttMs;
  A.IcmpStatus = O.IcmpStatus;
  if (Run->Request.Reason == trManual)
    FReports.push_back(Evaluate(*Run, false));
}

// A trace is over once the last round is out and every probe has its
// outcome; the probes beyond the end count for nothing.
void TPathTracer::FinishDone() {
  for (size_t I = 0; I < FRunning.size();) {
    const TRun& Run = FRunning[I];
    if (Run.RoundsSent < Rounds || Run.Pending > 0) {
      ++I;
      continue;
    }
    FReports.push_back(Evaluate(Run, true));
    FRunning.erase(FRunning.begin() + qsizetype(I));
  }
}

// --- Evaluation --------------------------------------------------------------

namespace {

// The address that answered a hop in most rounds (the first on a tie), the
// others beside it, the lowest time and the rounds answered.
void SumUpHop(const TIpAddress* From, const double* Rtt, const int32_t* Status,
              const bool* Asked, int32_t Rounds, TPathHop& H) {
  int32_t BestCount = 0;
  for (int32_t R = 0; R < Rounds; ++R) {
    if (Asked[R]) ++H.Asked;
    if (From[R].IsNone()) continue;
    ++H.Answered;
    // The lowest time over all rounds, even when it came from another address than the one shown
    // for the hop.
    if (H.RttMs < 0 || (Rtt[R] >= 0 && Rtt[R] < H.RttMs)) H.RttMs = Rtt[R];
    int32_t Count = 0;
    for (int32_t S = 0; S < Rounds; ++S)
      if (!From[S].IsNone() && SameHost(From[S], From[R])) ++Count;
    // Strictly greater, so the earlier address wins a tie. With answers A, B, B, round 0 picks A
    // with 1, round 1 replaces it by B with 2, and A ends up in Others.
    if (Count > BestCount) {
      BestCount = Count;
      H.Address = From[R];
      H.IcmpStatus = Status[R];
    }
  }
  for (int32_t R = 0; R < Rounds; ++R) {
    if (From[R].IsNone() || SameHost(From[R], H.Address)) continue;
    const bool Listed =
        std::any_of(H.Others.begin(), H.Others.end(),
                    [&](const TIpAddress& A) { return SameHost(A, From[R]); });
    if (!Listed) H.Others.append(From[R]);
  }
}

}  // namespace

TPathTrace TPathTracer::Evaluate(const TRun& Run, bool Done) const {
  TPathTrace T;
  T.Request = Run.Request;
  T.Done = Done;
  T.Hops.reserve(MaxHops);
  for (int32_t Hop = 0; Hop < MaxHops; ++Hop) {
    TIpAddress From[Rounds];
    double Rtt[Rounds];
    int32_t Status[Rounds];
    for (int32_t R = 0; R < Rounds; ++R) {
      From[R] = Run.Answers[Hop][R].From;
      Rtt[R] = Run.Answers[Hop][R].RttMs;
      Status[R] = Run.Answers[Hop][R].IcmpStatus;
    }
    TPathHop H;
    H.Hop = Hop + 1;
    SumUpHop(From, Rtt, Status, Run.Asked[Hop], Rounds, H);
    T.Hops.append(H);
  }
  // Everything past the end is cut off, such as the target's further answers to probes with a
  // higher hop limit.
  T.Hops.resize(PathEndHop(T.Hops));
  // A final answer from a router, such as an unreachable, ends the trace but does not reach the
  // target; the address must match as well.
  T.Reached = !T.Hops.isEmpty() && T.Hops.back().Final() &&
              SameHost(T.Hops.back().Address, Run.Request.Address);
  return T;
}
