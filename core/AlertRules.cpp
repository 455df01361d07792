// Groups, dependencies, maintenance and flapping: which outages alert.
#include "AlertRules.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

#include "IniFile.h"
#include "TargetList.h"

// Decides for each target whether an outage alerts at once, is held back or alerts later. Rules
// are kept per target id; a short-lived tree over the target list resolves the parents they name.
// JudgeMaintenance sets the maintenance flags and NoteChanges the unstable marks; JudgeBatch reads
// both, so they count for a batch only when set before it. JudgeBatch takes held outages out of
// the new ones and into FHeld, and JudgeHeld later drops them or reports them as overdue. Times
// and durations are in days, and a stored time of 0 means none.
const std::array<const char*, 5> MaintenanceLengthTexts{
    "30 min", "1 h", "2 h", "8 h", "bis auf Weiteres"};

namespace {

const QString SecMonitor = QStringLiteral("Ueberwachung");
// These key names are the file format: under another name, stored values would no longer be found.
// WindowsKey and UntilKey serve twice, in the section for all targets and in the section of a
// single one.
const QString GroupKey = QStringLiteral("Gruppe");
const QString ParentKey = QStringLiteral("AbhaengigVon");
const QString WindowsKey = QStringLiteral("Wartung");
const QString UntilKey = QStringLiteral("WartungBis");
const QString ScopeKey = QStringLiteral("WartungFuer");
// "WartungBis" of a maintenance until ended.
const QString OpenEndText = QStringLiteral("offen");
// Writing and reading share this pattern, so a stored end comes back to the second; fractions of a
// second are lost.
const QString UntilPattern = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

// Below this much monitored time an availability says nothing yet (as
// TTarget::Availability).
constexpr int64_t MinMonitoredMs = 10000;

QString UntilText(TDateTime Until) {
  if (Until >= MaintenanceOpenEnd) return OpenEndText;
  return DateTimeToQt(Until).toString(UntilPattern);
}

// Empty or unreadable text gives 0, no maintenance, so a mistyped end never silences a target. The
// open-end word is accepted in any case.
TDateTime UntilFromText(const QString& Text) {
  const QString Trimmed = Text.trimmed();
  if (Trimmed.isEmpty()) return 0;
  if (Trimmed.compare(OpenEndText, Qt::CaseInsensitive) == 0)
    return MaintenanceOpenEnd;
  const QDateTime Value = QDateTime::fromString(Trimmed, UntilPattern);
  return Value.isValid() ? DateTimeFromQt(Value) : 0;
}

// The windows of a text, or none with the problem noted.
QList<TWeeklyWindow> WindowsFrom(const QString& Text, QString& Problem) {
  QList<TWeeklyWindow> Windows;
  // One unreadable window voids the whole text: whatever Windows holds by then is dropped, and
  // Problem carries the reason to the caller.
  if (!ParseWeeklyWindows(Text, Windows, Problem)) return {};
  return Windows;
}

// Address texts compare as SameAddress compares addresses.
QString AddressKey(const QString& Text) {
  QString Key = Text.trimmed();
  // Only A to Z are folded, so the key does not depend on the locale and other letters stay as
  // they are.
  for (QChar& C : Key)
    if (C >= QLatin1Char('A') && C <= QLatin1Char('Z'))
      C = QChar(C.unicode() + ('a' - 'A'));
  return Key;
}

// The open end is tested first, as it has no date worth showing. When Until is 0 or has passed,
// only a weekly window can have started the maintenance, hence the last text.
QString BeganDetails(TDateTime Until, TDateTime Now) {
  if (Until >= MaintenanceOpenEnd) return QStringLiteral("bis auf Weiteres");
  if (Until > Now) return QStringLiteral("bis ") + FormatEventTime(Until);
  return QStringLiteral("wöchentliches Wartungsfenster");
}

// Callers pass -1 as Duration where the event has none, as 0 would be a real duration.
TMonEvent TargetEvent(const TTarget& T, TEventKind Kind, TDateTime Time,
                      double Duration, const QString& Details) {
  return {.Time = Time,
          .Kind = Kind,
          .Target = T.DisplayName(),
          .Address = T.AddressText(),
          .Duration = Duration,
          .Details = Details};
}

}  // namespace

// The targets of a list by the parents they name.
class TAlertRules::TTree {
 public:
  // Keeps a reference to the rules and pointers into the list, so a tree must not outlive either;
  // the callers build one per call. With no rules the index stays empty, which is enough because
  // Parent then finds no entry. Of two targets with the same address text the later one in the
  // list is found.
  TTree(const TTargetList& Targets, const QHash<int32_t, TTargetRules>& Rules)
      : FRules(Rules) {
    if (Rules.isEmpty()) return;
    for (const auto& T : Targets.Items())
      FByText.insert(AddressKey(T->AddressText()), T);
  }
  const TTarget* Parent(const TTarget& T) const {
    if (T.Reference) return nullptr;  // the root of every tree
    const auto Found = FRules.constFind(T.Id);
    if (Found == FRules.cend() || Found->Parent.isEmpty()) return nullptr;
    const TTarget* P = FByText.value(AddressKey(Found->Parent), nullptr);
    // A target that names itself counts as having no parent, as does one whose parent text matches
    // no target.
    return P == &T ? nullptr : P;
  }
  // The topmost ancestor in outage: the cause the user looks for. An
  // ancestor whose failures began no later than T's counts as well: the
  // probes of one cycle may reach the session in two batches, and the
  // router's verdict must not come a batch after the targets behind it.
  const TTarget* DownAncestor(const TTarget& T) const {
    const TTarget* First = Parent(T);
    if (!First) return nullptr;  // most targets: no walk, no allocation
    const TTarget* Found = nullptr;
    // Seen ends the walk when parents form a ring, which hand-edited settings can contain; without
    // it the loop would not end.
    QSet<const TTarget*> Seen{&T};
    for (const TTarget* P = First; P && !Seen.contains(P); P = Parent(*P)) {
      Seen.insert(P);
      // Found is overwritten on the way up, so the last match, nearest the root, wins. With T
      // behind a switch behind a router and both of those down, the router is returned. An
      // inactive or reachable ancestor is passed over, but the walk goes on above it.
      if (P->Active && (P->Down || FailingSince(*P, T))) Found = P;
    }
    return Found;
  }
  static bool FailingSince(const TTarget& P, const TTarget& T) {
    // Holds only when T is already down. For a reachable T, only ancestors that are themselves
    // down count.
    return T.Down && P.ConsecFail > 0 && P.FailStreakStart <= T.FailStreakStart;
  }
  // Active targets behind T at any depth; counted for all at the first
  // call, as a mass outage asks for each of its targets.
  int Dependants(const TTargetList& Targets, const TTarget& T) const {
    if (!FCounted) {
      FCounted = true;
      for (const auto& Other : Targets.Items()) {
        if (!Other->Active) continue;
        // Starting with Other in Seen keeps a target in a ring from being counted as its own
        // dependant.
        QSet<const TTarget*> Seen{Other};
        for (const TTarget* P = Parent(*Other); P && !Seen.contains(P);
             P = Parent(*P)) {
          Seen.insert(P);
          // Each active target adds one to every ancestor. With C behind B behind A, all active, A
          // gets 2 and B gets 1. Ancestors need not be active themselves to be counted for or
          // passed through.
          ++FCounts[P];
        }
      }
    }
    return FCounts.value(&T, 0);
  }
  bool IsAncestor(const TTarget& Ancestor, const TTarget& T) const {
    QSet<const TTarget*> Seen{&T};
    for (const TTarget* P = Parent(T); P && !Seen.contains(P); P = Parent(*P)) {
      if (P == &Ancestor) return true;
      Seen.insert(P);
    }
    return false;
  }

 private:
  const QHash<int32_t, TTargetRules>& FRules;
  QHash<QString, const TTarget*> FByText;
  mutable bool FCounted = false;
  mutable QHash<const TTarget*, int> FCounts;
};

TDateTime MaintenanceEnd(TMaintenanceLength Length, TDateTime Start) {
  switch (Length) {
    case mlHalfHour:
      // The divisor is a floating-point number on purpose: 30 / 1440 in integers would be 0 and
      // the maintenance would end as it began.
      return Start + 30 / 1440.0;
    case mlOneHour:
      return Start + 1 / 24.0;
    case mlTwoHours:
      return Start + 2 / 24.0;
    case mlEightHours:
      return Start + 8 / 24.0;
    case mlUntilEnded:
      return MaintenanceOpenEnd;
  }
  // Reached only by a value outside the enumeration, which is treated as open-ended.
  return MaintenanceOpenEnd;
}

// --- Settings ----------------------------------------------------------------

void TAlertSettings::Clamp() {
  FlapChanges = std::clamp(FlapChanges, 1, 100);
  FlapMinutes = std::clamp(FlapMinutes, 1, 1440);
}

void TAlertSettings::LoadFromIni(const TMemIniFile& Ini) {
  FlapChanges =
      Ini.ReadInteger(SecMonitor, QStringLiteral("UnstabilWechsel"), 5);
  FlapMinutes =
      Ini.ReadInteger(SecMonitor, QStringLiteral("UnstabilMinuten"), 10);
  Clamp();
  // Cleared before parsing, so that a problem from an earlier load does not stick and keep
  // SaveToIni from writing the windows.
  WindowsProblem.clear();
  Windows = WindowsFrom(
      BlankControlChars(Ini.ReadString(SecMonitor, WindowsKey, QString())),
      WindowsProblem);
}

void TAlertSettings::SaveToIni(TMemIniFile& Ini) const {
  Ini.WriteInteger(SecMonitor, QStringLiteral("UnstabilWechsel"), FlapChanges);
  Ini.WriteInteger(SecMonitor, QStringLiteral("UnstabilMinuten"), FlapMinutes);
  // A text that could not be read stays in the file for its author.
  if (WindowsProblem.isEmpty())
    Ini.WriteString(SecMonitor, WindowsKey, WeeklyWindowsText(Windows));
}

TTargetRules ReadTargetRules(const TMemIniFile& Ini, const QString& Section) {
  TTargetRules R;
  R.Group =
      BlankControlChars(Ini.ReadString(Section, GroupKey, QString())).trimmed();
  R.Parent = BlankControlChars(Ini.ReadString(Section, ParentKey, QString()))
                 .trimmed();
  R.Windows = WindowsFrom(
      BlankControlChars(Ini.ReadString(Section, WindowsKey, QString())),
      R.WindowsProblem);
  R.MaintenanceUntil =
      UntilFromText(Ini.ReadString(Section, UntilKey, QString()));
  // The scope belongs to a running maintenance; without an end time it is not read, and
  // WriteTargetRules likewise writes it only beside one.
  if (R.MaintenanceUntil != 0)
    R.MaintenanceScope =
        BlankControlChars(Ini.ReadString(Section, ScopeKey, QString()));
  return R;
}

// Writes only what differs from the defaults; ReadTargetRules turns a missing key back into the
// same default.
void WriteTargetRules(TMemIniFile& Ini, const QString& Section,
                      const TTargetRules& R) {
  if (!R.Group.isEmpty()) Ini.WriteString(Section, GroupKey, R.Group);
  if (!R.Parent.isEmpty()) Ini.WriteString(Section, ParentKey, R.Parent);
  if (!R.Windows.isEmpty())
    Ini.WriteString(Section, WindowsKey, WeeklyWindowsText(R.Windows));
  if (R.MaintenanceUntil != 0) {
    Ini.WriteString(Section, UntilKey, UntilText(R.MaintenanceUntil));
    if (!R.MaintenanceScope.isEmpty())
      Ini.WriteString(Section, ScopeKey, R.MaintenanceScope);
  }
}

QString WindowsProblemText(const QString& Problem, const QString& Whom) {
  return QStringLiteral(
             "Einstellungsdatei: %1 (Wartung für %2) – diese Wartungsfenster "
             "gelten nicht.")
      .arg(Problem, ShownText(Whom));
}

QString OutageAlertText(const TTarget& T, int Dependants) {
  QString Text = QStringLiteral("Ausfall: ") + ShownText(T.DisplayName());
  if (Dependants == 1)
    Text += QStringLiteral(" – 1 abhängiges Ziel nicht erreichbar");
  else if (Dependants > 1)
    Text += QStringLiteral(" – %1 abhängige Ziele nicht erreichbar")
                .arg(Dependants);
  return Text;
}

// --- Per target --------------------------------------------------------------

const TTargetRules& TAlertRules::Of(int32_t Id) const {
  static const TTargetRules None;
  const auto Found = FRules.constFind(Id);
  return Found == FRules.cend() ? None : *Found;
}

void TAlertRules::Set(int32_t Id, const TTargetRules& Rules) {
  // Default rules are removed rather than stored, so FRules stays empty while no one uses the
  // feature and the isEmpty shortcuts apply. A maintenance still marked in FOwnActive is ended by
  // the next JudgeMaintenance.
  if (Rules == TTargetRules()) {
    FRules.remove(Id);
    return;
  }
  FRules.insert(Id, Rules);
}

// Every container keyed by the target id must be cleared here and in ForgetAll; a new one has to
// be added to both.
void TAlertRules::Forget(int32_t Id) {
  FRules.remove(Id);
  FOwnActive.remove(Id);
  FOwnSince.remove(Id);
  FMaintenanceTime.remove(Id);
  FChanges.remove(Id);
  FUnstable.remove(Id);
  FHeld.remove(Id);
  FAlerted.remove(Id);
}

// Drops what belongs to targets; the maintenance for all, its end and its start, stays.
void TAlertRules::ForgetAll() {
  FRules.clear();
  FOwnActive.clear();
  FOwnSince.clear();
  FMaintenanceTime.clear();
  FChanges.clear();
  FUnstable.clear();
  FHeld.clear();
  FAlerted.clear();
}

// Rules name their parent by address text, not by id, so a changed address must be carried into
// them or the dependants would lose their parent.
void TAlertRules::RenameParent(const QString& Before, const QString& After) {
  const QString Key = AddressKey(Before);
  for (TTargetRules& R : FRules)
    if (AddressKey(R.Parent) == Key) R.Parent = After;
}

// --- Views -------------------------------------------------------------------

bool TAlertRules::InMaintenance(int32_t Id) const {
  return FGlobalActive || FOwnActive.contains(Id);
}

const TTarget* TAlertRules::ParentOf(const TTargetList& Targets,
                                     const TTarget& T) const {
  return TTree(Targets, FRules).Parent(T);
}

const TTarget* TAlertRules::DownAncestor(const TTargetList& Targets,
                                         const TTarget& T) const {
  return TTree(Targets, FRules).DownAncestor(T);
}

bool TAlertRules::WouldCycle(const TTargetList& Targets, const TTarget& Child,
                             const TTarget& Parent) const {
  // Tested apart because the walk in IsAncestor starts at the parent of its target and would not
  // see that both are the same. Otherwise the question is whether Child already stands above
  // Parent: if B depends on A, letting A depend on B is refused, as the walk from B reaches A.
  if (&Child == &Parent) return true;
  return TTree(Targets, FRules).IsAncestor(Child, Parent);
}

int TAlertRules::DependantCount(const TTargetList& Targets,
                                const TTarget& T) const {
  if (FRules.isEmpty()) return 0;
  return TTree(Targets, FRules).Dependants(Targets, T);
}

QSet<int32_t> TAlertRules::BehindOutage(const TTargetList& Targets) const {
  QSet<int32_t> Behind;
  if (FRules.isEmpty()) return Behind;
  // One tree for the whole list; calling the public DownAncestor per target would index all
  // targets again each time.
  const TTree Tree(Targets, FRules);
  for (const auto& T : Targets.Items())
    if (Tree.DownAncestor(*T)) Behind.insert(T->Id);
  return Behind;
}

double TAlertRules::AvailabilityWithoutMaintenance(const TTarget& T) const {
  double Monitored = T.Monitored;
  double Down = T.DownTimeTotal();
  // Maintenance time is subtracted only if it was gathered under the target's present Gen; older
  // sums belong to figures the target no longer has.
  if (const auto Found = FMaintenanceTime.constFind(T.Id);
      Found != FMaintenanceTime.cend() && Found->Gen == T.Gen) {
    Monitored -= Found->Monitored;
    Down -= Found->Down;
  }
  // Returns -1 for too little time, which also keeps the division below away from zero. Example:
  // 100 min monitored with 10 down, of which 20 and 8 fell in maintenance, leave 80 and 2, so
  // 0.975. The clamp catches rounding just outside 0 to 1.
  if (std::llround(Monitored * MSecsPerDay) < MinMonitoredMs) return -1;
  return std::clamp(1.0 - Down / Monitored, 0.0, 1.0);
}

// --- Maintenance for all -----------------------------------------------------

void TAlertRules::LoadGlobalFromIni(const TMemIniFile& Ini) {
  FGlobalUntil = UntilFromText(Ini.ReadString(SecMonitor, UntilKey, QString()));
}

void TAlertRules::SaveGlobalToIni(TMemIniFile& Ini) const {
  // Only where there is or was one: an ended maintenance leaves the key
  // empty rather than a time that has passed.
  if (FGlobalUntil == 0 &&
      Ini.ReadString(SecMonitor, UntilKey, QString()).isEmpty())
    return;
  Ini.WriteString(SecMonitor, UntilKey,
                  FGlobalUntil != 0 ? UntilText(FGlobalUntil) : QString());
}

// --- Judging -----------------------------------------------------------------

void TAlertRules::ResetRun() {
  FChanges.clear();
  FUnstable.clear();
  FHeld.clear();
  FAlerted.clear();
}

// Moves remembered past moments and grace deadlines when the clock is shifted, so that spans
// measured against Now stay right. A 0 in FHeld or FGlobalSince is a marker and must stay 0. The
// maintenance ends are not moved: they are dates the user set.
void TAlertRules::ShiftTimes(double Days) {
  for (auto& Times : FChanges)
    for (TDateTime& Time : Times) Time += Days;
  for (TDateTime& At : FHeld)
    if (At != 0) At += Days;
  for (TDateTime& Since : FOwnSince) Since += Days;
  if (FGlobalSince != 0) FGlobalSince += Days;
}

void TAlertRules::ResetStats(int32_t Id) { FMaintenanceTime.remove(Id); }

bool TAlertRules::OwnMaintenance(const TTargetRules& Rules,
                                 TDateTime Now) const {
  // The end itself no longer belongs to the maintenance, as the comparison is strict.
  return Rules.MaintenanceUntil > Now || InWeeklyWindow(Rules.Windows, Now);
}

void TAlertRules::JudgeGlobal(TDateTime Now, const TAlertSettings& Settings,
                              TOutcome& Outcome) {
  const bool Active =
      FGlobalUntil > Now || InWeeklyWindow(Settings.Windows, Now);
  // Only a change of state makes an event. A timed maintenance that runs out inside an open weekly
  // window therefore goes on unnoticed until the window closes too.
  if (Active == FGlobalActive) return;
  FGlobalActive = Active;
  TMonEvent E{.Time = Now,
              .Kind = Active ? ekMaintenanceBegan : ekMaintenanceEnded,
              .Target = AllTargetsEventName,
              .Address = {},
              .Duration = -1,
              .Details = {}};
  if (Active) {
    FGlobalSince = Now;
    E.Details = BeganDetails(FGlobalUntil, Now);
  } else {
    // The duration is kept from going negative should the clock have been set back meanwhile.
    E.Duration = std::max(0.0, Now - FGlobalSince);
    FGlobalSince = 0;
    // MaintenanceEnded reports that a stored end was cleared; the close of a weekly window changes
    // no stored value and leaves it unset.
    if (FGlobalUntil != 0) {
      FGlobalUntil = 0;  // ran out or was ended
      Outcome.MaintenanceEnded = true;
    }
  }
  Outcome.Events.append(E);
}

void TAlertRules::JudgeMaintenance(const TTargetList& Targets, TDateTime Now,
                                   const TAlertSettings& Settings,
                                   TOutcome& Outcome) {
  JudgeGlobal(Now, Settings, Outcome);
  // FOwnActive is asked too: a target whose rules were removed during its maintenance still needs
  // its end event.
  if (FRules.isEmpty() && FOwnActive.isEmpty()) return;
  // The targets of one command for a group begin and end together: one
  // event for them, in the order of the list.
  struct TScopeChange {
    TEventKind Kind;
    int Count = 0;
    QString Details;
    double Duration = -1;
  };
  QList<QString> ScopeOrder;
  QHash<QString, TScopeChange> Scopes;
  for (const auto& T : Targets.Items()) {
    const auto Found = FRules.find(T->Id);
    const bool Active = Found != FRules.end() && OwnMaintenance(*Found, Now);
    if (Active == FOwnActive.contains(T->Id)) continue;
    // Copied before the end branch clears MaintenanceScope, or the end events of a group could not
    // be gathered.
    const QString Scope =
        Found != FRules.end() ? Found->MaintenanceScope : QString();
    TMonEvent E = TargetEvent(
        *T, Active ? ekMaintenanceBegan : ekMaintenanceEnded, Now, -1, {});
    if (Active) {
      FOwnActive.insert(T->Id);
      FOwnSince.insert(T->Id, Now);
      // Found is valid here, since Active is true only for a target with rules.
      E.Details = BeganDetails(Found->MaintenanceUntil, Now);
    } else {
      FOwnActive.remove(T->Id);
      E.Duration = std::max(0.0, Now - FOwnSince.take(T->Id));
      if (Found != FRules.end() && Found->MaintenanceUntil != 0) {
        Found->MaintenanceUntil = 0;
        Found->MaintenanceScope.clear();
        Outcome.MaintenanceEnded = true;
      }
    }
    if (Scope.isEmpty()) {
      Outcome.Events.append(E);
      continue;
    }
    // The kind is part of the key, so that a beginning and an end of the same scope in one pass
    // stay two events.
    const QString Key = QString::number(int(E.Kind)) + QLatin1Char('|') + Scope;
    if (!Scopes.contains(Key)) {
      ScopeOrder.append(Key);
      // Details and duration come from the first target of the scope and stand for all; the count
      // starts at 0 because the line below adds this target as well.
      Scopes.insert(Key, {E.Kind, 0, E.Details, E.Duration});
    }
    ++Scopes[Key].Count;
  }
  // The gathered events follow those of single targets. ScopeOrder is needed because a QHash has
  // no fixed order.
  for (const QString& Key : ScopeOrder) {
    const TScopeChange& C = Scopes[Key];
    const QString Count = C.Count == 1
                              ? QStringLiteral("1 Ziel")
                              : QStringLiteral("%1 Ziele").arg(C.Count);
    Outcome.Events.append(
        {.Time = Now,
         .Kind = C.Kind,
         .Target = Key.section(QLatin1Char('|'), 1),
         .Address = {},
         .Duration = C.Duration,
         .Details = C.Details.isEmpty()
                        ? Count
                        : Count + QStringLiteral(", ") + C.Details});
  }
}

// Adds what one update of T contributed, as the difference between its totals now and the values
// taken before it. The whole step counts as maintenance or not by the flag at the time of the
// call.
void TAlertRules::Account(const TTarget& T, double MonitoredBefore,
                          double DownBefore) {
  if (!InMaintenance(T.Id)) return;
  TMaintenanceTime& M = FMaintenanceTime[T.Id];
  // A new Gen starts the sums afresh, so time from before is not subtracted from new totals.
  if (M.Gen != T.Gen) M = {.Gen = T.Gen, .Monitored = 0, .Down = 0};
  M.Monitored += T.Monitored - MonitoredBefore;
  M.Down += T.DownTimeTotal() - DownBefore;
}

void TAlertRules::NoteChanges(
    const TTargetList& Targets,
    const QList<TOwnConnection::TNewOutage>& NewOutages,
    const QList<TOutageReturn>& Returns, TDateTime Now,
    const TAlertSettings& Settings, QList<TMonEvent>& Events,
    TOutcome& Outcome) {
  const double Span = Settings.FlapMinutes / 1440.0;
  const auto Note = [&](const TTarget& T) {
    std::deque<TDateTime>& Times = FChanges[T.Id];
    // The change is stamped with Now and stored even for a target already unstable, because
    // EndStability measures the quiet time from the last entry.
    Times.push_back(Now);
    while (!Times.empty() && Times.front() < Now - Span) Times.pop_front();
    // More than FlapChanges are needed: with 5 in 10 min, the sixth change within 10 minutes marks
    // the target. One already marked gives no second event.
    if (FUnstable.contains(T.Id) || int(Times.size()) <= Settings.FlapChanges)
      return;
    FUnstable.insert(T.Id);
    Outcome.Unstable.append(T.Id);
    Events.append(TargetEvent(
        T, ekUnstable, Now, -1,
        QStringLiteral("%1 Wechsel zwischen Ausfall und Erreichbarkeit in "
                       "%2 min")
            .arg(Times.size())
            .arg(Settings.FlapMinutes)));
  };
  for (const auto& O : NewOutages) Note(*O.Target);
  for (const TOutageReturn& R : Returns)
    if (const TTarget* T = Targets.ById(R.Id)) Note(*T);
}

// The reasons for holding an outage; JudgeHeld starts the grace time only when none of them is
// left.
bool TAlertRules::HeldReason(const TTree& Tree, const TTarget& T) const {
  return InMaintenance(T.Id) || FUnstable.contains(T.Id) ||
         Tree.DownAncestor(T);
}

void TAlertRules::JudgeBatch(const TTargetList& Targets,
                             QList<TOwnConnection::TNewOutage>& NewOutages,
                             QList<TOutageReturn>& Returns,
                             QList<TMonEvent>& Events, TDateTime Now,
                             const TMonSettings& Monitor,
                             const TAlertSettings& Settings,
                             TOutcome& Outcome) {
  // A held outage that ends is shown as any return (the alert of the
  // target in front named it), unless the target flaps, when its outages
  // and returns are the one alert it gave, or is still in maintenance,
  // which alerts nobody of an outage it kept quiet.
  if (!FHeld.isEmpty())
    Returns.removeIf([this](const TOutageReturn& R) {
      // The removal is meant to happen inside the condition: a returned target leaves FHeld in
      // either case, and only the second part decides whether its return is hidden. This runs
      // before new outages are entered, so one from this batch is not dropped again.
      return FHeld.remove(R.Id) &&
             (FUnstable.contains(R.Id) || InMaintenance(R.Id));
    });

  if (!NewOutages.isEmpty()) {
    const TTree Tree(Targets, FRules);
    for (auto It = NewOutages.begin(); It != NewOutages.end();) {
      const TTarget& T = *It->Target;
      QString Note;
      const TTarget* Cause = nullptr;
      if (InMaintenance(T.Id))
        Note = QStringLiteral(" (Wartung)");
      else if ((Cause = Tree.DownAncestor(T)))
        Note = QStringLiteral(" (hinter %1 nicht erreichbar)")
                   .arg(ShownText(Cause->DisplayName()));
      // An unstable target gets no note but is held all the same; its event is left as it was.
      if (Note.isEmpty() && !FUnstable.contains(T.Id)) {
        // FAlerted keeps the number of dependants at the moment of the alert.
        FAlerted.insert(T.Id, Tree.Dependants(Targets, T));
        ++It;
        continue;
      }
      if (!Note.isEmpty() && It->EventIndex >= 0 &&
          It->EventIndex < Events.size())
        Events[It->EventIndex].Details += Note;
      // 0 says that the reason still holds and no grace time runs yet.
      FHeld.insert(T.Id, 0);
      It = NewOutages.erase(It);
    }
  }
  // Stability is ended first, so that a target which just settled can start its grace time in the
  // same pass.
  EndStability(Targets, Now, Settings, Events);
  JudgeHeld(Targets, Now, Monitor, Outcome);
}

void TAlertRules::EndStability(const TTargetList& Targets, TDateTime Now,
                               const TAlertSettings& Settings,
                               QList<TMonEvent>& Events) {
  if (FUnstable.isEmpty()) return;
  const double Span = Settings.FlapMinutes / 1440.0;
  for (auto It = FUnstable.begin(); It != FUnstable.end();) {
    const TTarget* T = Targets.ById(*It);
    const std::deque<TDateTime>& Times = FChanges[*It];
    // Stays unstable until a full span has passed since the last change: with 10 min and a change
    // at 12:00, it is stable from 12:10.
    if (T && !Times.empty() && Now - Times.back() < Span) {
      ++It;
      continue;
    }
    if (T)
      Events.append(TargetEvent(*T, ekStable, Now, -1,
                                QStringLiteral("seit %1 min ohne Wechsel")
                                    .arg(Settings.FlapMinutes)));
    // The history goes with the mark, so counting starts again from nothing; for a target no
    // longer in the list this is the clean-up, without an event.
    FChanges.remove(*It);
    It = FUnstable.erase(It);
  }
}

void TAlertRules::JudgeHeld(const TTargetList& Targets, TDateTime Now,
                            const TMonSettings& Monitor, TOutcome& Outcome) {
  if (FHeld.isEmpty()) return;
  const TTree Tree(Targets, FRules);
  for (auto It = FHeld.begin(); It != FHeld.end();) {
    const TTarget* T = Targets.ById(It.key());
    // A target that was removed, switched off or is back has no outage left to report.
    if (!T || !T->Active || !T->Down) {
      It = FHeld.erase(It);
      continue;
    }
    if (HeldReason(Tree, *T)) {
      // A reason that comes back during the grace time cancels the deadline; the full time runs
      // again afterwards.
      It.value() = 0;
      ++It;
      continue;
    }
    if (It.value() == 0) {
      // When a router returns, the targets behind it still count as down until their own next
      // checks. The grace time lets them recover before anyone is alerted.
      It.value() = Now + RecheckGraceDays(Monitor);
      ++It;
      continue;
    }
    if (Now < It.value()) {
      ++It;
      continue;
    }
    // Still down with no reason left and the time used up: the outage is reported late, once, as
    // it leaves FHeld here.
    Outcome.Overdue.append(T->Id);
    FAlerted.insert(T->Id, Tree.Dependants(Targets, *T));
    It = FHeld.erase(It);
  }
}
