#pragma once
// What the engine tells about host names beside the probe results: each
// look-up that ended (with every address it gave, its duration and, on
// failure, the resolver's reason), the outcome of each address of a target
// checked at every address, and the rules that keep a name's addresses.

#include <QList>
#include <QString>

#include <cstdint>

#include "DateTime.h"
#include "IpAddress.h"
#include "ProbeOutcomeKind.h"

// One finished look-up of a name, for the session.
struct TNameReport {
  QString Name;  // the address text of the orders, as asked
  bool Ok = false;
  // The answer in the order the system gave it; empty on failure.
  QList<TIpAddress> Addresses;
  // The addresses probed before this answer; empty when there were none.
  QList<TIpAddress> Before;
  // The look-up failed, but the name is still probed at Before: its last
  // answer is younger than TNameOptions::KeepMs.
  bool Kept = false;
  QString Reason;        // German, on failure
  double LookUpMs = -1;  // how long the system's resolver took
  TDateTime Time = 0;    // when the look-up ended (local time)
};

// One address of a target checked at each of its addresses.
struct TAddressCheck {
  TIpAddress Address;
  bool Ok = false;
  double Rtt = -1;                // milliseconds, -1 without answer
  QString Info;                   // German reason when not Ok
  TOutcomeKind Outcome = ocNone;  // what became of the probe
};

// How long look-ups hold.
struct TNameOptions {
  // A failed look-up keeps the last addresses in use for this long after
  // the last successful one; 0 gives them up at once.
  uint64_t KeepMs = 3600000;
  // The re-resolve rule: an answer is used for this long before the name
  // is asked again (tests shorten it).
  uint64_t ResolvedFreshMs = 60000;
  uint64_t FailedFreshMs = 10000;
};

// The same addresses, whatever their order and repetitions.
bool SameAddressSet(const QList<TIpAddress>& A, const QList<TIpAddress>& B);
// "192.0.2.1, 2001:db8::1"; "–" for none.
QString AddressListText(const QList<TIpAddress>& Addresses);
// The German reason for a getaddrinfo error code.
QString LookUpFailureText(int GaiError, int Errno);
// A look-up's duration for a "DNS-Zeit" column: as response times are
// shown ("2,5 ms"), "–" before the first look-up (negative).
QString FormatLookUpTime(double Ms);
