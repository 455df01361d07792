// The real agent guarding its INI file: one program per file whatever the
// path that names it, and a reload (SIGHUP) that refuses a file that is
// empty, cut short or no INI file at all.
#include <QFile>
#include <QTemporaryDir>

#include <signal.h>

#include <gtest/gtest.h>

#include "AgentProcess.h"
#include "QtPrinters.h"

namespace {

// The link lies in another folder under another name, so a lock set beside the path as it was
// typed would not meet the first agent's. The second agent is refused only because the link is
// followed to the file it points to, and its message has to name both: the path given and the file
// behind it.
TEST(AgentIniGuards, ASymbolicLinkToTheIniFileInUseIsRefused) {
  QTemporaryDir Dir;
  const QString Ini = Dir.filePath("agent/Zentrovia.ini");
  ASSERT_TRUE(
      WriteText(Ini, AgentIni(Dir.filePath("logs"), {"Adresse=127.0.0.1"})));
  const QString Link = Dir.filePath("link.ini");
  ASSERT_TRUE(QFile::link(Ini, Link));
  TAgentProcess First(Dir.path());
  ASSERT_TRUE(First.Start(TAgentProcess::Args(Ini)))
      << First.Stderr().toStdString();

  TAgentProcess Second(Dir.path());
  // The tests pass false where the agent is expected to end by itself; Finish() then gives its
  // exit code.
  ASSERT_TRUE(Second.Start(TAgentProcess::Args(Link), false));
  EXPECT_EQ(Second.Finish(), 1);
  const QString Err = Second.Stderr();
  EXPECT_TRUE(Err.contains(QStringLiteral("läuft bereits mit der "
                                          "Einstellungsdatei %1 → %2")
                               .arg(Link, Ini)))
      << Err.toStdString();
  EXPECT_TRUE(Err.contains(QStringLiteral("Prozess %1").arg(First.Pid())))
      << Err.toStdString();
  EXPECT_EQ(First.Metrics().Status, 200) << "the first goes on undisturbed";
  First.Signal(SIGTERM);
  EXPECT_EQ(First.Finish(), 0);
}

// The value of one sample without labels, empty when it is not there.
QString Sample(const QByteArray& Scrape, const QByteArray& Name) {
  for (const QByteArray& Line : Scrape.split('\n'))
    if (Line.startsWith(Name + ' '))
      return QString::fromUtf8(Line.mid(Name.size() + 1));
  return {};
}

// Each bad content is written over the file and reloaded in the same running agent, so the
// counters add up over the cases and the two targets from the start must survive all of them.
TEST(AgentIniGuards, AReloadOfAFileCutShortIsRefusedCountedAndSaidOnce) {
  QTemporaryDir Dir;
  const QString Ini = Dir.filePath("agent/Zentrovia.ini");
  const QString Logs = Dir.filePath("logs");
  const QByteArray Two =
      AgentIni(Logs, {"Adresse=127.0.0.1", "Adresse=127.0.0.2"});
  ASSERT_TRUE(WriteText(Ini, Two));
  TAgentProcess Agent(Dir.path());
  ASSERT_TRUE(Agent.Start(TAgentProcess::Args(Ini)))
      << Agent.Stderr().toStdString();
  // Counts over all of stderr so far, so a check has to compare with the count taken before its
  // reload.
  const auto Said = [&] {
    return Agent.Stderr().count("Einstellungsdatei nicht neu gelesen: ");
  };
  int Reloads = 0;
  // Sends SIGHUP with Bytes in the file; true once the agent counted it.
  const auto ReloadWith = [&](const QByteArray& Bytes) {
    // The file has to be complete before the signal goes out, or the agent could read the previous
    // content.
    if (!WriteText(Ini, Bytes)) return false;
    Agent.Signal(SIGHUP);
    ++Reloads;
    return WaitFor(
        [&] {
          // The total counts refused reloads as well as accepted ones, so this wait serves both
          // outcomes. Waiting for each reload also keeps two SIGHUPs from being pending at once,
          // which the system would merge into one.
          return Sample(Agent.Metrics().Body,
                        "zentrovia_config_reloads_total") ==
                 QString::number(Reloads);
        },
        10000);
  };

  // The cut content ends before [Ziel.2]: Anzahl still says 2 while one target is left, which is
  // the mismatch the message reports. The binary content needs its explicit length of 10, as it
  // holds null bytes that would otherwise end it early.
  const struct {
    const char* What;
    QByteArray Bytes;
    const char* Says;
  } Cases[] = {
      {"empty", "", "keinen Abschnitt [Ziele]"},
      {"cut after the first target", Two.left(Two.indexOf("[Ziel.2]")),
       "Anzahl=2, Ziele mit Adresse in [Ziel.1] bis [Ziel.2]: 1."},
      {"no target", AgentIni(Logs, {}), "nennt keine Ziele"},
      {"binary",
       QByteArray("\x7f"
                  "ELF\x02\x01\x01\0\0\0",
                  10) +
           Two,
       "keine Textdatei"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    const int Before = Said();
    ASSERT_TRUE(ReloadWith(C.Bytes));
    const QByteArray M = Agent.Metrics().Body;
    EXPECT_EQ(Sample(M, "zentrovia_config_last_reload_successful"), "0");
    // Holds only while every case is refused: after the fourth one both numbers are 4.
    EXPECT_EQ(Sample(M, "zentrovia_config_reload_failures_total"),
              QString::number(Reloads));
    EXPECT_EQ(Sample(M, "zentrovia_targets"), "2") << "the old list stays";
    EXPECT_EQ(Said(), Before + 1);
    EXPECT_TRUE(Agent.Stderr().contains(QString::fromUtf8(C.Says)))
        << Agent.Stderr().toStdString();
  }

  // The same refusal again is counted, not said again.
  const int Before = Said();
  // The binary content is the last one the loop tried, so this fifth reload meets the very reason
  // reported just before. A new case added at the end of the table would break that; the index has
  // to stay that of the last entry.
  ASSERT_TRUE(ReloadWith(Cases[3].Bytes));
  EXPECT_EQ(
      Sample(Agent.Metrics().Body, "zentrovia_config_reload_failures_total"),
      QString::number(Reloads));
  EXPECT_EQ(Said(), Before);

  // The file written whole is taken.
  ASSERT_TRUE(ReloadWith(AgentIni(
      Logs, {"Adresse=127.0.0.1", "Adresse=127.0.0.2", "Adresse=127.0.0.3"})));
  const QByteArray M = Agent.Metrics().Body;
  EXPECT_EQ(Sample(M, "zentrovia_config_last_reload_successful"), "1");
  EXPECT_EQ(Sample(M, "zentrovia_targets"), "3");
  Agent.Signal(SIGTERM);
  EXPECT_EQ(Agent.Finish(), 0);
}

}  // namespace
