// Placeholder: the target state machine is not built yet.
#include "uMonitor.h"

TTarget::TTarget() : FHistory(new THistSample[HistoryCapacity]()) {}
QString TTarget::DisplayName() const { return Address; }
QString TTarget::AddressText() const { return Address; }
QString TTarget::CheckText() const { return {}; }
TProbeJob TTarget::Job() const { return {Id, Gen, Address, Kind, Port}; }
void TTarget::ResetStats() {}
void TTarget::ResetRuntime() {}
void TTarget::SetState(TTargetState AState, TDateTime Time) {
  if (AState == State) return;
  State = AState;
  StateSince = Time;
}
void TTarget::Apply(const TProbeResult&, const TMonSettings&,
                    QList<TMonEvent>&) {}
double TTarget::AvgRtt() const { return -1; }
double TTarget::LossPercent() const { return 0; }
double TTarget::DownTimeTotal() const { return DownTotal; }
double TTarget::Availability() const { return -1; }
int32_t TTarget::HistoryCount() const { return FHistCount; }
THistSample TTarget::HistoryItem(int32_t I) const {
  return FHistory[(I + FHistStart) % HistoryCapacity];
}
void TTarget::AddEvent(QList<TMonEvent>&, TEventKind, TDateTime, double,
                       const QString&) const {}
