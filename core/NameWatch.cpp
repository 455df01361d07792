// The session's view of the look-ups: which events a look-up raises, and
// when a failure is the name server's of one name or of all names at once.
#include "NameWatch.h"

#include <algorithm>

#include "TargetList.h"

namespace {

const QString NamedTargetsText = QStringLiteral("Alle Ziele mit Namen");

TMonEvent TargetEvent(const TTarget& T, TEventKind Kind, TDateTime Time,
                      double Duration, const QString& Details) {
  return {Time, Kind, T.DisplayName(), T.AddressText(), Duration, Details};
}

QString KeptText(const QString& Reason) {
  return QStringLiteral("%1 – geprüft wird die letzte bekannte Adresse")
      .arg(Reason);
}

TNameStatus FreshStatus(int32_t Gen) {
  TNameStatus S;
  S.Gen = Gen;
  return S;
}

}  // namespace

bool IsNamedTarget(const TTarget& T) {
  TIpAddress Literal;
  return !TryParseIpLiteral(T.Address, Literal);
}

const TNameStatus* TNameWatch::Status(int32_t Id) const {
  const auto It = FStatus.constFind(Id);
  return It == FStatus.constEnd() ? nullptr : &*It;
}

void TNameWatch::Reset() {
  FStatus.clear();
  FPending.clear();
  FLastAnswer = 0;
  FDisturbed = false;
}

TNameWatch::TOutcome TNameWatch::Follow(const QList<TNameReport>& Reports,
                                        TTargetList& Targets, TDateTime Now,
                                        QList<TMonEvent>& Events) {
  TOutcome Outcome;
  if (Reports.isEmpty()) {
    Settle(Targets, Now, Events, Outcome);
    return Outcome;
  }
  ForgetGone(Targets);
  QHash<QString, QList<TTarget*>> ByName;
  for (const auto& T : Targets.Items())
    if (T->Active && IsNamedTarget(*T)) ByName[T->Address].append(T);
  const TDateTime LastAnswerBefore = FLastAnswer;
  for (const TNameReport& Report : Reports)
    for (TTarget* T : ByName.value(Report.Name)) {
      TNameStatus& S = FStatus[T->Id];
      if (S.Gen != T->Gen) S = FreshStatus(T->Gen);
      TakeReport(Report, *T, S, Events);
    }
  if (FDisturbed && FLastAnswer > LastAnswerBefore) {
    // One name answers again: the disturbance of all of them is over, and
    // names still failing are judged on their own from now on.
    FDisturbed = false;
    Events.append({Now, ekResolveBack, NamedTargetsText, QString(), -1,
                   QStringLiteral("Der Namensserver antwortet wieder")});
    for (auto It = FStatus.begin(); It != FStatus.end(); ++It)
      if (It->Failing && !It->FailureTold) FPending.append({It.key(), Now});
  }
  Settle(Targets, Now, Events, Outcome);
  return Outcome;
}

void TNameWatch::TakeReport(const TNameReport& Report, TTarget& T,
                            TNameStatus& S, QList<TMonEvent>& Events) {
  ++S.LookUps;
  T.LookUpMs = Report.LookUpMs;
  if (Report.Ok)
    TakeAnswer(Report, T, S, Events);
  else
    TakeFailure(Report, T, S);
}

void TNameWatch::TakeAnswer(const TNameReport& Report, TTarget& T,
                            TNameStatus& S, QList<TMonEvent>& Events) {
  FLastAnswer = std::max(FLastAnswer, Report.Time);
  if (!Report.Before.isEmpty() &&
      !SameAddressSet(Report.Before, Report.Addresses)) {
    ++S.Changes;
    Events.append(TargetEvent(T, ekAddressChanged, Report.Time, -1,
                              AddressListText(Report.Before) +
                                  QStringLiteral(" → ") +
                                  AddressListText(Report.Addresses)));
    // Shown at once, not only with the next result.
    const TIpAddress First = Report.Addresses.front().Unmapped();
    T.IpAddress = First;
    T.IP = First.V4();
  }
  S.Addresses = Report.Addresses;
  SyncRows(S);
  if (!S.Failing) return;
  if (S.FailureTold)
    Events.append(TargetEvent(
        T, ekResolveBack, Report.Time, Report.Time - S.FailingSince,
        QStringLiteral("Adressen: ") + AddressListText(Report.Addresses)));
  S.Failing = false;
  S.FailureTold = false;
  FPending.removeIf([&](const TPending& P) { return P.Id == T.Id; });
}

void TNameWatch::TakeFailure(const TNameReport& Report, TTarget& T,
                             TNameStatus& S) {
  ++S.Failures;
  S.FailReason = Report.Reason;
  // Without an address to go on with, the name fails as it always did
  // ("Name nicht auflösbar"); a phase already begun ends with an answer.
  if (!Report.Kept) {
    S.Addresses.clear();
    return;
  }
  if (S.Failing) return;
  S.Failing = true;
  S.FailureTold = false;
  S.FailingSince = Report.Time;
  FPending.append({T.Id, Report.Time});
}

// Failures wait until it is clear whether all names fail: told on their
// own once another name answered after them or a round went by, or as one
// event for all when every named target is failing.
void TNameWatch::Settle(TTargetList& Targets, TDateTime Now,
                        QList<TMonEvent>& Events, TOutcome& Outcome) {
  if (FPending.isEmpty()) return;
  if (FDisturbed) {
    FPending.clear();  // covered by the event of all of them
    return;
  }
  if (AllNamesFailing(Targets)) {
    FDisturbed = true;
    const TNameStatus& First = FStatus[FPending.front().Id];
    Outcome.Disturbed = true;
    Outcome.Reason = First.FailReason;
    Events.append(
        {First.FailingSince, ekResolveDisturbed, NamedTargetsText, QString(),
         -1,
         QStringLiteral("%1 – alle Ziele mit Namen werden an ihren letzten "
                        "Adressen weiter geprüft")
             .arg(First.FailReason)});
    FPending.clear();
    return;
  }
  FPending.removeIf([&](const TPending& P) {
    if (FLastAnswer <= P.Since && Now - P.Since < FRoundDays) return false;
    TTarget* T = Targets.ById(P.Id);
    TNameStatus& S = FStatus[P.Id];
    if (T && S.Failing) {
      S.FailureTold = true;
      Events.append(TargetEvent(*T, ekResolveFailed, P.Since, -1,
                                KeptText(S.FailReason)));
    }
    return true;
  });
}

// At least two named targets, and the last look-up of every one of them
// that has been looked up failed.
bool TNameWatch::AllNamesFailing(const TTargetList& Targets) const {
  int Failing = 0;
  for (const auto& T : Targets.Items()) {
    if (!T->Active || !IsNamedTarget(*T)) continue;
    const TNameStatus* S = Status(T->Id);
    if (!S || S->Gen != T->Gen || S->LookUps == 0) continue;
    if (!S->Failing && !S->Addresses.isEmpty()) return false;
    ++Failing;
  }
  return Failing >= 2;
}

void TNameWatch::ForgetGone(const TTargetList& Targets) {
  for (auto It = FStatus.begin(); It != FStatus.end();) {
    const TTarget* T = Targets.ById(It.key());
    if (T && T->Gen == It->Gen)
      ++It;
    else
      It = FStatus.erase(It);
  }
  FPending.removeIf([&](const TPending& P) { return !FStatus.contains(P.Id); });
}

void TNameWatch::SyncRows(TNameStatus& S) {
  S.Rows.removeIf([&](const TAddressRow& Row) {
    return !S.Addresses.contains(Row.Address);
  });
}

void TNameWatch::TakeChecks(const TTarget& T, const TProbeResult& R,
                            const TMonSettings& Settings) {
  if (!T.EveryAddress || IsLookUpPending(R)) return;
  QList<TAddressCheck> Checks = R.Checks;
  if (Checks.isEmpty() && !R.ProbedAddress().IsNone())
    Checks.append({R.ProbedAddress(), R.Ok, R.RTT, R.Info});
  if (Checks.isEmpty()) return;
  TNameStatus& S = FStatus[T.Id];
  if (S.Gen != T.Gen) S = FreshStatus(T.Gen);
  for (const TAddressCheck& C : Checks) {
    auto Row = std::find_if(
        S.Rows.begin(), S.Rows.end(),
        [&](const TAddressRow& A) { return A.Address == C.Address; });
    if (Row == S.Rows.end()) {
      S.Rows.append(TAddressRow());
      S.Rows.back().Address = C.Address;
      Row = S.Rows.end() - 1;
    }
    ++Row->Sent;
    Row->LastCheck = R.Time;
    Row->LastRtt = C.Ok ? C.Rtt : -1;
    Row->LastInfo = C.Info;
    if (C.Ok) {
      Row->ConsecFail = 0;
      ++Row->ConsecOk;
      const bool Slow = Settings.WarnMs > 0 && C.Rtt > Settings.WarnMs;
      if (Row->State != tsDown || Row->ConsecOk >= Settings.RecoverCount)
        Row->State = Slow ? tsSlow : tsUp;
    } else {
      ++Row->Lost;
      Row->ConsecOk = 0;
      if (++Row->ConsecFail >= Settings.FailCount) Row->State = tsDown;
    }
  }
}

void TNameWatch::MarkLastInfo(TTargetList& Targets) const {
  for (auto It = FStatus.constBegin(); It != FStatus.constEnd(); ++It) {
    if (!It->Failing) continue;
    TTarget* T = Targets.ById(It.key());
    if (T && T->Gen == It->Gen && T->LastInfo.isEmpty())
      T->LastInfo = QStringLiteral("Namensauflösung gescheitert: ") +
                    KeptText(It->FailReason);
  }
}
