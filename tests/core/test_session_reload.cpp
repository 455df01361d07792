// Reading the INI file again while the session runs (the agent's SIGHUP),
// the hook that hands every applied result to a follower, and saving only
// what changed.
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "IniFile.h"
#include "TestSession.h"

namespace {

// Rewrites the INI file under a session and calls Reload, then checks that targets are paired with
// those already held, that new settings reach the probe source, and that a file which is missing,
// incomplete or still being written changes nothing. Ini builds the text of a file and
// OpenRunningThree the common starting point; the usual order is to open, note ids, events and
// jobs, write the file, reload and compare. Later tests cover the ResultsApplied signal, the saves
// that happen or are left out, and a session that takes a part of the targets.
QString Ini(const QString& Settings, const QStringList& Targets) {
  QString Text = Settings;
  // Anzahl agrees with the sections that follow, as Reload refuses a list with fewer addresses
  // than it announces.
  Text += QStringLiteral("[Ziele]\r\nAnzahl=%1\r\n").arg(Targets.size());
  for (int I = 0; I < Targets.size(); ++I)
    Text += QStringLiteral("[Ziel.%1]\r\n%2\r\n").arg(I + 1).arg(Targets[I]);
  return Text;
}

// Ends inside [Ueberwachung], so key lines put straight behind it belong to that section.
const QString Timing =
    QStringLiteral("[Ueberwachung]\r\nIntervallSek=1\r\nTimeoutMs=1000\r\n");

QStringList Addresses(const TMonitorSession& S) {
  QStringList List;
  for (const auto& T : S.Targets().Items())
    List.append(T->AddressText() + QLatin1Char('/') + T->DisplayName());
  return List;
}

// A session running on the three targets A, B and C, each with two results
// applied (B's second failed).
void OpenRunningThree(TTestSession& S) {
  S.WriteIni(Ini(Timing, {"Adresse=127.0.0.1\r\nBezeichnung=A",
                          "Adresse=127.0.0.2\r\nBezeichnung=B",
                          "Adresse=127.0.0.3\r\nTcpPort=80\r\nBezeichnung=C"}));
  S.Open();
  S->StartMonitoring();
  // The first batch succeeds for the three targets, the second fails for B alone. B is left with 2
  // sent and 1 lost, in the state tsLoss: one failure is too few for an outage under the default
  // of 3.
  for (bool SecondOk : {true, false}) {
    QList<TProbeResult> Batch;
    for (const auto& T : S->Targets().Items())
      Batch.append(S.Result(*T, T->Name != "B" || SecondOk, 2.5));
    S->ApplyResults(Batch);
    S.Clock.AdvanceSeconds(1);
  }
}

TEST(SessionReload, KeepsUnchangedTargetsWithTheirHistoryAndFollowsTheFile) {
  TTestSession S;
  OpenRunningThree(S);
  const TTarget* B =
      S->Targets().At(1).Name == "B" ? &S->Targets().At(1) : nullptr;
  ASSERT_TRUE(B);
  // The id is copied and the target looked up again later, because a pointer into the list need
  // not hold across the reload.
  const int32_t BId = B->Id;
  // Neu is new, C is missing, and A and B have changed places with respect to each other. A new
  // position alone is not a change, so both count as kept.
  S.WriteIni(Ini(Timing, {"Adresse=127.0.0.9\r\nBezeichnung=Neu",
                          "Adresse=127.0.0.2\r\nBezeichnung=B",
                          "Adresse=127.0.0.1\r\nBezeichnung=A"}));
  const QByteArray Written = S.IniBytes();
  const int EventsBefore = S->Events().size();

  const auto Outcome = S->Reload();

  ASSERT_TRUE(Outcome.Ok()) << Outcome.Text.toStdString();
  EXPECT_EQ(Outcome.Added, 1);
  EXPECT_EQ(Outcome.Removed, 1);
  EXPECT_EQ(Outcome.Kept, 2);
  EXPECT_EQ(Outcome.Changed, 0);
  EXPECT_FALSE(Outcome.SettingsChanged);
  EXPECT_EQ(Addresses(*S),
            (QStringList{"127.0.0.9/Neu", "127.0.0.2/B", "127.0.0.1/A"}));
  // B is the same target: id, statistics, state and history go on.
  const TTarget& Kept = S->Targets().At(1);
  EXPECT_EQ(Kept.Id, BId);
  EXPECT_EQ(Kept.Sent, 2);
  EXPECT_EQ(Kept.Lost, 1);
  EXPECT_EQ(Kept.HistoryCount(), 2);
  EXPECT_EQ(Kept.State, tsLoss);
  // The new one waits for its first result; the run probes the new list.
  EXPECT_EQ(S->Targets().At(0).State, tsUnknown);
  EXPECT_EQ(S->Targets().At(0).Sent, 0);
  QStringList Probed;
  // The source must hold orders for the new list in the order of the file, with none left for C.
  for (const TProbeJob& J : S.Sources.Jobs) Probed.append(J.Address);
  EXPECT_EQ(Probed, (QStringList{"127.0.0.9", "127.0.0.2", "127.0.0.1"}));

  // One removal and one addition, as the commands write them.
  const QList<TMonEvent> New = S->Events().mid(EventsBefore);
  ASSERT_EQ(New.size(), 2);
  EXPECT_EQ(New[0].Kind, ekRemoved);
  EXPECT_EQ(New[0].Target, "C");
  EXPECT_TRUE(New[0].Details.startsWith("Statistik: 2 gesendet"))
      << New[0].Details.toStdString();
  EXPECT_EQ(New[1].Kind, ekAdded);
  EXPECT_EQ(New[1].Target, "Neu");
  EXPECT_TRUE(Outcome.Text.contains("1 Ziel hinzugefügt, 1 entfernt"))
      << Outcome.Text.toStdString();

  // A result of the removed target still under way is dropped; the kept
  // target's result still counts.
  S->ApplyResults({S.Result(Kept, true, 3)});
  EXPECT_EQ(Kept.Sent, 3);
  EXPECT_EQ(S.IniBytes(), Written) << "a reload writes nothing";
}

TEST(SessionReload, NameSpellingAndPauseChangeATargetInPlace) {
  TTestSession S;
  OpenRunningThree(S);
  const int32_t AId = S->Targets().At(0).Id;
  // A gets a new name, B is paused, C stays as it was. Address, kind and port still match, so none
  // of them is a removal with an addition.
  S.WriteIni(Ini(Timing, {"Adresse=127.0.0.1\r\nBezeichnung=A neu",
                          "Adresse=127.0.0.2\r\nBezeichnung=B\r\nAktiv=0",
                          "Adresse=127.0.0.3\r\nTcpPort=80\r\nBezeichnung=C"}));
  const int EventsBefore = S->Events().size();

  const auto Outcome = S->Reload();

  EXPECT_EQ(Outcome.Changed, 2);
  EXPECT_EQ(Outcome.Kept, 1);
  EXPECT_EQ(Outcome.Added + Outcome.Removed, 0);
  const TTarget& A = S->Targets().At(0);
  EXPECT_EQ(A.Id, AId);
  EXPECT_EQ(A.Name, "A neu");
  EXPECT_EQ(A.Sent, 2);
  const TTarget& B = S->Targets().At(1);
  EXPECT_FALSE(B.Active);
  EXPECT_EQ(B.State, tsPaused);
  EXPECT_EQ(S.Sources.Jobs.size(), 2) << "the paused target gets no orders";

  const QList<TMonEvent> New = S->Events().mid(EventsBefore);
  ASSERT_EQ(New.size(), 2);
  EXPECT_EQ(New[0].Kind, ekChanged);
  EXPECT_EQ(New[0].Details, "vorher: A (127.0.0.1, ICMP)");
  EXPECT_EQ(New[1].Kind, ekPaused);

  // The same file again changes nothing.
  const auto Again = S->Reload();
  EXPECT_EQ(Again.Kept, 3);
  EXPECT_EQ(Again.Changed + Again.Added + Again.Removed, 0);
  EXPECT_EQ(S->Events().size(), EventsBefore + 2);
}

TEST(SessionReload, PairsByAddressCaseKindAndPortInOrder) {
  const struct {
    const char* What;
    QStringList Before;
    QStringList After;
    int Paired;  // kept or changed
    int Added;
    int Removed;
  } Cases[] = {
      {"host names pair regardless of letter case",
       {"Adresse=server.example"},
       {"Adresse=SERVER.example"},
       1,
       0,
       0},
      {"another port is another target",
       {"Adresse=127.0.0.1\r\nTcpPort=80"},
       {"Adresse=127.0.0.1\r\nTcpPort=81"},
       0,
       1,
       1},
      {"ICMP and TCP of one address are two targets",
       {"Adresse=127.0.0.1", "Adresse=127.0.0.1\r\nTcpPort=22"},
       {"Adresse=127.0.0.1\r\nTcpPort=22", "Adresse=127.0.0.1"},
       2,
       0,
       0},
      {"an address named twice pairs twice, a third time is new",
       {"Adresse=127.0.0.5", "Adresse=127.0.0.5"},
       {"Adresse=127.0.0.5", "Adresse=127.0.0.5", "Adresse=127.0.0.5"},
       2,
       1,
       0},
  };
  // Pairing needs the same address, kind and port. An entry named more than once pairs as many
  // times as the old list holds it: with 2 old and 3 new ones, 2 pair and 1 is added. The order in
  // the file does not matter, so swapped ICMP and TCP entries still pair.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TTestSession S;
    S.WriteIni(Ini(Timing, C.Before));
    S.Open();
    S.WriteIni(Ini(Timing, C.After));
    const auto Outcome = S->Reload();
    EXPECT_EQ(Outcome.Kept + Outcome.Changed, C.Paired);
    EXPECT_EQ(Outcome.Added, C.Added);
    EXPECT_EQ(Outcome.Removed, C.Removed);
    EXPECT_EQ(S->Targets().Count(), C.After.size());
  }
}

// Reloads S and expects the settings of the file taken, with one signal.
void ExpectReloadTakesTheSettings(TTestSession& S) {
  int SettingsSignals = 0;
  const QMetaObject::Connection Counting = QObject::connect(
      &*S, &TMonitorSession::SettingsChanged, [&] { ++SettingsSignals; });
  const auto Outcome = S->Reload();
  // The lambda writes to a local variable, so it must be disconnected before the function returns
  // while S lives on.
  QObject::disconnect(Counting);
  EXPECT_TRUE(Outcome.SettingsChanged);
  EXPECT_EQ(SettingsSignals, 1);
}

TEST(SessionReload, NewSettingsReachTheRunningProbes) {
  TTestSession S;
  OpenRunningThree(S);
  S.WriteIni(
      Ini("[Ueberwachung]\r\nIntervallSek=5\r\nTimeoutMs=300\r\n"
          "AusfallNach=1\r\n",
          {"Adresse=127.0.0.1\r\nBezeichnung=A"}));
  ExpectReloadTakesTheSettings(S);
  EXPECT_EQ(S->Settings().IntervalSec, 5);
  EXPECT_EQ(S.Sources.IntervalMs, 5000);
  EXPECT_EQ(S.Sources.TimeoutMs, 300);
  // The new outage rule holds from the next result on.
  const TTarget& A = S->Targets().At(0);
  // One failure is enough with AusfallNach=1; under the earlier limit A would not be down yet.
  S->ApplyResults({S.Result(A, false)});
  EXPECT_EQ(A.State, tsDown);
}

// Each setting alone is enough for a reload to take the settings.
TEST(SessionReload, ASingleChangedSettingIsTaken) {
  const struct {
    const char* What;
    const char* Lines;  // after those of the timing
    bool (*Taken)(const TMonSettings&);
  } Cases[] = {
      {"path checks", "PfadPruefenMin=30\r\n",
       [](const TMonSettings& S) { return S.PathCheckMin == 30; }},
      {"last address", "AdresseHaltenMin=5\r\n",
       [](const TMonSettings& S) { return S.KeepAddressMin == 5; }},
      {"history", "VerlaufTage=4\r\n",
       [](const TMonSettings& S) { return S.HistoryDays == 4; }},
      {"desktop", "[Benachrichtigung]\r\nDesktopbenachrichtigung=0\r\n",
       [](const TMonSettings& S) { return !S.DesktopNotify; }},
      {"tray", "[Benachrichtigung]\r\nSchliessenInInfobereich=1\r\n",
       [](const TMonSettings& S) { return S.CloseToTray; }},
  };
  const QStringList Targets = {"Adresse=127.0.0.1\r\nBezeichnung=A"};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TTestSession S;
    S.WriteIni(Ini(Timing, Targets));
    S.Open();
    // The value must differ from the one in force before, or the final check would prove nothing.
    ASSERT_FALSE(C.Taken(S->Settings()));
    S.WriteIni(Ini(Timing + QString::fromUtf8(C.Lines), Targets));
    ExpectReloadTakesTheSettings(S);
    EXPECT_TRUE(C.Taken(S->Settings()));
  }
}

TEST(SessionReload, AFileThatCannotBeReadChangesNothing) {
  const struct {
    const char* What;
    void (*Break)(TTestSession&);
    const char* Says;
  } Cases[] = {
      {"removed", [](TTestSession& S) { QFile::remove(S.IniPath()); },
       "gibt es nicht"},
      {"a folder in its place",
       [](TTestSession& S) {
         QFile::remove(S.IniPath());
         QDir().mkpath(S.IniPath());
       },
       "keine gewöhnliche Datei"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TTestSession S;
    OpenRunningThree(S);
    const int Events = S->Events().size();
    C.Break(S);
    const auto Outcome = S->Reload();
    EXPECT_FALSE(Outcome.Ok());
    EXPECT_TRUE(Outcome.Text.contains(QString::fromUtf8(C.Says)))
        << Outcome.Text.toStdString();
    EXPECT_EQ(S->Targets().Count(), 3);
    EXPECT_EQ(S->Events().size(), Events);
  }
}

// What an editor leaves while it truncates and then writes, and files that
// are no INI file: read, but refused; the list in use, its settings and its
// orders stay, and no event is written.
TEST(SessionReload, AFileCutShortOrNoIniFileIsRefused) {
  // The interval of 7 differs from the running session's 1, so settings taken from a refused file
  // would show.
  const QString Full = Ini("[Ueberwachung]\r\nIntervallSek=7\r\n",
                           {"Adresse=127.0.0.1\r\nBezeichnung=A",
                            "Adresse=127.0.0.2\r\nBezeichnung=B",
                            "Adresse=127.0.0.8\r\nBezeichnung=Neu"});
  const QByteArray Utf8 = Full.toUtf8();
  // The odd factor takes the bytes through each of the 256 values, NUL included, and gives the
  // same garbage on each run.
  QByteArray Garbage(4096, 0);
  for (int I = 0; I < Garbage.size(); ++I)
    Garbage[I] = char((I * 7919 + 13) % 256);
  // The cut files lose different things: one has no [Ziele], one keeps 1 of the 3 announced
  // targets. In the third the cut leaves "Adre" of the last key, so the section [Ziel.3] exists
  // but has no address and 2 are counted. In UTF-16 each of these ASCII characters brings a zero
  // byte, so the file does not pass as text.
  const struct {
    const char* What;
    QByteArray Bytes;
    TReloadDefect Defect;
    const char* Says;
  } Cases[] = {
      {"empty", "", rdNoTargetSection, "keinen Abschnitt [Ziele]"},
      {"cut before the targets", Utf8.left(Utf8.indexOf("[Ziele]")),
       rdNoTargetSection, "keinen Abschnitt [Ziele]"},
      {"cut after the first target", Utf8.left(Utf8.indexOf("[Ziel.2]")),
       rdMissingTargetSections,
       "unvollständig: [Ziele] Anzahl=3, Ziele mit Adresse in [Ziel.1] bis "
       "[Ziel.3]: 1."},
      {"cut inside the last target's address key",
       Utf8.left(Utf8.lastIndexOf("Adresse=") + 4), rdMissingTargetSections,
       "[Ziel.3]: 2."},
      {"a count beyond the sections",
       QByteArray(Utf8).replace("Anzahl=3", "Anzahl=2147483647"),
       rdMissingTargetSections, "Anzahl=2147483647"},
      {"no target while targets are monitored",
       "[Ueberwachung]\r\nIntervallSek=7\r\n[Ziele]\r\nAnzahl=0\r\n",
       rdNoTargets, "nennt keine Ziele"},
      {"binary garbage", Garbage, rdNotText, "keine Textdatei"},
      {"the whole file with a NUL in it",
       QByteArray(Utf8).insert(Utf8.indexOf("[Ziel.2]"), '\0'), rdNotText,
       "keine Textdatei"},
      {"the file in UTF-16",
       QByteArray(reinterpret_cast<const char*>(Full.utf16()), Full.size() * 2),
       rdNotText, "keine Textdatei"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TTestSession S;
    OpenRunningThree(S);
    QList<int32_t> Ids;
    // Equal ids in equal order show that the list was left alone, not built anew.
    for (const auto& T : S->Targets().Items()) Ids.append(T->Id);
    const int Events = S->Events().size();
    const qsizetype Jobs = S.Sources.Jobs.size();
    // Written as raw bytes, because WriteIni takes text and would not pass the garbage through
    // unchanged.
    QFile File(S.IniPath());
    ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
    File.write(C.Bytes);
    // Closing brings the buffered bytes to the file before Reload reads it.
    File.close();

    const auto Outcome = S->Reload();

    EXPECT_FALSE(Outcome.Ok());
    EXPECT_EQ(Outcome.Defect, C.Defect);
    EXPECT_TRUE(Outcome.Text.contains(S.IniPath()));
    EXPECT_TRUE(Outcome.Text.contains(QString::fromUtf8(C.Says)))
        << Outcome.Text.toStdString();
    QList<int32_t> After;
    for (const auto& T : S->Targets().Items()) After.append(T->Id);
    EXPECT_EQ(After, Ids);
    EXPECT_EQ(S->Settings().IntervalSec, 1);
    EXPECT_EQ(S->Events().size(), Events);
    EXPECT_EQ(S.Sources.Jobs.size(), Jobs);
    EXPECT_TRUE(S->Running());
  }
}

// Without a run, a file without targets is what the administrator wants.
TEST(SessionReload, AStoppedSessionTakesAFileWithoutTargets) {
  TTestSession S;
  S.WriteIni(Ini(Timing, {"Adresse=127.0.0.1"}));
  S.Open();
  S.WriteIni(Ini(Timing, {}));
  const auto Outcome = S->Reload();
  EXPECT_TRUE(Outcome.Ok()) << Outcome.Text.toStdString();
  EXPECT_EQ(Outcome.Removed, 1);
  EXPECT_TRUE(S->Targets().IsEmpty());
}

// Another program writing the file: its time stamp moves every
// millisecond while it runs, for at most RunMs.
class TBusyWriter {
 public:
  // Name is copied into the thread in the file system's encoding. The loop ends by itself after
  // RunMs, or earlier when the destructor asks for it.
  TBusyWriter(const QString& Path, int RunMs)
      : FThread([this, Name = QFile::encodeName(Path), RunMs] {
          QElapsedTimer Clock;
          Clock.start();
          for (long Step = 1; !FStop && Clock.elapsed() < RunMs; ++Step) {
            // The access time is left alone and the modification time moves by a whole second per
            // step, so that it changes even where time stamps are coarse. The content is not
            // touched.
            const timespec Times[2] = {{0, UTIME_OMIT}, {1700000000 + Step, 0}};
            utimensat(AT_FDCWD, Name.constData(), Times, 0);
            QThread::msleep(1);
          }
        }) {}
  ~TBusyWriter() {
    // The thread must be joined before the members go: it reads FStop, and destroying a
    // std::thread that is still joinable ends the program.
    FStop = true;
    FThread.join();
  }

 private:
  // Declared before FThread so that it is initialised when the thread starts to read it.
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

// A file of some megabytes (a long comment), so that each reading lasts
// many of the writer's steps.
QString LargeIni(const QStringList& Targets) {
  QString Text = Ini(Timing, Targets);
  const QString Comment = "; " + QString(100, 'x') + "\r\n";
  Text.reserve(Text.size() + 40000 * Comment.size());
  // A comment line has 104 characters, so 40000 of them make about 4 MB. They follow the last
  // target section and add no key to it.
  for (int I = 0; I < 40000; ++I) Text += Comment;
  return Text;
}

TEST(SessionReload, AFileThatChangesAtEveryReadingIsRefused) {
  TTestSession S;
  OpenRunningThree(S);
  S.WriteIni(LargeIni({"Adresse=127.0.0.9"}));
  TMonitorSession::TReloadOutcome Outcome;
  {
    // Runs for up to 20 seconds, longer than the reload is expected to try; leaving the block
    // stops it sooner.
    const TBusyWriter Writer(S.IniPath(), 20000);
    // Gives the thread time to start, so that the first reading already meets a change.
    QThread::msleep(20);
    Outcome = S->Reload();
  }
  EXPECT_FALSE(Outcome.Ok());
  EXPECT_EQ(Outcome.Defect, rdStillChanging);
  EXPECT_TRUE(Outcome.Text.contains("änderte sich bei jedem Lesen"))
      << Outcome.Text.toStdString();
  EXPECT_EQ(S->Targets().Count(), 3);
}

TEST(SessionReload, AFileThatHoldsStillAgainSoonIsReadAgainAndTaken) {
  TTestSession S;
  OpenRunningThree(S);
  S.WriteIni(LargeIni({"Adresse=127.0.0.9"}));
  // The writer stops by itself after 250 milliseconds, about 230 after the reload begins, so
  // Reload has to go on trying for at least that long.
  const TBusyWriter Writer(S.IniPath(), 250);
  QThread::msleep(20);
  const auto Outcome = S->Reload();
  EXPECT_TRUE(Outcome.Ok()) << Outcome.Text.toStdString();
  EXPECT_EQ(Addresses(*S), QStringList{"127.0.0.9/127.0.0.9"});
}

TEST(SessionResultsApplied, HandsOverTheAppliedResultsOfABatchOnly) {
  TTestSession S;
  OpenRunningThree(S);
  QList<QList<TProbeResult>> Seen;
  QObject::connect(&*S, &TMonitorSession::ResultsApplied,
                   [&](const QList<TProbeResult>& R) { Seen.append(R); });
  const TTarget& A = S->Targets().At(0);
  // Stale has a known Id with another Gen, Unknown the Gen of A with an Id no target has. The RTT
  // values 4, 7 and 8 tell the results for A apart.
  TProbeResult Stale = S.Result(A, true, 7);
  Stale.Gen = A.Gen + 1;
  TProbeResult Unknown = S.Result(A, true, 8);
  Unknown.Id = 999;

  S->ApplyResults({S.Result(A, true, 4), Stale, Unknown,
                   S.Result(S->Targets().At(2), false)});
  S->ApplyResults({Stale, Unknown});  // nothing applied: nothing handed over

  ASSERT_EQ(Seen.size(), 1);
  ASSERT_EQ(Seen[0].size(), 2);
  EXPECT_EQ(Seen[0][0].RTT, 4);
  EXPECT_EQ(Seen[0][1].Id, S->Targets().At(2).Id);
  EXPECT_EQ(A.Sent, 3) << "the target had taken the result first";
}

TEST(SessionSaving, AnUnchangedStateLeavesTheFileAlone) {
  TTestSession S;
  // Written by hand: no byte-order mark, LF line ends, a comment.
  S.WriteIni("; Server room\n[Ziele]\nAnzahl=1\n[Ziel.1]\nAdresse=127.0.0.1\n");
  // A save puts a byte-order mark in front, so a write would show in these bytes.
  const QByteArray HandWritten = S.IniBytes();
  S.Open();
  S->StartMonitoring();
  S->StopMonitoring("Programm beendet");
  S->Finish();
  EXPECT_EQ(S.IniBytes(), HandWritten) << "nothing changed, nothing written";

  // A command saves; saving the same state again leaves the file's time.
  // (The second save still moves the target sections behind the others.)
  S->AddTargets({"127.0.0.2"}, "", ckIcmp, 0, "");
  ASSERT_NE(S.IniBytes(), HandWritten);
  S->Save();
  const QDateTime Saved = QFileInfo(S.IniPath()).lastModified();
  // Long enough for a rewrite to get a different time stamp.
  QThread::msleep(20);
  S->Save();
  S->Finish();
  EXPECT_EQ(QFileInfo(S.IniPath()).lastModified(), Saved);
}

TEST(SessionSaving, TheEndSavesWhatAFailedSaveLeftBehind) {
  TTestSession S;
  S.WriteIni(Ini(Timing, {"Adresse=127.0.0.1"}));
  S.Open();
  // A folder in place of the file makes the command's save fail.
  QFile::remove(S.IniPath());
  QDir().mkpath(S.IniPath());
  // The target is added in memory although the save fails; the session must remember that the file
  // is behind.
  S->AddTargets({"127.0.0.2"}, "", ckIcmp, 0, "");
  // The path is free again before the end, but there is no file yet, so Finish has to write it
  // whole.
  QDir().rmdir(S.IniPath());
  S->Finish();
  EXPECT_EQ(TMemIniFile(S.IniPath()).ReadInteger("Ziele", "Anzahl", 0), 2);
}

}  // namespace

namespace {

// A session that takes only the targets on odd last octets and keeps no
// ring, as an agent on one shard of a shared file does.
TEST(SessionPart, TakesItsTargetsAtLoadAndReloadAndNeverWritesTheFile) {
  TTestSession S;
  S.WriteIni(Ini(Timing, {"Adresse=127.0.0.1\r\nBezeichnung=A",
                          "Adresse=127.0.0.2\r\nBezeichnung=B",
                          "Adresse=127.0.0.3\r\nBezeichnung=C"}));
  // S.Open would use the ordinary set-up, so the session is built here from a changed copy and
  // loaded by hand.
  TMonitorSession::TSetup Setup = S.Setup();
  Setup.KeepHistory = false;
  Setup.TakesTarget = [](const TTargetEntry& E) {
    // Expects an address that is not empty. For a last character that is no digit, digitValue
    // gives -1, and -1 % 2 is -1, so the target is not taken.
    return E.Address.back().digitValue() % 2 == 1;
  };
  S.Session = std::make_unique<TMonitorSession>(std::move(Setup));
  S->Load();
  EXPECT_EQ(Addresses(*S), QStringList({"127.0.0.1/A", "127.0.0.3/C"}));

  S->StartMonitoring();
  S->ApplyResults({S.Result(S->Targets().At(0), true, 2)});
  EXPECT_EQ(S->Targets().At(0).Sent, 1);
  EXPECT_EQ(S->Targets().At(0).HistoryCount(), 0) << "no ring";

  // B and C are gone from the file, D is new but not for this session, and E is new and taken.
  S.WriteIni(Ini(Timing, {"Adresse=127.0.0.1\r\nBezeichnung=A",
                          "Adresse=127.0.0.4\r\nBezeichnung=D",
                          "Adresse=127.0.0.5\r\nBezeichnung=E"}));
  const QByteArray File = S.IniBytes();
  const TMonitorSession::TReloadOutcome R = S->Reload();
  ASSERT_TRUE(R.Ok()) << R.Text.toStdString();
  EXPECT_EQ(Addresses(*S), QStringList({"127.0.0.1/A", "127.0.0.5/E"}));
  EXPECT_EQ(S->Targets().At(0).Sent, 1) << "kept its statistics";
  // A command saves in a whole session; here it must not drop D.
  S->RemoveTarget(S->Targets().At(1).Id);
  S->StopMonitoring(QStringLiteral("Programm beendet"));
  S->Finish();
  EXPECT_EQ(S.IniBytes(), File);
}

}  // namespace
