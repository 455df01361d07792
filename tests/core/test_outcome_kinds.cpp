// Probe outcomes travel as kinds from the probe loop through the engine and
// the session into the files; the German reasons written there stay what
// they always were.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "CsvCells.h"
#include "IcmpRoutes.h"
#include "MonitorSession.h"
#include "NetNs.h"
#include "OutageLog.h"
#include "ProbeSource.h"
#include "QtPrinters.h"

namespace {

// Two tests pin the German reason texts: one calls OutcomeText directly for a table of kinds, the
// other runs a live session and compares what it leaves behind. For the second, the Cases table
// drives both sides: IniText turns it into the session's targets, and ExpectedReport turns it into
// the report they should produce. RunSession collects the same facts from the session's signal,
// its targets and its CSV files, and writes them in the same line format. The two reports are
// compared as whole strings, so table order, target names and cell order must agree on both sides.
QString U(const char* Text) { return QString::fromUtf8(Text); }

TEST(OutcomeText, EveryKindHasItsReason) {
  const struct {
    TOutcomeKind Kind;
    int32_t Code;
    const char* Text;
  } Cases[] = {
      {ocNone, 0, ""},
      {ocAnswered, 0, ""},
      {ocTimedOut, 0, "Zeitüberschreitung"},
      {ocNetUnreachable, 0, "Zielnetz nicht erreichbar"},
      {ocHostUnreachable, 0, "Zielhost nicht erreichbar"},
      {ocProtocolUnreachable, 0, "Protokoll nicht erreichbar"},
      {ocPortUnreachable, 0, "Port nicht erreichbar"},
      {ocNoResources, 0, "keine Ressourcen"},
      {ocPacketTooBig, 0, "Paket zu groß"},
      {ocTtlExpiredTransit, 0, "TTL abgelaufen (Routing-Schleife?)"},
      {ocTtlExpiredReassembly, 0, "TTL beim Zusammensetzen abgelaufen"},
      {ocGeneralFailure, 0, "allgemeiner Fehler (keine Route?)"},
      {ocIcmpError, 11042, "ICMP-Fehler 11042"},
      {ocPortClosed, 5001, "Port 5001 geschlossen"},
      {ocUnreachable, 0, "Ziel nicht erreichbar"},
      {ocConnectError, 104, "Verbindungsfehler 104"},
      {ocSocketError, 0, "Socket-Fehler"},
      {ocNamePending, 0, "Namensauflösung läuft …"},
      {ocNameFailed, 0, "Name nicht auflösbar"},
      {ocIcmpUnavailable, 0, "ICMP nicht verfügbar"},
      {ocInvalidAddress, 0, "Ungültige Adresse – bitte korrigieren"},
  };
  // The kind is printed as a number on failure, because one loop covers the whole table.
  for (const auto& C : Cases)
    EXPECT_EQ(OutcomeText(C.Kind, C.Code), U(C.Text)) << int(C.Kind);
  // Tested apart from the table because this kind needs the third argument, the address that
  // answered. FromV4 takes the first octet in the top byte: 0x7F000008 is 127.0.0.8.
  EXPECT_EQ(OutcomeText(ocForeignReply, 0, TIpAddress::FromV4(0x7F000008)),
            "Antwort von fremder Adresse 127.0.0.8");
}

// One target per outcome the loopback filter rules, a closed port and a
// silent name server give, probed by the real engine in a session of its
// own for about three cycles. Per target the report names the outcomes in
// the order they came, the reasons of its raw-data lines, the details of
// its outage event and its last message.
struct TCase {
  const char* Address;
  uint16_t Port;  // 0 = ICMP; 1 = the listener's port
  // Runs of the same kind count once, so three time-outs in a row are one entry. The list must not
  // be empty, as ExpectedReport reads its last element.
  std::vector<TOutcomeKind> Outcomes;
  const char* Raw;   // the reason cell; "OK" for an answer
  const char* Down;  // the outage's details; "" for none
};

// Details say "1 Prüfungen" because the INI sets AusfallNach=1: the first failed check is already
// an outage. An address may appear twice, with and without a port, so results are matched by
// target name, not by address.
const TCase Cases[] = {
    {"127.0.0.10", 0, {ocAnswered}, "OK", ""},
    {"127.0.0.1", 1, {ocAnswered}, "OK", ""},
    {"bekannt.test", 0, {ocAnswered}, "OK", ""},
    {"127.0.0.2",
     0,
     {ocTimedOut},
     "Zeitüberschreitung",
     "Zeitüberschreitung – 1 Prüfungen ohne Antwort"},
    {"127.0.0.2",
     80,
     {ocTimedOut},
     "Zeitüberschreitung",
     "Zeitüberschreitung – 1 Prüfungen ohne Antwort"},
    {"127.0.0.3",
     0,
     {ocHostUnreachable},
     "Zielhost nicht erreichbar",
     "Zielhost nicht erreichbar – 1 Prüfungen ohne Antwort"},
    {"127.0.0.4",
     0,
     {ocNetUnreachable},
     "Zielnetz nicht erreichbar",
     "Zielnetz nicht erreichbar – 1 Prüfungen ohne Antwort"},
    {"127.0.0.5",
     0,
     {ocProtocolUnreachable},
     "Protokoll nicht erreichbar",
     "Protokoll nicht erreichbar – 1 Prüfungen ohne Antwort"},
    {"127.0.0.6",
     0,
     {ocPortUnreachable},
     "Port nicht erreichbar",
     "Port nicht erreichbar – 1 Prüfungen ohne Antwort"},
    {"127.0.0.9",
     0,
     {ocForeignReply},
     "Antwort von fremder Adresse 127.0.0.8",
     "Antwort von fremder Adresse 127.0.0.8 – 1 Prüfungen ohne Antwort"},
    {"127.0.0.11",
     0,
     {ocGeneralFailure},
     "allgemeiner Fehler (keine Route?)",
     "allgemeiner Fehler (keine Route?) – 1 Prüfungen ohne Antwort"},
    {"127.0.0.7",
     7,
     {ocPortClosed},
     "Port 7 geschlossen",
     "Port 7 geschlossen – 1 Prüfungen ohne Antwort"},
    {"127.0.0.3",
     80,
     {ocUnreachable},
     "Ziel nicht erreichbar",
     "Ziel nicht erreichbar – 1 Prüfungen ohne Antwort"},
    // The look-up outlasts the first cycles (pending, no check, no line),
    // then fails.
    {"langsam.test",
     0,
     {ocNamePending, ocNameFailed},
     "Name nicht auflösbar",
     "Name nicht auflösbar – 1 Prüfungen ohne Antwort"},
};

// The name is the key that joins a row to its CSV lines, so it has to be unique and the same in
// the INI and the expected report. Index 0 gives "Fall1", in step with section [Ziel.1].
QString CaseName(size_t I) { return QStringLiteral("Fall%1").arg(I + 1); }

QByteArray ExpectedReport() {
  QByteArray Report;
  for (size_t I = 0; I < std::size(Cases); ++I) {
    const TCase& C = Cases[I];
    QByteArray Kinds;
    for (const TOutcomeKind K : C.Outcomes)
      Kinds += QByteArray::number(K) + ",";
    // An answered target ends with an empty message, although its raw-data cell reads "OK".
    const QByteArray Last =
        C.Outcomes.back() == ocAnswered ? QByteArray() : QByteArray(C.Raw);
    Report += CaseName(I).toUtf8() + "|" + Kinds + "|" + C.Raw + "|" + C.Down +
              "|" + Last + "\n";
  }
  return Report;
}

// Anzahl must match the number of [Ziel.N] sections, which count from 1. The 400 ms timeout stays
// below the one-second interval.
QString IniText(const QString& LogDir, uint16_t ListenerPort) {
  QString Text = QStringLiteral(
                     "[Ueberwachung]\r\nIntervallSek=1\r\nTimeoutMs=400\r\n"
                     "AusfallNach=1\r\nAutostart=0\r\n"
                     "[Protokoll]\r\nRohdaten=1\r\nOrdner=%1\r\n"
                     "[Ziele]\r\nAnzahl=%2\r\n")
                     .arg(LogDir)
                     .arg(std::size(Cases));
  for (size_t I = 0; I < std::size(Cases); ++I) {
    const TCase& C = Cases[I];
    Text += QStringLiteral("[Ziel.%1]\r\nBezeichnung=%2\r\nAdresse=%3\r\n")
                .arg(I + 1)
                .arg(CaseName(I), QString::fromLatin1(C.Address));
    // The key is left out for ICMP targets. Port 1 is only a marker, replaced here by the
    // listener's port, which is known only at run time.
    if (C.Port)
      Text += QStringLiteral("TcpPort=%1\r\n")
                  .arg(C.Port == 1 ? ListenerPort : C.Port);
  }
  return Text;
}

bool WriteText(const QString& Path, const QString& Text) {
  QFile File(Path);
  // Opened without the Text flag, so the "\r\n" in the text is written unchanged. The file closes
  // on return, before the session loads it.
  return File.open(QIODevice::WriteOnly) && File.write(Text.toUtf8()) >= 0;
}

// The lines of a file without its header, each split into its cells.
QList<QStringList> CsvRows(const QString& Path) {
  QFile File(Path);
  QList<QStringList> Rows;
  if (!File.open(QIODevice::ReadOnly)) return Rows;
  const QStringList Lines = QString::fromUtf8(File.readAll())
                                .remove(QChar(0xFEFF))
                                .split(QStringLiteral("\r\n"));
  // Starts at 1 to pass over the header; the final line break leaves an empty last element, which
  // is skipped too. A file that can't be opened gives no rows, which shows up as an empty cell in
  // the report.
  for (qsizetype I = 1; I < Lines.size(); ++I)
    if (!Lines[I].isEmpty())
      Rows.append(SplitCsvLine(Lines[I], QLatin1Char(';')));
  return Rows;
}

// Per target name: the distinct reason cells of its raw-data lines, of
// every day's file in RawDir.
QHash<QString, QStringList> RawReasons(const QString& RawDir) {
  QHash<QString, QStringList> Reasons;
  for (const QFileInfo& F : QDir(RawDir).entryInfoList(QDir::Files)) {
    for (const QStringList& Cells : CsvRows(F.absoluteFilePath())) {
      // Cell 6 is read below, so a shorter line can't be used.
      if (Cells.size() < 7) continue;
      const QString Reason = Cells[4] == "OK" ? Cells[4] : Cells[6];
      QStringList& Seen = Reasons[Cells[1]];
      if (!Seen.contains(Reason)) Seen.append(Reason);
    }
  }
  return Reasons;
}

// Per target name: the details of its outage events.
QHash<QString, QStringList> OutageDetails(const QString& OutageLog) {
  QHash<QString, QStringList> Details;
  QFile File(OutageLog);
  if (!File.open(QIODevice::ReadOnly)) return Details;
  const QStringList Lines = QString::fromUtf8(File.readAll())
                                .remove(QChar(0xFEFF))
                                .split(QStringLiteral("\r\n"));
  for (const QString& Line : Lines) {
    TMonEvent E;
    // No line is dropped by position here: whatever EventFromCsv rejects is passed over. Repeats
    // are kept, unlike in RawReasons, so a second outage of a target would show as "a/a" and fail
    // the comparison.
    if (EventFromCsv(Line, E) && E.Kind == ekDown)
      Details[E.Target].append(E.Details);
  }
  return Details;
}

QByteArray RunSession(const QString& Folder) {
  // Declared before the session, so it is destroyed after it and its port stays open for the whole
  // run.
  TLoopbackListener Listener;
  const QString LogDir = Folder + "/Protokoll";
  TMonitorSession::TSetup Setup;
  Setup.IniPath = Folder + "/Zentrovia.ini";
  Setup.DefaultLogDir = LogDir;
  Setup.StartProbing = StartEngine;
  if (!WriteText(Setup.IniPath, IniText(LogDir, Listener.Port())))
    return "!ini";
  TMonitorSession Session(Setup);
  QHash<int32_t, std::vector<TOutcomeKind>> Seen;
  const auto Note = [&](int32_t Id, TOutcomeKind Kind) {
    std::vector<TOutcomeKind>& List = Seen[Id];
    // Only a change of kind is added: pending, pending, failed becomes two entries, while a kind
    // that came back later would be listed again.
    if (Kind != ocNone && (List.empty() || List.back() != Kind))
      List.push_back(Kind);
  };
  // Connected before Load and StartMonitoring, so that no early result is missed.
  QObject::connect(&Session, &TMonitorSession::ResultsApplied,
                   [&](const QList<TProbeResult>& Results) {
                     for (const TProbeResult& R : Results)
                       Note(R.Id, R.Outcome);
                   });
  Session.Load();
  Session.StartMonitoring();
  // A pending look-up shows only as the target's last outcome.
  QElapsedTimer Clock;
  Clock.start();
  // The time has to cover the failing look-up, about one second with the resolver options set
  // below, and a check after it.
  while (Clock.elapsed() < 3700) {
    QThread::msleep(50);
    Session.Tick();
    for (const auto& T : Session.Targets().Items())
      if (T->LastOutcome == ocNamePending) Note(T->Id, ocNamePending);
  }
  Session.StopMonitoring(QStringLiteral("vom Anwender gestoppt"));

  // RawLogPath names one day's file; its folder is read instead, so a run across midnight loses no
  // lines.
  const QHash<QString, QStringList> Raw =
      RawReasons(QFileInfo(Session.RawLogPath(Now())).path());
  const QHash<QString, QStringList> Downs =
      OutageDetails(Session.OutageLogPath());
  QByteArray Report;
  for (const auto& T : Session.Targets().Items()) {
    QByteArray Kinds;
    for (const TOutcomeKind K : Seen.value(T->Id))
      Kinds += QByteArray::number(K) + ",";
    // More than one reason or outage is joined with "/", so an unexpected extra one breaks the
    // comparison instead of being hidden.
    Report += T->Name.toUtf8() + "|" + Kinds + "|" +
              Raw.value(T->Name).join("/").toUtf8() + "|" +
              Downs.value(T->Name).join("/").toUtf8() + "|" +
              T->LastInfo.toUtf8() + "\n";
  }
  return Report;
}

TEST(OutcomeKinds, FromTheProbeLoopThroughTheSessionIntoTheFiles) {
  SKIP_UNLESS_ROOT();
  QTemporaryDir Dir;
  const QByteArray Out = NetNs::RunInChild([&]() -> QByteArray {
    NetNs::TOptions O;
    O.NftRules = LoopbackFilterRules;
    O.FileDir = Dir.path();
    O.Hosts = "127.0.0.10 bekannt.test\n";
    O.ResolvConf = "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n";
    // Must come before the name server and the listener are created, since a socket belongs to the
    // network namespace it was opened in. Failures come back as text starting with "!", which no
    // expected report does, so the comparison prints the cause.
    const std::string Failure = NetNs::Enter(O);
    if (!Failure.empty()) return QByteArray("!") + Failure.c_str();
    // Holds the port without answering, which makes the look-up of langsam.test wait for its
    // timeout. With nothing bound there it could be refused at once, and the pending state might
    // never be seen.
    TSilentNameServer Names;
    if (!Names.Bound()) return "!name server";
    return RunSession(Dir.path());
  });
  EXPECT_EQ(QString::fromUtf8(Out), QString::fromUtf8(ExpectedReport()));
}

}  // namespace
