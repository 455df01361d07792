// The real agent as a process: its start and refusals, the end by signal,
// the reload by SIGHUP, the lock, and what its HTTP side answers. Every
// target is on loopback.
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

#include "AgentProcess.h"
#include "QtPrinters.h"

namespace {

// A loopback port nobody listens on: taken from the system, then freed.
quint16 ClosedPort() {
  // Port 0 lets the system choose a free one. The number is read while the socket still listens;
  // the socket closes when Probe goes out of scope on return.
  QTcpServer Probe;
  Probe.listen(QHostAddress::LocalHost, 0);
  return Probe.serverPort();
}

// The folder is deleted together with this object. The tests declare it before the agent that
// works in it, so it is destroyed after the agent object.
struct TAgentFolder {
  QTemporaryDir Dir;
  QString Ini() const { return Dir.path() + "/agent/Zentrovia.ini"; }
  QString LogDir() const { return Dir.path() + "/logs"; }
  QString Log() const { return LogDir() + "/Ausfallprotokoll.csv"; }
  // Each entry of Targets holds the lines of one target, joined by \r\n. A second call replaces
  // the whole file, which the reload test uses as its edit.
  bool Write(const QStringList& Targets, const QByteArray& More = {}) const {
    return WriteText(Ini(), AgentIni(LogDir(), Targets, More));
  }
};

QString Labels(const char* Name, const char* Address, const QString& Check) {
  return QStringLiteral("{name=\"%1\",address=\"%2\",check=\"%3\"}")
      .arg(QString::fromUtf8(Name), QString::fromUtf8(Address), Check);
}

// One target answers and one points at a closed port, so the run holds a real outage that is still
// open when the signal comes. The closing log line can then be checked for the name of the target
// that is down.
TEST(AgentProcess, ASignalEndsTheRunTheNormalWayAndLeavesTheIniFileAlone) {
  for (const int Signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(Signal == SIGTERM ? "SIGTERM" : "SIGINT");
    TAgentFolder F;
    const quint16 Closed = ClosedPort();
    ASSERT_TRUE(F.Write({"Adresse=127.0.0.1\r\nBezeichnung=Schleife",
                         QStringLiteral("Adresse=127.0.0.1\r\nTcpPort=%1\r\n"
                                        "Bezeichnung=Zu")
                             .arg(Closed)}));
    // Content and time are both kept: writing the same bytes again would leave the content equal
    // and show only in the time.
    const QByteArray IniBefore = ReadBytes(F.Ini());
    const QDateTime IniTime = QFileInfo(F.Ini()).lastModified();

    TAgentProcess Agent(F.Dir.path());
    ASSERT_TRUE(Agent.Start(TAgentProcess::Args(F.Ini())))
        << Agent.Stderr().toStdString();
    const QString Outages =
        "zentrovia_outages_total" +
        Labels("Zu", "127.0.0.1", QStringLiteral("tcp:%1").arg(Closed));
    // The signal must wait for the first counted outage; sent earlier, it could end the run before
    // the log has an outage line to check.
    ASSERT_TRUE(WaitFor(
        [&] { return SampleValue(Agent.Metrics().Body, Outages) == "1"; },
        15000))
        << Agent.Stderr().toStdString();
    EXPECT_TRUE(QFileInfo::exists(F.Ini() + ".lock"));

    Agent.Signal(Signal);
    EXPECT_EQ(Agent.Finish(), 0) << Agent.Stderr().toStdString();

    const QString Log = QString::fromUtf8(ReadBytes(F.Log()));
    EXPECT_TRUE(Log.contains("Überwachung gestartet")) << Log.toStdString();
    EXPECT_TRUE(Log.contains("\"Ausfall\";")) << Log.toStdString();
    // Trimming removes the final line break; without that the split would yield an empty last
    // entry instead of the closing record.
    const QString LastLine = Log.trimmed().split("\r\n").last();
    EXPECT_TRUE(LastLine.contains("Überwachung beendet"))
        << LastLine.toStdString();
    EXPECT_TRUE(LastLine.contains("Programm beendet, Laufzeit"));
    EXPECT_TRUE(LastLine.contains("im Ausfall: Zu")) << LastLine.toStdString();
    EXPECT_EQ(ReadBytes(F.Ini()), IniBefore)
        << "nothing changed, nothing saved";
    EXPECT_EQ(QFileInfo(F.Ini()).lastModified(), IniTime);
    EXPECT_FALSE(QFileInfo::exists(F.Ini() + ".lock"));
  }
}

TEST(AgentProcess, RefusesWithAGermanReasonAndWritesNothing) {
  // Stays listening until the test ends, so the case with the port in use really finds it taken.
  QTcpServer Taken;
  ASSERT_TRUE(Taken.listen(QHostAddress::LocalHost, 0));
  const QString Busy = QStringLiteral("127.0.0.1:%1").arg(Taken.serverPort());
  // The arguments are built by a function because each case gets a folder of its own, unknown when
  // the table is set up. Errors in the command line itself end with 2, a file or port that cannot
  // be used with 1.
  const struct {
    const char* What;
    std::function<QStringList(const TAgentFolder&)> Args;
    int Exit;
    const char* Says;
  } Cases[] = {
      {"an unknown switch",
       [](const TAgentFolder&) { return QStringList{"--verbose"}; }, 2,
       "Unbekannter Schalter: --verbose"},
      {"a listen address without port",
       [](const TAgentFolder& F) {
         return QStringList{"--config", F.Ini(), "--listen", "127.0.0.1"};
       },
       2, "keine Adresse mit Port"},
      {"a missing INI file",
       [](const TAgentFolder& F) {
         return QStringList{"--config", F.Dir.path() + "/fehlt.ini"};
       },
       1, "gibt es nicht"},
      {"a folder for an INI file",
       [](const TAgentFolder& F) {
         return QStringList{"--config", F.Dir.path()};
       },
       1, "keine gewöhnliche Datei"},
      {"a port in use",
       [Busy](const TAgentFolder& F) {
         return QStringList{"--config", F.Ini(), "--listen", Busy};
       },
       1, "ist bereits belegt"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    TAgentFolder F;
    // A valid file is written for every case, even where the arguments don't name it. So the
    // refusal comes from the fault under test, and the checks below have a file that must stay
    // untouched.
    ASSERT_TRUE(F.Write({"Adresse=127.0.0.1"}));
    const QByteArray IniBefore = ReadBytes(F.Ini());
    TAgentProcess Agent(F.Dir.path());
    ASSERT_TRUE(Agent.Start(C.Args(F), false));
    EXPECT_EQ(Agent.Finish(), C.Exit);
    const QString Err = Agent.Stderr();
    EXPECT_TRUE(Err.contains(QString::fromUtf8(C.Says))) << Err.toStdString();
    EXPECT_TRUE(Err.startsWith("kp-zentrovia-agent: ")) << Err.toStdString();
    EXPECT_EQ(Err.count('\n'), 1) << "one line: " << Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(F.Log())) << "no event written";
    EXPECT_EQ(ReadBytes(F.Ini()), IniBefore);
    EXPECT_FALSE(QFileInfo::exists(F.Ini() + ".lock"));
  }
}

// No INI file is written here, so both switches have to answer without any settings.
TEST(AgentProcess, HelpAndVersionAnswerOnStdout) {
  TAgentFolder F;
  for (const char* Switch : {"--help", "--version"}) {
    SCOPED_TRACE(Switch);
    TAgentProcess Agent(F.Dir.path());
    ASSERT_TRUE(Agent.Start({Switch}, false));
    EXPECT_EQ(Agent.Finish(), 0);
    const QString Out = Agent.Stdout();
    // The string_view compares the text; comparing the two pointers would not be reliable.
    EXPECT_TRUE(Out.contains(std::string_view(Switch) == "--help"
                                 ? "Aufruf: kp-zentrovia-agent"
                                 : "KP-Zentrovia-Agent " ZENTROVIA_VERSION))
        << Out.toStdString();
    EXPECT_TRUE(Agent.Stderr().isEmpty());
  }
}

// The first agent runs throughout the attempt of the second, and the message is checked against
// its real process number. The third start then shows that a normal end releases the file.
TEST(AgentProcess, ASecondAgentOnTheSameIniFileIsRefusedWithTheHolderNamed) {
  TAgentFolder F;
  ASSERT_TRUE(F.Write({"Adresse=127.0.0.1"}));
  TAgentProcess First(F.Dir.path());
  ASSERT_TRUE(First.Start(TAgentProcess::Args(F.Ini())));
  TAgentProcess Second(F.Dir.path());
  ASSERT_TRUE(Second.Start(TAgentProcess::Args(F.Ini()), false));
  EXPECT_EQ(Second.Finish(), 1);
  const QString Err = Second.Stderr();
  EXPECT_TRUE(Err.contains("läuft bereits")) << Err.toStdString();
  EXPECT_TRUE(Err.contains(QStringLiteral("Prozess %1").arg(First.Pid())))
      << Err.toStdString();
  EXPECT_TRUE(Err.contains("kp-zentrovia-agent,")) << Err.toStdString();

  // The first goes on undisturbed; after its end the file is free again.
  EXPECT_EQ(First.Metrics().Status, 200);
  First.Signal(SIGTERM);
  EXPECT_EQ(First.Finish(), 0);
  TAgentProcess Third(F.Dir.path());
  ASSERT_TRUE(Third.Start(TAgentProcess::Args(F.Ini())))
      << Third.Stderr().toStdString();
}

// Three targets cover the three outcomes of a reload: one stays, one goes, one is new. A second
// reload, with the file missing, must then leave the list from the first one in force.
TEST(AgentProcess, SighupReloadsTargetsKeepingTheHistoryOfThoseThatStay) {
  TAgentFolder F;
  ASSERT_TRUE(F.Write({"Adresse=127.0.0.1\r\nBezeichnung=Bleibt",
                       "Adresse=127.0.0.2\r\nBezeichnung=Geht"}));
  TAgentProcess Agent(F.Dir.path());
  ASSERT_TRUE(Agent.Start(TAgentProcess::Args(F.Ini())));
  const QString Stays = Labels("Bleibt", "127.0.0.1", "icmp");
  const QString Goes = Labels("Geht", "127.0.0.2", "icmp");
  const QString New = Labels("Neu", "127.0.0.3", "icmp");
  int SentBefore = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        SentBefore = SampleValue(Agent.Metrics().Body,
                                 "zentrovia_probes_sent_total" + Stays)
                         .toInt();
        // At least three probes have to be counted first, so that counters starting anew would be
        // likely to fall below SentBefore. The variable keeps the value of the last poll.
        return SentBefore >= 3;
      },
      15000));

  // The kept target moves from first to second place, so its history survives only if it is
  // recognised by what it is and not by its position.
  ASSERT_TRUE(F.Write({"Adresse=127.0.0.3\r\nBezeichnung=Neu",
                       "Adresse=127.0.0.1\r\nBezeichnung=Bleibt"}));
  const QByteArray Edited = ReadBytes(F.Ini());
  Agent.Signal(SIGHUP);
  QByteArray Scrape;
  ASSERT_TRUE(WaitFor(
      [&] {
        // The new target having a series shows that the reload is done. The page is kept, so the
        // checks after the wait all look at one and the same scrape.
        Scrape = Agent.Metrics().Body;
        return !SampleValue(Scrape, "zentrovia_probes_sent_total" + New)
                    .isEmpty();
      },
      15000))
      << Agent.Stderr().toStdString();
  EXPECT_GE(SampleValue(Scrape, "zentrovia_probes_sent_total" + Stays).toInt(),
            SentBefore)
      << "the kept target's counters go on";
  EXPECT_GE(
      SampleValue(Scrape, "zentrovia_response_duration_seconds_count" + Stays)
          .toInt(),
      SentBefore)
      << "and so does its histogram";
  EXPECT_TRUE(
      SampleValue(Scrape, "zentrovia_probes_sent_total" + Goes).isEmpty());
  EXPECT_EQ(SampleValue(Scrape, "zentrovia_config_reloads_total"), "1");
  EXPECT_TRUE(
      Agent.Stderr().contains("Einstellungsdatei neu gelesen: 1 Ziel "
                              "hinzugefügt, 1 entfernt"))
      << Agent.Stderr().toStdString();

  // A reload of a file that is gone is refused; monitoring goes on.
  QFile::remove(F.Ini());
  Agent.Signal(SIGHUP);
  ASSERT_TRUE(WaitFor(
      [&] {
        // The reload before this one was accepted, so a 0 here can only come from the missing
        // file.
        return SampleValue(Agent.Metrics().Body,
                           "zentrovia_config_last_reload_successful") == "0";
      },
      10000));
  EXPECT_TRUE(Agent.Stderr().contains("nicht neu gelesen"));
  EXPECT_FALSE(
      SampleValue(Agent.Metrics().Body, "zentrovia_probes_sent_total" + New)
          .isEmpty());

  // Put back before the end, so that the comparison after Finish() shows whether the agent wrote
  // to the file while shutting down.
  ASSERT_TRUE(WriteText(F.Ini(), Edited));
  Agent.Signal(SIGTERM);
  EXPECT_EQ(Agent.Finish(), 0);
  EXPECT_EQ(ReadBytes(F.Ini()), Edited);
  const QString Log = QString::fromUtf8(ReadBytes(F.Log()));
  EXPECT_TRUE(Log.contains("\"Geht\";\"127.0.0.2\";\"Ziel entfernt\""))
      << Log.toStdString();
  EXPECT_TRUE(Log.contains("\"Neu\";\"127.0.0.3\";\"Ziel hinzugefügt\""))
      << Log.toStdString();
}

// One agent answers all requests in turn, and a plain GET comes last to show that the refused ones
// did not disturb it.
TEST(AgentProcess, OnlyGetOfMetricsIsAnswered) {
  TAgentFolder F;
  ASSERT_TRUE(F.Write({"Adresse=127.0.0.1"}));
  TAgentProcess Agent(F.Dir.path());
  ASSERT_TRUE(Agent.Start(TAgentProcess::Args(F.Ini())));
  const quint16 Port = Agent.Port();

  const THttpReply Get = HttpGet(Port, "/metrics");
  EXPECT_EQ(Get.Status, 200);
  EXPECT_TRUE(Get.Head.contains("text/plain; version=0.0.4"));
  // HEAD gives the status of a GET without the body.
  const THttpReply Head = HttpGet(Port, "/metrics", "HEAD");
  EXPECT_EQ(Head.Status, 200);
  EXPECT_TRUE(Head.Body.isEmpty());
  EXPECT_EQ(HttpGet(Port, "/metrics?x=1").Status, 200) << "a query is ignored";
  EXPECT_EQ(HttpGet(Port, "/").Status, 404);
  EXPECT_EQ(HttpGet(Port, "/metrics/x").Status, 404);
  for (const QByteArray Method : {"POST", "PUT", "DELETE"}) {
    const THttpReply R = HttpGet(Port, "/metrics", Method);
    EXPECT_EQ(R.Status, 405) << Method.constData();
    // HTTP requires a 405 answer to list the methods that are allowed.
    EXPECT_TRUE(R.Head.contains("Allow: GET, HEAD"));
  }

  EXPECT_EQ(HttpGet(Port, "/metrics").Status, 200);
  Agent.Signal(SIGTERM);
  EXPECT_EQ(Agent.Finish(), 0);
}

}  // namespace
