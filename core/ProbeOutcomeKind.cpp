// The German reasons of the probe outcomes, in one place.
#include "ProbeOutcomeKind.h"

#include "IcmpEcho.h"

// Turns a probe's result into the German text shown for it, in two steps: a numeric ICMP status is
// first reduced to an outcome kind, and the kind then picks the text. The functions keep no state,
// so they can be called in any order. Code has no fixed meaning of its own: the kind decides how
// it is read, and most kinds ignore it. From matters only for a reply from a foreign address.
QString OutcomeText(TOutcomeKind Kind, int32_t Code, const TIpAddress& From) {
  switch (Kind) {
    case ocNone:
    case ocAnswered:
      return QString();
    case ocTimedOut:
      return QStringLiteral("Zeitüberschreitung");
    case ocNetUnreachable:
      return QStringLiteral("Zielnetz nicht erreichbar");
    case ocHostUnreachable:
      return QStringLiteral("Zielhost nicht erreichbar");
    case ocProtocolUnreachable:
      return QStringLiteral("Protokoll nicht erreichbar");
    case ocPortUnreachable:
      return QStringLiteral("Port nicht erreichbar");
    case ocNoResources:
      return QStringLiteral("keine Ressourcen");
    case ocPacketTooBig:
      return QStringLiteral("Paket zu groß");
    case ocTtlExpiredTransit:
      return QStringLiteral("TTL abgelaufen (Routing-Schleife?)");
    case ocTtlExpiredReassembly:
      return QStringLiteral("TTL beim Zusammensetzen abgelaufen");
    case ocGeneralFailure:
      return QStringLiteral("allgemeiner Fehler (keine Route?)");
    // Code is the raw ICMP status here; a status of 99 without a case of its own in
    // IcmpStatusOutcome reads "ICMP-Fehler 99".
    case ocIcmpError:
      return QStringLiteral("ICMP-Fehler %1").arg(Code);
    case ocForeignReply:
      return QStringLiteral("Antwort von fremder Adresse ") + From.Text();
    // Code is the port number here, not an error number: 443 gives "Port 443 geschlossen".
    case ocPortClosed:
      return QStringLiteral("Port %1 geschlossen").arg(Code);
    case ocUnreachable:
      return QStringLiteral("Ziel nicht erreichbar");
    case ocConnectError:
      return QStringLiteral("Verbindungsfehler %1").arg(Code);
    case ocSocketError:
      return QStringLiteral("Socket-Fehler");
    case ocNamePending:
      return QStringLiteral("Namensauflösung läuft …");
    case ocNameFailed:
      return QStringLiteral("Name nicht auflösbar");
    case ocIcmpUnavailable:
      return QStringLiteral("ICMP nicht verfügbar");
    case ocInvalidAddress:
      return QStringLiteral("Ungültige Adresse – bitte korrigieren");
  }
  // Reached only by a value that matches no case above; it yields an empty text, just as ocNone
  // and ocAnswered do.
  return QString();
}

TOutcomeKind IcmpStatusOutcome(int32_t Status) {
  switch (Status) {
    case IcmpStatus::NetUnreachable:
      return ocNetUnreachable;
    case IcmpStatus::HostUnreachable:
      return ocHostUnreachable;
    case IcmpStatus::ProtocolUnreachable:
      return ocProtocolUnreachable;
    case IcmpStatus::PortUnreachable:
      return ocPortUnreachable;
    case IcmpStatus::NoResources:
      return ocNoResources;
    case IcmpStatus::PacketTooBig:
      return ocPacketTooBig;
    case IcmpStatus::TimedOut:
      return ocTimedOut;
    case IcmpStatus::TtlExpiredTransit:
      return ocTtlExpiredTransit;
    case IcmpStatus::TtlExpiredReassembly:
      return ocTtlExpiredReassembly;
    case IcmpStatus::GeneralFailure:
      return ocGeneralFailure;
    // The kind alone no longer tells which status it was, so a caller that wants the number in the
    // text must hand it on as Code.
    default:
      return ocIcmpError;
  }
}

QString IcmpStatusText(int32_t Status) {
  // Status goes in twice: mapped to choose the text, and raw so that the ocIcmpError text can
  // still show the number.
  return OutcomeText(IcmpStatusOutcome(Status), Status);
}
