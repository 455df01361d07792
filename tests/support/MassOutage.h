#pragma once
// Many targets failing at once beside a few that answer, for the engine
// with its path traces (tests and benchmarks): answering targets get the
// ids 1 … Healthy (the first at FirstAddress, the others 127.0.0.2 …),
// failing ones 1000 on, at 198.18.<LostOctet>.1 … with 250 to a /24.
#include <QList>
#include <QString>

#include "PathTrace.h"
#include "uMonitor.h"

inline QList<TProbeJob> MassOutageJobs(int Healthy, const QString& FirstAddress,
                                       int Failing, int LostOctet) {
  QList<TProbeJob> Jobs;
  for (int I = 0; I < Healthy; ++I)
    Jobs.append(
        {I + 1, 1,
         I == 0 ? FirstAddress : QStringLiteral("127.0.0.%1").arg(I + 1),
         ckIcmp, 0});
  for (int I = 0; I < Failing; ++I)
    Jobs.append({1000 + I, 1,
                 QStringLiteral("198.18.%1.%2")
                     .arg(LostOctet + I / 250)
                     .arg(1 + I % 250),
                 ckIcmp, 0});
  return Jobs;
}

// Asks for the outage trace of every failing job.
inline void TraceFailing(TMonitorEngine& Engine, const QList<TProbeJob>& Jobs,
                         int32_t TimeoutMs) {
  for (const TProbeJob& J : Jobs) {
    if (J.Id < 1000) continue;
    TTraceRequest R;
    R.Id = J.Id;
    TryParseIpLiteral(J.Address, R.Address);
    R.Reason = trOutage;
    R.TimeoutMs = TimeoutMs;
    Engine.RequestTrace(R);
  }
}
