// The session's knowledge of paths: baselines, the load-balance rule, the
// texts of the path events and the schedule of the periodic traces.
#include "PathWatch.h"

#include <algorithm>
#include <cmath>

#include "TargetList.h"
#include "uPingTools.h"

namespace {

// Judges finished traces against what is remembered per target, and decides when the next periodic
// ones are due. Take stores each trace as the last one, then either words an outage event or
// compares the trace with the remembered path; a first difference asks for a confirming trace, a
// second one in a row makes a change event and a new baseline. DueChecks keeps its own schedule by
// target id, and Restart clears that schedule but keeps the memories of targets that still exist.
bool Contains(const QList<TIpAddress>& List, const TIpAddress& A) {
  return std::any_of(List.begin(), List.end(),
                     [&](const TIpAddress& B) { return SameHost(A, B); });
}

QList<TIpAddress> AddressesOf(const TPathHop& H) {
  QList<TIpAddress> All;
  if (!H.Silent()) All.append(H.Address);
  All += H.Others;
  return All;
}

QString HopText(const TPathHop& H) {
  return QStringLiteral("Hop %1 (%2)").arg(H.Hop).arg(H.Address.Text());
}

// A fixed share of the period per target: spread, and the same every run.
double ShareOf(int32_t Id) {
  // The fractional part of id times the constant: id 1 gives 0.618, id 2 0.236, id 3 0.854, so
  // neighbouring ids land far apart. The cast to unsigned keeps the share from going negative.
  const double Golden = 0.6180339887498949;
  return std::fmod(double(uint32_t(Id)) * Golden, 1.0);
}

bool Answers(const TTarget& T) {
  return T.Active && !T.Down &&
         (T.State == tsUp || T.State == tsSlow || T.State == tsLoss);
}

}  // namespace

QString OutageSentence(const TPathTrace& Trace,
                       const QList<TPathHop>* Baseline) {
  const int32_t Last = Trace.LastAnswering();
  if (Trace.Reached) {
    const TPathHop& H = Trace.Hops.back();
    QString Text = QStringLiteral("Ziel bei Hop %1 (%2) erreichbar")
                       .arg(H.Hop)
                       .arg(H.Address.Text());
    if (H.IcmpStatus != 0)
      Text += QStringLiteral(", meldet: ") + IcmpStatusText(H.IcmpStatus);
    return Text;
  }
  QString Text;
  if (Last == 0) {
    Text = QStringLiteral("ab Hop 1 keine Antwort");
  } else {
    // Hops start at hop 1 without gaps, so hop number Last sits at index Last - 1.
    const TPathHop& H = Trace.Hops[Last - 1];
    Text = QStringLiteral("bis ") + HopText(H) + QStringLiteral(" erreichbar");
    if (H.Final())
      Text += QStringLiteral(", Hop %1 meldet: ").arg(Last) +
              IcmpStatusText(H.IcmpStatus);
    else
      Text += QStringLiteral(", ab Hop %1 keine Antwort").arg(Last + 1);
  }
  // With Last = 3 the failed hop is 4, at index 3 of the baseline, which therefore needs at least
  // four entries. With no answer at all it is hop 1.
  const int32_t Failed = Last + 1;
  if (Baseline && Baseline->size() >= Failed &&
      !(*Baseline)[Failed - 1].Silent())
    Text += QStringLiteral(" – vorher Hop %1: %2")
                .arg(Failed)
                .arg((*Baseline)[Failed - 1].Address.Text());
  return Text;
}

QString ShortPath(const QList<TPathHop>& Hops) {
  QStringList Parts;
  for (const TPathHop& H : Hops)
    Parts.append(H.Silent() ? QStringLiteral("*") : H.Address.Text());
  return Parts.join(QStringLiteral(" · "));
}

bool PathDiffers(const TPathMemory& Memory, const TPathTrace& Trace) {
  // Lengths count only when both traces reached the target; otherwise the length only tells where
  // the silence began.
  if (Trace.Reached && Memory.BaselineReached &&
      Trace.Hops.size() != Memory.Baseline.size())
    return true;
  for (const TPathHop& H : Trace.Hops) {
    const qsizetype I = H.Hop - 1;
    // A hop that is silent now, or for which no address was ever learnt, gives nothing to compare.
    if (H.Silent() || I >= Memory.Seen.size() || Memory.Seen[I].isEmpty())
      continue;
    const QList<TIpAddress> Now = AddressesOf(H);
    // One known address is enough to make the hop match, even if others beside it are new.
    const bool Known = std::any_of(Now.begin(), Now.end(), [&](auto& A) {
      return Contains(Memory.Seen[I], A);
    });
    if (!Known) return true;
  }
  return false;
}

// --- The watch ---------------------------------------------------------------

const TPathMemory* TPathWatch::Memory(int32_t Id) const {
  const auto It = FMemory.constFind(Id);
  return It == FMemory.constEnd() ? nullptr : &*It;
}

void TPathWatch::Learn(TPathMemory& M, const TPathTrace& Trace) {
  for (const TPathHop& H : Trace.Hops) {
    // Seen grows up to this hop, with empty lists for hops not learnt yet.
    const qsizetype I = H.Hop - 1;
    while (M.Seen.size() <= I) M.Seen.append(QList<TIpAddress>());
    QList<TIpAddress>& Seen = M.Seen[I];
    for (const TIpAddress& A : AddressesOf(H)) {
      // Removing and appending again moves a known address to the newest place. With A, B, C, D
      // stored, seeing A gives B, C, D, A, and a new E then drops B.
      Seen.removeIf([&](const TIpAddress& B) { return SameHost(A, B); });
      Seen.append(A);  // the newest last
      if (Seen.size() > TPathMemory::MaxAlternates) Seen.removeFirst();
    }
  }
}

void TPathWatch::MakeBaseline(TPathMemory& M, const TPathTrace& Trace) {
  M.HasBaseline = true;
  M.Baseline = Trace.Hops;
  M.BaselineReached = Trace.Reached;
  // Cleared before Learn, so that addresses of the former route no longer count as known.
  M.Seen.clear();
  M.Suspect = false;
  Learn(M, Trace);
}

TPathWatch::TVerdict TPathWatch::Take(const TPathTrace& Trace,
                                      bool TargetAnswers) {
  // Creates an empty memory for a target seen for the first time.
  TPathMemory& M = FMemory[Trace.Request.Id];
  M.HasLast = true;
  M.Last = Trace;
  TVerdict V;
  // An outage trace always gives an event, but leaves baseline, learnt addresses and a pending
  // suspicion as they are.
  if (Trace.Request.Reason == trOutage) {
    V.Event = true;
    V.Kind = ekPathAtOutage;
    V.Details = OutageSentence(Trace, M.HasBaseline ? &M.Baseline : nullptr);
    return V;
  }
  // A path that got nowhere while the target answers says nothing of it.
  if (!TargetAnswers || Trace.LastAnswering() == 0) return V;
  if (!M.HasBaseline) {
    MakeBaseline(M, Trace);
    return V;
  }
  if (!PathDiffers(M, Trace)) {
    // The suspect trace is learnt first, so the addresses of the current one end up newest. If hop
    // 3 showed B once and then A again, both are known and a later B raises no suspicion.
    if (M.Suspect) Learn(M, M.SuspectTrace);  // it was an alternate
    M.Suspect = false;
    Learn(M, Trace);
    return V;
  }
  if (!M.Suspect) {
    M.Suspect = true;
    M.SuspectTrace = Trace;
    // Asks the caller for another trace; the suspicion stays until a usable one comes in.
    V.Confirm = true;
    return V;
  }
  V.Event = true;
  V.Kind = ekPathChanged;
  // Must be worded before MakeBaseline overwrites the old path. This second trace has to differ
  // from the memory, but it need not equal the first suspect one.
  V.Details = QStringLiteral("vorher ") + ShortPath(M.Baseline) +
              QStringLiteral(" – jetzt ") + ShortPath(Trace.Hops);
  ++M.Changes;
  MakeBaseline(M, Trace);
  return V;
}

void TPathWatch::Restart(const TTargetList& Targets) {
  FNextCheck.clear();
  for (auto It = FMemory.begin(); It != FMemory.end();) {
    if (!Targets.ById(It.key())) {
      It = FMemory.erase(It);
      continue;
    }
    // A suspicion from before the restart must not turn a single differing trace into a change.
    It->Suspect = false;
    ++It;
  }
}

QList<int32_t> TPathWatch::DueChecks(const TTargetList& Targets, TDateTime Now,
                                     int32_t PeriodMin) {
  QList<int32_t> Due;
  if (PeriodMin <= 0) return Due;
  // Times are in days: 60 minutes are 60 / 1440. A period of zero or less turned the checks off
  // above.
  const double Period = PeriodMin / 1440.0;
  const double FirstSpread = std::min(Period, 1.0 / 1440.0);
  for (const auto& T : Targets.Items()) {
    if (!Answers(*T)) continue;
    auto It = FNextCheck.find(T->Id);
    // The first turn comes within a minute: id 1 waits 0.618 of it, about 37 seconds.
    if (It == FNextCheck.end())
      It = FNextCheck.insert(T->Id, Now + ShareOf(T->Id) * FirstSpread);
    TDateTime& NextCheck = *It;
    if (Now < NextCheck) continue;
    Due.append(T->Id);
    // The next turn keeps the target's place in the period; after a long
    // pause it is taken from now.
    NextCheck += Period;
    // Applies when more than a whole period was missed, for instance during a long outage; the
    // missed turns are not made up one by one.
    if (NextCheck <= Now) NextCheck = Now + ShareOf(T->Id) * Period;
  }
  return Due;
}
