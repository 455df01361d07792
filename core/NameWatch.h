#pragma once
// What the session makes of the engine's look-ups of host names: the
// addresses of each named target, the time of its last look-up, the phases
// in which its name server fails while the last addresses are still probed,
// and for targets checked at every address one row per address. Raises the
// events of address changes and of name-server failures; when the look-ups
// of all named targets fail at once, one event for all of them instead.
//
// Lives on the session's thread; front ends read it through const views.

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>

#include "DateTime.h"
#include "IpAddress.h"
#include "MonSettings.h"
#include "MonitorRecords.h"
#include "NameReport.h"
#include "Target.h"

class TTargetList;

// One address of a target checked at each of its addresses.
struct TAddressRow {
  TIpAddress Address;
  TTargetState State = tsUnknown;
  double LastRtt = -1;  // milliseconds, -1 without answer
  QString LastInfo;
  int32_t ConsecFail = 0;
  int32_t ConsecOk = 0;
  int64_t Sent = 0;
  int64_t Lost = 0;
  TDateTime LastCheck = 0;
};

// The name of one target as its look-ups went.
struct TNameStatus {
  int32_t Gen = 0;              // of the target these figures belong to
  QList<TIpAddress> Addresses;  // the last answer that holds
  uint64_t LookUps = 0;
  uint64_t Failures = 0;  // failed look-ups
  uint64_t Changes = 0;   // answers with other addresses
  // The name server fails while the last addresses are still probed.
  bool Failing = false;
  QString FailReason;
  TDateTime FailingSince = 0;
  // Its own event "Namensauflösung gescheitert" was given (not one of a
  // failure of all names at once), so its end is told too.
  bool FailureTold = false;
  QList<TAddressRow> Rows;  // targets checked at every address only
};

class TNameWatch {
 public:
  // What one batch of look-ups gave beside its events.
  struct TOutcome {
    bool Disturbed = false;  // the look-ups of all named targets fail
    QString Reason;          // why, as the first failure said
  };

  // Followed names wait this long for the look-ups of the other names
  // before a failure is told as their own: one round of look-ups, the
  // failure's re-resolve included.
  void SetRound(double Days) { FRoundDays = Days; }

  // The figures of target Id; null for a target given as an address or
  // before its first look-up.
  const TNameStatus* Status(int32_t Id) const;
  // Whether the look-ups of all named targets fail at once now.
  bool Disturbed() const { return FDisturbed; }

  // Takes the look-ups of one batch: the targets named so take the new
  // address at once, Events get the changes and phases (and the ends of
  // failures held back), Now is the session's time.
  TOutcome Follow(const QList<TNameReport>& Reports, TTargetList& Targets,
                  TDateTime Now, QList<TMonEvent>& Events);
  // The address checks of a result that reached its target.
  void TakeChecks(const TTarget& T, const TProbeResult& R,
                  const TMonSettings& S);
  // The last message of a target whose name server fails says so while its
  // checks are answered.
  void MarkLastInfo(TTargetList& Targets) const;
  // A new run: figures and phases start afresh.
  void Reset();

 private:
  struct TPending {  // a failure not yet told
    int32_t Id;
    TDateTime Since;
  };
  void TakeReport(const TNameReport& Report, TTarget& T, TNameStatus& S,
                  QList<TMonEvent>& Events);
  void TakeAnswer(const TNameReport& Report, TTarget& T, TNameStatus& S,
                  QList<TMonEvent>& Events);
  void TakeFailure(const TNameReport& Report, TTarget& T, TNameStatus& S);
  void Settle(TTargetList& Targets, TDateTime Now, QList<TMonEvent>& Events,
              TOutcome& Outcome);
  bool AllNamesFailing(const TTargetList& Targets) const;
  static void SyncRows(TNameStatus& S);
  void ForgetGone(const TTargetList& Targets);

  QHash<int32_t, TNameStatus> FStatus;
  QList<TPending> FPending;
  TDateTime FLastAnswer = 0;  // the last successful look-up of any name
  bool FDisturbed = false;
  double FRoundDays = 75.0 / SecsPerDay;
};

// True for a target given by a host name (not an IPv4 or IPv6 literal).
bool IsNamedTarget(const TTarget& T);
