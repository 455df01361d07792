// The target commands of the session: adding with its limits and duplicate
// rule, changing, removing, pausing and resetting, each with its event, its
// status text and its signal. Every address here is on loopback.
#include <QDateTime>

#include <gtest/gtest.h>

#include "AddressInput.h"
#include "QtPrinters.h"
#include "TestSession.h"

namespace {

// Ends an adding status outside a run. It brings its own full stop, so nothing is appended after
// it.
const QString Stopped =
    QStringLiteral(" – Überwachung ist gestoppt, mit F5 starten.");
// Has no full stop, because either "." or Stopped follows it. The number of skipped addresses goes
// in front.
const QString SkippedText =
    QStringLiteral("übersprungen (bereits vorhanden oder mehr als 2000 Ziele)");

class SessionTargets : public ::testing::Test {
 protected:
  void SetUp() override { S.Open(); }

  // What the address edit would hand over: the parsed input, the input
  // itself naming the source of several targets.
  TMonitorSession::TAddOutcome AddInput(const QString& Input,
                                        const QString& Name = {},
                                        TCheckKind Kind = ckIcmp,
                                        uint16_t Port = 0) {
    // Input goes in twice: parsed, as the addresses to add, and as written, which becomes the
    // event's address when several targets are added.
    return S->AddTargets(ParseAddressInput(Input), Name, Kind, Port, Input);
  }
  // Only for input that yields exactly one new target. EXPECT_EQ doesn't end the helper, and
  // LastAddedId is 0 when nothing was added, so other input leaves no target to return.
  TTarget& Add(const QString& Address, const QString& Name = {},
               TCheckKind Kind = ckIcmp, uint16_t Port = 0) {
    const auto Outcome = AddInput(Address, Name, Kind, Port);
    EXPECT_EQ(Outcome.Added, 1);
    return *S->StartingTargets().ById(Outcome.LastAddedId);
  }

  // An outage of T that began at Since and was last checked Seconds later.
  void BringDown(TTarget& T, const QDateTime& Since, int Seconds) {
    TMonSettings Settings = S->Settings();
    // With a limit of one, the first failed result already opens the outage, so it begins at Since
    // and not at some later check.
    Settings.FailCount = 1;
    S->SetSettings(Settings);
    // The clock must stand at Since before the result is made and applied, or the outage would
    // carry another start time.
    S.Clock.Set(DateTimeFromQt(Since));
    S->StartMonitoring();
    S.Queue({S.Result(T, false)});
    S->Tick();
    S.Clock.AdvanceSeconds(Seconds);
    // The second failure prolongs the same outage: 2 sent, 2 lost, 1 outage. These are the numbers
    // the removal text shows. The run is still on when the helper returns.
    S.Queue({S.Result(T, false)});
    S->Tick();
    // A failed ASSERT leaves only this helper, not the test that called it. It also requires the
    // helper to return void.
    ASSERT_TRUE(T.Down);
  }

  TTarget& Target(int I) const { return S->StartingTargets().At(I); }
  // Needs at least one event, since last() must not be called on an empty list.
  const TMonEvent& LastEvent() const { return S->Events().last(); }
  QString Status() const {
    // Before the first status there is no last entry, so an empty text stands in for it.
    return S.Statuses.isEmpty() ? QString() : S.Statuses.last();
  }

  TTestSession S;
};

TEST_F(SessionTargets, AddingOneTargetWithNameAndTcpPort) {
  const int ListChanges = S.ListChanges;
  const auto Outcome = S->AddTargets({QStringLiteral("127.0.0.1")},
                                     QStringLiteral("Router Halle 2"), ckTcp,
                                     443, QStringLiteral("127.0.0.1"));
  ASSERT_EQ(S->Targets().Count(), 1);
  const TTarget& T = Target(0);
  EXPECT_EQ(Outcome.Added, 1);
  EXPECT_EQ(Outcome.Skipped, 0);
  EXPECT_EQ(Outcome.LastAddedId, T.Id);
  // Ids start at 1, which leaves 0 free as the LastAddedId of a call that added nothing.
  EXPECT_EQ(T.Id, 1);
  EXPECT_EQ(T.Address, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(T.Name, QStringLiteral("Router Halle 2"));
  EXPECT_EQ(T.Kind, ckTcp);
  EXPECT_EQ(T.Port, 443);
  EXPECT_TRUE(T.Active);
  EXPECT_EQ(T.State, tsStopped);
  EXPECT_EQ(T.StateSince, S.Clock.Now());
  // Position and id must lead to the same object, not to two equal copies.
  EXPECT_EQ(S->Targets().ById(1), &T);

  // The status names the target by its name; a nameless one appears with its address, as in the
  // duplicate test.
  EXPECT_EQ(Status(), "Ziel Router Halle 2 hinzugefügt" + Stopped);
  EXPECT_EQ(LastEvent().Kind, ekAdded);
  EXPECT_EQ(LastEvent().Time, S.Clock.Now());
  EXPECT_EQ(LastEvent().Target, QStringLiteral("Router Halle 2"));
  EXPECT_EQ(LastEvent().Address, QStringLiteral("127.0.0.1:443"));
  EXPECT_EQ(LastEvent().Details, QStringLiteral("TCP 443"));
  // A negative duration marks an event that has no length. Zero would not do, as it could be read
  // as a real length.
  EXPECT_LT(LastEvent().Duration, 0);
  EXPECT_EQ(S.ListChanges, ListChanges + 1);
  EXPECT_TRUE(S.Messages.isEmpty());
}

TEST_F(SessionTargets, ARangeGivesNamelessTargetsAndOneGroupEvent) {
  const qsizetype EventsBefore = S->Events().size();
  // The name "Halle" is passed on purpose: a name fits a single target only, so a range drops it
  // and all five stay nameless.
  const auto Outcome = AddInput(QStringLiteral("127.0.0.1-5"), "Halle");
  ASSERT_EQ(S->Targets().Count(), 5);
  for (const auto& T : S->Targets().Items()) EXPECT_TRUE(T->Name.isEmpty());
  EXPECT_EQ(Target(4).Address, QStringLiteral("127.0.0.5"));
  EXPECT_EQ(Outcome.LastAddedId, Target(4).Id);
  // Five targets, but one event: it holds the count as its target and the input as typed as its
  // address, and its details stay empty.
  ASSERT_EQ(S->Events().size(), EventsBefore + 1);
  EXPECT_EQ(LastEvent().Kind, ekAdded);
  EXPECT_EQ(LastEvent().Target, QStringLiteral("5 Ziele"));
  EXPECT_EQ(LastEvent().Address, QStringLiteral("127.0.0.1-5"));
  EXPECT_TRUE(LastEvent().Details.isEmpty());
  EXPECT_EQ(Status(), "5 Ziele hinzugefügt" + Stopped);
}

TEST_F(SessionTargets, DuringARunNewTargetsAwaitTheirFirstResult) {
  // A first target is needed here because a start with an empty list is refused.
  Add("127.0.0.1");
  S->StartMonitoring();
  ASSERT_TRUE(S->Running());
  AddInput("127.0.0.2-3");
  // During a run the status ends with a plain full stop, as the hint to start with F5 would make
  // no sense.
  EXPECT_EQ(Status(), QStringLiteral("2 Ziele hinzugefügt."));
  EXPECT_EQ(Target(2).State, tsUnknown);
  // The running probe source has the new orders.
  ASSERT_EQ(S.Sources.Jobs.size(), 3);
  EXPECT_EQ(S.Sources.Jobs[2].Address, QStringLiteral("127.0.0.3"));
}

TEST_F(SessionTargets, DuplicatesAreSkippedPerCheckAndPort) {
  Add("127.0.0.1");
  // Same address three times, yet three targets: the kind of check and, for TCP, the port belong
  // to what makes a target a duplicate.
  Add("127.0.0.1", {}, ckTcp, 443);
  Add("127.0.0.1", {}, ckTcp, 80);
  ASSERT_EQ(S->Targets().Count(), 3);
  const qsizetype EventsBefore = S->Events().size();
  const int ListChanges = S.ListChanges;

  const auto Outcome = AddInput("127.0.0.1", {}, ckTcp, 443);
  EXPECT_EQ(Outcome.Added, 0);
  EXPECT_EQ(Outcome.Skipped, 1);
  EXPECT_EQ(Outcome.LastAddedId, 0);
  EXPECT_EQ(S->Targets().Count(), 3);
  // When nothing is added the start hint is left out even though no run is on. The list is
  // unchanged, so neither an event nor a list signal follows.
  EXPECT_EQ(Status(), "0 Ziele hinzugefügt, 1 " + SkippedText + ".");
  EXPECT_EQ(S->Events().size(), EventsBefore);
  EXPECT_EQ(S.ListChanges, ListChanges);

  // Letter case does not make a host name new.
  Add("LocalHost");
  EXPECT_EQ(AddInput("localhost").Skipped, 1);
  EXPECT_EQ(S->Targets().Count(), 4);
  // A duplicate inside one input counts at its second occurrence.
  AddInput("127.0.0.9, 127.0.0.9");
  EXPECT_EQ(S->Targets().Count(), 5);
  // One target was added, so the status uses the singular form with its address, followed by the
  // skipped count and the start hint.
  EXPECT_EQ(Status(), "Ziel 127.0.0.9 hinzugefügt, 1 " + SkippedText + Stopped);
}

TEST_F(SessionTargets, TheListStopsAtTwoThousand) {
  QStringList Many;
  // Fills all places but one. I / 250 and I % 250 keep both octets in range and each pair unique:
  // I = 1998 gives 127.1.7.248.
  for (int I = 0; I < 1999; ++I)
    Many.append(QStringLiteral("127.1.%1.%2").arg(I / 250).arg(I % 250));
  ASSERT_EQ(S->AddTargets(Many, {}, ckIcmp, 0, QStringLiteral("Liste")).Added,
            1999);
  // Three addresses compete for the last place. They are taken in input order, so the first gets
  // in at index 1999 and the other two count as skipped, just like duplicates.
  const auto Outcome = AddInput("127.0.0.1, 127.0.0.2, 127.0.0.3");
  EXPECT_EQ(Outcome.Added, 1);
  EXPECT_EQ(Outcome.Skipped, 2);
  EXPECT_EQ(S->Targets().Count(), 2000);
  EXPECT_TRUE(S->Targets().IsFull());
  EXPECT_EQ(Target(1999).Address, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(Status(), "Ziel 127.0.0.1 hinzugefügt, 2 " + SkippedText + Stopped);
}

TEST_F(SessionTargets, ChangingOnlyTheNameKeepsStatistics) {
  TTarget& T = Add("127.0.0.1", "Alt");
  T.Sent = 7;
  // Orders carry Gen, so a rename that leaves it alone keeps the orders already handed out
  // matching the target.
  const int Gen = T.Gen;
  EXPECT_TRUE(S->ChangeTarget(T.Id, "127.0.0.1", "Neu", ckIcmp, 0).Ok());
  EXPECT_EQ(T.Name, QStringLiteral("Neu"));
  EXPECT_EQ(T.Sent, 7);
  EXPECT_EQ(T.Gen, Gen);
  EXPECT_EQ(LastEvent().Kind, ekChanged);
  EXPECT_EQ(LastEvent().Target, QStringLiteral("Neu"));
  // The event's target is the new name; the details keep the old name, address and check, so the
  // log still links the two.
  EXPECT_EQ(LastEvent().Details,
            QStringLiteral("vorher: Alt (127.0.0.1, ICMP)"));
  EXPECT_EQ(Status(), QStringLiteral("Ziel Neu geändert."));
  EXPECT_EQ(S.Changed, QList<int32_t>{T.Id});
}

TEST_F(SessionTargets, ChangingThePortStartsANewGeneration) {
  TTarget& T = Add("127.0.0.1", "Web", ckTcp, 80);
  // Nonzero values are planted in Sent and IP so that the zeros below can only come from the
  // change.
  T.Sent = 5;
  T.IP = 0x7F000001;
  EXPECT_TRUE(S->ChangeTarget(T.Id, "127.0.0.1", "Web", ckTcp, 8080).Ok());
  EXPECT_EQ(T.Port, 8080);
  // Another port means another check, so Gen rises, the statistics restart and the IP is
  // forgotten.
  EXPECT_EQ(T.Gen, 1);
  EXPECT_EQ(T.Sent, 0);
  EXPECT_EQ(T.IP, 0u);
  EXPECT_EQ(T.State, tsStopped);
  EXPECT_EQ(LastEvent().Address, QStringLiteral("127.0.0.1:8080"));
  EXPECT_EQ(LastEvent().Details,
            QStringLiteral("vorher: Web (127.0.0.1:80, TCP 80)"));

  // During a run the target awaits its first result and the probe source
  // gets the order of the new generation.
  S->StartMonitoring();
  EXPECT_TRUE(S->ChangeTarget(T.Id, "127.0.0.1", "Web", ckTcp, 80).Ok());
  EXPECT_EQ(T.State, tsUnknown);
  ASSERT_EQ(S.Sources.Jobs.size(), 1);
  EXPECT_EQ(S.Sources.Jobs[0].Port, 80);
  // Going back to port 80 doesn't bring back the earlier generation. Gen rises with each such
  // change, from 1 to 2, so results of the first port 80 order stay stale.
  EXPECT_EQ(S.Sources.Jobs[0].Gen, 2);
}

TEST_F(SessionTargets, AChangedPausedTargetStaysPaused) {
  TTarget& T = Add("127.0.0.1");
  S->TogglePause(T.Id);
  ASSERT_FALSE(T.Active);
  // A new address restarts the target's data, but must not put it back into checking: the pause is
  // the user's choice.
  EXPECT_TRUE(S->ChangeTarget(T.Id, "127.0.0.2", {}, ckIcmp, 0).Ok());
  EXPECT_EQ(T.Address, QStringLiteral("127.0.0.2"));
  EXPECT_EQ(T.State, tsPaused);
  EXPECT_FALSE(T.Active);
}

TEST_F(SessionTargets, ChangeRefusalAndNoChange) {
  TTarget& T = Add("localhost", "Eins");
  // T is used again after this, so adding a target must leave references to the others valid.
  Add("127.0.0.2", "Zwei");
  const qsizetype EventsBefore = S->Events().size();
  S.Changed.clear();

  // The new address belongs to "Zwei" with the same kind of check. The change is refused as a
  // whole: a message appears and T keeps its old data.
  EXPECT_FALSE(S->ChangeTarget(T.Id, "127.0.0.2", "Eins", ckIcmp, 0).Ok());
  EXPECT_EQ(S.Messages,
            QStringList{"127.0.0.2 wird bereits als \"Zwei\" überwacht."});
  EXPECT_EQ(T.Address, QStringLiteral("localhost"));

  // Only the letter case differs: no change, the address stays as written.
  EXPECT_TRUE(S->ChangeTarget(T.Id, "LOCALHOST", "Eins", ckIcmp, 0).Ok());
  EXPECT_EQ(Status(), QStringLiteral("Keine Änderung."));
  EXPECT_EQ(T.Address, QStringLiteral("localhost"));
  // Covers both attempts: neither the refusal nor the empty change may leave an event or a change
  // signal.
  EXPECT_EQ(S->Events().size(), EventsBefore);
  EXPECT_TRUE(S.Changed.isEmpty());
}

TEST_F(SessionTargets, RemovingTellsTheStatistics) {
  TTarget& T = Add("127.0.0.1", "Kamera", ckTcp, 554);
  T.Sent = 10;
  T.Lost = 2;
  T.Outages = 1;
  // Copied first, because T refers to an object that is gone after the removal and must not be
  // read again.
  const int32_t Id = T.Id;
  const int ListChanges = S.ListChanges;
  S->RemoveTarget(T.Id);
  EXPECT_TRUE(S->Targets().IsEmpty());
  EXPECT_EQ(S->Targets().ById(Id), nullptr);
  EXPECT_EQ(Status(), QStringLiteral("Ziel entfernt."));
  EXPECT_EQ(LastEvent().Kind, ekRemoved);
  EXPECT_EQ(LastEvent().Target, QStringLiteral("Kamera"));
  EXPECT_EQ(LastEvent().Address, QStringLiteral("127.0.0.1:554"));
  EXPECT_EQ(LastEvent().Details,
            QStringLiteral("Statistik: 10 gesendet, 2 verloren, 1 Ausfälle"));
  EXPECT_EQ(S.ListChanges, ListChanges + 1);
}

TEST_F(SessionTargets, RemovingDuringAnOutageSaysSince) {
  TTarget& T = Add("127.0.0.1");
  BringDown(T, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)), 125);
  S->RemoveTarget(T.Id);
  EXPECT_EQ(LastEvent().Details,
            QStringLiteral("Statistik: 2 gesendet, 2 verloren, 1 Ausfälle – "
                           "entfernt während eines Ausfalls (seit 04.03.2026 "
                           "05:06:07)"));
  EXPECT_TRUE(S.Sources.Jobs.isEmpty());
}

TEST_F(SessionTargets, RemovingAllKeepsTheRun) {
  AddInput("127.0.0.1-3");
  S->StartMonitoring();
  ASSERT_TRUE(S->Running());
  ASSERT_EQ(S.Sources.Jobs.size(), 3);
  S->RemoveAllTargets();
  EXPECT_TRUE(S->Targets().IsEmpty());
  // A start needs a target, but a run survives losing its last one and goes on without orders.
  EXPECT_TRUE(S->Running());
  EXPECT_TRUE(S.Sources.Jobs.isEmpty());
  EXPECT_EQ(Status(), QStringLiteral("3 Ziele entfernt."));
  EXPECT_EQ(LastEvent().Kind, ekRemoved);
  EXPECT_EQ(LastEvent().Target, QStringLiteral("3 Ziele"));
  EXPECT_TRUE(LastEvent().Address.isEmpty());
  EXPECT_EQ(LastEvent().Details, QStringLiteral("alle Ziele entfernt"));
  // The stop writes an event and a status of its own, so it has to come before the counts taken
  // below.
  S->StopMonitoring(QStringLiteral("Test"));

  // Nothing to remove: no event, no status.
  const qsizetype EventsBefore = S->Events().size();
  const qsizetype StatusesBefore = S.Statuses.size();
  S->RemoveAllTargets();
  EXPECT_EQ(S->Events().size(), EventsBefore);
  EXPECT_EQ(S.Statuses.size(), StatusesBefore);
}

TEST_F(SessionTargets, PauseAndResume) {
  TTarget& T = Add("127.0.0.1", "Switch");
  S.Changed.clear();

  S->TogglePause(T.Id);
  EXPECT_FALSE(T.Active);
  EXPECT_EQ(T.State, tsPaused);
  EXPECT_EQ(Status(), QStringLiteral("Ziel Switch pausiert."));
  EXPECT_EQ(LastEvent().Kind, ekPaused);
  EXPECT_TRUE(LastEvent().Details.isEmpty());
  // A paused target stays in the list but gets no order.
  EXPECT_TRUE(S->Targets().Jobs().isEmpty());

  S->TogglePause(T.Id);
  EXPECT_TRUE(T.Active);
  // Outside a run a resumed target goes to tsStopped; the same step during a run, further down,
  // gives tsUnknown.
  EXPECT_EQ(T.State, tsStopped);
  EXPECT_EQ(Status(), QStringLiteral("Ziel Switch wird wieder geprüft."));
  EXPECT_EQ(LastEvent().Kind, ekResumed);
  EXPECT_TRUE(LastEvent().Details.isEmpty());
  EXPECT_EQ(S->Targets().Jobs().size(), 1);
  // One signal per toggle, so the same id appears twice.
  EXPECT_EQ(S.Changed, (QList<int32_t>{T.Id, T.Id}));

  // During a run the probe source loses and regains the order, and the
  // resumed target awaits its first result.
  S->StartMonitoring();
  S->TogglePause(T.Id);
  EXPECT_TRUE(S.Sources.Jobs.isEmpty());
  S->TogglePause(T.Id);
  EXPECT_EQ(S.Sources.Jobs.size(), 1);
  EXPECT_EQ(T.State, tsUnknown);
}

TEST_F(SessionTargets, PausingDuringAnOutageTellsItsStartAndLength) {
  TTarget& T = Add("127.0.0.1");
  BringDown(T, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)), 125);
  S->TogglePause(T.Id);
  // The clock hasn't moved since the last check, so the length is the 125 seconds given to
  // BringDown: 2 min 05 s.
  EXPECT_EQ(LastEvent().Details,
            QStringLiteral("während eines Ausfalls (seit 04.03.2026 05:06:07, "
                           "bisher 2 min 05 s)"));
  // Pausing ends the outage state, so a later resume doesn't start out as down.
  EXPECT_FALSE(T.Down);
  EXPECT_EQ(T.State, tsPaused);
}

TEST_F(SessionTargets, ResettingStatisticsWritesNoEvent) {
  Add("127.0.0.1", "PC");
  Add("127.0.0.2");
  // Two nonzero counts show that the first reset touches its own target only and that the second
  // reaches the other one.
  Target(0).Sent = 4;
  Target(1).Sent = 9;
  const qsizetype EventsBefore = S->Events().size();
  const int Updates = S.Updates;
  S->ResetStats(Target(0).Id);
  EXPECT_EQ(Target(0).Sent, 0);
  EXPECT_EQ(Target(1).Sent, 9);
  EXPECT_EQ(Status(), QStringLiteral("Statistik von PC zurückgesetzt."));
  S->ResetAllStats();
  EXPECT_EQ(Target(1).Sent, 0);
  EXPECT_EQ(Status(), QStringLiteral("Statistik aller Ziele zurückgesetzt."));
  EXPECT_EQ(S->Events().size(), EventsBefore);
  // Each of the two resets signals one update, so open views redraw although no event was written.
  EXPECT_EQ(S.Updates, Updates + 2);
}

TEST(TargetList, FindComparesAddressCaseKindAndTcpPort) {
  TTargetList List;
  TTarget& Icmp =
      List.Create("Host.LAN", {}, ckIcmp, 0, true, tsStopped, 46000);
  TTarget& Tcp = List.Create("host.lan", {}, ckTcp, 22, true, tsStopped, 46000);
  // The address matches both targets in any letter case; only the kind of check decides which one
  // is found.
  EXPECT_EQ(List.Find("HOST.lan", ckIcmp, 0), &Icmp);
  EXPECT_EQ(List.Find("HOST.lan", ckIcmp, 99), &Icmp);  // ICMP: no port
  EXPECT_EQ(List.Find("host.LAN", ckTcp, 22), &Tcp);
  EXPECT_EQ(List.Find("host.lan", ckTcp, 23), nullptr);
  // The whole address must match: "host.la" is merely the beginning of a stored one.
  EXPECT_EQ(List.Find("host.la", ckIcmp, 0), nullptr);
  EXPECT_TRUE(List.Contains(&Tcp));
  EXPECT_FALSE(List.Contains(nullptr));
  // The id is saved before the removal, as Tcp must not be read afterwards.
  const int32_t Id = Tcp.Id;
  List.Remove(&Tcp);
  EXPECT_EQ(List.ById(Id), nullptr);
  // The ICMP target with the same address is still in the list, but must not be returned for a TCP
  // query.
  EXPECT_EQ(List.Find("host.lan", ckTcp, 22), nullptr);
}

}  // namespace
