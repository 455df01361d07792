// The monitoring session: start and end, the target commands with their
// events, the run and its update cycle, settings, and the files it keeps.
#include "MonitorSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QSet>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "AddressInput.h"
#include "Clock.h"
#include "CsvExchange.h"
#include "FileSink.h"
#include "IniFile.h"
#include "IpAddress.h"
#include "MinuteHistoryFile.h"

namespace {

const QString AllTargetsText = QStringLiteral("Alle Ziele");

QString LogTime(TDateTime Time) {
  return FormatDateTime(QStringLiteral("dd.MM.yyyy hh:mm:ss"), Time);
}

// The probe's reason when neither a ping socket nor a raw socket may be
// opened.
const QString IcmpUnavailableInfo = QStringLiteral("ICMP nicht verfügbar");

bool IsIcmpUnavailable(const TTarget& T, const TProbeResult& R) {
  return !R.Ok && T.Kind == ckIcmp && R.Info == IcmpUnavailableInfo;
}

// How to allow ICMP: ping sockets for the users' groups, or the raw socket
// for this program alone.
const QString PingGroupCommand =
    QStringLiteral("sudo sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"");

QString SetcapCommand() {
  const QString Program = QCoreApplication::instance()
                              ? QCoreApplication::applicationFilePath()
                              : QStringLiteral("kp-zentrovia");
  return QStringLiteral("sudo setcap cap_net_raw+ep ") + Program;
}

// The input as it is named in an event or a message: a pasted list of a
// megabyte would otherwise become one log line of that size.
QString ShortSource(const QString& Text) {
  return ShownText(BlankControlChars(Text), 200);
}

// Whether two folder texts name the same folder, as the file system sees
// it: on Linux "Protokoll" and "protokoll" are two folders; a link or a
// folder on a file system that ignores letter case may make two texts one.
bool SameFolder(const QString& A, const QString& B) {
  if (QDir::cleanPath(A) == QDir::cleanPath(B)) return true;
  struct stat First {};
  struct stat Second {};
  return stat(QFile::encodeName(A).constData(), &First) == 0 &&
         stat(QFile::encodeName(B).constData(), &Second) == 0 &&
         First.st_dev == Second.st_dev && First.st_ino == Second.st_ino;
}

// The details of a change event: what the target was before.
QString BeforeText(const TTarget& T) {
  return QStringLiteral("vorher: %1 (%2, %3)")
      .arg(ShownText(T.DisplayName()), ShownText(T.AddressText()),
           T.CheckText());
}

// A target's identity as SameAddress sees it: ASCII letters folded,
// nothing else.
QString IdentityKey(const QString& Address, TCheckKind Kind, uint16_t Port) {
  QString Key = Address;
  for (QChar& C : Key)
    if (C >= QLatin1Char('A') && C <= QLatin1Char('Z'))
      C = QChar(C.unicode() + ('a' - 'A'));
  return Key + QLatin1Char('|') + QString::number(int(Kind)) +
         QLatin1Char('|') + QString::number(Kind == ckTcp ? Port : 0);
}

// The name of a target's minutes in the history files: its identity, and
// for a second target of the same identity (a hand-edited INI file) its
// number among them, so that each keeps its own minutes.
QString HistoryKey(const TTarget& T, QHash<QString, int>& Seen) {
  QString Key = IdentityKey(T.Address, T.Kind, T.Port);
  if (const int N = ++Seen[Key]; N > 1) Key += QStringLiteral("#%1").arg(N);
  return Key;
}

bool SameSettings(const TMonSettings& A, const TMonSettings& B) {
  return A.IntervalSec == B.IntervalSec && A.TimeoutMs == B.TimeoutMs &&
         A.FailCount == B.FailCount && A.RecoverCount == B.RecoverCount &&
         A.WarnMs == B.WarnMs && A.AutoStart == B.AutoStart &&
         A.Beep == B.Beep && A.BringToFront == B.BringToFront &&
         A.RawLog == B.RawLog && A.RawKeepDays == B.RawKeepDays &&
         A.LogDir == B.LogDir && A.HistoryDays == B.HistoryDays &&
         A.KeepAddressMin == B.KeepAddressMin;
}

}  // namespace

TMonitorSession::TMonitorSession(TSetup Setup, QObject* Parent)
    : QObject(Parent),
      FSetup(std::move(Setup)),
      FFiles(FSetup.Files ? FSetup.Files : &DiskFiles()),
      FClock(FSetup.Clock ? FSetup.Clock : &SystemClock()),
      FLog(*FFiles),
      FRaw(*FFiles),
      FOwn(FSetup.Routes) {
  FSettings.SetDefaults(FSetup.DefaultLogDir);
}

TMonitorSession::~TMonitorSession() {
  if (FSource) FSource->Shutdown();
}

TDateTime TMonitorSession::Now() const { return FClock->Now(); }

double TMonitorSession::RunDuration() const {
  return double(FClock->MonotonicNs() - FStartMonotonic) / 1e9 / SecsPerDay;
}

void TMonitorSession::Status(const QString& Text) {
  Q_EMIT StatusMessage(Text);
}

// --- Start and end -----------------------------------------------------------

void TMonitorSession::Load() {
  if (FSetup.IniPath.isEmpty()) return;
  FLoadProblems.clear();
  if (QFileInfo::exists(FSetup.IniPath)) {
    const TMemIniFile Ini(FSetup.IniPath);
    if (!Ini.ReadProblem().isEmpty())
      FLoadProblems.append(
          QStringLiteral("Einstellungsdatei kann nicht gelesen werden: %1 (%2) "
                         "– es gelten die Vorgaben, und die Datei wird nicht "
                         "überschrieben.")
              .arg(QDir::toNativeSeparators(FSetup.IniPath),
                   Ini.ReadProblem()));
    FSettings.LoadFromIni(Ini, FSetup.DefaultLogDir);
    LoadTargetsFromIni(Ini, FTargets, Now());
    FViewState.LoadFromIni(Ini);
  }
  LoadMinuteHistory();
  if (const QString Problem = FLog.Load(FSettings.LogDir); !Problem.isEmpty())
    FLoadProblems.append(Problem);
  Q_EMIT TargetListChanged();
  Q_EMIT EventsChanged();
  Q_EMIT SettingsChanged();
}

void TMonitorSession::Begin() {
  if (FSettings.AutoStart && !FTargets.IsEmpty())
    StartMonitoring();  // says so itself
  else if (!FTargets.IsEmpty())
    Status(QStringLiteral(
        "Überwachung gestoppt – mit \"Überwachung starten\" (F5) beginnen."));
  else
    Status(
        QStringLiteral("Noch keine Ziele: Adresse eingeben und "
                       "\"Hinzufügen\" wählen (oder Eingabetaste)."));
}

void TMonitorSession::Finish() {
  if (FSource) {
    FSource->Shutdown();
    FSource.reset();
  }
  FlushMinutes(true);
  FlushLogs();
  // Nothing can show a status any more: what is lost now is said on
  // stderr, for the log of whoever started the program.
  if (FViewStateProvider || FSaveFailed)
    if (const QString Failure = Save(); !Failure.isEmpty())
      std::fprintf(stderr, "KP-Zentrovia: %s\n", qUtf8Printable(Failure));
  const qsizetype LostEvents = FLog.PendingLines().size();
  const qsizetype LostRaw = FRaw.Pending().size();
  if (LostEvents > 0 || LostRaw > 0)
    std::fprintf(stderr,
                 "KP-Zentrovia: beim Beenden nicht geschrieben und verloren: "
                 "%lld Zeile(n) des Ausfallprotokolls, %lld "
                 "Rohdatenzeile(n)\n",
                 static_cast<long long>(LostEvents),
                 static_cast<long long>(LostRaw));
}

void TMonitorSession::SetViewStateProvider(
    std::function<TViewState()> Provider) {
  FViewStateProvider = std::move(Provider);
}

QString TMonitorSession::OutageLogPath() const {
  return OutageLogPathIn(FSettings.LogDir);
}

QString TMonitorSession::RawLogPath(TDateTime Time) const {
  return RawLogPathIn(FSettings.LogDir, Time);
}

QString TMonitorSession::SystemInfoText() const {
  const int Count = FTargets.Count();
  const int ActiveCount = FTargets.ActiveCount();
  const QString Run =
      FRunning
          ? QStringLiteral("läuft seit ") +
                FormatDateTime(QStringLiteral("dd.MM.yyyy hh:mm"), FStartTime)
          : QStringLiteral("gestoppt");
  const QString Raw =
      FSettings.RawLog
          ? QDir::toNativeSeparators(
                QDir(FSettings.LogDir).filePath(QStringLiteral("Rohdaten")))
          : QStringLiteral("aus");
  return QStringList{
      QStringLiteral("Ziele         : %1 (%2 aktiv, %3 pausiert)")
          .arg(Count)
          .arg(ActiveCount)
          .arg(Count - ActiveCount),
      QStringLiteral("Überwachung   : ") + Run,
      QStringLiteral("Prüfung       : ") + FSettings.Summary(),
      QStringLiteral("Protokoll     : ") + OutageLogPath(),
      QStringLiteral("Rohdaten      : ") + Raw,
  }
      .join(QStringLiteral("\r\n"));
}

// --- Adding ------------------------------------------------------------------

int TMonitorSession::CreateTargets(const QStringList& Addresses,
                                   const QString& Name, TCheckKind Kind,
                                   uint16_t Port, TAddOutcome& Outcome) {
  int Added = 0;
  const TTargetState Initial = FRunning ? tsUnknown : tsStopped;
  const TDateTime Time = Now();
  for (const QString& Given : Addresses) {
    // Two spellings of one IPv6 address are one target.
    const QString Address = CanonicalAddress(BlankControlChars(Given));
    if (FTargets.IsFull() || FTargets.Find(Address, Kind, Port)) {
      ++Outcome.Skipped;
      continue;
    }
    Outcome.LastAdded = &FTargets.Create(
        Address, Addresses.size() == 1 ? BlankControlChars(Name) : QString(),
        Kind, Port, true, Initial, Time);
    ++Added;
  }
  Outcome.Added += Added;
  return Added;
}

TMonitorSession::TAddOutcome TMonitorSession::AddTargets(
    const QStringList& Addresses, const QString& Name, TCheckKind Kind,
    uint16_t Port, const QString& Source, bool InputTruncated) {
  TAddOutcome Outcome;
  Outcome.Truncated = InputTruncated;
  CreateTargets(Addresses, Name, Kind, Port, Outcome);
  AfterTargetsAdded(Outcome, Source);
  return Outcome;
}

void TMonitorSession::AfterTargetsAdded(const TAddOutcome& Outcome,
                                        const QString& Source) {
  const int Added = Outcome.Added;
  if (Added == 1)
    AddTargetEvent(*Outcome.LastAdded, ekAdded, Outcome.LastAdded->CheckText());
  else if (Added > 1)
    AddGlobalEvent(ekAdded, QStringLiteral("%1 Ziele").arg(Added),
                   ShortSource(Source), QString());
  if (Added > 0) {
    PushJobs();
    Save();
    Q_EMIT TargetListChanged();
  }

  QString Text = Added == 1
                     ? QStringLiteral("Ziel %1 hinzugefügt")
                           .arg(ShownText(Outcome.LastAdded->DisplayName()))
                     : QStringLiteral("%1 Ziele hinzugefügt").arg(Added);
  if (Outcome.Skipped > 0)
    Text += QStringLiteral(
                ", %1 übersprungen (bereits vorhanden oder mehr als %2 Ziele)")
                .arg(Outcome.Skipped)
                .arg(TTargetList::MaxTargets);
  if (Outcome.Truncated)
    Text += QStringLiteral(
                " – der Rest der Eingabe wurde nicht gelesen (höchstens %1 "
                "Ziele)")
                .arg(TTargetList::MaxTargets);
  if (FRunning || Added == 0)
    Text += QLatin1Char('.');
  else
    Text += QStringLiteral(" – Überwachung ist gestoppt, mit F5 starten.");
  Status(Text);
}

// --- Changing, removing, pausing ---------------------------------------------

bool TMonitorSession::ChangeTarget(TTarget& T, const QString& AnyAddress,
                                   const QString& AnyName, TCheckKind Kind,
                                   uint16_t Port) {
  const QString Address = CanonicalAddress(BlankControlChars(AnyAddress));
  const QString Name = BlankControlChars(AnyName);
  if (const TTarget* Other = FTargets.Find(Address, Kind, Port);
      Other && Other != &T) {
    Q_EMIT UserMessage(
        QStringLiteral("%1 wird bereits als \"%2\" überwacht.")
            .arg(ShownText(Address), ShownText(Other->DisplayName())));
    return false;
  }
  const bool Changed =
      !SameAddress(Address, T.Address) || Kind != T.Kind || Port != T.Port;
  if (!Changed && Name == T.Name) {
    Status(QStringLiteral("Keine Änderung."));
    return true;
  }

  const QString Before = BeforeText(T);
  T.Name = Name;
  // A corrected address may be probed again once the user resumes it.
  if (Changed && T.LastInfo == QString::fromUtf8(InvalidAddressNote))
    T.LastInfo.clear();
  if (Changed)
    T.Retarget(Address, Kind, Kind == ckTcp ? Port : 0,
               !T.Active  ? tsPaused
               : FRunning ? tsUnknown
                          : tsStopped,
               Now());
  AddTargetEvent(T, ekChanged, Before);
  PushJobs();
  Save();
  Q_EMIT TargetChanged(T.Id);
  Status(QStringLiteral("Ziel %1 geändert.").arg(ShownText(T.DisplayName())));
  return true;
}

void TMonitorSession::RemoveTarget(TTarget& T) {
  DropTarget(T);
  PushJobs();
  Save();
  Q_EMIT TargetListChanged();
  Status(QStringLiteral("Ziel entfernt."));
}

void TMonitorSession::DropTarget(TTarget& T) {
  QString Details =
      QStringLiteral("Statistik: %1 gesendet, %2 verloren, %3 Ausfälle")
          .arg(T.Sent)
          .arg(T.Lost)
          .arg(T.Outages);
  if (T.Down)
    Details += QStringLiteral(" – entfernt während eines Ausfalls (seit %1)")
                   .arg(LogTime(T.DownSince));
  AddTargetEvent(T, ekRemoved, Details);
  FTargets.Remove(&T);
}

void TMonitorSession::RemoveAllTargets() {
  const int Count = FTargets.Count();
  if (Count == 0) return;
  AddGlobalEvent(ekRemoved, QStringLiteral("%1 Ziele").arg(Count), QString(),
                 QStringLiteral("alle Ziele entfernt"));
  FTargets.Clear();
  PushJobs();  // a running probe source goes on with no orders
  Save();
  Q_EMIT TargetListChanged();
  Status(QStringLiteral("%1 Ziele entfernt.").arg(Count));
}

void TMonitorSession::TogglePause(TTarget& T) {
  const bool Pausing = T.Active;
  if (!Pausing && !IsValidAddress(T.Address)) {
    Q_EMIT UserMessage(
        QStringLiteral("Ungültige Adresse: \"%1\" – bitte zuerst "
                       "korrigieren (Adresse ändern, dann \"Übernehmen\").")
            .arg(ShortSource(T.Address)));
    return;
  }
  SetActive(T, !Pausing);
  Status((Pausing ? QStringLiteral("Ziel %1 pausiert.")
                  : QStringLiteral("Ziel %1 wird wieder geprüft."))
             .arg(ShownText(T.DisplayName())));
  PushJobs();
  Save();
  Q_EMIT TargetChanged(T.Id);
}

void TMonitorSession::SetActive(TTarget& T, bool Active) {
  if (Active == T.Active) return;
  if (!Active) {
    // Taken before ResetRuntime ends the outage.
    QString Details;
    if (T.Down)
      Details = QStringLiteral("während eines Ausfalls (seit %1, bisher %2)")
                    .arg(LogTime(T.DownSince),
                         FormatDuration(T.LastSample - T.DownSince));
    T.Active = false;
    T.ResetRuntime();
    T.SetState(tsPaused, Now());
    AddTargetEvent(T, ekPaused, Details);
  } else {
    T.Active = true;
    T.ResetRuntime();
    T.SetState(FRunning ? tsUnknown : tsStopped, Now());
    AddTargetEvent(T, ekResumed, QString());
  }
}

void TMonitorSession::ResetStats(TTarget& T) {
  T.ResetStats();
  Q_EMIT TargetsUpdated();
  Status(QStringLiteral("Statistik von %1 zurückgesetzt.")
             .arg(ShownText(T.DisplayName())));
}

void TMonitorSession::ResetAllStats() {
  for (const auto& T : FTargets.Items()) T->ResetStats();
  Q_EMIT TargetsUpdated();
  Status(QStringLiteral("Statistik aller Ziele zurückgesetzt."));
}

void TMonitorSession::SetEveryAddress(TTarget& T, bool EveryAddress,
                                      bool OneAddressEnough) {
  if (T.EveryAddress == EveryAddress && T.OneAddressEnough == OneAddressEnough)
    return;
  T.EveryAddress = EveryAddress;
  T.OneAddressEnough = OneAddressEnough;
  AddTargetEvent(T, ekChanged,
                 !EveryAddress ? QStringLiteral("geprüft an einer Adresse")
                 : OneAddressEnough
                     ? QStringLiteral("geprüft an allen Adressen, "
                                      "erreichbar, wenn eine Adresse antwortet")
                     : QStringLiteral("geprüft an allen Adressen"));
  Save();
  PushJobs();
  Q_EMIT TargetChanged(T.Id);
}

void TMonitorSession::SetReference(TTarget& T, bool Reference) {
  if (T.Reference == Reference) return;
  T.Reference = Reference;
  AddTargetEvent(T, ekChanged,
                 Reference ? QStringLiteral("als Referenzziel markiert")
                           : QStringLiteral("kein Referenzziel mehr"));
  Save();
  Q_EMIT TargetChanged(T.Id);
  Status(Reference ? QStringLiteral("%1 ist jetzt Referenzziel der eigenen "
                                    "Verbindung.")
                         .arg(T.DisplayName())
                   : QStringLiteral("%1 ist kein Referenzziel mehr.")
                         .arg(T.DisplayName()));
}

// --- The monitoring run ------------------------------------------------------

void TMonitorSession::PushJobs() {
  if (FSource) FSource->SetJobs(FTargets.Jobs());
}

void TMonitorSession::StartMonitoring() {
  if (FRunning || !FSetup.StartProbing) return;
  if (FTargets.IsEmpty()) {
    Q_EMIT UserMessage(
        QStringLiteral("Bitte zuerst mindestens ein Ziel hinzufügen."));
    return;
  }
  const TDateTime Time = Now();
  for (const auto& T : FTargets.Items()) {
    T->ResetRuntime();
    T->SetState(T->Active ? tsUnknown : tsPaused, Time);
  }
  const int ActiveCount = FTargets.ActiveCount();
  FStartTime = Time;
  FStartMonotonic = FClock->MonotonicNs();
  FClockWatch.Reset();
  FClockWatch.Look(*FClock);
  FIcmpUnavailableTold = false;
  FSource = FSetup.StartProbing(FTargets.Jobs(), FSettings.IntervalSec * 1000,
                                FSettings.TimeoutMs);
  FNames.Reset();
  FSource->SetNameOptions(NameOptions());
  FRunning = true;
  AddGlobalEvent(ekStart, AllTargetsText, QString(),
                 QStringLiteral("%1 aktive Ziele  ·  %2")
                     .arg(QString::number(ActiveCount), FSettings.Summary()));
  // A connection already lost at the start is told at once, not only with
  // the first results.
  FOwn.Reset();
  TOwnConnection::TOutcome Own;
  FOwn.JudgeRoute(Time, Own);
  RecordEvents(Own.Before);
  if (Own.Began && AlertsOnOutage()) Q_EMIT OwnConnectionLost(FOwn.Reason());
  Q_EMIT RunStateChanged(true);
  Q_EMIT TargetsUpdated();
  Status(QStringLiteral("Überwachung gestartet: %1 Ziele.").arg(ActiveCount));
}

void TMonitorSession::StopMonitoring(const QString& Reason) {
  if (!FRunning) return;
  if (FSource) {
    FSource->Shutdown();
    TakeAndApply();  // what was queued after the last tick
    FSource.reset();
  }
  FlushMinutes(true);
  FRunning = false;
  FOwn.Reset();  // the stop event ends a phase too

  const TDateTime Time = Now();
  QStringList DownNames;
  for (const auto& T : FTargets.Items()) {
    if (T->Down) DownNames.append(T->DisplayName());
    T->ResetRuntime();
    T->SetState(T->Active ? tsStopped : tsPaused, Time);
  }
  QString Details =
      Reason + QStringLiteral(", Laufzeit ") + FormatDuration(RunDuration());
  if (!DownNames.isEmpty())
    Details += QStringLiteral(" – zu diesem Zeitpunkt im Ausfall: ") +
               DownNames.join(QLatin1Char(','))
                   .replace(QLatin1Char(','), QStringLiteral(", "));
  AddGlobalEvent(ekStop, AllTargetsText, QString(), Details);
  FlushLogs();
  Q_EMIT RunStateChanged(false);
  Q_EMIT TargetsUpdated();
  Status(QStringLiteral("Überwachung gestoppt."));
}

void TMonitorSession::ToggleMonitoring() {
  if (FRunning)
    StopMonitoring(QStringLiteral("vom Anwender gestoppt"));
  else
    StartMonitoring();
}

void TMonitorSession::AdoptRun(std::unique_ptr<TProbeSource> Source,
                               TDateTime StartTime) {
  FSource = std::move(Source);
  FStartTime = StartTime;
  FStartMonotonic = FClock->MonotonicNs() -
                    std::llround((Now() - StartTime) * SecsPerDay * 1e9);
  FClockWatch.Reset();
  FClockWatch.Look(*FClock);
  FRunning = true;
  Q_EMIT RunStateChanged(true);
  Q_EMIT TargetsUpdated();
}

void TMonitorSession::Tick() {
  TakeAndApply();
  FlushMinutes(false);
}

// --- The minute aggregates ---------------------------------------------------

void TMonitorSession::LoadMinuteHistory() {
  if (FSetup.HistoryDir.isEmpty()) return;
  FHistory = std::make_unique<TMinuteHistoryFile>(FSetup.HistoryDir);
  QHash<QString, int32_t> ByKey;
  QHash<QString, int> Seen;
  const auto& Items = FTargets.Items();
  for (size_t I = 0; I < Items.size(); ++I) {
    Items[I]->Quality.SetHistoryDays(FSettings.HistoryDays);
    ByKey.insert(HistoryKey(*Items[I], Seen), int32_t(I));
  }
  const int64_t From =
      MinuteOf(Now()) -
      int64_t(FSettings.HistoryDays) * TMinuteRing::DayMinutes + 1;
  FLoadProblems += FHistory->Load(
      From, [&](const QString& Key) { return ByKey.value(Key, -1); },
      [&](int32_t Target, int64_t Minute, uint64_t Packed) {
        Items[size_t(Target)]->Quality.RestoreMinute(Minute, Packed);
      });
}

void TMonitorSession::FlushMinutes(bool All) {
  // A result arrives at most a time-out after its check began; the margin
  // covers the update cycle that takes it.
  const int64_t Due =
      All ? std::numeric_limits<int64_t>::max()
          : MinuteOf(Now() - double(FSettings.TimeoutMs + 2000) / MSecsPerDay);
  if (!All && Due == FMinutesDue) return;
  if (!All) FMinutesDue = Due;
  std::map<int64_t, std::vector<TMinuteHistoryFile::TEntry>> ByMinute;
  std::vector<std::pair<int64_t, uint64_t>> Closed;
  QHash<QString, int> Seen;
  for (const auto& T : FTargets.Items()) {
    T->Quality.SetHistoryDays(FSettings.HistoryDays);
    T->Quality.CloseMinuteBefore(Due);
    Closed.clear();
    T->Quality.TakeClosedMinutes(Closed);
    if (!FHistory) continue;  // the demo keeps its minutes in memory only
    const QString Key = HistoryKey(*T, Seen);
    for (const auto& [Minute, Packed] : Closed)
      ByMinute[Minute].push_back({Key, Packed});
  }
  if (!FHistory) return;
  for (const auto& [Minute, Entries] : ByMinute) {
    const QString Failure = FHistory->Append(Minute, Entries);
    if (Failure.isEmpty()) {
      FHistoryFailureTold = false;
    } else if (!FHistoryFailureTold) {
      FHistoryFailureTold = true;  // once until a write succeeds again
      Status(QStringLiteral("Verlauf konnte nicht geschrieben werden: %1 (%2)")
                 .arg(QDir::toNativeSeparators(FHistory->Folder()), Failure));
    }
  }
  const QDate Today = TMinuteHistoryFile::DayOfMinute(MinuteOf(Now()));
  if (Today != FHistoryCleaned) {
    FHistoryCleaned = Today;
    FHistory->DeleteBefore(Today.addDays(-FSettings.HistoryDays));
  }
}

void TMonitorSession::TakeAndApply() {
  if (!FSource) return;
  FollowNames();
  ApplyResults(FSource->TakeResults());
  if (!FSource) return;  // a follower may have stopped the run
  for (const QString& Notice : FSource->TakeNotices()) {
    Status(Notice);
    Q_EMIT UserMessage(Notice);
  }
}

TNameOptions TMonitorSession::NameOptions() const {
  TNameOptions Options = FSetup.NameTiming;
  Options.KeepMs = uint64_t(FSettings.KeepAddressMin) * 60000;
  return Options;
}

// Before the results, so that a result probed at a new address follows its
// event "Adresse geändert".
void TMonitorSession::FollowNames() {
  const TNameOptions Options = NameOptions();
  FNames.SetRound(
      double(Options.ResolvedFreshMs + Options.FailedFreshMs + 5000) /
      MSecsPerDay);
  QList<TMonEvent> Events;
  const TNameWatch::TOutcome Outcome =
      FNames.Follow(FSource->TakeNameReports(), FTargets, Now(), Events);
  RecordEvents(Events);
  if (Outcome.Disturbed && AlertsOnOutage())
    Q_EMIT NameResolutionDisturbed(Outcome.Reason);
}

void TMonitorSession::FollowClock() {
  const double Step = FClockWatch.Look(*FClock);
  if (Step == 0) return;
  for (const auto& T : FTargets.Items()) T->ShiftTimes(Step);
  FStartTime += Step;
  FOwn.ShiftTimes(Step);
  NoteClockStep(Step);
}

void TMonitorSession::NoteClockStep(double Days) {
  const QString Details =
      QStringLiteral(
          "Systemuhr um %1 %2 – Dauern, Ausfallzeiten und Verfügbarkeit "
          "zählen ohne den Sprung weiter")
          .arg(FormatDuration(std::abs(Days)),
               Days > 0 ? QStringLiteral("vorgestellt")
                        : QStringLiteral("zurückgestellt"));
  AddGlobalEvent(ekChanged, QStringLiteral("Systemuhr"), QString(), Details);
  Status(Details + QLatin1Char('.'));
}

bool TMonitorSession::Place(const TProbeResult& R, TDateTime& Time) const {
  // Not during a run the clock is followed in, nor from a source without
  // the stamp (the demo).
  if (!FRunning || R.Monotonic == 0) return false;
  Time = FClockWatch.WallAt(R.Monotonic);
  // Stamped under the clock as it reads now: kept exactly.
  return std::abs(Time - R.Time) * SecsPerDay > TClockWatch::StepThresholdSec;
}

void TMonitorSession::ApplyResults(const QList<TProbeResult>& Given) {
  if (FRunning) FollowClock();
  QList<TProbeResult> Results = Given;  // shared until a time moves
  for (qsizetype I = 0; I < Given.size(); ++I)
    if (TDateTime Placed = 0; Place(Given[I], Placed)) Results[I].Time = Placed;
  const TDateTime Time = Now();
  TOwnConnection::TOutcome Own;
  if (FRunning) FOwn.JudgeRoute(Time, Own);

  QList<TMonEvent> Events;
  QList<TOwnConnection::TNewOutage> NewOutages;
  QList<TOutageReturn> Returns;
  bool IcmpUnavailable = false;
  static const QMetaMethod AppliedSignal =
      QMetaMethod::fromSignal(&TMonitorSession::ResultsApplied);
  const bool Followed = isSignalConnected(AppliedSignal);
  QList<TProbeResult> Applied;
  if (Followed) Applied.reserve(Results.size());
  for (const TProbeResult& R : Results) {
    // Orders issued before a removal, a pause or a change of address, kind
    // or port come back stale and must not touch the target.
    TTarget* T = FTargets.ById(R.Id);
    if (!T || !T->Active || R.Gen != T->Gen) continue;
    // A probe the system does not let run says nothing about the target:
    // no check took place, so it is neither counted nor an outage.
    if (IsIcmpUnavailable(*T, R)) {
      T->LastInfo = R.Info;
      IcmpUnavailable = true;
      continue;
    }
    // Neither is a look-up still running: the target only shows it, and
    // no raw-data line or follower counts it as an unanswered check.
    if (IsLookUpPending(R)) {
      T->Apply(R, FSettings, Events);
      continue;
    }
    const bool WasDown = T->Down;
    const qsizetype First = Events.size();
    T->Apply(R, FSettings, Events);
    // Apply raises at most one event: the outage or the return, if any.
    const bool Raised = Events.size() > First;
    if (!WasDown && T->Down)
      NewOutages.append({T, Raised ? First : -1});
    else if (WasDown && !T->Down)
      Returns.append({T->Id, Raised ? Events[First].Duration : 0.0});
    FNames.TakeChecks(*T, R, FSettings);
    if (FSettings.RawLog) FRaw.Buffer(*T, R);
    if (Followed) Applied.append(R);
  }
  FNames.MarkLastInfo(FTargets);
  if (FRunning)
    FOwn.JudgeBatch(FTargets, NewOutages, Returns, Events, Time, FSettings,
                    Own);
  QList<int32_t> AlertIds =
      FRunning ? FOwn.TakeOverdue(FTargets, Time) : QList<int32_t>();
  if (Results.isEmpty() && !Own.Changed() && AlertIds.isEmpty()) return;

  if (Own.Changed()) {
    // The start of a phase reads before the outages it explains, its end
    // after the returns that end it; still one append for the batch.
    QList<TMonEvent> All = Own.Before;
    All += Events;
    All += Own.After;
    RecordEvents(All);
  } else {
    RecordEvents(Events);
  }
  if (IcmpUnavailable) TellIcmpUnavailable();
  FlushLogs();
  if (!Applied.isEmpty()) Q_EMIT ResultsApplied(Applied);
  Q_EMIT TargetsUpdated();
  if (!AlertsOnOutage()) return;
  if (Own.Began) Q_EMIT OwnConnectionLost(FOwn.Reason());
  // Once per batch, however many went down.
  for (const auto& O : NewOutages) AlertIds.append(O.Target->Id);
  if (!AlertIds.isEmpty()) Q_EMIT OutageAlert(AlertIds);
  if (!Returns.isEmpty()) Q_EMIT ReturnAlert(Returns);
  if (Own.Ended) Q_EMIT OwnConnectionRestored(Own.Duration);
}

bool TMonitorSession::AlertsOnOutage() const {
  return FSource && FSource->AlertsOnOutage();
}

void TMonitorSession::TellIcmpUnavailable() {
  if (FIcmpUnavailableTold) return;
  FIcmpUnavailableTold = true;  // once per run
  AddGlobalEvent(ekIcmpUnavailable, QStringLiteral("ICMP-Ziele"), QString(),
                 QStringLiteral("Die ICMP-Ziele werden nicht geprüft. "
                                "Freigabe: %1 oder %2")
                     .arg(PingGroupCommand, SetcapCommand()));
  Q_EMIT UserMessage(
      QStringLiteral(
          "ICMP nicht verfügbar: Das System erlaubt diesem Programm keine "
          "ICMP-Prüfungen (Ping). Die ICMP-Ziele werden nicht geprüft und "
          "nicht als Ausfall gewertet; TCP-Prüfungen laufen weiter.\n\n"
          "Eine der beiden Freigaben genügt:\n\n"
          "%1\n(Ping-Sockets für alle Benutzer, bis zum Neustart des "
          "Systems; dauerhaft in /etc/sysctl.d/). Die Überwachung setzt "
          "danach binnen Sekunden von selbst wieder ein.\n\n"
          "%2\n(nur dieses Programm; wirkt nach einem Neustart des "
          "Programms)")
          .arg(PingGroupCommand, SetcapCommand()));
}

// --- Settings ----------------------------------------------------------------

void TMonitorSession::ApplySettings(const TMonSettings& S) {
  const bool FolderChanged = !SameFolder(S.LogDir, FSettings.LogDir);
  // Lines still waiting for a folder that failed belong to raw data the
  // user no longer wants; their failure must not go on being reported.
  if (!S.RawLog) FRaw.Clear();
  FSettings = S;
  if (FSource) {
    FSource->SetTiming(FSettings.IntervalSec * 1000, FSettings.TimeoutMs);
    FSource->SetNameOptions(NameOptions());
  }
  Save();
  Q_EMIT SettingsChanged();
  Q_EMIT TargetsUpdated();
  if (FolderChanged)
    Status(QStringLiteral("Einstellungen gespeichert. Neue Ereignisse "
                          "werden in ") +
           OutageLogPath() + QStringLiteral(" protokolliert."));
  else
    Status(QStringLiteral("Einstellungen gespeichert: ") + FSettings.Summary());
}

// --- Reloading the INI file --------------------------------------------------

TMonitorSession::TReloadOutcome TMonitorSession::Reload() {
  TReloadOutcome Outcome;
  if (FSetup.IniPath.isEmpty()) {
    Outcome.Failure = QStringLiteral("Es gibt keine Einstellungsdatei.");
    return Outcome;
  }
  Outcome.Failure = IniReadFailure(FSetup.IniPath);
  if (!Outcome.Failure.isEmpty()) return Outcome;

  // An editor that truncates the file and then writes it must not be
  // caught in between.
  const TSettledIni Read = ReadSettledIni(FSetup.IniPath);
  const TMemIniFile& Ini = *Read.Ini;
  const QString Shown = QDir::toNativeSeparators(FSetup.IniPath);
  // A file that is not read whole (too large, or swapped for a pipe since
  // the check) must not empty the target list.
  if (!Ini.ReadProblem().isEmpty()) {
    Outcome.Failure =
        QStringLiteral(
            "Die Einstellungsdatei %1 kann nicht gelesen werden (%2).")
            .arg(Shown, Ini.ReadProblem());
    return Outcome;
  }
  const QList<TTargetEntry> Entries = ReadTargetEntries(Ini);
  const TReloadCheck Check =
      CheckReloadedIni(Read, Entries, FRunning && !FTargets.IsEmpty());
  if (Check.Defect != rdNone) {
    Outcome.Defect = Check.Defect;
    Outcome.Failure = ReloadDefectText(Check, Shown);
    return Outcome;
  }
  Outcome.SettingsChanged = ReloadSettings(Ini);
  FViewState.LoadFromIni(Ini);  // kept for the next save as the file has it
  ReloadTargets(Entries, Outcome);
  Outcome.Done = true;
  Outcome.Text = QStringLiteral(
                     "Einstellungsdatei neu gelesen: %1 %2 hinzugefügt, "
                     "%3 entfernt, %4 geändert, %5 unverändert")
                     .arg(Outcome.Added)
                     .arg(Outcome.Added == 1 ? QStringLiteral("Ziel")
                                             : QStringLiteral("Ziele"))
                     .arg(Outcome.Removed)
                     .arg(Outcome.Changed)
                     .arg(Outcome.Kept);
  Outcome.Text += Outcome.SettingsChanged
                      ? QStringLiteral("; Einstellungen geändert: ") +
                            FSettings.Summary() + QLatin1Char('.')
                      : QStringLiteral("; Einstellungen unverändert.");
  Status(Outcome.Text);
  return Outcome;
}

bool TMonitorSession::ReloadSettings(const TMemIniFile& Ini) {
  TMonSettings S;
  S.LoadFromIni(Ini, FSetup.DefaultLogDir);
  if (SameSettings(S, FSettings)) return false;
  FSettings = S;
  if (FSource) {
    FSource->SetTiming(FSettings.IntervalSec * 1000, FSettings.TimeoutMs);
    FSource->SetNameOptions(NameOptions());
  }
  Q_EMIT SettingsChanged();
  return true;
}

void TMonitorSession::ReloadTargets(const QList<TTargetEntry>& Entries,
                                    TReloadOutcome& Outcome) {
  // The session's targets by identity, in list order, so that targets the
  // file names twice pair up in order.
  QHash<QString, QList<TTarget*>> Unpaired;
  for (const auto& T : FTargets.Items())
    Unpaired[IdentityKey(T->Address, T->Kind, T->Port)].append(T.get());

  const TDateTime Time = Now();
  std::vector<const TTarget*> Order;
  Order.reserve(size_t(Entries.size()));
  QSet<const TTarget*> Staying;  // paired or new
  QList<TTarget*> Added;
  for (const TTargetEntry& E : Entries) {
    QList<TTarget*>& Candidates =
        Unpaired[IdentityKey(E.Address, E.Kind, E.Port)];
    if (!Candidates.isEmpty()) {
      TTarget* T = Candidates.takeFirst();
      bool Changed = Rename(*T, E);
      if (E.Active != T->Active) {
        SetActive(*T, E.Active);
        Changed = true;
      }
      if (E.EveryAddress != T->EveryAddress ||
          E.OneAddressEnough != T->OneAddressEnough) {
        T->EveryAddress = E.EveryAddress;
        T->OneAddressEnough = E.OneAddressEnough;
        Changed = true;
      }
      ++(Changed ? Outcome.Changed : Outcome.Kept);
      Staying.insert(T);
      Order.push_back(T);
      continue;
    }
    const TTargetState State = !E.Active  ? tsPaused
                               : FRunning ? tsUnknown
                                          : tsStopped;
    TTarget& T = FTargets.Create(E.Address, E.Name, E.Kind, E.Port, E.Active,
                                 State, Time);
    T.EveryAddress = E.EveryAddress;
    T.OneAddressEnough = E.OneAddressEnough;
    if (!E.ValidAddress) T.LastInfo = QString::fromUtf8(InvalidAddressNote);
    Added.append(&T);
    Staying.insert(&T);
    Order.push_back(&T);
  }

  QList<TTarget*> Gone;
  for (const auto& T : FTargets.Items())
    if (!Staying.contains(T.get())) Gone.append(T.get());
  for (TTarget* T : Gone) DropTarget(*T);
  Outcome.Removed = int(Gone.size());
  Outcome.Added = int(Added.size());
  FTargets.Reorder(Order);

  if (Added.size() == 1)
    AddTargetEvent(*Added.first(), ekAdded, Added.first()->CheckText());
  else if (Added.size() > 1)
    AddGlobalEvent(ekAdded, QStringLiteral("%1 Ziele").arg(Added.size()),
                   QStringLiteral("Einstellungsdatei"), QString());

  PushJobs();
  Q_EMIT TargetListChanged();
  Q_EMIT TargetsUpdated();
}

bool TMonitorSession::Rename(TTarget& T, const TTargetEntry& E) {
  if (T.Name == E.Name && T.Address == E.Address) return false;
  const QString Before = BeforeText(T);
  T.Name = E.Name;
  T.Address = E.Address;  // the same address, perhaps in other letters
  AddTargetEvent(T, ekChanged, Before);
  return true;
}

// --- Events and files --------------------------------------------------------

void TMonitorSession::RecordEvents(const QList<TMonEvent>& Events) {
  if (Events.isEmpty()) return;
  const QString Failure = FLog.Record(Events, FSettings.LogDir);
  Q_EMIT EventsChanged();
  if (!Failure.isEmpty()) Status(Failure);
}

void TMonitorSession::AddGlobalEvent(TEventKind Kind, const QString& TargetText,
                                     const QString& AddressText,
                                     const QString& Details) {
  RecordEvents({{.Time = Now(),
                 .Kind = Kind,
                 .Target = TargetText,
                 .Address = AddressText,
                 .Details = Details}});
}

void TMonitorSession::AddTargetEvent(const TTarget& T, TEventKind Kind,
                                     const QString& Details) {
  AddGlobalEvent(Kind, T.DisplayName(), T.AddressText(), Details);
}

void TMonitorSession::FlushLogs() {
  // Outage-log lines left over from a failed append need not wait for the
  // next event: every batch, the stop and the end try them again.
  if (const QString Failure = FLog.WritePending(FSettings.LogDir);
      !Failure.isEmpty())
    Status(Failure);
  if (const QString Failure = FRaw.Flush(FSettings.LogDir); !Failure.isEmpty())
    Status(Failure);
  TellDroppedLines(FLog.TakeDropNotice());
  TellDroppedLines(FRaw.TakeDropNotice());
  if (FSettings.RawLog)
    FRaw.PruneOnceADay(FSettings.LogDir, FSettings.RawKeepDays, Now());
}

// Lost log lines are told once as they begin to be lost, and once more
// with their count when writing works again.
void TMonitorSession::TellDroppedLines(const QString& Notice) {
  if (Notice.isEmpty()) return;
  Status(Notice);
  Q_EMIT UserMessage(Notice);
}

QString TMonitorSession::Save() {
  if (FSetup.IniPath.isEmpty()) return {};
  if (FViewStateProvider) FViewState = FViewStateProvider();
  // A failed save changes nothing on disk (the file is replaced whole or not
  // at all); the user is told, and the next save tries again.
  try {
    TMemIniFile Ini(FSetup.IniPath);
    FViewState.SaveSkinToIni(Ini);
    FSettings.SaveToIni(Ini);
    SaveTargetsToIni(Ini, FTargets);
    FViewState.SaveTablesToIni(Ini);
    FFiles->WriteIni(Ini);
    FSaveFailed = false;
    return {};
  } catch (const std::exception& Error) {
    FSaveFailed = true;
    const QString Failure =
        QStringLiteral("Einstellungen konnten nicht gespeichert werden: ") +
        QString::fromUtf8(Error.what());
    Status(Failure);
    return Failure;
  }
}

QString TMonitorSession::LogFolderToOpen() {
  if (FSetup.IniPath.isEmpty()) return {};  // a session that keeps no files
  // Always an absolute local path: the folder comes from the INI file and
  // must never be taken for a link.
  const QString Folder = QDir(FSettings.LogDir).absolutePath();
  QDir().mkpath(Folder);
  return QDir::toNativeSeparators(Folder);
}

QString TMonitorSession::IniFileToOpen() {
  if (FSetup.IniPath.isEmpty()) return {};
  // Saving first gives the editor the current state, and a file at all on a
  // first start.
  Save();
  return FSetup.IniPath;
}

// --- CSV exchange ------------------------------------------------------------

QString TMonitorSession::ExportTable(const QString& FileName,
                                     const QList<QStringList>& Rows) {
  const QString Failure = WriteExportFile(FileName, TableCsvLines(Rows));
  if (Failure.isEmpty()) {
    Status(QStringLiteral("Exportiert nach ") +
           QDir::toNativeSeparators(FileName));
    return {};
  }
  return QStringLiteral("Datei konnte nicht geschrieben werden: %1 (%2)")
      .arg(QDir::toNativeSeparators(FileName), Failure);
}

void TMonitorSession::ExportTargetList(const QString& FileName) {
  QStringList Lines;
  Lines.reserve(FTargets.Count() + 1);
  Lines.append(QString::fromUtf8(TargetListHeader));
  for (const auto& T : FTargets.Items()) Lines.append(TargetListLine(*T));
  const QString Failure = WriteExportFile(FileName, Lines);
  if (!Failure.isEmpty()) {
    Q_EMIT UserMessage(
        QStringLiteral("Datei konnte nicht geschrieben werden: %1 (%2)")
            .arg(QDir::toNativeSeparators(FileName), Failure));
    return;
  }
  Status(QStringLiteral("%1 Ziele exportiert nach %2")
             .arg(FTargets.Count())
             .arg(QDir::toNativeSeparators(FileName)));
}

TMonitorSession::TAddOutcome TMonitorSession::ImportTargets(
    const QString& FileName) {
  TAddOutcome Outcome;
  QByteArray Bytes;
  QString Reason;
  if (!ReadImportFile(FileName, Bytes, Reason)) {
    Q_EMIT UserMessage(QStringLiteral("Datei kann nicht gelesen werden: ") +
                       Reason);
    return Outcome;
  }
  const QString Text = DecodeImportText(Bytes);
  // A binary file would give targets made of junk; nothing is added.
  if (!IsTextFileContent(Text)) {
    Q_EMIT UserMessage(
        QStringLiteral("Datei kann nicht gelesen werden: %1 (keine Textdatei)")
            .arg(QDir::toNativeSeparators(FileName)));
    return Outcome;
  }
  for (const QString& Line : SplitTextLines(Text)) {
    TImportLine Entry;
    if (!ParseImportLine(Line, Entry)) continue;
    // A full list takes nothing more: the rest is not expanded at all.
    if (FTargets.IsFull()) {
      Outcome.Truncated = true;
      break;
    }
    QStringList Addresses;
    try {
      TAddressList List = ParseAddressList(Entry.Address);
      Addresses = std::move(List.Addresses);
      Outcome.Truncated = Outcome.Truncated || List.Truncated;
    } catch (const EAddressInputError&) {
      ++Outcome.Unreadable;
      continue;
    }
    // A line with text but no address names nothing the user can monitor;
    // it counts as unreadable rather than vanishing without a word.
    if (Addresses.isEmpty()) {
      ++Outcome.Unreadable;
      continue;
    }
    CreateTargets(Addresses, Entry.Name, Entry.Kind, Entry.Port, Outcome);
  }

  const QString Name = QFileInfo(FileName).fileName();
  AfterTargetsAdded(Outcome, Outcome.Added == 1
                                 ? Name
                                 : QStringLiteral("Import aus ") + Name);
  if (Outcome.Unreadable > 0)
    Q_EMIT UserMessage(
        QStringLiteral(
            "%1 Zeilen konnten nicht gelesen werden (ungültige Adresse).")
            .arg(Outcome.Unreadable));
  return Outcome;
}
