#pragma once
// The vocabulary of the monitoring core: enumerations, records, display texts,
// the text and CSV routines, the monitoring settings, the per-target state
// machine and the background engine. Knows nothing of widgets (Qt6::Core only).

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "IpAddress.h"
#include "LinkQuality.h"
#include "NameReport.h"

class TMemIniFile;

// ---------------------------------------------------------------------------
// Date-times: local wall-clock time as days since 30 Dec 1899, the fraction
// being the time of day. Durations are days. 0 means "not set".
// ---------------------------------------------------------------------------
using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;
constexpr double SecsPerDay = 86400.0;

TDateTime Now();
class QDate;
class QDateTime;
class QTime;
TDateTime DateTimeFromQt(const QDateTime& Value);
QDateTime DateTimeToQt(TDateTime Value);

// The calendar day and wall-clock time of a date-time, and back, counted
// directly: no time-zone look-up (a system call per text with 2000 targets)
// and no shift of a wall-clock time inside a daylight-saving gap.
void SplitDateTime(TDateTime Value, QDate& Date, QTime& Time);
TDateTime DateTimeFromParts(const QDate& Date, const QTime& Time);

// The time separator of the user's regional settings (":" in German settings),
// taken from the locale's short time format.
QChar TimeSeparator();

// Formats Value with a Qt date-time pattern in which every ':' stands for the
// regional time separator, e.g. "dd.MM.yyyy hh:mm:ss".
QString FormatDateTime(const QString& Pattern, TDateTime Value);

// Formats a number with a fixed count of decimals using the regional decimal
// separator and never a group separator.
QString FormatFixed(double Value, int Decimals);

// Milliseconds of the monotonic system clock (for timeouts and status expiry).
uint64_t TickCount64();

// ---------------------------------------------------------------------------
// Enumerations (ordinals are significant: texts are indexed by them and the
// outage log stores event kinds as texts).
// ---------------------------------------------------------------------------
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
extern const std::array<const char*, 18> EventKindTexts;
extern const std::array<const char*, 2> CheckKindTexts;

// ---------------------------------------------------------------------------
// Records: plain values, copied with their texts.
// ---------------------------------------------------------------------------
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

// Invariant: Ok == (RTT >= 0 && Info.isEmpty()).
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
  // The probed address: Address for IPv6, else IP (none when 0).
  TIpAddress ProbedAddress() const;
  // The monotonic clock (MonotonicNowNs) at Time; 0 = not known. Lets the
  // session place a result stamped before a step of the wall clock.
  int64_t Monotonic = 0;
  // Each address of an order checked at every address (EveryAddress), in
  // the order of the name's answer; empty otherwise.
  QList<TAddressCheck> Checks;
};

// The Info of a result whose host name was still being looked up for the
// first time when the probe's time-out ran out: "Namensauflösung läuft …".
// Such a result is no check of the target (see TMonitorEngine and
// TTarget::Apply).
QString LookUpPendingText();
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

// ---------------------------------------------------------------------------
// Text and CSV routines.
// ---------------------------------------------------------------------------

// "–" without answer, "< 1 ms", "2,5 ms" below 10, "124 ms" from 10 on.
QString FormatRtt(double Rtt);

// "" for a negative value; "59 s", "2 min 05 s", "1 h 00 min", "1 T 01 h".
// Seconds are rounded as by WholeSeconds, lower units are cut off.
QString FormatDuration(double Days);

// A duration in days as whole seconds, rounded half to even.
int64_t WholeSeconds(double Days);

// The text as one CSV field: enclosed in double quotes, inner quotes doubled.
QString CsvQuote(const QString& Text);

// Control characters (codes below 32, and 127) replaced by blanks: text
// that enters the program (edits, imports, the INI file) must never carry a
// line break or a NUL into a one-line file format. Unchanged text is not
// copied.
QString BlankControlChars(const QString& Text);
bool HasControlChars(const QString& Text);
// Text as a cell, a title or a message shows it: at most MaxChars
// characters, "…" marking a cut. A name or an address from a hand-edited
// INI file may be a megabyte long, which no one reads and which costs a
// text layout seconds at every repaint.
QString ShownText(const QString& Text, qsizetype MaxChars = 256);

// Splits one line at Separator, honouring double quotes anywhere in a field.
// Always returns at least one field; no blanks are trimmed.
QStringList SplitCsvLine(const QString& Line, QChar Separator);

// Raised by AppendLinesUtf8 when the folder or file cannot be made or written.
class EFileWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Appends Lines (each followed by CR LF) to FileName in one write. A new file
// gets the UTF-8 byte-order mark and, when Header is not empty, the header
// line first. Does nothing at all for an empty Lines. Missing folders are
// created. Existing content is never rewritten. Throws EFileWriteError.
void AppendLinesUtf8(const QString& FileName, const QString& Header,
                     const QStringList& Lines);

// Maps an EventKindTexts entry back to its kind, ASCII letters compared
// without regard to case. Unknown text: Kind = ekChanged and false.
bool EventKindFromText(const QString& Text, TEventKind& Kind);

// ---------------------------------------------------------------------------
// Monitoring settings (INI sections "Ueberwachung", "Benachrichtigung",
// "Protokoll").
// ---------------------------------------------------------------------------
struct TMonSettings {
  int32_t IntervalSec = 1;   // 1 … 3600
  int32_t TimeoutMs = 1000;  // 100 … 10000
  int32_t FailCount = 3;     // 1 … 100
  int32_t RecoverCount = 2;  // 1 … 100
  int32_t WarnMs = 0;        // 0 … 60000, 0 = no slowness detection
  bool AutoStart = true;
  bool Beep = true;
  bool BringToFront = false;
  bool RawLog = false;
  int32_t RawKeepDays = 30;  // 0 … 3650, 0 = keep for ever
  QString LogDir;
  // Front-end alerts: notifications of the desktop, and a window that goes
  // to the tray when closed (monitoring goes on) instead of ending.
  bool DesktopNotify = true;
  bool CloseToTray = false;
  // A host name whose look-up fails is still probed at its last addresses
  // for this long after its last successful look-up (0 … 10080, 0 = not).
  int32_t KeepAddressMin = 60;
  int32_t HistoryDays = 1;  // 1 … 7: the minute aggregates kept

  void SetDefaults(const QString& DefaultFolder);
  void Clamp();
  // Never fails: bad or missing values fall back to their defaults, numbers
  // are clamped, a blank folder becomes DefaultFolder.
  void LoadFromIni(const TMemIniFile& Ini, const QString& DefaultFolder);
  void SaveToIni(TMemIniFile& Ini) const;
  // "Intervall 1 s · Timeout 1000 ms · Ausfall nach 3, OK nach 2 Prüfungen"
  QString Summary() const;
};

// ---------------------------------------------------------------------------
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
// ---------------------------------------------------------------------------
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
  // Moves every time the target keeps by Days: the wall clock was set, and
  // the times are to read as the clock reads now, durations unchanged.
  void ShiftTimes(double Days);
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

// ---------------------------------------------------------------------------
// The background engine of one monitoring run: once per interval every order
// is probed, all of them in flight at once on one probing thread, and the
// results are queued for the owner.
//
// A cycle lasts as long as its slowest probe, that is about the time-out when
// a target is silent, however many are; the next cycle starts one interval
// after this one began, or at once when this one took longer. Every order of
// a cycle yields exactly one result.
//
// Host names are looked up beside the probing thread and kept for 60 s after
// a success and 10 s after a failure (per exact address text; IPv4 and IPv6
// literals need none). A name takes the first address the system gives,
// of either family, in the order of /etc/gai.conf; when that changes
// family, the next look-up simply points the probes at the new address.
// A probe never waits for a name server longer than its own time-out:
// - a name whose last look-up succeeded is probed at its last address while
//   a new look-up runs;
// - a name that has not been resolved yet in this run waits for its look-up
//   up to the time-out; if it is still running then, the result says
//   "Namensauflösung läuft …" (IsLookUpPending), which is no check of the
//   target: TTarget::Apply counts nothing for it. Once the look-up has
//   failed, results say "Name nicht auflösbar" and count as failures;
// - a name whose last look-up failed waits for the next look-up in the same
//   way and says "Name nicht auflösbar" if that is still running.
//
// TCP needs a descriptor per probe in flight. The engine raises the soft
// RLIMIT_NOFILE to the hard limit when the TCP orders need it; when even that
// is too low, the TCP probes of a cycle take turns, and TakeNotices hands out
// one German notice about it.
// ---------------------------------------------------------------------------
class TProbeLoop;
class TNameResolver;
struct TProbeOutcome;

class TMonitorEngine {
 public:
  struct TResolveEntry {
    uint32_t IP = 0;  // the IPv4 number; 0 after a failure or for IPv6
    bool Ok = false;
    uint64_t Tick = 0;   // TickCount64 when the look-up ended
    TIpAddress Address;  // either family
    // Every address of the last answer that holds, in its order.
    QList<TIpAddress> Addresses;
    uint64_t GoodTick = 0;    // TickCount64 of the last successful look-up
    bool LastFailed = false;  // the last look-up failed, Addresses kept
  };

  // Starts the thread at once; the first cycle begins without a wait.
  TMonitorEngine(const QList<TProbeJob>& Jobs, int32_t IntervalMs,
                 int32_t TimeoutMs);
  // Shuts down (if the owner has not) and waits for the thread.
  ~TMonitorEngine();
  TMonitorEngine(const TMonitorEngine&) = delete;
  TMonitorEngine& operator=(const TMonitorEngine&) = delete;

  // Both take effect at the start of the next cycle.
  void SetJobs(const QList<TProbeJob>& Jobs);
  void SetTiming(int32_t IntervalMs, int32_t TimeoutMs);
  // The interval and time-out in force for the next cycle (ms).
  std::pair<int32_t, int32_t> Timing() {
    std::lock_guard Guard(FLock);
    return {FIntervalMs, FTimeoutMs};
  }
  // All queued results in the order they finished; empties the queue.
  QList<TProbeResult> TakeResults();
  // German notices for the user that arose since the last call, each given
  // once per engine (so far only: too few descriptors for the TCP orders).
  QStringList TakeNotices();
  // The look-ups that ended since the last call, in order.
  QList<TNameReport> TakeNameReports();
  // Takes effect at the start of the next cycle.
  void SetNameOptions(const TNameOptions& Options);
  // Stops at once: probes in flight are dropped with their results, queued
  // look-ups are forgotten and a look-up in progress is not waited for.
  // Results queued before stay for TakeResults.
  void Shutdown();

 private:
  struct TOrder {  // a probe order with its address parsed once
    TProbeJob Job;
    bool Literal = false;  // an IPv4 or IPv6 address, no name
    TIpAddress Address;
  };
  enum class TProbeState : uint8_t { Held, Probing, Done };
  struct THeld {
    int32_t Index;
    int64_t Deadline;  // steady ns
  };

  void Execute();
  void Step();
  void StartCycle(int64_t Now);
  void TakeOrders();
  void Dispatch(int32_t Index, int64_t Now);
  void StartProbe(int32_t Index, const TIpAddress& Address);
  void Complete(int32_t Index, bool Ok, double Rtt, const QString& Info);
  void HandleAnswers();
  void ProbeName(int32_t Index, const TResolveEntry& Entry);
  void StartEveryAddress(int32_t Index, const QList<TIpAddress>& Addresses);
  void CompleteCheck(int32_t Check, const TProbeOutcome& Outcome);
  void CompleteEveryAddress(int32_t Index);
  void Finished(const TProbeOutcome& Outcome);
  bool Fresh(const TResolveEntry& Entry) const;
  void ExpireHeld(int64_t Now);
  void FinishPass();
  void CheckDescriptors();
  void NoticeDescriptors(int32_t TcpLimit);
  void AddNotice(const QString& Text);
  void Recover();
  TDateTime CycleNow() const;

  std::mutex FLock;  // guards the fields up to FTimeoutMs
  QList<TProbeJob> FJobs;
  uint64_t FJobsVersion = 1;
  QList<TProbeResult> FResults;
  QStringList FNotices;
  int32_t FIntervalMs = 1000;
  int32_t FTimeoutMs = 1000;
  QList<TNameReport> FNameReports;
  TNameOptions FNameOptions;
  std::atomic<bool> FTerminated{false};

  // The engine thread's own state.
  std::unique_ptr<TProbeLoop> FLoop;  // Wake also from Shutdown
  std::unique_ptr<TNameResolver> FResolver;
  QHash<QString, TResolveEntry> FCache;
  QHash<QString, bool> FResolving;  // names with a look-up running
  std::vector<TOrder> FOrders;
  uint64_t FOrdersVersion = 0;
  int32_t FTcpOrders = 0;
  bool FDescriptorNoticeGiven = false;

  // The cycle in progress.
  bool FCycleActive = false;
  std::vector<TProbeResult> FCycle;  // one per order, filled as probes end
  std::vector<TProbeState> FCycleState;
  int32_t FCycleRemaining = 0;
  int32_t FCycleIntervalMs = 1000;
  int32_t FCycleTimeoutMs = 1000;
  TNameOptions FCycleNames;  // FNameOptions as the cycle began
  int64_t FCycleBase = 0;    // steady ns: when the cycle was due
  int64_t FNextCycle = 0;    // steady ns
  std::deque<THeld> FHeld;   // waiting for their names, in deadline order
  QHash<QString, std::vector<int32_t>> FHeldByName;
  QList<TProbeResult> FFinished;  // results not yet queued
  // The address checks of orders checked at every address: their probe
  // tags follow the orders' (FCycle.size() + index); each order's checks
  // are contiguous, Left of them still running.
  struct TCheckSlot {
    int32_t Order;
    TAddressCheck Check;
  };
  struct TCheckGroup {
    int32_t First;
    int32_t Count;
    int32_t Left;
  };
  std::vector<TCheckSlot> FChecks;
  QHash<int32_t, TCheckGroup> FCheckGroups;  // by order
  // Local time and steady clock at the start of the cycle: a probe's start
  // time is taken from these, as reading the local time zone per probe
  // would cost more than the probe.
  TDateTime FCycleClock = 0;
  int64_t FCycleSteady = 0;
  int64_t FCycleMonotonic = 0;  // MonotonicNowNs, for the results' stamps

  std::thread FThread;  // last: starts after every other member exists
};
