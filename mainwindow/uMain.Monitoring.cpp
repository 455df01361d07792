// Placeholder: this concern is not built yet.
#include "uMain.h"

QList<TProbeJob> TfrmMain::BuildJobs() const { return {}; }
void TfrmMain::PushJobs() {}
void TfrmMain::StartMonitoring() {}
void TfrmMain::StopMonitoring(const QString&) {}
void TfrmMain::btnStartClick() {}
void TfrmMain::tmrUpdateTimer() {}
void TfrmMain::ProcessResults() {}
void TfrmMain::ApplyResults(const QList<TProbeResult>&) {}
void TfrmMain::Alert() {}
