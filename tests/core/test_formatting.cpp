// Display texts, CSV quoting and splitting, appending to UTF-8 files and
// event-kind texts, under a German default locale.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "FileSizeLimit.h"
#include "QtPrinters.h"

#include "uMonitor.h"

namespace {

QString U(const char* Utf8) { return QString::fromUtf8(Utf8); }

// The file is opened without text mode, so the byte order mark and CR LF pairs reach the
// comparisons unchanged. EXPECT is used because ASSERT needs a void function; after a failed open
// the test goes on with an empty array.
QByteArray ReadAll(const QString& Path) {
  QFile F(Path);
  EXPECT_TRUE(F.open(QIODevice::ReadOnly));
  return F.readAll();
}

TEST(Records, OrdinalsAndTexts) {
  // The enum values index the text tables, so inserting or reordering a kind shifts the texts.
  // These two numbers pin the order.
  EXPECT_EQ(int(ekChanged), 10);
  EXPECT_EQ(int(tsStopped), 6);
  EXPECT_EQ(U(StateTexts[tsUnknown]), U("Prüfe \u2026"));
  EXPECT_EQ(U(StateTexts[tsDown]), "AUSFALL");
  EXPECT_EQ(U(EventKindTexts[ekUp]), "Wieder erreichbar");
  EXPECT_EQ(U(CheckKindTexts[ckTcp]), "TCP-Port");
  // Both sides go through U so that the characters are compared and not the addresses of two
  // literals.
  EXPECT_EQ(U(StateTexts[tsPaused]), U(EventKindTexts[ekPaused]));
}

// The unrounded value picks the format: 9.97 is still below 10, so it keeps one decimal and prints
// "10,0 ms", while 10 itself prints "10 ms".
TEST(FormatRtt, Table) {
  const struct {
    double Rtt;
    const char* Text;
  } Cases[] = {
      {-1, "–"},           {0, "< 1 ms"},
      {0.99, "< 1 ms"},    {1, "1,0 ms"},
      {9.94, "9,9 ms"},    {9.97, "10,0 ms"},
      {10, "10 ms"},       {123.6, "124 ms"},
      {1234.4, "1234 ms"},  // never a group separator
  };
  for (const auto& C : Cases) EXPECT_EQ(FormatRtt(C.Rtt), U(C.Text)) << C.Rtt;
}

TEST(FormatDuration, Table) {
  const struct {
    double Seconds;
    const char* Text;
  } Cases[] = {
      {-1, ""},
      {0, "0 s"},
      {0.5, "0 s"},
      {1.5, "2 s"},
      {2.5, "2 s"},
      {59.4, "59 s"},
      {59.5, "1 min 00 s"},
      {125, "2 min 05 s"},
      {3599, "59 min 59 s"},
      {3600, "1 h 00 min"},
      {7199, "1 h 59 min"},
      {86399, "23 h 59 min"},
      {86400, "1 T 00 h"},
      {90061, "1 T 01 h"},
      {40 * 86400.0, "40 T 00 h"},
  };
  // FormatDuration takes days, as TDateTime counts them, hence the division by 86400.
  for (const auto& C : Cases)
    EXPECT_EQ(FormatDuration(C.Seconds / 86400.0), U(C.Text)) << C.Seconds;
}

TEST(Csv, QuoteAndSplitRoundTrip) {
  EXPECT_EQ(CsvQuote("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(CsvQuote(""), "\"\"");
  const QStringList Fields{"plain",   "",        "semi;colon",
                           "quo\"te", " blank ", U("Ümlaut – dash")};
  QStringList Quoted;
  for (const QString& F : Fields) Quoted.append(CsvQuote(F));
  EXPECT_EQ(SplitCsvLine(Quoted.join(';'), ';'), Fields);
}

// A quote switches quoting on or off wherever it stands, so the semicolon in the third row is
// text. Inside quotes a doubled quote stands for one. An empty line still yields one empty field,
// and a trailing separator adds one.
TEST(Csv, SplitTable) {
  const struct {
    const char* Line;
    QStringList Fields;
  } Cases[] = {
      {"x;;y", {"x", "", "y"}},
      {"", {""}},
      {"a;", {"a", ""}},
      {"a\"b;c\"d", {"ab;cd"}},      // quotes may open and close mid-field
      {"\"open;end", {"open;end"}},  // ends inside quotes
      {"\"a\"\"\"", {"a\""}},
      {"\"last\"", {"last"}},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(SplitCsvLine(U(C.Line), ';'), C.Fields) << C.Line;
  EXPECT_EQ(SplitCsvLine("a\tb", '\t'), (QStringList{"a", "b"}));
}

TEST(AppendLinesUtf8, NewFileGetsBomAndHeaderThenOnlyLines) {
  QTemporaryDir Dir;
  const QString Path = Dir.path() + "/sub/deeper/log.csv";
  AppendLinesUtf8(Path, "H1;H2", {"a", U("ä"), "c"});
  EXPECT_EQ(ReadAll(Path),
            QByteArray("\xEF\xBB\xBFH1;H2\r\na\r\n\xC3\xA4\r\nc\r\n"));
  // The file now exists, so the header passed again must not be written a second time.
  AppendLinesUtf8(Path, "H1;H2", {"d", "e"});
  EXPECT_EQ(
      ReadAll(Path),
      QByteArray("\xEF\xBB\xBFH1;H2\r\na\r\n\xC3\xA4\r\nc\r\nd\r\ne\r\n"));
}

TEST(AppendLinesUtf8, EmptyHeaderAndEmptyLines) {
  QTemporaryDir Dir;
  const QString Path = Dir.path() + "/x/log.csv";
  AppendLinesUtf8(Path, "H", {});
  EXPECT_FALSE(QDir(Dir.path() + "/x").exists());  // nothing at all
  // An empty header leaves no blank line, but the byte order mark is still written.
  AppendLinesUtf8(Path, "", {"only"});
  EXPECT_EQ(ReadAll(Path), QByteArray("\xEF\xBB\xBFonly\r\n"));
}

TEST(AppendLinesUtf8, FailureThrowsAndKeepsExistingLines) {
  QTemporaryDir Dir;
  const QString Blocker = Dir.path() + "/file";
  QFile F(Blocker);
  ASSERT_TRUE(F.open(QIODevice::WriteOnly));
  F.close();
  // A folder that cannot be created because a file stands in its place.
  EXPECT_THROW(AppendLinesUtf8(Blocker + "/log.csv", "H", {"x"}),
               std::runtime_error);

  // A folder standing where the file should be cannot be appended to.
  ASSERT_TRUE(QDir().mkpath(Dir.path() + "/dir.csv"));
  EXPECT_THROW(AppendLinesUtf8(Dir.path() + "/dir.csv", "H", {"x"}),
               EFileWriteError);

  const QString Path = Dir.path() + "/log.csv";
  AppendLinesUtf8(Path, "H", {"kept"});
  {
    // The disk fills up in the middle of the next write.
    TFileSizeLimit Full(QFileInfo(Path).size() + 5);
    // The file holds 3 + 3 + 6 = 12 bytes and may grow to 17, so only 5 of the 17 new bytes fit.
    // The part already written has to be taken back, or the next line would be joined to a
    // fragment.
    EXPECT_THROW(AppendLinesUtf8(Path, "H", {"lost line", "more"}),
                 EFileWriteError);
  }
  EXPECT_EQ(ReadAll(Path), QByteArray("\xEF\xBB\xBFH\r\nkept\r\n"));
  AppendLinesUtf8(Path, "H", {"next"});
  EXPECT_EQ(ReadAll(Path), QByteArray("\xEF\xBB\xBFH\r\nkept\r\nnext\r\n"));
}

// Case is ignored for ASCII letters only: "Geändert" matches with a capital G, but a capital Ä
// does not. Blanks are not trimmed, and a text without a match sets the kind to ekChanged.
TEST(EventKindFromText, Table) {
  const struct {
    const char* Text;
    TEventKind Kind;
    bool Found;
  } Cases[] = {
      {"AUSFALL", ekDown, true},
      {"ausfall", ekDown, true},
      {"Ziel Geändert", ekChanged, true},
      {"ZIEL GEÄNDERT", ekChanged, false},
      {"keine Art", ekChanged, false},
      {" Ausfall", ekChanged, false},
      {"Überwachung gestartet", ekStart, true},
  };
  for (const auto& C : Cases) {
    // Starts on a value other than ekChanged, so the rows without a match show that the fallback
    // is really assigned.
    TEventKind Kind = ekStart;
    EXPECT_EQ(EventKindFromText(U(C.Text), Kind), C.Found) << C.Text;
    EXPECT_EQ(Kind, C.Kind) << C.Text;
  }
}

QDateTime DateTimeToQt(TDateTime Value) {
  QDate Date;
  QTime Time;
  SplitDateTime(Value, Date, Time);
  return QDateTime(Date, Time);
}

TEST(DateTime, RoundTripAndPattern) {
  const QDateTime Moment(QDate(2026, 12, 17), QTime(9, 41, 5, 250));
  const TDateTime T = DateTimeFromQt(Moment);
  // 46373 is the number of days from 30.12.1899 to 17.12.2026, and the time is the fraction of a
  // day. The tolerance of 1e-9 days is about 0.09 ms, finer than the milliseconds kept.
  EXPECT_NEAR(T, 46373 + (9 * 3600 + 41 * 60 + 5.25) / 86400.0, 1e-9);
  EXPECT_EQ(DateTimeToQt(T), Moment);
  EXPECT_EQ(FormatDateTime("dd.MM.yyyy hh:mm:ss.zzz", T),
            "17.12.2026 09:41:05.250");
  // The half is rounded up here, unlike in FormatDuration, and no group separator appears.
  EXPECT_EQ(FormatFixed(12345.25, 1), "12345,3");
  EXPECT_EQ(DateTimeToQt(0).date(), QDate(1899, 12, 30));
}

}  // namespace
