// Input at and beyond the limits: address lists that would expand past the
// 2000 targets, a huge "Anzahl", an address no one could type, numbers with
// blanks around them.
#include <QFile>

#include <gtest/gtest.h>

#include "AddressInput.h"
#include "IniFile.h"
#include "QtPrinters.h"
#include "SessionIni.h"
#include "TestSession.h"

namespace {

// "10.<n>.0.0-255, " repeated until Bytes are reached: 256 addresses a part.
QString ManyRanges(qsizetype Bytes) {
  QString Text;
  for (int N = 0; Text.size() < Bytes; N = (N + 1) % 256)
    Text += QStringLiteral("10.%1.0.0-255, ").arg(N);
  return Text;
}

TEST(AddressLimit, ExpansionStopsAtTheLimit) {
  const struct {
    const char* What;
    QString Input;
    qsizetype Count;
    bool Truncated;
  } Cases[] = {
      {"below the limit", "10.0.0.0-10, 10.0.1.1", 12, false},
      // Ranges hold 1024 addresses at most: 1024 + 976 = 2000.
      {"exactly the limit", "10.0.0.0-10.0.3.255, 10.0.4.0-10.0.7.207", 2000,
       false},
      {"a range past it", "10.0.0.0-10.0.3.255, 10.0.4.0-10.0.7.208", 2000,
       true},
      {"three full ranges",
       "10.0.0.0-10.0.3.255, 10.0.4.0-10.0.7.255, 10.0.8.0-10.0.11.255", 2000,
       true},
      {"an address after the limit",
       "10.0.0.0-10.0.3.255, 10.0.4.0-10.0.7.207, 10.9.9.9", 2000, true},
      // Nothing after the limit is read, not even to be refused.
      {"junk after the limit",
       "10.0.0.0-10.0.3.255 10.0.4.0-10.0.7.207 10.0.9.0-3 !!!", 2000, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    const TAddressList List = ParseAddressList(C.Input);
    EXPECT_EQ(List.Addresses.size(), C.Count);
    EXPECT_EQ(List.Truncated, C.Truncated);
    EXPECT_EQ(List.Addresses.value(0), "10.0.0.0");
  }
  EXPECT_EQ(ParseAddressInput(ManyRanges(100000)).size(), 2000);
}

// A 1 MB line of ranges took seconds and gigabytes; a 16 MB one aborted.
TEST(AddressLimit, AHugeImportLineAddsUpToTheLimitAndSaysSo) {
  TTestSession S;
  S.Open();
  const QString Path = S.Folder() + "/liste.csv";
  QFile File(Path);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  File.write(("\"" + ManyRanges(1024 * 1024) + "\";Netz\r\n").toUtf8());
  // Further lines are not read once the list is full.
  for (int I = 0; I < 20000; ++I) File.write("10.200.0.0-255\r\n");
  File.close();

  const TMonitorSession::TAddOutcome Outcome = S->ImportTargets(Path);
  EXPECT_EQ(Outcome.Added, 2000);
  EXPECT_TRUE(Outcome.Truncated);
  EXPECT_EQ(S->Targets().Count(), 2000);
  ASSERT_FALSE(S.Statuses.isEmpty());
  EXPECT_EQ(S.Statuses.last(),
            "2000 Ziele hinzugefügt – der Rest der Eingabe wurde nicht "
            "gelesen (höchstens 2000 Ziele) – Überwachung ist gestoppt, mit "
            "F5 starten.");
}

TEST(AddressLimit, AnAddOfATruncatedInputSaysSo) {
  TTestSession S;
  S.Open();
  const TAddressList List = ParseAddressList(ManyRanges(20000));
  ASSERT_TRUE(List.Truncated);
  S->AddTargets(List.Addresses, {}, ckIcmp, 0, "Liste", List.Truncated);
  EXPECT_EQ(S->Targets().Count(), 2000);
  EXPECT_TRUE(S.Statuses.last().contains(
      "der Rest der Eingabe wurde nicht gelesen (höchstens 2000 Ziele)"))
      << S.Statuses.last().toStdString();
  // The event names the input without the whole pasted text.
  EXPECT_LE(S.EventsOf(ekAdded).value(0).Address.size(), 201);
}

TEST(IniTargets, AHugeCountVisitsOnlyTheSectionsThatExist) {
  TTestSession S;
  S.WriteIni(
      "[Ziele]\r\nAnzahl=2147483647\r\n"
      "[Ziel.7]\r\nAdresse=10.0.0.7\r\n"
      "[ziel.2]\r\nAdresse=10.0.0.2\r\n"
      "[Ziel.02]\r\nAdresse=10.0.0.99\r\n"
      "[Ziel.x]\r\nAdresse=10.0.0.98\r\n"
      "[Ziel.2147483647]\r\nAdresse=10.0.0.255\r\n");
  S.Open();
  QStringList Addresses;
  for (const auto& T : S->Targets().Items()) Addresses.append(T->Address);
  // In number order, whatever the order in the file.
  EXPECT_EQ(Addresses, (QStringList{"10.0.0.2", "10.0.0.7", "10.0.0.255"}));
  EXPECT_EQ(S->Targets().At(0).Id, 1);
}

TEST(IniTargets, CountStillLimitsTheSectionsRead) {
  TTestSession S;
  S.WriteIni(
      "[Ziele]\r\nAnzahl=3\r\n[Ziel.1]\r\nAdresse=10.0.0.1\r\n"
      "[Ziel.3]\r\nAdresse=10.0.0.3\r\n[Ziel.4]\r\nAdresse=10.0.0.4\r\n");
  S.Open();
  ASSERT_EQ(S->Targets().Count(), 2);
  EXPECT_EQ(S->Targets().At(1).Address, "10.0.0.3");
  EXPECT_EQ(S->Targets().At(1).Id, 2);
}

// An address from the INI file passes the check of a typed one; an invalid
// one stays in the list, paused, with a note.
TEST(IniTargets, InvalidAddressesLoadPausedWithANote) {
  const struct {
    const char* What;
    QString Address;
  } Cases[] = {
      {"a megabyte of letters", QString(1024 * 1024, 'a')},
      {"a blank inside", "10.0.0.1 x"},
      {"not a dotted address", "300.1.1.1"},
      {"characters no host name has", "server/1"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TTestSession S;
    S.WriteIni("[Ziele]\r\nAnzahl=2\r\n[Ziel.1]\r\nAdresse=" + C.Address +
               "\r\nAktiv=1\r\n[Ziel.2]\r\nAdresse=127.0.0.1\r\n");
    S.Open();
    ASSERT_EQ(S->Targets().Count(), 2);
    TTarget& Bad = S->Targets().At(0);
    EXPECT_EQ(Bad.Address, C.Address);
    EXPECT_FALSE(Bad.Active);
    EXPECT_EQ(Bad.State, tsPaused);
    EXPECT_EQ(Bad.LastInfo,
              QString::fromUtf8("Ungültige Adresse – bitte korrigieren"));
    EXPECT_TRUE(S->Targets().At(1).Active);

    S->StartMonitoring();
    ASSERT_EQ(S.Sources.Jobs.size(), 1);
    EXPECT_EQ(S.Sources.Jobs[0].Address, "127.0.0.1");
    // Not resumed until it is corrected.
    S->TogglePause(Bad);
    EXPECT_FALSE(Bad.Active);
    ASSERT_EQ(S.Messages.size(), 1);
    EXPECT_TRUE(S.Messages[0].startsWith("Ungültige Adresse: \""));
    EXPECT_LT(S.Messages[0].size(), 300);
    S->StopMonitoring("vom Anwender gestoppt");
    // Nothing is lost from the user's list.
    EXPECT_TRUE(TMemIniFile(S.IniPath()).ReadString("Ziel.1", "Adresse", {}) ==
                C.Address);
  }
}

TEST(IniTargets, ACorrectedAddressMayBeResumed) {
  TTestSession S;
  S.WriteIni("[Ziele]\r\nAnzahl=1\r\n[Ziel.1]\r\nAdresse=server/1\r\n");
  S.Open();
  TTarget& T = S->Targets().At(0);
  ASSERT_TRUE(S->ChangeTarget(T, "127.0.0.1", {}, ckIcmp, 0));
  EXPECT_TRUE(T.LastInfo.isEmpty());
  S->TogglePause(T);
  EXPECT_TRUE(T.Active);
  EXPECT_TRUE(S.Messages.isEmpty());
}

TEST(IniNumbers, BlanksAroundANumberAreIgnored) {
  const struct {
    const char* Value;
    int Expected;
  } Cases[] = {
      {" 500 ", 500},  {"500 ", 500},  {"\t500\t", 500},
      {" $1F4 ", 500}, {"5 00", 1000},  // not a number: the default
      {"500x", 1000},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Value);
    TTestSession S;
    S.WriteIni(QString("[Ueberwachung]\r\nTimeoutMs=") + C.Value + "\r\n");
    S.Open();
    EXPECT_EQ(S->Settings().TimeoutMs, C.Expected);
  }
}

}  // namespace
