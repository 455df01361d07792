// The monitoring session: start and end, the target commands with their
// events, the run and its update cycle, settings, and the files it keeps.
#include "MonitorSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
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
#include "DateTime.h"
#include "FileSink.h"
#include "IniFile.h"
#include "IpAddress.h"
#include "MinuteHistoryFile.h"
#include "MinuteHistoryLoad.h"
#include "MonSettings.h"
#include "MonitorRecords.h"
#include "ProbeOutcomeKind.h"
#include "Target.h"
#include "TextFormat.h"

namespace {

// Neither a ping socket nor a raw socket may be opened.
bool IsIcmpUnavailable(const TTarget& T, const TProbeResult& R) {
  return !R.Ok && T.Kind == ckIcmp && R.Outcome == ocIcmpUnavailable;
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

}  // namespace

TMonitorSession::TMonitorSession(TSetup Setup, QObject* Parent)
    : QObject(Parent),
      FSetup(std::move(Setup)),
      FFiles(FSetup.Files ? FSetup.Files : &DiskFiles()),
      FClock(FSetup.Clock ? FSetup.Clock : &SystemClock()),
      FLog(*FFiles),
      FRaw(*FFiles),
      FOwn(FSetup.Routes),
      FPathLog(*FFiles) {
  qRegisterMetaType<TOutcome>();
  qRegisterMetaType<TTargetChanges>();
  FSettings.SetDefaults(FSetup.DefaultLogDir);
  // The cycle runs for the session's whole life, run or not: it costs
  // nothing without a probe source, and followers of CycleEnded (the
  // agent's cycle histogram) see the same pace in either case.
  if (FSetup.CycleMs > 0) {
    FCycle.setInterval(FSetup.CycleMs);
    connect(&FCycle, &QTimer::timeout, this, &TMonitorSession::Tick);
    FCycle.start();
  }
  FTargets.SetHistoryKept(FSetup.KeepHistory);
}

TMonitorSession::~TMonitorSession() {
  // Before anything goes: the reader posts its end to this object.
  FHistoryLoad.reset();
  FCycle.stop();
  if (FSource) FSource->Shutdown();
}

TDateTime TMonitorSession::Now() const { return FClock->Now(); }

TOutcome TMonitorSession::Tell(const TOutcome& Outcome) {
  if (!Outcome.Text.isEmpty()) Q_EMIT Message(Outcome);
  return Outcome;
}

double TMonitorSession::RunDuration() const {
  return double(FClock->MonotonicNs() - FStartMonotonic) / 1e9 / SecsPerDay;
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
    FAlertSettings.LoadFromIni(Ini);
    FRules.LoadGlobalFromIni(Ini);
    TakeTargetRules(
        LoadTargetsFromIni(Ini, FTargets, Now(), FSetup.TakesTarget));
    if (!FAlertSettings.WindowsProblem.isEmpty())
      FLoadProblems.append(WindowsProblemText(FAlertSettings.WindowsProblem,
                                              QStringLiteral("alle Ziele")));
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
  FCycle.stop();
  if (FSource) {
    FSource->Shutdown();
    FSource.reset();
  }
  // What was read is not lost either way; what this run added goes to the
  // files after it.
  if (FHistoryLoad) {
    FHistoryLoad->Stop();
    TakeMinuteHistory();
  }
  FlushMinutes(true);
  FlushLogs();
  // Nothing can show a status any more: what is lost now is said on
  // stderr, for the log of whoever started the program.
  if (FViewStateGiven || FSaveFailed)
    if (const TOutcome Saved = Save(); !Saved.Ok())
      std::fprintf(stderr, "KP-Zentrovia: %s\n", qUtf8Printable(Saved.Text));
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

void TMonitorSession::SetViewState(const TViewState& State) {
  FViewState = State;
  FViewStateGiven = true;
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
    Outcome.LastAddedId =
        FTargets
            .Create(Address,
                    Addresses.size() == 1 ? BlankControlChars(Name) : QString(),
                    Kind, Port, true, Initial, Time)
            .Id;
    Outcome.AddedIds.append(Outcome.LastAddedId);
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

void TMonitorSession::AfterTargetsAdded(TAddOutcome& Outcome,
                                        const QString& Source) {
  const int Added = Outcome.Added;
  const TTarget* Last = FTargets.ById(Outcome.LastAddedId);
  if (Added == 1)
    AddTargetEvent(*Last, ekAdded, Last->CheckText());
  else if (Added > 1)
    AddGlobalEvent(ekAdded, QStringLiteral("%1 Ziele").arg(Added),
                   ShortSource(Source), QString());
  if (Added > 0) {
    PushJobs();
    Save();
    Q_EMIT TargetListChanged();
  }

  QString Text = Added == 1 ? QStringLiteral("Ziel %1 hinzugefügt")
                                  .arg(ShownText(Last->DisplayName()))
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
  static_cast<TOutcome&>(Outcome) = Status(Text);
}

// --- Changing, removing, pausing ---------------------------------------------

TOutcome TMonitorSession::ChangeTarget(int32_t Id, const QString& AnyAddress,
                                       const QString& AnyName, TCheckKind Kind,
                                       uint16_t Port) {
  TTarget* Found = FTargets.ById(Id);
  if (!Found) return {};
  TTarget& T = *Found;
  const QString Address = CanonicalAddress(BlankControlChars(AnyAddress));
  const QString Name = BlankControlChars(AnyName);
  if (const TTarget* Other = FTargets.Find(Address, Kind, Port);
      Other && Other != &T)
    return Refuse(
        QStringLiteral("%1 wird bereits als \"%2\" überwacht.")
            .arg(ShownText(Address), ShownText(Other->DisplayName())));
  const bool Changed =
      !SameAddress(Address, T.Address) || Kind != T.Kind || Port != T.Port;
  if (!Changed && Name == T.Name)
    return Status(QStringLiteral("Keine Änderung."));

  const QString Before = BeforeText(T);
  const QString AddressBefore = T.AddressText();
  T.Name = Name;
  // A corrected address may be probed again once the user resumes it.
  if (Changed && T.LastOutcome == ocInvalidAddress)
    T.NoteOutcome(ocNone, QString());
  if (Changed)
    T.Retarget(Address, Kind, Kind == ckTcp ? Port : 0,
               !T.Active  ? tsPaused
               : FRunning ? tsUnknown
                          : tsStopped,
               Now());
  // Targets behind it stay behind it at its new address.
  if (Changed) FRules.RenameParent(AddressBefore, T.AddressText());
  AddTargetEvent(T, ekChanged, Before);
  PushJobs();
  Save();
  Q_EMIT TargetChanged(T.Id);
  return Status(
      QStringLiteral("Ziel %1 geändert.").arg(ShownText(T.DisplayName())));
}

TOutcome TMonitorSession::RemoveTarget(int32_t Id) {
  TTarget* T = FTargets.ById(Id);
  if (!T) return {};
  DropTarget(*T);
  PushJobs();
  Save();
  Q_EMIT TargetListChanged();
  return Status(QStringLiteral("Ziel entfernt."));
}

void TMonitorSession::DropTarget(TTarget& T) {
  QString Details =
      QStringLiteral("Statistik: %1 gesendet, %2 verloren, %3 Ausfälle")
          .arg(T.Sent)
          .arg(T.Lost)
          .arg(T.Outages);
  if (T.Down)
    Details += QStringLiteral(" – entfernt während eines Ausfalls (seit %1)")
                   .arg(FormatEventTime(T.DownSince));
  AddTargetEvent(T, ekRemoved, Details);
  FRules.Forget(T.Id);
  FTargets.Remove(&T);
}

TOutcome TMonitorSession::RemoveAllTargets() {
  const int Count = FTargets.Count();
  if (Count == 0) return {};
  AddGlobalEvent(ekRemoved, QStringLiteral("%1 Ziele").arg(Count), QString(),
                 QStringLiteral("alle Ziele entfernt"));
  FRules.ForgetAll();
  FTargets.Clear();
  PushJobs();  // a running probe source goes on with no orders
  Save();
  Q_EMIT TargetListChanged();
  return Status(QStringLiteral("%1 Ziele entfernt.").arg(Count));
}

TOutcome TMonitorSession::TogglePause(int32_t Id) {
  TTarget* Found = FTargets.ById(Id);
  if (!Found) return {};
  TTarget& T = *Found;
  const bool Pausing = T.Active;
  if (!Pausing && !IsValidAddress(T.Address))
    return Refuse(
        QStringLiteral("Ungültige Adresse: \"%1\" – bitte zuerst "
                       "korrigieren (Adresse ändern, dann \"Übernehmen\").")
            .arg(ShortSource(T.Address)));
  SetActive(T, !Pausing);
  const TOutcome Told =
      Status((Pausing ? QStringLiteral("Ziel %1 pausiert.")
                      : QStringLiteral("Ziel %1 wird wieder geprüft."))
                 .arg(ShownText(T.DisplayName())));
  PushJobs();
  Save();
  Q_EMIT TargetChanged(T.Id);
  return Told;
}

void TMonitorSession::SetActive(TTarget& T, bool Active) {
  if (Active == T.Active) return;
  if (!Active) {
    // Taken before ResetRuntime ends the outage.
    QString Details;
    if (T.Down)
      Details = QStringLiteral("während eines Ausfalls (seit %1, bisher %2)")
                    .arg(FormatEventTime(T.DownSince),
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

TOutcome TMonitorSession::ResetStats(int32_t Id) {
  TTarget* T = FTargets.ById(Id);
  if (!T) return {};
  T->ResetStats();
  FRules.ResetStats(Id);
  Q_EMIT TargetsUpdated({{Id}, false, false});
  return Status(QStringLiteral("Statistik von %1 zurückgesetzt.")
                    .arg(ShownText(T->DisplayName())));
}

TOutcome TMonitorSession::ResetAllStats() {
  for (TTarget* T : FTargets.Items()) {
    T->ResetStats();
    FRules.ResetStats(T->Id);
  }
  Q_EMIT TargetsUpdated({{}, true, false});
  return Status(QStringLiteral("Statistik aller Ziele zurückgesetzt."));
}

TOutcome TMonitorSession::SetEveryAddress(int32_t Id, bool EveryAddress,
                                          bool OneAddressEnough) {
  OneAddressEnough = OneAddressEnough && EveryAddress;
  TTarget* Found = FTargets.ById(Id);
  if (!Found || (Found->EveryAddress == EveryAddress &&
                 Found->OneAddressEnough == OneAddressEnough))
    return {};
  TTarget& T = *Found;
  T.EveryAddress = EveryAddress;
  T.OneAddressEnough = OneAddressEnough;
  const QString How = !EveryAddress ? QStringLiteral("geprüft an einer Adresse")
                      : OneAddressEnough
                          ? QStringLiteral(
                                "geprüft an allen Adressen, "
                                "erreichbar, wenn eine Adresse antwortet")
                          : QStringLiteral("geprüft an allen Adressen");
  AddTargetEvent(T, ekChanged, How);
  Save();
  PushJobs();
  Q_EMIT TargetChanged(T.Id);
  return Status(QStringLiteral("%1: %2.").arg(ShownText(T.DisplayName()), How));
}

TOutcome TMonitorSession::SetReference(int32_t Id, bool Reference) {
  TTarget* Found = FTargets.ById(Id);
  if (!Found || Found->Reference == Reference) return {};
  TTarget& T = *Found;
  T.Reference = Reference;
  AddTargetEvent(T, ekChanged,
                 Reference ? QStringLiteral("als Referenzziel markiert")
                           : QStringLiteral("kein Referenzziel mehr"));
  Save();
  Q_EMIT TargetChanged(T.Id);
  return Status(Reference ? QStringLiteral("%1 ist jetzt Referenzziel der "
                                           "eigenen Verbindung.")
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
    Refuse(QStringLiteral("Bitte zuerst mindestens ein Ziel hinzufügen."));
    return;
  }
  const TDateTime Time = Now();
  for (TTarget* T : FTargets.Items()) {
    T->ResetRuntime();
    T->SetState(T->Active ? tsUnknown : tsPaused, Time);
  }
  const int ActiveCount = FTargets.ActiveCount();
  FStartTime = Time;
  FStartMonotonic = FClock->MonotonicNs();
  FClockWatch.Reset();
  FClockWatch.Look(*FClock);
  FIcmpUnavailableTold = false;
  FRules.ResetRun();
  FSource = FSetup.StartProbing(FTargets.Jobs(), FSettings.IntervalSec * 1000,
                                FSettings.TimeoutMs);
  FNames.Reset();
  FSource->SetNameOptions(NameOptions());
  FRunning = true;
  AddGlobalEvent(ekStart, AllTargetsEventName, QString(),
                 QStringLiteral("%1 aktive Ziele  ·  %2")
                     .arg(QString::number(ActiveCount), FSettings.Summary()));
  // A connection already lost at the start is told at once, not only with
  // the first results.
  FOwn.Reset();
  FPaths.Restart(FTargets);
  FOwnTraces.clear();
  TOwnConnection::TOutcome Own;
  FOwn.JudgeRoute(Time, Own);
  RecordEvents(Own.Before);
  if (Own.Began && AlertsOnOutage()) Q_EMIT OwnConnectionLost(FOwn.Reason());
  JudgeMaintenance();
  Q_EMIT RunStateChanged(true);
  Q_EMIT TargetsUpdated(TTargetChanges::Every());
  Status(QStringLiteral("Überwachung gestartet: %1 Ziele.").arg(ActiveCount));
}

void TMonitorSession::StopMonitoring(const QString& Reason) {
  if (!FRunning) return;
  if (FSource) {
    FSource->Shutdown();
    TakeAndApply();  // what was queued after the last tick
    FSource.reset();
  }
  // What was read is not lost either way; what this run added goes to the
  // files after it.
  if (FHistoryLoad) {
    FHistoryLoad->Stop();
    TakeMinuteHistory();
  }
  FlushMinutes(true);
  FRunning = false;
  FOwn.Reset();  // the stop event ends a phase too
  FRules.ResetRun();

  const TDateTime Time = Now();
  QStringList DownNames;
  for (TTarget* T : FTargets.Items()) {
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
  AddGlobalEvent(ekStop, AllTargetsEventName, QString(), Details);
  FlushLogs();
  Q_EMIT RunStateChanged(false);
  Q_EMIT TargetsUpdated(TTargetChanges::Every());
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
  Q_EMIT TargetsUpdated(TTargetChanges::Every());
}

void TMonitorSession::Tick() {
  QElapsedTimer Took;
  Took.start();
  TakeAndApply();
  FlushMinutes(false);
  Q_EMIT CycleEnded(double(Took.nsecsElapsed()) / 1e9);
}

// --- The minute aggregates ---------------------------------------------------

void TMonitorSession::LoadMinuteHistory() {
  if (FSetup.HistoryDir.isEmpty()) return;
  QStringList Keys;
  QHash<QString, int> Seen;
  for (const auto& T : FTargets.Items()) {
    T->Quality.SetHistoryDays(FSettings.HistoryDays);
    Keys.append(HistoryKey(*T, Seen));
  }
  const int64_t From =
      MinuteOf(Now()) -
      int64_t(FSettings.HistoryDays) * TMinuteRing::DayMinutes + 1;
  FHistoryLoad = std::make_unique<TMinuteHistoryLoad>(
      FSetup.HistoryDir, Keys, From, FSettings.HistoryDays, [this] {
        QMetaObject::invokeMethod(
            this, [this] { TakeMinuteHistory(); }, Qt::QueuedConnection);
      });
}

void TMonitorSession::AwaitMinuteHistory() {
  if (FHistoryLoad) TakeMinuteHistory();
}

void TMonitorSession::TakeMinuteHistory() {
  if (!FHistoryLoad) return;  // handed over already (at Finish)
  TMinuteHistoryLoad::TResult Read = FHistoryLoad->Take();
  FHistoryLoad.reset();
  QHash<QString, TTarget*> ByKey;
  QHash<QString, int> Seen;
  for (const auto& T : FTargets.Items()) ByKey.insert(HistoryKey(*T, Seen), T);
  for (qsizetype I = 0; I < Read.Keys.size(); ++I)
    if (TTarget* T = ByKey.value(Read.Keys[I]))
      T->Quality.RestoreMinutes(std::move(Read.Minutes[size_t(I)]));
  FHistory = std::move(Read.File);
  for (const QString& Problem : Read.Problems) {
    FLoadProblems.append(Problem);
    Warn(Problem);
  }
  AppendMinutes(FPendingMinutes);
  FPendingMinutes.clear();
  Q_EMIT MinuteHistoryLoaded();
}

void TMonitorSession::FlushMinutes(bool All) {
  // A result arrives at most a time-out after its check began; the margin
  // covers the update cycle that takes it.
  const int64_t Due =
      All ? std::numeric_limits<int64_t>::max()
          : MinuteOf(Now() - double(FSettings.TimeoutMs + 2000) / MSecsPerDay);
  if (!All && Due == FMinutesDue) return;
  if (!All) FMinutesDue = Due;
  const bool Kept = FHistory || FHistoryLoad;  // the demo keeps none
  TMinutesToWrite ByMinute;
  std::vector<std::pair<int64_t, uint64_t>> Closed;
  QHash<QString, int> Seen;
  for (const auto& T : FTargets.Items()) {
    T->Quality.SetHistoryDays(FSettings.HistoryDays);
    T->Quality.CloseMinuteBefore(Due);
    Closed.clear();
    T->Quality.TakeClosedMinutes(Closed);
    if (!Kept) continue;
    const QString Key = HistoryKey(*T, Seen);
    for (const auto& [Minute, Packed] : Closed)
      ByMinute[Minute].push_back({Key, Packed});
  }
  if (FHistoryLoad) {
    for (auto& [Minute, Entries] : ByMinute) {
      auto& Pending = FPendingMinutes[Minute];
      Pending.insert(Pending.end(), Entries.begin(), Entries.end());
    }
    return;
  }
  if (!FHistory) return;
  AppendMinutes(ByMinute);
  const QDate Today = TMinuteHistoryFile::DayOfMinute(MinuteOf(Now()));
  if (Today != FHistoryCleaned) {
    FHistoryCleaned = Today;
    FHistory->DeleteBefore(Today.addDays(-FSettings.HistoryDays));
  }
}

void TMonitorSession::AppendMinutes(const TMinutesToWrite& ByMinute) {
  if (!FHistory) return;
  for (const auto& [Minute, Entries] : ByMinute) {
    const QString Failure = FHistory->Append(Minute, Entries);
    if (Failure.isEmpty()) {
      FHistoryFailureTold = false;
    } else if (!FHistoryFailureTold) {
      FHistoryFailureTold = true;  // once until a write succeeds again
      Warn(QStringLiteral("Verlauf konnte nicht geschrieben werden: %1 (%2)")
               .arg(QDir::toNativeSeparators(FHistory->Folder()), Failure));
    }
  }
}

void TMonitorSession::TakeAndApply() {
  if (!FSource) return;
  FollowNames();
  ApplyResults(FSource->TakeResults());
  if (!FSource) return;  // a follower may have stopped the run
  TakePathTraces();
  RequestDueTraces();
  // A notice about the probing is seen in the status line and
  // acknowledged.
  for (const QString& Notice : FSource->TakeNotices()) {
    Warn(Notice);
    Refuse(Notice);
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
  FRules.ShiftTimes(Step);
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
  // Before the results: those of a maintenance that began now count to it.
  TAlertRules::TOutcome Rules;
  if (FRunning) FRules.JudgeMaintenance(FTargets, Time, FAlertSettings, Rules);

  QList<TMonEvent> Events;
  QList<TOwnConnection::TNewOutage> NewOutages;
  QList<TOutageReturn> Returns;
  bool IcmpUnavailable = false;
  static const QMetaMethod AppliedSignal =
      QMetaMethod::fromSignal(&TMonitorSession::ResultsApplied);
  const bool Followed = isSignalConnected(AppliedSignal);
  QList<TProbeResult> Applied;
  if (Followed) Applied.reserve(Results.size());
  TTargetChanges Changes;
  Changes.Ids.reserve(Results.size());
  for (const TProbeResult& R : Results) {
    // Orders issued before a removal, a pause or a change of address, kind
    // or port come back stale and must not touch the target.
    TTarget* T = FTargets.ById(R.Id);
    if (!T || !T->Active || R.Gen != T->Gen) continue;
    Changes.Ids.append(T->Id);
    // A probe the system does not let run says nothing about the target:
    // no check took place, so it is neither counted nor an outage.
    if (IsIcmpUnavailable(*T, R)) {
      T->NoteOutcome(R.Outcome, R.Info);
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
    const TTargetState WasState = T->State;
    const qsizetype First = Events.size();
    const double MonitoredBefore = T->Monitored;
    const double DownBefore = T->DownTimeTotal();
    T->Apply(R, FSettings, Events);
    Changes.StatesChanged = Changes.StatesChanged || T->State != WasState;
    FRules.Account(*T, MonitoredBefore, DownBefore);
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
  if (FRunning) {
    // Flapping counts every change, also those the own connection explains.
    FRules.NoteChanges(FTargets, NewOutages, Returns, Time, FAlertSettings,
                       Events, Rules);
    FOwn.JudgeBatch(FTargets, NewOutages, Returns, Events, Time, FSettings,
                    Own);
    FRules.JudgeBatch(FTargets, NewOutages, Returns, Events, Time, FSettings,
                      FAlertSettings, Rules);
  }
  if (FRunning) RequestOutageTraces(NewOutages, Own);
  QList<int32_t> AlertIds =
      FRunning ? FOwn.TakeOverdue(FTargets, Time) : QList<int32_t>();
  AlertIds += Rules.Overdue;
  if (Results.isEmpty() && !Own.Changed() && AlertIds.isEmpty() &&
      Rules.Events.isEmpty() && Events.isEmpty())
    return;

  if (Own.Changed() || !Rules.Events.isEmpty()) {
    // The start of a phase or a maintenance reads before the outages it
    // explains, its end after the returns that end it; still one append
    // for the batch.
    QList<TMonEvent> All = Own.Before;
    All += Rules.Events;
    All += Events;
    All += Own.After;
    RecordEvents(All);
  } else {
    RecordEvents(Events);
  }
  if (Rules.MaintenanceEnded) Save();
  if (IcmpUnavailable) TellIcmpUnavailable();
  FlushLogs();
  if (!Applied.isEmpty()) Q_EMIT ResultsApplied(Applied);
  Q_EMIT TargetsUpdated(Changes);
  if (!AlertsOnOutage()) return;
  if (Own.Began) Q_EMIT OwnConnectionLost(FOwn.Reason());
  if (!Rules.Unstable.isEmpty()) Q_EMIT UnstableAlert(Rules.Unstable);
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
  Refuse(QStringLiteral(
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
  Q_EMIT TargetsUpdated({{}, true, false});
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
  Outcome.Severity = svError;
  if (FSetup.IniPath.isEmpty()) {
    Outcome.Text = QStringLiteral("Es gibt keine Einstellungsdatei.");
    return Outcome;
  }
  Outcome.Text = IniReadFailure(FSetup.IniPath);
  if (!Outcome.Text.isEmpty()) return Outcome;

  // An editor that truncates the file and then writes it must not be
  // caught in between.
  const TSettledIni Read = ReadSettledIni(FSetup.IniPath);
  const TMemIniFile& Ini = *Read.Ini;
  const QString Shown = QDir::toNativeSeparators(FSetup.IniPath);
  // A file that is not read whole (too large, or swapped for a pipe since
  // the check) must not empty the target list.
  if (!Ini.ReadProblem().isEmpty()) {
    Outcome.Text =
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
    Outcome.Text = ReloadDefectText(Check, Shown);
    return Outcome;
  }
  Outcome.SettingsChanged = ReloadSettings(Ini);
  FViewState.LoadFromIni(Ini);  // kept for the next save as the file has it
  ReloadTargets(TakenEntries(Entries), Outcome);
  Outcome.Severity = svInfo;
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
  TAlertSettings Alerts;
  Alerts.LoadFromIni(Ini);
  if (!Alerts.WindowsProblem.isEmpty()) Status(Alerts.WindowsProblem);
  FRules.LoadGlobalFromIni(Ini);
  const bool AlertsChanged = !(Alerts == FAlertSettings);
  FAlertSettings = Alerts;
  if (S == FSettings) {
    if (AlertsChanged) Q_EMIT SettingsChanged();
    return AlertsChanged;
  }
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
  for (TTarget* T : FTargets.Items())
    Unpaired[IdentityKey(T->Address, T->Kind, T->Port)].append(T);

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
      if (!(FRules.Of(T->Id) == E.Rules)) {
        FRules.Set(T->Id, E.Rules);
        Changed = true;
      }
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
    if (!E.ValidAddress) NoteInvalidAddress(T);
    FRules.Set(T.Id, E.Rules);
    Added.append(&T);
    Staying.insert(&T);
    Order.push_back(&T);
  }

  QList<TTarget*> Gone;
  for (TTarget* T : FTargets.Items())
    if (!Staying.contains(T)) Gone.append(T);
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
  Q_EMIT TargetsUpdated(TTargetChanges::Every());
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
  if (!Failure.isEmpty()) Warn(Failure);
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
    Warn(Failure);
  if (const QString Failure = FRaw.Flush(FSettings.LogDir); !Failure.isEmpty())
    Warn(Failure);
  TellDroppedLines(FLog.TakeDropNotice());
  TellDroppedLines(FRaw.TakeDropNotice());
  if (FSettings.RawLog)
    FRaw.PruneOnceADay(FSettings.LogDir, FSettings.RawKeepDays, Now());
}

// Lost log lines are told once as they begin to be lost, and once more
// with their count when writing works again: in the status line, and to
// acknowledge.
void TMonitorSession::TellDroppedLines(const QString& Notice) {
  if (Notice.isEmpty()) return;
  Warn(Notice);
  Refuse(Notice);
}

QList<TTargetEntry> TMonitorSession::TakenEntries(
    const QList<TTargetEntry>& Entries) const {
  if (!FSetup.TakesTarget) return Entries;
  QList<TTargetEntry> Taken;
  for (const TTargetEntry& E : Entries)
    if (FSetup.TakesTarget(E)) Taken.append(E);
  return Taken;
}

TOutcome TMonitorSession::Save() {
  if (FSetup.IniPath.isEmpty() || FSetup.TakesTarget) return {};
  // A failed save changes nothing on disk (the file is replaced whole or not
  // at all); the user is told, and the next save tries again.
  try {
    TMemIniFile Ini(FSetup.IniPath);
    FViewState.SaveSkinToIni(Ini);
    FSettings.SaveToIni(Ini);
    FAlertSettings.SaveToIni(Ini);
    FRules.SaveGlobalToIni(Ini);
    SaveTargetsToIni(Ini, FTargets, &FRules);
    FViewState.SaveTablesToIni(Ini);
    FFiles->WriteIni(Ini);
    FSaveFailed = false;
    return {};
  } catch (const std::exception& Error) {
    FSaveFailed = true;
    return Warn(
        QStringLiteral("Einstellungen konnten nicht gespeichert werden: ") +
        QString::fromUtf8(Error.what()));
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

TOutcome TMonitorSession::ExportTable(const QString& FileName,
                                      const QList<QStringList>& Rows) {
  const QString Failure = WriteExportFile(FileName, TableCsvLines(Rows));
  if (Failure.isEmpty())
    return Status(QStringLiteral("Exportiert nach ") +
                  QDir::toNativeSeparators(FileName));
  return Refuse(QStringLiteral("Datei konnte nicht geschrieben werden: %1 (%2)")
                    .arg(QDir::toNativeSeparators(FileName), Failure));
}

TOutcome TMonitorSession::ExportTargetList(const QString& FileName) {
  QStringList Lines;
  Lines.reserve(FTargets.Count() + 1);
  bool Groups = false;
  for (const TTarget* T : FTargets.Items())
    Groups = Groups || !FRules.Of(T->Id).Group.isEmpty();
  Lines.append(
      QString::fromUtf8(Groups ? TargetListGroupHeader : TargetListHeader));
  for (const TTarget* T : FTargets.Items())
    Lines.append(Groups ? TargetListLine(*T, FRules.Of(T->Id).Group)
                        : TargetListLine(*T));
  const QString Failure = WriteExportFile(FileName, Lines);
  if (!Failure.isEmpty())
    return Refuse(
        QStringLiteral("Datei konnte nicht geschrieben werden: %1 (%2)")
            .arg(QDir::toNativeSeparators(FileName), Failure));
  return Status(QStringLiteral("%1 Ziele exportiert nach %2")
                    .arg(FTargets.Count())
                    .arg(QDir::toNativeSeparators(FileName)));
}

TMonitorSession::TAddOutcome TMonitorSession::ImportTargets(
    const QString& FileName) {
  TAddOutcome Outcome;
  QByteArray Bytes;
  QString Reason;
  if (!ReadImportFile(FileName, Bytes, Reason)) {
    static_cast<TOutcome&>(Outcome) =
        Refuse(QStringLiteral("Datei kann nicht gelesen werden: ") + Reason);
    return Outcome;
  }
  const QString Text = DecodeImportText(Bytes);
  // A binary file would give targets made of junk; nothing is added.
  if (!IsTextFileContent(Text)) {
    static_cast<TOutcome&>(Outcome) = Refuse(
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
    const int Created =
        CreateTargets(Addresses, Entry.Name, Entry.Kind, Entry.Port, Outcome);
    if (!Entry.Group.isEmpty())
      for (int I = FTargets.Count() - Created; I < FTargets.Count(); ++I) {
        TTargetRules Rules;
        Rules.Group = Entry.Group;
        FRules.Set(FTargets.At(I).Id, Rules);
      }
  }

  const QString Name = QFileInfo(FileName).fileName();
  AfterTargetsAdded(Outcome, Outcome.Added == 1
                                 ? Name
                                 : QStringLiteral("Import aus ") + Name);
  // The count of what was added stays in the status line; the lines that
  // could not be read are the outcome the user must see.
  if (Outcome.Unreadable > 0)
    static_cast<TOutcome&>(Outcome) = Refuse(
        QStringLiteral(
            "%1 Zeilen konnten nicht gelesen werden (ungültige Adresse).")
            .arg(Outcome.Unreadable));
  return Outcome;
}
