#pragma once
// What became of one probe, as a value: the engine, the probe loop and the
// demo say it with an outcome kind, the session and the target decide by
// it, and the German reason that files and views show is made from it here
// and nowhere else.

#include <QString>

#include <cstdint>

#include "IpAddress.h"

enum TOutcomeKind : uint8_t {
  // Nothing said: no result yet, a success cleared the last reason, or a
  // producer gave a reason of its own in Info alone.
  ocNone,
  ocAnswered,
  // No reply in time, from an ICMP echo or a TCP connect.
  ocTimedOut,
  // The ICMP errors of the status table (11002 … 11014, 11050).
  ocNetUnreachable,
  ocHostUnreachable,
  ocProtocolUnreachable,
  ocPortUnreachable,
  ocNoResources,
  ocPacketTooBig,
  ocTtlExpiredTransit,
  ocTtlExpiredReassembly,
  ocGeneralFailure,
  // Any other ICMP status; the code is the status.
  ocIcmpError,
  // An echo reply came from another address than the target's; the
  // detail address is the sender.
  ocForeignReply,
  // TCP: the port refused the connection; the code is the port.
  ocPortClosed,
  // TCP: no route to the target's host or network.
  ocUnreachable,
  // TCP: any other connect error; the code is the errno value.
  ocConnectError,
  // No socket could be made or watched for the probe.
  ocSocketError,
  // The host name was still being looked up for the first time when the
  // probe's time-out ran out: no check of the target (IsLookUpPending).
  ocNamePending,
  ocNameFailed,
  // The system lets this program open neither a ping socket nor a raw
  // socket: a fault of the setup, not of the target.
  ocIcmpUnavailable,
  // The target's address is not valid: the session's note, never a probe's.
  ocInvalidAddress
};

// The German reason of an outcome ("" for ocNone and ocAnswered). Code is
// the ICMP status, port or errno value the kind names; From the sender of
// a foreign reply.
QString OutcomeText(TOutcomeKind Kind, int32_t Code = 0,
                    const TIpAddress& From = {});

// The outcome of an ICMP status code of the status table; ocIcmpError for
// any other code (also 0).
TOutcomeKind IcmpStatusOutcome(int32_t Status);

// The German text of an ICMP status code (11002 … 11050), else
// "ICMP-Fehler %d".
QString IcmpStatusText(int32_t Status);
