// The session's path traces: asked for at the start of an outage, on the
// period while targets answer, once for the reference targets when the own
// connection is lost, and by the user; what comes back goes into events,
// Pfade.csv and the signal.
#include "MonitorSession.h"

namespace {

// "Pfad zu NAME wird verfolgt …".
QString TracingText(const TTarget& T) {
  return QStringLiteral("Pfad zu %1 wird verfolgt …").arg(T.DisplayName());
}

// The address the checks reach, or the literal the target names; none for
// the machine itself, to which there is no path to trace.
TIpAddress TraceAddress(const TTarget& T) {
  if (IsLoopbackTarget(T)) return {};
  TIpAddress Address = T.AddressInUse();
  if (Address.IsNone()) TryParseIpLiteral(T.Address, Address);
  return Address.Unmapped();
}

}  // namespace

bool TMonitorSession::Tracing() const {
  return FRunning && FSource && FSource->Traces();
}

QString TMonitorSession::PathLogPath() const {
  return PathLogPathIn(FSettings.LogDir);
}

void TMonitorSession::RequestTrace(const TTarget& T, TTraceReason Reason) {
  const TIpAddress Address = TraceAddress(T);
  if (Address.IsNone() || !Tracing()) return;
  TTraceRequest R;
  R.Id = T.Id;
  R.Address = Address;
  R.Kind = T.Kind;
  R.Port = T.Port;
  R.Reason = Reason;
  R.Reference = T.Reference;
  R.TimeoutMs = FSettings.TimeoutMs;
  FSource->RequestTrace(R);
}

TOutcome TMonitorSession::TraceNow(int32_t Id) {
  const TTarget* T = FTargets.ById(Id);
  if (!T) return {};
  if (!Tracing())
    return Refuse(
        QStringLiteral("Pfade werden nur während der Überwachung verfolgt."));
  if (IsLoopbackTarget(*T))
    return Refuse(
        QStringLiteral(
            "%1 ist dieser Rechner: es gibt keinen Pfad zu verfolgen.")
            .arg(T->DisplayName()));
  if (TraceAddress(*T).IsNone())
    return Refuse(QStringLiteral("Die Adresse von %1 ist noch nicht aufgelöst.")
                      .arg(T->DisplayName()));
  RequestTrace(*T, trManual);
  return Status(TracingText(*T));
}

// While the own connection is down, the targets are not traced one by one:
// the reference targets are, once, when it is lost.
void TMonitorSession::RequestOutageTraces(
    const QList<TOwnConnection::TNewOutage>& Outages,
    const TOwnConnection::TOutcome& Own) {
  if (!Tracing()) return;
  if (Own.Began) {
    for (const auto& T : FTargets.Items())
      if (T->Active && T->Reference && !TraceAddress(*T).IsNone()) {
        FOwnTraces.insert(T->Id);
        RequestTrace(*T, trOutage);
      }
    return;
  }
  if (FOwn.Lost()) return;
  for (const auto& O : Outages) RequestTrace(*O.Target, trOutage);
}

void TMonitorSession::RequestDueTraces() {
  if (!Tracing() || FOwn.Lost()) return;
  const QList<int32_t> Due =
      FPaths.DueChecks(FTargets, Now(), FSettings.PathCheckMin);
  for (const int32_t Id : Due)
    if (const TTarget* T = FTargets.ById(Id)) RequestTrace(*T, trCheck);
}

void TMonitorSession::TakePathTraces() {
  if (!FSource) return;
  for (const TPathTrace& Trace : FSource->TakeTraces()) {
    if (Trace.Done) TakePathTrace(Trace);
    Q_EMIT PathTraceProgress(Trace);
  }
}

void TMonitorSession::TakePathTrace(const TPathTrace& Trace) {
  const TTarget* T = FTargets.ById(Trace.Request.Id);
  if (!T) return;
  const TDateTime Time = Now();
  if (FSetup.IniPath.isEmpty() == false || FSetup.Files) {
    const QString Failure =
        FPathLog.Append(PathCsvLines(Trace, Time, T->DisplayName(),
                                     T->AddressText(), TimeSeparator()),
                        FSettings.LogDir);
    if (!Failure.isEmpty()) Status(Failure);
  }
  const bool Answers = T->Active && !T->Down;
  const TPathWatch::TVerdict V = FPaths.Take(Trace, Answers);
  if (FOwnTraces.remove(T->Id)) {
    AddGlobalEvent(
        ekPathAtOutage, QString::fromUtf8(OwnConnectionName), T->AddressText(),
        QStringLiteral("über %1: ").arg(T->DisplayName()) + V.Details);
    KeepPathOfEvent(ekPathAtOutage, Trace);
    return;
  }
  if (V.Event) {
    AddTargetEvent(*T, V.Kind, V.Details);
    KeepPathOfEvent(V.Kind, Trace);
  }
  if (V.Confirm) RequestTrace(*T, trCheck);
}

void TMonitorSession::KeepPathOfEvent(TEventKind Kind,
                                      const TPathTrace& Trace) {
  const QList<TMonEvent>& Events = FLog.Events();
  if (!Events.isEmpty() && Events.last().Kind == Kind)
    FPathEvents.Keep(Events.last(), Trace);
}
