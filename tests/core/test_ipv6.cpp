// IPv6 targets without the network: the literal text and its canonical form,
// the address type, typed input and ranges, the address texts with a port,
// the records, the raw-data and outage-log lines, the duplicate check, and
// the round trips through the INI file and the target list file.
#include <QDateTime>

#include <gtest/gtest.h>

#include <netinet/in.h>

#include "FileBytes.h"
#include "QtPrinters.h"
#include "TestSession.h"

#include "AddressInput.h"
#include "FileSink.h"
#include "IcmpEcho.h"
#include "IpAddress.h"
#include "OutageLog.h"
#include "OwnConnection.h"
#include "RawDataLog.h"

namespace {

// Texts with umlauts or dashes go through UTF-8 decoding; the Latin-1 conversion used for plain
// ASCII input would garble them.
QString U(const char* Utf8) { return QString::fromUtf8(Utf8); }

// Parses a literal the test relies on. A failed parse is recorded but does not stop the caller,
// because a fatal gtest assertion cannot be used in a function that returns a value; the test then
// goes on with whatever A holds.
TIpAddress Literal(const char* Text) {
  TIpAddress A;
  EXPECT_TRUE(TryParseIpLiteral(QString::fromLatin1(Text), A)) << Text;
  return A;
}

// One table serves both functions: IsIPv6Literal must agree with whether a canonical form is
// given, and CanonicalAddress must produce that form. Hex digits become lower case, but the zone
// keeps its spelling, since it names an interface.
TEST(IPv6Literal, CanonicalFormOfEveryWayToWriteIt) {
  const struct {
    const char* Input;
    const char* Canonical;  // nullptr: no IPv6 literal
  } Cases[] = {
      {"2001:db8::1", "2001:db8::1"},
      {"2001:DB8:0:0::1", "2001:db8::1"},
      {"2001:0db8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
      {"[2001:db8::1]", "2001:db8::1"},
      {" \t[2001:DB8::1]\r\n", "2001:db8::1"},
      {"::1", "::1"},
      {"0:0:0:0:0:0:0:1", "::1"},
      {"::", "::"},
      {"1::", "1::"},
      {"fe80::1%eth0", "fe80::1%eth0"},
      {"[FE80::0:A%br-lan.5]", "fe80::a%br-lan.5"},
      {"fe80::1%2", "fe80::1%2"},
      // A single zero group is not shortened; of two runs the longer, of
      // equal ones the first.
      {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},
      {"2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
      {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
      // Not the deprecated IPv4-compatible form; IPv4-mapped ones dotted.
      {"::1:2", "::1:2"},
      {"::ffff:192.0.2.1", "::ffff:192.0.2.1"},
      {"::FFFF:C000:0201", "::ffff:192.0.2.1"},
      // Not IPv6 literals.
      {"", nullptr},
      {"[]", nullptr},
      {"[2001:db8::1", nullptr},
      {"2001:db8::1]", nullptr},
      {"[[2001:db8::1]]", nullptr},
      {"2001:db8::g", nullptr},
      {"2001:db8:::1", nullptr},
      {"1::2::3", nullptr},
      {"1:2:3:4:5:6:7:8:9", nullptr},
      {"12345::1", nullptr},
      {"2001:db8::1 ", "2001:db8::1"},
      {"2001:db8:: 1", nullptr},
      {"fe80::1%", nullptr},
      {"fe80::1%eth 0", nullptr},
      {"fe80::1%eth0%1", nullptr},
      {"fe80::1%abcdefghijklmnop", nullptr},  // longer than an interface name
      {"[2001:db8::1]:443", nullptr},
      {"[2001:db8::1%]", nullptr},
      {"::ffff:1.2.3", nullptr},
      {"192.0.2.1", nullptr},
      {"router-halle2", nullptr},
      {"host:443", nullptr},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Input);
    const QString Input = QString::fromLatin1(C.Input);
    EXPECT_EQ(IsIPv6Literal(Input), C.Canonical != nullptr);
    // Text that is no IPv6 literal comes back unchanged, so host names, IPv4 addresses and typing
    // errors can be passed through without a check beforehand.
    EXPECT_EQ(CanonicalAddress(Input),
              C.Canonical ? QString::fromLatin1(C.Canonical) : Input);
  }
}

// Two levels of validity are kept apart: TryParseIpLiteral needs a zone that exists on this
// machine, because it yields a scope number, while IsValidAddress judges the text alone.
TEST(IPv6Literal, ZoneNamesAnInterfaceOrIsItsNumber) {
  const TIpAddress ByName = Literal("fe80::1%lo");
  EXPECT_TRUE(ByName.IsV6());
  EXPECT_EQ(ByName.ScopeId(), 1u) << "lo is interface 1";
  EXPECT_EQ(ByName.Text(), "fe80::1%lo");
  // Name and number lead to the same scope, so the two addresses are equal although their zones
  // were written differently.
  EXPECT_EQ(Literal("fe80::1%1"), ByName);
  // An interface this system does not have (now): no literal to probe,
  // while the text is still a valid address.
  TIpAddress Unknown;
  EXPECT_FALSE(TryParseIpLiteral("fe80::1%z6keins0", Unknown));
  EXPECT_TRUE(Unknown.IsNone());
  EXPECT_TRUE(IsValidAddress("fe80::1%z6keins0"));
}

// The order is the empty address, then IPv4, then IPv6, and by value within a family.
// 2001:db8::1:0 ends in 0x00010000 and so sorts after 2001:db8::1.
TEST(IpAddress, BothFamiliesInOneOrderAndTheirTexts) {
  const TIpAddress V4 = Literal("10.0.0.1");
  const TIpAddress V4High = Literal("192.168.0.1");
  const TIpAddress Loop6 = Literal("::1");
  const TIpAddress Doc = Literal("2001:db8::1");
  const TIpAddress DocHigh = Literal("2001:db8::1:0");
  EXPECT_LT(TIpAddress(), V4);
  EXPECT_LT(V4, V4High);
  EXPECT_LT(V4High, Loop6) << "IPv4 before IPv6";
  EXPECT_LT(Loop6, Doc);
  EXPECT_LT(Doc, DocHigh);
  EXPECT_EQ(Literal("2001:DB8:0::1"), Doc);

  EXPECT_EQ(V4.V4(), 0x0A000001u);
  EXPECT_EQ(Doc.V4(), 0u) << "no IPv4 number for IPv6";
  EXPECT_EQ(V4.Text(), "10.0.0.1");
  EXPECT_EQ(Doc.Text(), "2001:db8::1");
  EXPECT_EQ(TIpAddress().Text(), "");
  EXPECT_EQ(TIpAddress::FromV4(0).Text(), "0.0.0.0");

  EXPECT_TRUE(Loop6.IsLoopback());
  EXPECT_TRUE(Literal("127.3.0.1").IsLoopback());
  EXPECT_FALSE(Doc.IsLoopback());
  // The address type does not look inside a mapped address by itself; Unmapped() has to be asked
  // for. IsLoopbackTarget, tested further down, does count this one as loopback.
  EXPECT_FALSE(Literal("::ffff:127.0.0.1").IsLoopback());
  EXPECT_EQ(Literal("::ffff:192.0.2.1").Unmapped(), Literal("192.0.2.1"));
  EXPECT_EQ(Doc.Unmapped(), Doc);
}

// An address must survive the way into a socket address and back, including the scope of the
// link-local case. The returned length tells the family's structure size.
TEST(IpAddress, SocketAddressesBothWays) {
  for (const char* Text : {"192.0.2.7", "2001:db8::7", "fe80::7%lo"}) {
    SCOPED_TRACE(Text);
    const TIpAddress A = Literal(Text);
    sockaddr_storage S;
    const socklen_t Length = A.ToSockAddr(443, S);
    EXPECT_EQ(Length, A.IsV6() ? sizeof(sockaddr_in6) : sizeof(sockaddr_in));
    // The port sits at the same offset in sockaddr_in and sockaddr_in6, so one cast reads it for
    // both families. It is stored in network byte order.
    EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in*>(&S)->sin_port), 443);
    EXPECT_EQ(TIpAddress::FromSockAddr(reinterpret_cast<sockaddr*>(&S)), A);
  }
  sockaddr_storage S;
  // An empty address has no socket form, and a length of 0 is how the caller learns of it.
  EXPECT_EQ(TIpAddress().ToSockAddr(1, S), 0u);
}

// --- Typed input -------------------------------------------------------------

TEST(IPv6Input, ListsTakeLiteralsInTheirCanonicalFormRangesStayIPv4) {
  // One bad entry refuses the whole input, so a row expects either the joined list or the message,
  // not a mixture.
  const struct {
    const char* Input;
    const char* Result;  // the addresses joined by "|", or the refusal
  } Cases[] = {
      {"2001:DB8::1, [2001:db8:0::2];fe80::1%eth0 ::1",
       "2001:db8::1|2001:db8::2|fe80::1%eth0|::1"},
      {"10.0.0.1 2001:db8::a host-1", "10.0.0.1|2001:db8::a|host-1"},
      // A hyphen in the zone is no range.
      {"fe80::1%br-lan", "fe80::1%br-lan"},
      {"2001:db8::1-5", "Ungültiger Bereich: \"2001:db8::1-5\""},
      {"2001:db8::1-2001:db8::9",
       "Ungültiger Bereich: \"2001:db8::1-2001:db8::9\""},
      {"[2001:db8::1]-[2001:db8::9]",
       "Ungültiger Bereich: \"[2001:db8::1]-[2001:db8::9]\""},
      {"10.0.0.1-2001:db8::9", "Ungültiger Bereich: \"10.0.0.1-2001:db8::9\""},
      {"2001:db8::g", "Ungültige Adresse: \"2001:db8::g\""},
      {"[2001:db8::1]:443", "Ungültige Adresse: \"[2001:db8::1]:443\""},
      {"router:443", "Ungültige Adresse: \"router:443\""},
  };
  for (const auto& C : Cases) {
    QString Got;
    // ParseAddressInput reports a refusal by throwing. Catching it into the same string lets one
    // comparison cover both outcomes.
    try {
      Got = ParseAddressInput(U(C.Input)).join('|');
    } catch (const EAddressInputError& E) {
      Got = E.Message();
    }
    EXPECT_EQ(Got, U(C.Result)) << C.Input;
  }
}

// Without brackets the port could not be told from the last group of an IPv6 address. IPv4
// addresses and host names need none.
TEST(IPv6Input, AddressTextsWithAPortPutTheLiteralInBrackets) {
  EXPECT_EQ(AddressWithPort("2001:db8::1", 443), "[2001:db8::1]:443");
  EXPECT_EQ(AddressWithPort("fe80::1%eth0", 22), "[fe80::1%eth0]:22");
  EXPECT_EQ(AddressWithPort("192.0.2.1", 443), "192.0.2.1:443");
  EXPECT_EQ(AddressWithPort("router", 443), "router:443");

  TTargetList List;
  // The reference is used after the second Create, so the list must not move its targets when it
  // grows. Create also accepts the same address twice; duplicates are refused by the session.
  TTarget& Tcp = List.Create("2001:db8::1", "", ckTcp, 443, true, tsStopped, 0);
  TTarget& Icmp = List.Create("2001:db8::1", "", ckIcmp, 0, true, tsStopped, 0);
  EXPECT_EQ(Tcp.AddressText(), "[2001:db8::1]:443");
  EXPECT_EQ(Icmp.AddressText(), "2001:db8::1");
}

// --- Records -----------------------------------------------------------------

TProbeResult ResultAt(const TTarget& T, TDateTime Time, bool Ok,
                      const TIpAddress& Address) {
  // Builds a check result for T. A failure carries an RTT of -1 and a message. IP is derived from
  // Address and is therefore 0 for an IPv6 address, which the tests below depend on.
  TProbeResult R;
  R.Id = T.Id;
  R.Gen = T.Gen;
  R.Time = Time;
  R.Ok = Ok;
  R.RTT = Ok ? 2.5 : -1;
  R.Address = Address;
  R.IP = Address.V4();
  R.Info = Ok ? QString() : U("Zielhost nicht erreichbar");
  return R;
}

// Follows one host name through changing look-ups: IPv4, then IPv6, then a failed look-up, and at
// last a change of the target itself.
TEST(IPv6Records, TheTargetShowsTheAddressInUseOfEitherFamily) {
  TTargetList List;
  TTarget& T = List.Create("dual.test", "", ckIcmp, 0, true, tsUnknown, 0);
  TMonSettings S;
  S.SetDefaults("/tmp");
  QList<TMonEvent> Events;
  const TDateTime T0 = LocalTime(2026, 12, 17, 9, 0, 0);

  T.Apply(ResultAt(T, T0, true, Literal("192.0.2.5")), S, Events);
  EXPECT_EQ(T.IP, 0xC0000205u);
  EXPECT_EQ(T.AddressInUse().Text(), "192.0.2.5");

  // The next look-up gave IPv6 first: the name is re-targeted.
  T.Apply(ResultAt(T, T0 + 1 / SecsPerDay, true, Literal("2001:db8::5")), S,
          Events);
  EXPECT_EQ(T.IP, 0u) << "no IPv4 number for an IPv6 address";
  EXPECT_EQ(T.AddressInUse().Text(), "2001:db8::5");

  // A failure without an address keeps the last one.
  TProbeResult Unresolved =
      ResultAt(T, T0 + 2 / SecsPerDay, false, TIpAddress());
  Unresolved.Info = U("Name nicht auflösbar");
  T.Apply(Unresolved, S, Events);
  EXPECT_EQ(T.AddressInUse().Text(), "2001:db8::5");

  // Writers of IPv4 results that set IP alone are read as before.
  TProbeResult Old;
  // Address stays empty here, so ProbedAddress() has to build its answer from IP: 0xC0000206 is
  // 192.0.2.6.
  Old.IP = 0xC0000206;
  EXPECT_EQ(Old.ProbedAddress(), Literal("192.0.2.6"));

  // The address belonged to the previous name and must not be shown for the new one.
  T.Retarget("other.test", ckIcmp, 0, tsUnknown, T0);
  EXPECT_TRUE(T.AddressInUse().IsNone());
}

// The machine itself is judged apart from its own connection, by either
// family's loopback address.
TEST(IPv6Records, LoopbackTargetsOfEitherFamily) {
  TTargetList List;
  // Literals are judged by their own text, mapped loopback included. A host name is judged by the
  // address it resolved to, so "eigener.test" counts as loopback through ::1.
  const struct {
    const char* Address;
    const char* InUse;  // the resolved address, or nullptr
    bool Loopback;
  } Cases[] = {
      {"::1", nullptr, true},        {"::ffff:127.0.0.1", nullptr, true},
      {"127.0.0.5", nullptr, true},  {"2001:db8::1", nullptr, false},
      {"eigener.test", "::1", true}, {"fremder.test", "2001:db8::1", false},
  };
  for (const auto& C : Cases) {
    TTarget& T = List.Create(QString::fromLatin1(C.Address), "", ckIcmp, 0,
                             true, tsStopped, 0);
    // Set directly in place of a look-up; without it the target has no resolved address yet.
    if (C.InUse) T.IpAddress = Literal(C.InUse);
    EXPECT_EQ(IsLoopbackTarget(T), C.Loopback) << C.Address;
  }
}

TEST(IPv6Records, RawDataAndOutageLogWriteTheAddressesAsShown) {
  TTargetList List;
  TTarget& T =
      List.Create("2001:db8::1", "Kamera", ckTcp, 443, true, tsUnknown, 0);
  const TDateTime Time = LocalTime(2026, 12, 17, 9, 41, 5, 250);
  TRawDataLog Raw(NoFiles());
  // Buffer only queues the line, so the test can read it from Pending() without a file being
  // written.
  Raw.Buffer(T, ResultAt(T, Time, true, Literal("2001:db8::1")));
  ASSERT_EQ(Raw.Pending().size(), 1);
  // The target's own text is quoted and carries brackets and port; the probed address follows
  // bare. Milliseconds use a decimal comma, and an answered check ends in an empty message.
  EXPECT_EQ(Raw.Pending()[0].Line,
            U("\"17.12.2026 09:41:05.250\";\"Kamera\";\"[2001:db8::1]:443\";"
              "2001:db8::1;OK;2,5;\"\""));

  TMonSettings S;
  S.SetDefaults("/tmp");
  // With a threshold of one, the single failure below is enough to raise an event.
  S.FailCount = 1;
  QList<TMonEvent> Events;
  T.Apply(ResultAt(T, Time, false, Literal("2001:db8::1")), S, Events);
  ASSERT_EQ(Events.size(), 1);
  EXPECT_EQ(Events[0].Address, "[2001:db8::1]:443");
  TMonEvent Back;
  // The brackets and colons must come through the CSV line unchanged. Fatal, because Back is
  // meaningless if the line cannot be read.
  ASSERT_TRUE(EventFromCsv(EventToCsv(Events[0]), Back));
  EXPECT_EQ(Back.Address, "[2001:db8::1]:443");
}

// Both type and code decide. Type 4 shows it: code 1 has a status of its own, 11004, while code 0
// falls to the general 11050, as does type 5.
TEST(IPv6Records, Icmp6ErrorsMapOntoTheStatusTable) {
  const struct {
    int Type, Code;
    int32_t Status;
  } Cases[] = {
      {1, 0, 11002},  // no route
      {1, 1, 11003},  // administratively prohibited
      {1, 2, 11003},  // beyond the scope of the source
      {1, 3, 11003},  // address unreachable
      {1, 4, 11005},  // port unreachable
      {1, 5, 11003},  // failed ingress or egress policy
      {1, 6, 11002},  // reject route
      {2, 0, 11009},  // packet too big
      {3, 0, 11013},  // hop limit exceeded
      {3, 1, 11014},  // reassembly time exceeded
      {4, 1, 11004},  // unknown next header
      {4, 0, 11050},  // another parameter problem
      {5, 0, 11050},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(Icmp6ErrorStatus(C.Type, C.Code), C.Status)
        << C.Type << "/" << C.Code;
}

// --- The session -------------------------------------------------------------

TEST(IPv6Session, TwoSpellingsOfOneAddressAreOneTarget) {
  // The session stores the canonical form and so recognises a second spelling. Two targets are the
  // same when address, kind of check and port agree.
  TTestSession S;
  S.Open();
  auto First = S->AddTargets({"2001:DB8:0:0::1"}, "", ckIcmp, 0, "");
  EXPECT_EQ(First.Added, 1);
  EXPECT_EQ(S->Targets().At(0).Address, "2001:db8::1");
  // Callers that pass addresses of their own are held to the same form.
  auto Second =
      S->AddTargets({"2001:db8::1", "[2001:db8:0::1]"}, "", ckIcmp, 0, "");
  // Nothing is added and the call does not fail; both entries are counted as skipped.
  EXPECT_EQ(Second.Added, 0);
  EXPECT_EQ(Second.Skipped, 2);
  // TCP to the same address is another target, and so is another port.
  EXPECT_EQ(S->AddTargets({"2001:db8::1"}, "", ckTcp, 443, "").Added, 1);
  EXPECT_EQ(S->AddTargets({"2001:db8:0::1"}, "", ckTcp, 443, "").Added, 0);

  ASSERT_TRUE(S->AddTargets({"2001:db8::2"}, "", ckIcmp, 0, "").LastAdded);
  // Index 2, because the ICMP and TCP targets for 2001:db8::1 were added first.
  TTarget& Other = S->Targets().At(2);
  // Leaves just the messages of the refused change to be counted.
  S.Messages.clear();
  // The new spelling would make this target equal to the first one, so the change is refused.
  EXPECT_FALSE(S->ChangeTarget(Other, "2001:DB8::1", "", ckIcmp, 0));
  ASSERT_EQ(S.Messages.size(), 1);
  // The target in the way has no name, so its address appears in the quotes as well.
  EXPECT_EQ(S.Messages[0], U("2001:db8::1 wird bereits als \"2001:db8::1\" "
                             "überwacht."));
  // A change is held to the canonical form just like an addition, and it alters the existing
  // target, so the reference stays usable.
  EXPECT_TRUE(S->ChangeTarget(Other, "2001:DB8::3", "", ckTcp, 80));
  EXPECT_EQ(Other.Address, "2001:db8::3");
  EXPECT_EQ(Other.AddressText(), "[2001:db8::3]:80");
}

TEST(IPv6Session, RoundTripThroughTheIniFile) {
  TTestSession S;
  // Must be written before Open(), which loads it. The entries try spaces around the value,
  // brackets, upper case and an invalid literal; the second becomes a TCP target through its
  // TcpPort key.
  S.WriteIni(
      "[Ueberwachung]\r\nAutostart=0\r\n"
      "[Ziele]\r\nAnzahl=3\r\n"
      "[Ziel.1]\r\nAdresse= 2001:DB8:0:0::1 \r\nBezeichnung=Drucker\r\n"
      "[Ziel.2]\r\nAdresse=[fe80::A%eth0]\r\nTcpPort=22\r\n"
      "[Ziel.3]\r\nAdresse=2001:db8::g\r\n");
  S.Open();
  const TTargetList& Targets = S->Targets();
  // Fatal, because the lines below index all three targets.
  ASSERT_EQ(Targets.Count(), 3);
  EXPECT_EQ(Targets.At(0).Address, "2001:db8::1");
  EXPECT_TRUE(Targets.At(0).Active);
  EXPECT_EQ(Targets.At(1).Address, "fe80::a%eth0");
  EXPECT_EQ(Targets.At(1).AddressText(), "[fe80::a%eth0]:22");
  EXPECT_TRUE(Targets.At(1).Active);
  EXPECT_FALSE(Targets.At(2).Active) << "an invalid literal is kept paused";
  EXPECT_EQ(Targets.At(2).LastInfo, U("Ungültige Adresse – bitte korrigieren"));

  S->AddTargets({"::1"}, U("Eigener Rechner"), ckTcp, 8080, "");
  S->Save();
  const QString Saved = QString::fromUtf8(S.IniBytes());
  // The file holds the canonical address without brackets, since the port has a key of its own.
  EXPECT_TRUE(Saved.contains("Adresse=2001:db8::1\r\n")) << Saved.toStdString();
  EXPECT_TRUE(Saved.contains("Adresse=fe80::a%eth0\r\n"))
      << Saved.toStdString();
  // Matching three lines in one piece also pins down their order.
  EXPECT_TRUE(
      Saved.contains("Adresse=::1\r\nBezeichnung=Eigener Rechner\r\n"
                     "TcpPort=8080\r\n"))
      << Saved.toStdString();

  S.Reopen();
  QStringList After;
  for (const auto& T : S->Targets().Items()) After.append(T->AddressText());
  // The invalid literal must survive saving and loading as typed, so the user can still correct
  // it.
  EXPECT_EQ(After, (QStringList{"2001:db8::1", "[fe80::a%eth0]:22",
                                "2001:db8::g", "[::1]:8080"}));
}

// Export and import run in separate sessions; in the exporting one, the addresses would be skipped
// as duplicates.
TEST(IPv6Session, ExportedTargetListComesBackByImport) {
  TTestSession Source;
  Source.Open();
  Source->AddTargets({"2001:db8::1"}, U("Kamera Süd"), ckIcmp, 0, "");
  Source->AddTargets({"fe80::1%eth0"}, "", ckTcp, 443, "");
  Source->AddTargets({"::ffff:192.0.2.1"}, "", ckIcmp, 0, "");
  const QString FileName = Source.Folder() + "/ziele.csv";
  Source->ExportTargetList(FileName);

  TTestSession S;
  S.Open();
  const auto Outcome = S->ImportTargets(FileName);
  EXPECT_EQ(Outcome.Added, 3);
  QStringList Imported;
  for (const auto& T : S->Targets().Items())
    Imported.append(T->Name + "|" + T->AddressText());
  // A target without a name yields a text that starts with the separator.
  EXPECT_EQ(Imported,
            (QStringList{U("Kamera Süd|2001:db8::1"), "|[fe80::1%eth0]:443",
                         "|::ffff:192.0.2.1"}));

  // A hand-written list in other spellings adds nothing new.
  QFile File(S.Folder() + "/hand.csv");
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write(
      "Adresse;Bezeichnung;Prüfung\r\n"
      "[2001:DB8::0:1];;ICMP\r\n"
      "FE80::1%eth0;;TCP 443\r\n"
      "2001:db8::1-9;;ICMP\r\n");
  // Closing flushes the lines to disk before the import reads them.
  File.close();
  const auto Again = S->ImportTargets(File.fileName());
  EXPECT_EQ(Again.Added, 0);
  // Known addresses and unreadable lines are counted apart: the first two rows match existing
  // targets once brought into canonical form, and the TCP row matches by its port too.
  EXPECT_EQ(Again.Skipped, 2);
  EXPECT_EQ(Again.Unreadable, 1) << "an IPv6 range";
  EXPECT_EQ(S->Targets().Count(), 3);
}

}  // namespace
