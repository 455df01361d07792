#pragma once
// TTarget, what the program knows of one monitored target.

#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

#include "IpAddress.h"
#include "LinkQuality.h"
#include "MonSettings.h"
#include "MonitorRecords.h"

// One monitored target: identity, state machine, statistics and the ring of
// the last 3600 samples. Lives on the user-interface thread only.
//
// The ring keeps each sample in 8 bytes and takes its memory as it fills, a
// block of 240 samples at a time. HistoryItem gives the sample back with its
// time to within 16 microseconds (of samples less than about 400 days older
// than the newest) and its response time to within 8 millionths of the
// value (17 significant bits: exact for values such as 2.5, 7.25 or 150
// and for -1), far below what the chart and the tables show.
//
// Apply takes a result of a name look-up still in progress
// (IsLookUpPending) only as the last message: no count, no history, no
// state change.
class TTarget {
 public:
  static constexpr int32_t HistoryCapacity = 3600;

  TTarget();
  TTarget(const TTarget&) = delete;
  TTarget& operator=(const TTarget&) = delete;

 private:
  static constexpr int32_t HistoryBlock = 240;
  static constexpr int32_t HistoryBlocks = HistoryCapacity / HistoryBlock;
  // Packed samples: time since FHistBase in the upper 40 bits, the response
  // time in the lower 24 (see uTarget.cpp).
  std::array<std::unique_ptr<uint64_t[]>, HistoryBlocks> FHistory;
  TDateTime FHistBase = 0;
  int32_t FHistStart = 0;
  int32_t FHistCount = 0;
  bool FHistoryKept = true;

 public:
  int32_t Id = 0;
  int32_t Gen = 0;
  QString Address;
  QString Name;
  TCheckKind Kind = ckIcmp;
  uint16_t Port = 0;
  bool Active = true;
  // The address in use, as the last result with an address had it: IP is
  // the IPv4 number (0 for none or IPv6), IpAddress either family.
  uint32_t IP = 0;
  TIpAddress IpAddress;
  TTargetState State = tsStopped;
  TDateTime StateSince = 0;
  int32_t ConsecFail = 0;
  int32_t ConsecOk = 0;
  int32_t ConsecSlow = 0;
  int32_t ConsecFast = 0;
  TDateTime FailStreakStart = 0;
  TDateTime OkStreakStart = 0;
  bool Down = false;
  bool Slow = false;
  TDateTime DownSince = 0;
  TDateTime StatsSince = 0;
  int64_t Sent = 0;
  int64_t Lost = 0;
  double RttSum = 0;
  int64_t RttCount = 0;
  double RttMin = -1;
  double RttMax = -1;
  double LastRtt = -1;
  int32_t Outages = 0;
  double DownTotal = 0;
  double Monitored = 0;
  TDateTime LastSample = 0;
  TDateTime LastOk = 0;
  QString LastInfo;
  // Stands for the machine's own connection (the gateway, the upstream DNS
  // server): when every reference target is in outage, the session blames
  // the connection, not the targets.
  bool Reference = false;
  // For a host name with several addresses: checked at each (the state is
  // the worst of them, or with OneAddressEnough the best).
  bool EveryAddress = false;
  bool OneAddressEnough = false;
  // How long the last look-up of its host name took (milliseconds); -1
  // before the first and for a target given as an address.
  double LookUpMs = -1;
  // The outcome LastInfo tells of (ocNone when LastInfo is empty).
  TOutcomeKind LastOutcome = ocNone;
  // Jitter, spread, loss runs, MOS and the minute aggregates (LinkQuality.h).
  TLinkQuality Quality;

  QString DisplayName() const;
  // The address, and for TCP ":" and the port; an IPv6 literal then in
  // brackets, "[2001:db8::1]:443".
  QString AddressText() const;
  // IpAddress for IPv6, else IP (none when 0).
  TIpAddress AddressInUse() const;
  QString CheckText() const;
  TProbeJob Job() const;
  // Points the target at another address, check kind or port: the results
  // of orders issued before no longer count (a new generation), the resolved
  // address is forgotten, the run-time state machine and the statistics
  // start afresh, and the target shows State from Time on.
  void Retarget(const QString& AAddress, TCheckKind AKind, uint16_t APort,
                TTargetState AState, TDateTime Time);
  void ResetStats();
  void ResetRuntime();
  void SetState(TTargetState AState, TDateTime Time);
  // Sets LastOutcome and LastInfo together.
  void NoteOutcome(TOutcomeKind Kind, const QString& Info);
  // Moves every time the target keeps by Days: the wall clock was set, and
  // the times are to read as the clock reads now, durations unchanged.
  void ShiftTimes(double Days);
  // Kept is the default; false drops the ring and keeps no samples from
  // now on, nor minute aggregates (a front end without a chart: the agent
  // with tens of thousands of targets would hold 28 kB of ring and 11 kB of
  // minutes a day each). The statistics stay.
  void SetHistoryKept(bool Kept);
  void Apply(const TProbeResult& R, const TMonSettings& S,
             QList<TMonEvent>& Events);
  double AvgRtt() const;
  double LossPercent() const;
  double DownTimeTotal() const;
  double Availability() const;
  int32_t HistoryCount() const;
  THistSample HistoryItem(int32_t I) const;
  float HistoryRtt(int32_t I) const;  // HistoryItem(I).RTT, quicker

 private:
  void AddEvent(QList<TMonEvent>& Events, TEventKind Kind, TDateTime Time,
                double Duration, const QString& Details) const;
  // The steps of Apply, in the order it runs them.
  void AccountTime(const TProbeResult& R, const TMonSettings& S);
  void PushHistory(const TProbeResult& R);
  uint64_t& HistorySlot(int32_t Position);
  void RebaseHistory(TDateTime Time);
  void ApplySuccess(const TProbeResult& R, const TMonSettings& S,
                    QList<TMonEvent>& Events);
  void ApplyFailure(const TProbeResult& R, const TMonSettings& S,
                    QList<TMonEvent>& Events);
  void UpdateState(TDateTime Time);
  static QString SlowDetails(double Rtt, int32_t WarnMs);
};
