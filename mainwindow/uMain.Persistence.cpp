// The state kept between runs: settings, skin, target list and the layout of
// the two tables and the chart, all in the one INI file at IniPath.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QSplitter>
#include <QTableView>

#include <algorithm>
#include <exception>
#include <limits>

#include "IniFile.h"
#include "uMain.h"
#include "ui_uMain.h"

namespace {

const QString SecLook = QStringLiteral("Darstellung");
const QString SecTargets = QStringLiteral("Ziele");
const QString SecTables = QStringLiteral("Tabellen");
const QString TargetPrefix = QStringLiteral("Ziel.");

constexpr int MinColumnWidth = 20;
constexpr int MaxColumnWidth = 2000;
constexpr int MaxSortColumn = 14;
constexpr int MinChartHeight = 100;
constexpr int MaxChartHeight = 600;
constexpr int NoHeight = std::numeric_limits<int>::min();
constexpr int MaxRangeIndex = 4;

QString TargetSection(int Number) {
  return TargetPrefix + QString::number(Number);
}

// Entry n sets column n when it is a number from 20 to 2000 ("." as decimal
// point); anything else leaves its column as it is.
void ApplyColumnWidths(QTableView* Grid, const QString& List) {
  if (List.isEmpty()) return;
  QHeaderView* Header = Grid->horizontalHeader();
  const QStringList Entries = List.split(QLatin1Char(','));
  const int Count = std::min<int>(Entries.size(), Header->count());
  for (int N = 0; N < Count; ++N) {
    bool Ok = false;
    const double Width = Entries[N].trimmed().toDouble(&Ok);
    if (Ok && Width >= MinColumnWidth && Width <= MaxColumnWidth)
      Header->resizeSection(N, qRound(Width));
  }
}

QString ColumnWidths(const QTableView* Grid) {
  const QHeaderView* Header = Grid->horizontalHeader();
  QStringList Widths;
  for (int N = 0; N < Header->count(); ++N)
    Widths.append(QString::number(Header->sectionSize(N)));
  return Widths.join(QLatin1Char(','));
}

// The chart band is the second pane of the splitter. It is a band of fixed
// height: the targets table alone takes up what a resize of the window gives
// or takes, so a height set before the window is first laid out holds.
int ChartBandHeight(const Ui::TfrmMain& Ui) {
  const QList<int> Sizes = Ui.spChart->sizes();
  return Sizes.size() >= 2 ? Sizes[1] : Ui.lyChart->height();
}

void SetChartBandHeight(Ui::TfrmMain& Ui, int Height) {
  QList<int> Sizes = Ui.spChart->sizes();
  if (Sizes.size() < 2) return;
  Ui.spChart->setStretchFactor(0, 1);
  Ui.spChart->setStretchFactor(1, 0);
  const int Total = std::max(Sizes[0] + Sizes[1], Height + 1);
  Sizes[0] = Total - Height;
  Sizes[1] = Height;
  Ui.spChart->setSizes(Sizes);
}

}  // namespace

void TfrmMain::LoadState() {
  if (FDemo || !QFileInfo::exists(IniPath())) return;
  const TMemIniFile Ini(IniPath());
  FSettings.LoadFromIni(Ini, DefaultLogDir());

  const int Count = Ini.ReadInteger(SecTargets, QStringLiteral("Anzahl"), 0);
  for (int I = 1; I <= Count; ++I) {
    const QString Section = TargetSection(I);
    const QString Address =
        Ini.ReadString(Section, QStringLiteral("Adresse"), QString()).trimmed();
    if (Address.isEmpty()) continue;
    auto T = std::make_unique<TTarget>();
    T->Id = ++FNextId;
    T->Address = Address;
    T->Name = Ini.ReadString(Section, QStringLiteral("Bezeichnung"), QString());
    const int Port = Ini.ReadInteger(Section, QStringLiteral("TcpPort"), 0);
    if (Port >= 1 && Port <= 65535) {
      T->Kind = ckTcp;
      T->Port = static_cast<uint16_t>(Port);
    }
    T->Active = Ini.ReadBool(Section, QStringLiteral("Aktiv"), true);
    if (!T->Active) T->SetState(tsPaused, Now());
    FById.insert(T->Id, T.get());
    FTargets.push_back(std::move(T));
  }

  ApplyColumnWidths(
      ui->sgTargets,
      Ini.ReadString(SecTables, QStringLiteral("ZieleBreiten"), QString()));
  ApplyColumnWidths(
      ui->sgEvents,
      Ini.ReadString(SecTables, QStringLiteral("ProtokollBreiten"), QString()));
  FSortCol = std::clamp(
      Ini.ReadInteger(SecTables, QStringLiteral("ZieleSortSpalte"), -1), -1,
      MaxSortColumn);
  FSortAsc =
      Ini.ReadBool(SecTables, QStringLiteral("ZieleSortAufsteigend"), true);
  // Without a stored height the band keeps the one the window gave it.
  const int ChartHeight =
      Ini.ReadInteger(SecTables, QStringLiteral("DiagrammHoehe"), NoHeight);
  if (ChartHeight != NoHeight)
    SetChartBandHeight(*ui,
                       std::clamp(ChartHeight, MinChartHeight, MaxChartHeight));
  ui->cbRange->setCurrentIndex(std::clamp(
      Ini.ReadInteger(SecTables, QStringLiteral("DiagrammZeitraum"), 1), 0,
      MaxRangeIndex));
  ui->chkOnlyOutages->setChecked(
      Ini.ReadBool(SecTables, QStringLiteral("NurAusfaelle"), false));
}

void TfrmMain::SaveState() {
  if (FDemo) return;
  // A failed save changes nothing on disk (the file is replaced whole or not
  // at all) and is not reported: the next save tries again.
  try {
    TMemIniFile Ini(IniPath());
    Ini.WriteString(SecLook, QStringLiteral("Skin"),
                    SkinStoredName(CurrentSkin()));
    FSettings.SaveToIni(Ini);

    for (const QString& Section : Ini.ReadSections())
      if (Section.startsWith(TargetPrefix, Qt::CaseSensitive))
        Ini.EraseSection(Section);
    Ini.WriteInteger(SecTargets, QStringLiteral("Anzahl"),
                     static_cast<int32_t>(FTargets.size()));
    int Number = 0;
    for (const auto& T : FTargets) {
      const QString Section = TargetSection(++Number);
      Ini.WriteString(Section, QStringLiteral("Adresse"), T->Address);
      Ini.WriteString(Section, QStringLiteral("Bezeichnung"), T->Name);
      Ini.WriteInteger(Section, QStringLiteral("TcpPort"),
                       T->Kind == ckTcp ? T->Port : 0);
      Ini.WriteBool(Section, QStringLiteral("Aktiv"), T->Active);
    }

    Ini.WriteString(SecTables, QStringLiteral("ZieleBreiten"),
                    ColumnWidths(ui->sgTargets));
    Ini.WriteString(SecTables, QStringLiteral("ProtokollBreiten"),
                    ColumnWidths(ui->sgEvents));
    Ini.WriteInteger(SecTables, QStringLiteral("ZieleSortSpalte"), FSortCol);
    Ini.WriteBool(SecTables, QStringLiteral("ZieleSortAufsteigend"), FSortAsc);
    Ini.WriteInteger(SecTables, QStringLiteral("DiagrammHoehe"),
                     ChartBandHeight(*ui));
    Ini.WriteInteger(SecTables, QStringLiteral("DiagrammZeitraum"),
                     ui->cbRange->currentIndex());
    Ini.WriteBool(SecTables, QStringLiteral("NurAusfaelle"),
                  ui->chkOnlyOutages->isChecked());
    Ini.UpdateFile();
  } catch (const std::exception&) {
  }
}
