#pragma once
// The vocabulary of the monitoring core: the check kinds, target states
// and event kinds with their display texts, and the plain records that
// travel between the engine, the targets and the files.

#include <QList>
#include <QString>

#include <array>
#include <cstdint>

#include "DateTime.h"
#include "IpAddress.h"
#include "NameReport.h"
#include "ProbeOutcomeKind.h"

// Enumerations (ordinals are significant: texts are indexed by them and the
// outage log stores event kinds as texts).
enum TCheckKind : uint8_t { ckIcmp, ckTcp };

enum TTargetState : uint8_t {
  tsUnknown,
  tsUp,
  tsLoss,
  tsSlow,
  tsDown,
  tsPaused,
  tsStopped
};

enum TEventKind : uint8_t {
  ekStart,
  ekStop,
  ekDown,
  ekUp,
  ekSlow,
  ekNormal,
  ekPaused,
  ekResumed,
  ekAdded,
  ekRemoved,
  ekChanged,
  // The machine's own connection failed and came back: one event each
  // instead of an outage of every target. Older versions read their texts
  // back as ekChanged.
  ekOwnLost,
  ekOwnBack,
  // ICMP checks cannot run on this machine (no ping sockets, no raw
  // socket): a setup fault told once per run, not an outage of the targets.
  ekIcmpUnavailable,
  // Where the path to a target ends when its outage begins, and a changed
  // path while it answers (PathWatch.h).
  ekPathAtOutage,
  ekPathChanged,
  // A maintenance began or ended (by a command or a weekly window): the
  // outages in between alert nobody.
  ekMaintenanceBegan,
  ekMaintenanceEnded,
  // A target changed between outage and return too often: one alert for
  // it instead of one per outage, until it holds still again.
  ekUnstable,
  ekStable,
  // A host name: its look-up gave other addresses; its name server failed
  // while the last addresses are still probed, and works again; the
  // look-ups of every named target failed at once (one event for all).
  ekAddressChanged,
  ekResolveFailed,
  ekResolveBack,
  ekResolveDisturbed
};

// UTF-8 display texts, indexed by the enumeration value.
extern const std::array<const char*, 7> StateTexts;
extern const std::array<const char*, 24> EventKindTexts;
extern const std::array<const char*, 2> CheckKindTexts;
// The target named by an event of the whole run or of every target.
extern const QString AllTargetsEventName;

// Records: plain values, copied with their texts.
struct TProbeJob {
  int32_t Id = 0;
  int32_t Gen = 0;
  QString Address;
  TCheckKind Kind = ckIcmp;
  uint16_t Port = 0;
  // A name with several addresses is checked at each of them; the result
  // is the worst of them, or with OneAddressEnough the best.
  bool EveryAddress = false;
  bool OneAddressEnough = false;
};

// Invariant: Ok == (RTT >= 0 && Info.isEmpty()). Decisions go by Outcome,
// never by Info, which is its German text for the files and views.
struct TProbeResult {
  int32_t Id = 0;
  int32_t Gen = 0;
  TDateTime Time = 0;  // when the probe began, before the name look-up
  bool Ok = false;
  double RTT = -1;  // milliseconds, -1 without answer
  uint32_t IP = 0;  // first octet in the most significant byte; 0 = none
  QString Info;     // German reason when not Ok
  // The probed address of either family. IP repeats it when it is IPv4 and
  // stays 0 for IPv6; a writer of an IPv4 result may set IP alone.
  TIpAddress Address;
  // What became of the probe; ocAnswered when Ok. Info is
  // OutcomeText(Outcome, …) for every outcome a probe gives.
  TOutcomeKind Outcome = ocNone;
  // The probed address: Address for IPv6, else IP (none when 0).
  TIpAddress ProbedAddress() const;
  // The monotonic clock (MonotonicNowNs) at Time; 0 = not known. Lets the
  // session place a result stamped before a step of the wall clock.
  int64_t Monotonic = 0;
  // Each address of an order checked at every address (EveryAddress), in
  // the order of the name's answer; empty otherwise.
  QList<TAddressCheck> Checks;
};

// A result whose host name was still being looked up for the first time
// when the probe's time-out ran out (ocNamePending, without an address).
// Such a result is no check of the target (see TMonitorEngine and
// TTarget::Apply).
bool IsLookUpPending(const TProbeResult& R);

struct THistSample {
  TDateTime Time = 0;
  float RTT = 0;  // milliseconds; -1 for a check without answer
};

struct TMonEvent {
  TDateTime Time = 0;
  TEventKind Kind = ekChanged;
  QString Target;
  QString Address;
  double Duration = -1;  // days; negative = no duration
  QString Details;
};

// Maps an EventKindTexts entry back to its kind, ASCII letters compared
// without regard to case. Unknown text: Kind = ekChanged and false.
bool EventKindFromText(const QString& Text, TEventKind& Kind);
