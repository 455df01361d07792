// The INI file as a user may have edited it: the reader (TMemIniFile), and
// on top of it the monitoring settings, the target list and the stored
// window layout. What is read, written and read again stays the same.
#include "FuzzSupport.h"
#include "IniFile.h"
#include "SessionIni.h"
#include "TargetList.h"
#include "uMonitor.h"

namespace {

const QString DefaultFolder = QStringLiteral("/nonexistent/Protokoll");

QByteArray FileBytes(const QString& Path) {
  QFile File(Path);
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// A fresh INI file in the scratch folder, nothing in it yet.
TMemIniFile EmptyIni(const QString& Name) {
  fuzz::RemoveScratchFile(Name);
  return TMemIniFile(fuzz::Scratch().filePath(Name));
}

std::string SettingsText(const TMonSettings& S) {
  return fuzz::Shown(QStringLiteral("%1 %2 %3 %4 %5 %6%7%8%9 %10 ")
                         .arg(S.IntervalSec)
                         .arg(S.TimeoutMs)
                         .arg(S.FailCount)
                         .arg(S.RecoverCount)
                         .arg(S.WarnMs)
                         .arg(S.AutoStart)
                         .arg(S.Beep)
                         .arg(S.BringToFront)
                         .arg(S.RawLog)
                         .arg(S.RawKeepDays) +
                     S.LogDir);
}

TMonSettings LoadSettings(const TMemIniFile& Ini) {
  TMonSettings S;
  S.LoadFromIni(Ini, DefaultFolder);
  TMonSettings Clamped = S;
  Clamped.Clamp();
  FUZZ_CHECK_EQ(SettingsText(Clamped), SettingsText(S));
  FUZZ_CHECK(!S.LogDir.trimmed().isEmpty());
  return S;
}

std::string TargetsText(const TTargetList& List) {
  QStringList Lines;
  for (const auto& T : List.Items())
    Lines.append(QStringLiteral("%1|%2|%3|%4|%5")
                     .arg(T->Address, T->Name)
                     .arg(int(T->Kind))
                     .arg(T->Port)
                     .arg(T->Active));
  return fuzz::Shown(Lines);
}

void LoadTargets(const TMemIniFile& Ini, TTargetList& Targets) {
  LoadTargetsFromIni(Ini, Targets, 1.0);
  for (const auto& T : Targets.Items()) {
    FUZZ_CHECK(!T->Address.trimmed().isEmpty());
    FUZZ_CHECK_EQ(T->Kind == ckTcp, T->Port != 0);
  }
}

std::string ViewText(const TViewState& V) {
  QStringList Widths;
  for (const int W : V.TargetWidths) Widths.append(QString::number(W));
  Widths.append(QStringLiteral("|"));
  for (const int W : V.EventWidths) Widths.append(QString::number(W));
  return fuzz::Shown(QStringLiteral("%1 %2 %3 %4 %5 %6 ")
                         .arg(V.Skin)
                         .arg(V.SortColumn)
                         .arg(V.SortAscending)
                         .arg(V.ChartHeight)
                         .arg(V.ChartRange)
                         .arg(V.OnlyOutages) +
                     Widths.join(QLatin1Char(',')));
}

TViewState LoadView(const TMemIniFile& Ini) {
  TViewState View;
  View.LoadFromIni(Ini);
  FUZZ_CHECK(View.SortColumn >= -1 &&
             View.SortColumn <= TViewState::MaxSortColumn);
  FUZZ_CHECK(View.ChartRange >= 0 &&
             View.ChartRange <= TViewState::MaxChartRange);
  return View;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char*** Argv) {
  fuzz::InitQt(*Argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const QString Path = fuzz::WriteScratchFile(QStringLiteral("Zentrovia.ini"),
                                              fuzz::Bytes(Data, Size));
  const TMemIniFile Ini(Path);
  const TMonSettings Settings = LoadSettings(Ini);
  // Every target costs its sample ring: files of more than 64 sections
  // leave their targets to the unit tests, so that many more inputs run.
  TTargetList Targets;
  const bool WithTargets = Ini.ReadSections().size() <= 64;
  if (WithTargets) LoadTargets(Ini, Targets);
  const TViewState View = LoadView(Ini);

  // Saved into a new file the way the session saves, and read again: the
  // same settings, targets and layout.
  TMemIniFile Out = EmptyIni(QStringLiteral("saved.ini"));
  View.SaveSkinToIni(Out);
  Settings.SaveToIni(Out);
  SaveTargetsToIni(Out, Targets);
  View.SaveTablesToIni(Out);
  Out.UpdateFile();
  const TMemIniFile Saved(Out.FileName());
  FUZZ_CHECK_EQ(SettingsText(LoadSettings(Saved)), SettingsText(Settings));
  if (WithTargets) {
    TTargetList SavedTargets;
    LoadTargets(Saved, SavedTargets);
    FUZZ_CHECK_EQ(TargetsText(SavedTargets), TargetsText(Targets));
  }
  FUZZ_CHECK_EQ(ViewText(LoadView(Saved)), ViewText(View));

  // The file the reader writes is one it reads back whole: written again,
  // it comes out byte for byte the same.
  Ini.UpdateFile();
  const QByteArray Written = FileBytes(Path);
  const TMemIniFile Again(Path);
  FUZZ_CHECK_EQ(Again.ReadSections(), Ini.ReadSections());
  Again.UpdateFile();
  FUZZ_CHECK(FileBytes(Path) == Written);
  return 0;
}
