/*
 * Decides from the route check and the reference targets whether a phase of lost connection begins
 * or ends, and sorts each batch's outages and returns by it. JudgeRoute refreshes the route state
 * and can only begin a phase; JudgeBatch runs after it, relies on that state and is the one place
 * that calls End. FNoted carries the silenced outages from batch to batch, even past the end of
 * the phase. End copies those still down into FRecheck, from which TakeOverdue later hands them
 * out.
 */
#include "OwnConnection.h"

#include <algorithm>

#include "DateTime.h"
#include "MonSettings.h"
#include "MonitorRecords.h"
#include "RouteProbe.h"
#include "Target.h"
#include "TargetList.h"

const char* const OwnConnectionNote = " (eigene Verbindung gestört)";
const char* const OwnConnectionName = "Eigene Verbindung";

namespace {

const QString OwnConnectionTarget = QString::fromUtf8(OwnConnectionName);
// The reason names at most this many reference targets.
constexpr int MaxNamedReferences = 5;

QString NameWithAddress(const TTarget& T) {
  const QString Name = T.DisplayName();
  if (Name == T.Address) return T.AddressText();
  return QStringLiteral("%1 (%2)").arg(Name, T.AddressText());
}

TMonEvent OwnEvent(TEventKind Kind, TDateTime Time, double Duration,
                   const QString& Details) {
  return {.Time = Time,
          .Kind = Kind,
          .Target = OwnConnectionTarget,
          .Address = {},
          .Duration = Duration,
          .Details = Details};
}

}  // namespace

// The grace spans RecoverCount + 1 rounds of the longer of interval and timeout, plus two seconds.
// With an interval of 5 s, a timeout of 2000 ms and a RecoverCount of 2 it is 3 * 5000 + 2000 =
// 17000 ms, returned as a fraction of a day.
double RecheckGraceDays(const TMonSettings& S) {
  const double CheckMs = std::max(S.IntervalSec * 1000, S.TimeoutMs);
  return ((S.RecoverCount + 1) * CheckMs + 2000) / MSecsPerDay;
}

bool IsLoopbackTarget(const TTarget& T) {
  if (T.AddressInUse().IsLoopback()) return true;
  TIpAddress Typed;
  // A typed literal is settled here; only other text reaches the comparison below, so "localhost"
  // counts even before it is resolved.
  if (TryParseIpLiteral(T.Address, Typed)) return Typed.Unmapped().IsLoopback();
  const QString Address = T.Address.trimmed();
  return Address.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

void TOwnConnection::ShiftTimes(double Days) {
  // Zero stands for "not set" and has to stay zero.
  if (FSince != 0) FSince += Days;
  if (FRecheckAt != 0) FRecheckAt += Days;
}

void TOwnConnection::Reset() {
  FLost = false;
  FSince = 0;
  FReason.clear();
  FRouteUsable = true;
  FRouteReason.clear();
  FNoted.clear();
  FNotedInPhase = 0;
  FRecheck.clear();
  FRecheckAt = 0;
}

void TOwnConnection::Begin(TDateTime Since, const QString& Reason,
                           TOutcome& Outcome) {
  FLost = true;
  FSince = Since;
  FReason = Reason;
  FNotedInPhase = 0;
  // Outages still waiting for their recheck belong to this phase now.
  FRecheck.clear();
  Outcome.Began = true;
  Outcome.Before.append(OwnEvent(ekOwnLost, Since, -1, Reason));
}

void TOwnConnection::End(const TTargetList& Targets, TDateTime Now,
                         const TMonSettings& Settings, TOutcome& Outcome) {
  // Should Now lie before FSince, the difference would be negative, which an event takes as having
  // no duration.
  const double Duration = std::max(0.0, Now - FSince);
  QString Details = QStringLiteral("unterbrochen seit %1 (%2)")
                        .arg(FormatEventTime(FSince), FReason);
  if (FNotedInPhase > 0)
    Details +=
        (FNotedInPhase == 1 ? QStringLiteral(", 1 Ausfall in dieser Zeit")
                            : QStringLiteral(", %1 Ausfälle in dieser Zeit")
                                  .arg(FNotedInPhase));
  Outcome.Ended = true;
  Outcome.Duration = Duration;
  Outcome.After.append(OwnEvent(ekOwnBack, Now, Duration, Details));

  FRecheck.clear();
  // FNoted itself is kept, so that a return during the grace time is still recognised as that of a
  // silenced outage.
  for (const int32_t Id : std::as_const(FNoted))
    if (const TTarget* T = Targets.ById(Id); T && T->Down) FRecheck.insert(Id);
  FRecheckAt = Now + RecheckGraceDays(Settings);
  FLost = false;
  FReason.clear();
  FNotedInPhase = 0;
}

void TOwnConnection::JudgeRoute(TDateTime Now, TOutcome& Outcome) {
  if (!FRoutes) return;
  const TRouteState State = FRoutes->Check();
  FRouteUsable = State.Usable;
  FRouteReason = State.Reason;
  // A phase already running keeps its first start and reason, even if the route vanishes later.
  if (!FLost && !FRouteUsable) Begin(Now, FRouteReason, Outcome);
}

bool TOwnConnection::AllReferencesDown(const TTargetList& Targets,
                                       TDateTime& LatestStart) {
  bool Any = false;
  LatestStart = 0;
  for (const auto& T : Targets.Items()) {
    if (!T->Reference || !T->Active) continue;
    if (!T->Down) return false;
    Any = true;
    // With references down since 10:00:05 and 10:00:20, all of them have been down only since
    // 10:00:20. The value is meaningful only when the result is true.
    LatestStart = std::max(LatestStart, T->DownSince);
  }
  return Any;
}

QString TOwnConnection::ReferenceReason(const TTargetList& Targets) {
  QStringList Names;
  int Count = 0;
  for (const auto& T : Targets.Items()) {
    if (!T->Reference || !T->Active) continue;
    // Counting goes on past the limit so that seven references give five names and the ellipsis.
    if (++Count <= MaxNamedReferences) Names.append(NameWithAddress(*T));
  }
  QString Text = QStringLiteral("alle Referenzziele im Ausfall: ") +
                 Names.join(QStringLiteral(", "));
  if (Count > MaxNamedReferences) Text += QStringLiteral(" …");
  return Text;
}

void TOwnConnection::JudgeBatch(const TTargetList& Targets,
                                QList<TNewOutage>& NewOutages,
                                QList<TOutageReturn>& Returns,
                                QList<TMonEvent>& Events, TDateTime Now,
                                const TMonSettings& Settings,
                                TOutcome& Outcome) {
  // Taken before Begin can set FLost below, to tell a phase that this batch starts from one
  // already running.
  const bool LostBefore = FLost;
  TDateTime ReferencesSince = 0;
  const bool ReferencesDown = AllReferencesDown(Targets, ReferencesSince);
  if (!FLost && ReferencesDown)
    Begin(ReferencesSince, ReferenceReason(Targets), Outcome);

  const QString Note = QString::fromUtf8(OwnConnectionNote);
  for (auto It = NewOutages.begin(); It != NewOutages.end();) {
    TTarget* T = It->Target;
    if (!FLost || IsLoopbackTarget(*T)) {
      // A mark left from an earlier outage would otherwise swallow the return of this one.
      FNoted.remove(T->Id);  // an outage of its own, alerted as always
      ++It;
      continue;
    }
    // The references whose outages begin the phase are its reason, not
    // outages that the connection disturbed.
    const bool Cause = !LostBefore && T->Reference;
    // Without a valid event index the outage is still silenced, but neither annotated nor counted.
    if (!Cause && It->EventIndex >= 0 && It->EventIndex < Events.size()) {
      Events[It->EventIndex].Details += Note;
      ++FNotedInPhase;
    }
    FNoted.insert(T->Id);
    It = NewOutages.erase(It);
  }

  // A noted outage was never alerted; its end alerts nobody either.
  if (!FNoted.isEmpty())
    Returns.removeIf([this](const TOutageReturn& R) {
      FRecheck.remove(R.Id);
      return FNoted.remove(R.Id);
    });

  // Comes last so that the outages and returns of this batch are already in the count and in
  // FNoted when the phase is closed.
  if (FLost && FRouteUsable && !ReferencesDown)
    End(Targets, Now, Settings, Outcome);
}

QList<int32_t> TOwnConnection::TakeOverdue(const TTargetList& Targets,
                                           TDateTime Now) {
  if (FRecheck.isEmpty() || Now < FRecheckAt) return {};
  QList<int32_t> Overdue;
  for (const auto& T : Targets.Items()) {
    if (!FRecheck.contains(T->Id) || !T->Active || !T->Down) continue;
    if (!FNoted.remove(T->Id)) continue;
    Overdue.append(T->Id);  // its return will be alerted like any other
  }
  FRecheck.clear();
  return Overdue;
}
