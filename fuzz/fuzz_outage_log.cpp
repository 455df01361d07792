// The outage log as the program reads it back at start: lines a crash may
// have cut or a spreadsheet may have rewritten (EventFromCsv, ParseLogTime,
// EventKindFromText, and TOutageLog::Load on a whole file).
#include "FileSink.h"
#include "FuzzSupport.h"
#include "OutageLog.h"
#include "TextFormat.h"

namespace {

QString KindText(TEventKind Kind) {
  return QString::fromUtf8(EventKindTexts[Kind]);
}

// A read event, written as the program writes it and read again, is the
// same event: times to the second, texts exactly, the kind, the duration in
// whole seconds.
void CheckRoundTrip(const TMonEvent& E) {
  TMonEvent Back;
  const QString Line = EventToCsv(E);
  FUZZ_CHECK(EventFromCsv(Line, Back));
  FUZZ_CHECK_EQ(LogTimeText(Back.Time, false, QLatin1Char(':')),
                LogTimeText(E.Time, false, QLatin1Char(':')));
  FUZZ_CHECK_EQ(Back.Target, E.Target);
  FUZZ_CHECK_EQ(Back.Address, E.Address);
  FUZZ_CHECK_EQ(int(Back.Kind), int(E.Kind));
  FUZZ_CHECK_EQ(Back.Details, E.Details);
  FUZZ_CHECK_EQ(Back.Duration >= 0, E.Duration >= 0);
  if (E.Duration >= 0)
    FUZZ_CHECK_EQ(WholeSeconds(Back.Duration), WholeSeconds(E.Duration));
  // What the log view shows of it.
  FUZZ_CHECK_EQ(FormatDuration(E.Duration).isEmpty(), E.Duration < 0);
}

void CheckTime(const QString& Text) {
  TDateTime Time = 0;
  if (!ParseLogTime(Text, Time)) return;
  const QString Written = LogTimeText(Time, false, QLatin1Char(':'));
  TDateTime Again = 0;
  FUZZ_CHECK(ParseLogTime(Written, Again));
  FUZZ_CHECK_EQ(LogTimeText(Again, false, QLatin1Char(':')), Written);
}

void CheckKind(const QString& Text) {
  TEventKind Kind = ekStart;
  if (EventKindFromText(Text, Kind))
    FUZZ_CHECK_EQ(KindText(Kind).compare(Text, Qt::CaseInsensitive), 0);
  else
    FUZZ_CHECK_EQ(int(Kind), int(ekChanged));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char*** Argv) {
  fuzz::InitQt(*Argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QByteArray Bytes = fuzz::Bytes(Data, Size);
  const QString Text = fuzz::Utf8Text(Data, Size);

  for (const QString& Line : Text.split(QLatin1Char('\n'))) {
    CheckTime(Line);
    CheckKind(Line);
    TMonEvent E;
    if (EventFromCsv(Line, E)) CheckRoundTrip(E);
  }

  // The whole file as start-up reads it: bounded, and every event loaded is
  // one its line gives.
  fuzz::WriteScratchFile(QStringLiteral("Ausfallprotokoll.csv"), Bytes);
  TOutageLog Log(NoFiles());
  Log.Load(fuzz::Scratch().path());
  FUZZ_CHECK(Log.Events().size() <= 5000);
  FUZZ_CHECK(Log.Events().size() <= Bytes.count('\n') + 1);
  for (const TMonEvent& E : Log.Events()) CheckRoundTrip(E);
  return 0;
}
