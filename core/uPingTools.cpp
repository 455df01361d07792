// Placeholder: the probes are not built yet.
#include "uPingTools.h"

bool ResolveName(const QString&, uint32_t& IP) {
  IP = 0;
  return false;
}
bool ResolveAddress(const QString&, uint32_t& IP) {
  IP = 0;
  return false;
}
QString IcmpStatusText(int32_t Status) {
  return QStringLiteral("ICMP-Fehler %1").arg(Status);
}
bool PingIcmp(uint32_t, int32_t, double& RttMs, QString& Info) {
  RttMs = -1;
  Info = QStringLiteral("ICMP nicht verfügbar");
  return false;
}
bool TcpProbe(uint32_t, uint16_t, int32_t, double& RttMs, QString& Info) {
  RttMs = -1;
  Info = QStringLiteral("Socket-Fehler");
  return false;
}
void RunParallel(int32_t Count, int32_t, std::function<bool()> Cancelled,
                 std::function<void(int32_t)> Proc) {
  for (int32_t i = 0; i < Count && !Cancelled(); ++i) Proc(i);
}
