// Placeholder: this concern is not built yet.
#include "uMain.h"

QString EventToCsv(const TMonEvent&) { return {}; }
bool ParseLogTime(const QString&, TDateTime&) { return false; }
QString TfrmMain::OutageLogPath() const { return {}; }
QString TfrmMain::RawLogPath(TDateTime) const { return {}; }
void TfrmMain::RecordEvents(const QList<TMonEvent>&) {}
void TfrmMain::AddGlobalEvent(TEventKind, const QString&, const QString&,
                              const QString&) {}
void TfrmMain::AddTargetEvent(const TTarget*, TEventKind, const QString&) {}
void TfrmMain::BufferRaw(const TTarget*, const TProbeResult&) {}
void TfrmMain::FlushRaw() {}
void TfrmMain::PruneRawLogs() {}
void TfrmMain::LoadOutageLog() {}
void TfrmMain::btnOpenLogDirClick() {}
