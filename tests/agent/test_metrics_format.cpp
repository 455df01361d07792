// The pieces of the exposition text: label escaping, numbers, the format a
// scraper gets, the command line and the bucket list of the INI file.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AgentOptions.h"
#include "AgentSettings.h"
#include "IniFile.h"
#include "MetricsFormat.h"
#include "QtPrinters.h"

namespace {

// Feeds tables of input rows to small text functions and parsers and compares the exact result of
// each row. The formatting tests append to a string that starts empty, the writer test sends one
// series of calls through both formats, and the option and settings tests look at the filled
// object together with its message. Expected texts are written out in full, so a change of a
// single character in the exposition text fails here. The tests share no state, and the INI
// content is built in memory.
TEST(MetricsFormat, LabelValuesEscapeWhatWouldEndThem) {
  // Backslash, double quote and newline change, the newline into a backslash and the letter n. The
  // row that holds all three in turn must grow from three characters to six, which shows that a
  // backslash added for the quote is not escaped once more.
  const struct {
    const char* In;
    const char* Out;
  } Cases[] = {
      {"Router Halle 2", "Router Halle 2"},
      {"Büro \"Nord\"", "Büro \\\"Nord\\\""},
      {"C:\\Server", "C:\\\\Server"},
      {"zwei\nZeilen", "zwei\\nZeilen"},
      {"\\\"\n", "\\\\\\\"\\n"},
      {"Tab\tund\rCR", "Tab\tund\rCR"},  // allowed as they are
      {"", ""},
  };
  for (const auto& C : Cases) {
    std::string Out;
    AppendLabelValue(Out, C.In);
    EXPECT_EQ(Out, C.Out) << C.In;
  }
}

TEST(MetricsFormat, NumbersReadBackExactly) {
  // Whole numbers such as 1000000 come out without point or exponent, while 5e-05 and 1e300 keep
  // theirs. NaN and the infinities need the spelling of the exposition format, with the plus sign
  // in +Inf.
  const struct {
    double In;
    const char* Out;
  } Cases[] = {
      {0, "0"},
      {1, "1"},
      {1000000, "1000000"},
      {-3, "-3"},
      {0.0025, "0.0025"},
      {5e-05, "5e-05"},
      {26.2144, "26.2144"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
      {1e300, "1e+300"},
  };
  for (const auto& C : Cases) {
    std::string Out;
    AppendNumber(Out, C.In);
    EXPECT_EQ(Out, C.Out);
  }
  // A bucket bound depends on the format: a whole 1 becomes 1.0 in OpenMetrics and stays 1 in the
  // text format. Bounds that already have a point or an exponent are left alone.
  EXPECT_EQ(BoundText(1, TExpositionFormat::efText), "1");
  EXPECT_EQ(BoundText(1, TExpositionFormat::efOpenMetrics), "1.0");
  EXPECT_EQ(BoundText(0.5, TExpositionFormat::efOpenMetrics), "0.5");
  EXPECT_EQ(BoundText(5e-05, TExpositionFormat::efOpenMetrics), "5e-05");
}

TEST(MetricsFormat, TheScraperChoosesTheFormat) {
  // The weights decide, and a missing q counts as 1: the first header gives OpenMetrics 1 against
  // 0.5 for plain text, the second 0.5 against 1. A q of 0 rules a format out. Wildcards, an empty
  // header and malformed input all end at the text format.
  const struct {
    const char* Accept;
    TExpositionFormat Expected;
  } Cases[] = {
      // Prometheus 2.42's own header.
      {"application/openmetrics-text;version=1.0.0,application/"
       "openmetrics-text;version=0.0.1;q=0.75,text/plain;version=0.0.4;q=0.5,"
       "*/*;q=0.1",
       TExpositionFormat::efOpenMetrics},
      {"text/plain;version=0.0.4;q=1,application/openmetrics-text;q=0.5",
       TExpositionFormat::efText},
      {"application/openmetrics-text;q=0", TExpositionFormat::efText},
      {"*/*", TExpositionFormat::efText},
      {"", TExpositionFormat::efText},
      {"APPLICATION/OpenMetrics-Text; version=1.0.0",
       TExpositionFormat::efOpenMetrics},
      {"garbage;;;,,q=", TExpositionFormat::efText},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(int(NegotiateFormat(C.Accept)), int(C.Expected)) << C.Accept;
}

TEST(MetricsFormat, OpenMetricsNamesFamiliesAndEnds) {
  for (const auto Format :
       {TExpositionFormat::efText, TExpositionFormat::efOpenMetrics}) {
    std::string Out;
    TExpositionWriter W(Out, Format);
    // OpenMetrics names a counter family without _total, so HELP and TYPE say x_sent there while
    // the sample line keeps the full name.
    W.Family("x_sent_total", "counter", "Gesendet.");
    W.Count("x_sent_total", "a=\"1\"", 7);
    // The text format has no info type, so the family is declared as a gauge under its full name.
    // OpenMetrics drops the _info suffix from the family.
    W.Family("x_build_info", "info", "Version.");
    W.Count("x_build_info", "version=\"1\"", 1);
    // Adds the closing EOF line in OpenMetrics and nothing in the text format.
    W.Finish();
    if (Format == TExpositionFormat::efText)
      EXPECT_EQ(Out,
                "# HELP x_sent_total Gesendet.\n# TYPE x_sent_total counter\n"
                "x_sent_total{a=\"1\"} 7\n"
                "# HELP x_build_info Version.\n# TYPE x_build_info gauge\n"
                "x_build_info{version=\"1\"} 1\n");
    else
      EXPECT_EQ(Out,
                "# HELP x_sent Gesendet.\n# TYPE x_sent counter\n"
                "x_sent_total{a=\"1\"} 7\n"
                "# HELP x_build Version.\n# TYPE x_build info\n"
                "x_build_info{version=\"1\"} 1\n# EOF\n");
  }
}

TEST(AgentOptions, SwitchesAndTheirMistakes) {
  const struct {
    QStringList Args;
    bool Ok;
    const char* Config;
    // The brackets of an IPv6 address are taken off, so [::1]:9000 gives ::1. A bare :9469 gives
    // an empty host, not the default 127.0.0.1.
    const char* Host;
    int Port;
    const char* Says;  // part of the message when refused
  } Cases[] = {
      {{}, true, "", "127.0.0.1", 9469, ""},
      {{"--config", "/etc/z.ini"}, true, "/etc/z.ini", "127.0.0.1", 9469, ""},
      {{"--config=z.ini", "--listen=0.0.0.0:80"},
       true,
       "z.ini",
       "0.0.0.0",
       80,
       ""},
      {{"--listen", "[::1]:9000"}, true, "", "::1", 9000, ""},
      {{"--listen", ":9469"}, true, "", "", 9469, ""},
      {{"--listen", "localhost:0"}, true, "", "localhost", 0, ""},
      {{"--listen", "127.0.0.1"}, false, "", "", 0, "keine Adresse mit Port"},
      {{"--listen", "127.0.0.1:65536"}, false, "", "", 0, "Port 0 bis 65535"},
      {{"--listen", "127.0.0.1:+80"}, false, "", "", 0, "keine Adresse"},
      {{"--listen", "::1:9000"}, false, "", "", 0, "eckigen Klammern"},
      {{"--listen", "[nope]:9000"}, false, "", "", 0, "keine IPv6-Adresse"},
      {{"--config"}, false, "", "", 0, "Nach --config fehlt der Wert"},
      {{"--config="}, false, "", "", 0, "fehlt der Wert"},
      {{"--demo"}, false, "", "", 0, "Unbekannter Schalter: --demo"},
      {{"datei.ini"}, false, "", "", 0, "Unerwartetes Argument: datei.ini"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Args.join(' ').toStdString());
    TAgentOptions O;
    QString Error;
    ASSERT_EQ(ParseAgentOptions(C.Args, O, Error), C.Ok) << Error.toStdString();
    if (!C.Ok) {
      EXPECT_TRUE(Error.contains(QString::fromUtf8(C.Says)))
          << Error.toStdString();
      EXPECT_TRUE(Error.contains("--help")) << "says where help is";
      continue;
    }
    EXPECT_EQ(O.Action, TAgentOptions::aaRun);
    EXPECT_EQ(O.ConfigPath, QString::fromUtf8(C.Config));
    EXPECT_EQ(O.ListenHost, QString::fromUtf8(C.Host));
    EXPECT_EQ(O.ListenPort, C.Port);
  }
  // The first of --help and --version wins over what follows.
  TAgentOptions O;
  QString Error;
  ASSERT_TRUE(ParseAgentOptions({"--version", "--bogus"}, O, Error));
  EXPECT_EQ(O.Action, TAgentOptions::aaVersion);
}

TEST(AgentSettings, BucketsFromTheIniFileOrTheDefault) {
  const std::vector<double> Default = DefaultResponseBuckets();
  ASSERT_EQ(Default.size(), 20u);
  // 50e-6 doubled 19 times is 50e-6 * 524288 = 26.2144, which fits 20 bounds that double at each
  // step.
  EXPECT_DOUBLE_EQ(Default.front(), 50e-6);
  EXPECT_NEAR(Default.back(), 26.2144, 1e-9);

  const struct {
    // Null leaves the key out of the file, an empty string writes it without a value. Both mean
    // the default without a warning.
    const char* Value;
    // A list counts as a whole or not at all: one bad bound gives the full default.
    std::vector<double> Expected;
    bool Warns;
  } Cases[] = {
      {nullptr, Default, false},
      {"", Default, false},
      {"0.001, 0.01,0.1,1", {0.001, 0.01, 0.1, 1}, false},
      {"0.01,0.001", Default, true},
      {"0.001,abc", Default, true},
      {"0,1", Default, true},
      {"0.001,inf", Default, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Value ? C.Value : "(kein Schlüssel)");
    TMemIniFile Ini("/nonexistent/Zentrovia.ini");
    if (C.Value) Ini.WriteString("Agent", "Histogrammgrenzen", C.Value);
    const TAgentSettings S = TAgentSettings::FromIni(Ini);
    EXPECT_EQ(S.Buckets, C.Expected);
    EXPECT_EQ(!S.Warning.isEmpty(), C.Warns) << S.Warning.toStdString();
  }
}

}  // namespace
