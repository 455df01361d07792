// The whole target import as a user runs it on a file from a spreadsheet or
// another tool: encoding, lines, header and comment lines, fields, address
// lists and ranges, the check field (DecodeImportText, SplitTextLines,
// ParseImportLine), and the session's ImportTargets on top. A list the
// session exports reads back as the same targets.
#include "AddressInput.h"
#include "CsvExchange.h"
#include "FileSink.h"
#include "FuzzSupport.h"
#include "MonitorSession.h"

namespace {

// A session that keeps no INI file and writes no log: import and export
// are all it does here.
std::unique_ptr<TMonitorSession> NewSession() {
  TMonitorSession::TSetup Setup;
  Setup.DefaultLogDir = fuzz::Scratch().filePath(QStringLiteral("Protokoll"));
  Setup.Files = &NoFiles();
  return std::make_unique<TMonitorSession>(Setup);
}

// A host named "Adresse" cannot come back: the import takes a line whose
// first field is that word for a header, wherever it stands.
bool IsHeaderWord(const QString& Address) {
  return Address.compare(QStringLiteral("Adresse"), Qt::CaseInsensitive) == 0;
}

QStringList TargetTexts(const TMonitorSession& S) {
  QStringList Texts;
  for (const auto& T : S.Targets().Items())
    if (!IsHeaderWord(T->Address))
      Texts.append(T->Address + QLatin1Char('|') + T->Name + QLatin1Char('|') +
                   T->CheckText());
  return Texts;
}

// The grammar's parts on their own: lines never hold a line end, a line
// that names a target names a valid check. Gives the number of addresses
// the lines name.
qsizetype CheckParts(const QByteArray& Bytes) {
  qsizetype Addresses = 0;
  const QStringList Lines = SplitTextLines(DecodeImportText(Bytes));
  for (const QString& Line : Lines) {
    FUZZ_CHECK(!Line.contains(QLatin1Char('\n')) &&
               !Line.contains(QLatin1Char('\r')));
    TImportLine Entry;
    if (!ParseImportLine(Line, Entry)) continue;
    FUZZ_CHECK_EQ(Entry.Kind == ckTcp, Entry.Port != 0);
    FUZZ_CHECK_EQ(Entry.Name, Entry.Name.trimmed());
    try {
      Addresses += ParseAddressInput(Entry.Address).size();
    } catch (const EAddressInputError&) {
    }
  }
  return Addresses;
}

void CheckImported(const TMonitorSession& S,
                   const TMonitorSession::TAddOutcome& Outcome) {
  FUZZ_CHECK_EQ(S.Targets().Count(), Outcome.Added);
  FUZZ_CHECK(S.Targets().Count() <= TTargetList::MaxTargets);
  for (const auto& T : S.Targets().Items()) {
    FUZZ_CHECK(IsValidAddress(T->Address));
    FUZZ_CHECK_EQ(T->Kind == ckTcp, T->Port != 0);
    FUZZ_CHECK(S.Targets().Find(T->Address, T->Kind, T->Port) == T);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char*** Argv) {
  fuzz::InitQt(*Argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QByteArray Bytes = fuzz::Bytes(Data, Size);
  // Every target costs its sample ring: lists of more than 50 addresses
  // (ranges) go through the grammar only, so that many more inputs run.
  // Lists up to the limit and beyond it are the unit tests' cases.
  if (CheckParts(Bytes) > 50) return 0;

  const auto First = NewSession();
  const QString In = fuzz::WriteScratchFile(QStringLiteral("liste.csv"), Bytes);
  const TMonitorSession::TAddOutcome Outcome = First->ImportTargets(In);
  CheckImported(*First, Outcome);
  if (First->Targets().IsEmpty()) return 0;

  // Exported and imported into an empty program: the same targets in the
  // same order.
  const QString Out = fuzz::Scratch().filePath(QStringLiteral("export.csv"));
  First->ExportTargetList(Out);
  const auto Second = NewSession();
  const TMonitorSession::TAddOutcome Again = Second->ImportTargets(Out);
  FUZZ_CHECK_EQ(Again.Unreadable, 0);
  FUZZ_CHECK_EQ(Again.Skipped, 0);
  FUZZ_CHECK_EQ(TargetTexts(*Second), TargetTexts(*First));
  return 0;
}
