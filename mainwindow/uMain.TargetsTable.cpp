// The targets table: column set-up of both grids, cell texts, the ordering
// of the rows by a chosen column, the sort arrows and the refill that keeps
// the selected target selected.
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScopedValueRollback>
#include <QTableView>

#include <algorithm>
#include <array>

#include "GridDelegates.h"
#include "GridModel.h"
#include "uMain.h"
#include "uPingTools.h"
#include "ui_uMain.h"

namespace {

struct TColumnDef {
  const char* Header;  // UTF-8
  int Width;
};

// TargetCellText and CompareTargets have one case per column; a new column needs an entry in both,
// and this count raised.
constexpr int TargetColumnCount = 15;

// The position in this array is the column number used in the switches below and stored in
// FSortCol. Moving an entry without moving its cases puts texts under the wrong header.
const std::array<TColumnDef, TargetColumnCount> TargetColumns{{
    {"Status", 125},
    {"Bezeichnung", 160},
    {"Adresse", 150},
    {"IP-Adresse", 110},
    {"Prüfung", 90},
    {"Antwortzeit", 95},
    {"Ø Antwortzeit", 105},
    {"Min / Max", 105},
    {"Gesendet", 75},
    {"Verloren", 100},
    {"Status seit", 95},
    {"Ausfälle", 65},
    {"Ausfallzeit", 95},
    {"Verfügbarkeit", 95},
    {"Letzte Meldung", 240},
}};

const std::array<TColumnDef, 6> EventColumns{{
    {"Zeit", 155},
    {"Ziel", 190},
    {"Adresse", 170},
    {"Ereignis", 150},
    {"Dauer", 100},
    {"Details", 520},
}};

// The same lower three bytes as the tsDown colour in StateColor, with 0x38 instead of 0xFF in the
// top byte, so a row's tint matches its state colour.
constexpr uint32_t OutageTint = 0x38E5484D;

// A template because the two column arrays differ in length and so in type.
template <typename TColumns>
QStringList HeaderTexts(const TColumns& Columns) {
  QStringList Texts;
  for (const TColumnDef& C : Columns) Texts << QString::fromUtf8(C.Header);
  return Texts;
}

template <typename TColumns>
void ApplyColumnWidths(QTableView* View, const TColumns& Columns) {
  QHeaderView* Header = View->horizontalHeader();
  // The header has sections only once the model has its captions, so the headers must be set
  // before the widths; otherwise count() is 0 and no width is applied.
  for (int I = 0; I < int(Columns.size()) && I < Header->count(); ++I)
    Header->resizeSection(I, Columns[I].Width);
}

// A string-grid look: no row header, fixed row heights (no per-row size
// hints with 2000 rows), columns resizable by the user.
void SetupGridView(QTableView* View) {
  QHeaderView* Rows = View->verticalHeader();
  Rows->setVisible(false);
  Rows->setSectionResizeMode(QHeaderView::Fixed);
  Rows->setDefaultSectionSize(View->fontMetrics().height() + 8);
  QHeaderView* Columns = View->horizontalHeader();
  Columns->setSectionResizeMode(QHeaderView::Interactive);
  Columns->setStretchLastSection(false);
  Columns->setHighlightSections(false);
  // Left-aligned like the cells, so a narrow column still shows the start
  // of its header.
  Columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  View->setSelectionBehavior(QAbstractItemView::SelectRows);
  View->setSelectionMode(QAbstractItemView::SingleSelection);
  View->setEditTriggers(QAbstractItemView::NoEditTriggers);
  View->setShowGrid(true);
  View->setWordWrap(false);
}

// Ordinal comparison with the ASCII letters folded to upper case; other
// characters compare by their code unit.
int CompareTextsAsciiFolded(const QString& A, const QString& B) {
  // The first differing character decides: "host2" comes after "HOST10" because '2' is greater
  // than '1', digits not being read as numbers. If one text is the start of the other, the shorter
  // comes first.
  const qsizetype N = std::min(A.size(), B.size());
  for (qsizetype I = 0; I < N; ++I) {
    char16_t X = A[I].unicode();
    char16_t Y = B[I].unicode();
    if (X >= u'a' && X <= u'z') X -= 32;
    if (Y >= u'a' && Y <= u'z') Y -= 32;
    if (X != Y) return X < Y ? -1 : 1;
  }
  if (A.size() == B.size()) return 0;
  return A.size() < B.size() ? -1 : 1;
}

// Compares instead of subtracting, since a difference of unsigned values would wrap: 1 - 2 is a
// large positive number.
template <typename T>
int CompareNumbers(T A, T B) {
  return A < B ? -1 : (B < A ? 1 : 0);
}

// Returns -1 when there is no selection model or no selected row, the same value RedrawTargets
// uses for a target without a row.
int SelectedViewRow(const QTableView* View) {
  const QItemSelectionModel* Selection = View->selectionModel();
  if (!Selection) return -1;
  const QModelIndexList Rows = Selection->selectedRows();
  return Rows.isEmpty() ? -1 : Rows.first().row();
}

}  // namespace

// --- Comparison and formatting routines ------------------------------------

int CompareReal(double A, double B) {
  // The tolerance is relative to the smaller magnitude but at least 1e-12. Around 1000000 it is
  // 1e-6, so values 5e-7 apart are equal; near zero the fixed floor applies.
  const double Tolerance =
      std::max(std::min(std::abs(A), std::abs(B)) * 1e-12, 1e-12);
  if (std::abs(A - B) <= Tolerance) return 0;
  return A < B ? -1 : 1;
}

// Two missing values go on to CompareReal, where -1 and -1 are equal and the id decides.
// CompareTargets negates the result for a descending sort, so missing values then come first.
int CompareMeasured(double A, double B) {
  // Negative = no value yet: after every measured value when ascending.
  if (A < 0 && B >= 0) return 1;
  if (B < 0 && A >= 0) return -1;
  return CompareReal(A, B);
}

// As with missing measurements, the place of empty texts turns round with the direction: last when
// ascending, first when descending.
int CompareTextsEmptyLast(const QString& A, const QString& B) {
  if (A.isEmpty() && !B.isEmpty()) return 1;
  if (B.isEmpty() && !A.isEmpty()) return -1;
  return CompareTextsAsciiFolded(A, B);
}

int CompareAddresses(const QString& A, const QString& B) {
  uint32_t IpA = 0;
  uint32_t IpB = 0;
  if (TryParseIPv4(A, IpA) && TryParseIPv4(B, IpB))
    return CompareNumbers(IpA, IpB);
  return CompareTextsAsciiFolded(A, B);
}

// Precision falls as the value grows: 0.4 gives "<1", 4.2 keeps one decimal, 37.6 is shown without
// any. No unit is added, so the Min / Max cell can put "ms" once behind both numbers.
QString FormatRttNumber(double Ms) {
  if (Ms < 0) return QStringLiteral("–");
  if (Ms < 1) return QStringLiteral("<1");
  if (Ms < 10) return FormatFixed(Ms, 1);
  return FormatFixed(Ms, 0);
}

// Shared by the state marks of the table rows. The return behind the switch catches a value
// outside the enumeration and gives it the grey of a paused target.
uint32_t StateColor(TTargetState State) {
  switch (State) {
    case tsUnknown:
      return SkinAccentColor();
    case tsUp:
      return StateUpColor();
    case tsLoss:
    case tsSlow:
      return 0xFFE3A008;
    case tsDown:
      return 0xFFE5484D;
    case tsPaused:
    case tsStopped:
      return 0xFF8A8A8A;
  }
  return 0xFF8A8A8A;
}

// Ascending order by state puts what needs attention on top: down, then loss, then unknown, with
// paused and stopped last. The ranks are independent of the enumeration's own order.
int StateSortRank(TTargetState State) {
  switch (State) {
    case tsDown:
      return 1;
    case tsLoss:
      return 2;
    case tsUnknown:
      return 3;
    case tsSlow:
      return 4;
    case tsUp:
      return 5;
    case tsPaused:
      return 6;
    case tsStopped:
      return 7;
  }
  return 8;
}

// --- Grids -------------------------------------------------------------------

void TfrmMain::SetupGrids() {
  SetupGridView(ui->sgTargets);
  SetupGridView(ui->sgEvents);

  FTargetsModel->SetHeaders(HeaderTexts(TargetColumns));
  FTargetsModel->SetCellFunc([this](int Row, int Column, int Role) {
    // Roles other than the display text get an empty variant. The row is checked against FView
    // because the view may ask while list and model differ in length. FView holds plain pointers,
    // so it has to be rebuilt when a target is removed.
    if (Role != Qt::DisplayRole || Row < 0 || Row >= FView.size())
      return QVariant();
    return QVariant(TargetCellText(Column, *FView[Row]));
  });
  FEventsModel->SetHeaders(HeaderTexts(EventColumns));
  FEventsModel->SetCellFunc([this](int Row, int Column, int Role) {
    if (Role != Qt::DisplayRole || Row < 0 || Row >= FEventRows.size())
      return QVariant();
    // Event rows are indirect: FEventRows gives the position in FEvents, and both steps are
    // checked before the access.
    const int32_t Index = FEventRows[Row];
    if (Index < 0 || Index >= FEvents.size()) return QVariant();
    return QVariant(EventCellText(Column, FEvents[Index]));
  });
  ApplyColumnWidths(ui->sgTargets, TargetColumns);
  ApplyColumnWidths(ui->sgEvents, EventColumns);
  UpdateSortMarks();

  // The type check keeps a second call from installing another delegate. RowTarget is captured by
  // value, as the delegate outlives this method. The view does not take ownership of a delegate
  // set on it, so it is also passed as the parent.
  if (!qobject_cast<TRowTintDelegate*>(ui->sgTargets->itemDelegate())) {
    auto RowTarget = [this](int Row) -> const TTarget* {
      return Row >= 0 && Row < FView.size() ? FView[Row] : nullptr;
    };
    ui->sgTargets->setItemDelegate(new TRowTintDelegate(
        [RowTarget](int Row) -> uint32_t {
          const TTarget* T = RowTarget(Row);
          return T && T->State == tsDown ? OutageTint : 0;
        },
        [RowTarget](int Row) -> uint32_t {
          const TTarget* T = RowTarget(Row);
          return T ? StateColor(T->State) : 0;
        },
        ui->sgTargets));
  }
  if (!qobject_cast<TRowTintDelegate*>(ui->sgEvents->itemDelegate()))
    ui->sgEvents->setItemDelegate(new TRowTintDelegate(
        [this](int Row) -> uint32_t {
          if (Row < 0 || Row >= FEventRows.size()) return 0;
          const int32_t Index = FEventRows[Row];
          if (Index < 0 || Index >= FEvents.size()) return 0;
          return EventRowTint(FEvents[Index].Kind);
        },
        {}, ui->sgEvents));

  QHeaderView* Header = ui->sgTargets->horizontalHeader();
  Header->setSectionsClickable(true);
  // With a duplicate connection one click would call the handler twice and flip the direction back
  // again; the unique connection makes repeated set-up harmless.
  connect(Header, &QHeaderView::sectionClicked, this,
          &TfrmMain::TargetsHeaderClick, Qt::UniqueConnection);
  ui->sgEvents->horizontalHeader()->setSectionsClickable(false);
}

// An empty text means that there is no value to show yet, as opposed to a real zero in the
// counters. Texts are built on request, so the durations grow with each repaint without being
// stored.
QString TfrmMain::TargetCellText(int Column, const TTarget& T) const {
  switch (Column) {
    // The state indexes StateTexts directly, so that table must follow the order of TTargetState.
    case 0:
      return QStringLiteral("      ") + QString::fromUtf8(StateTexts[T.State]);
    case 1:
      return T.Name;
    case 2:
      return T.Address;
    case 3:
      return T.IP != 0 ? IpToStr(T.IP) : QString();
    case 4:
      return T.CheckText();
    case 5:
      if (T.State == tsPaused || T.State == tsStopped || T.Sent <= 0) return {};
      return FormatRtt(T.LastRtt);
    case 6:
      return T.RttCount > 0 ? FormatRtt(T.AvgRtt()) : QString();
    case 7:
      if (T.RttCount <= 0) return {};
      return FormatRttNumber(T.RttMin) + QStringLiteral(" / ") +
             FormatRttNumber(T.RttMax) + QStringLiteral(" ms");
    case 8:
      return QString::number(T.Sent);
    case 9:
      // No percentage before the first check was sent. With 3 of 200 lost, the count 3 stands
      // beside 1.5 percent.
      if (T.Sent <= 0) return {};
      return QStringLiteral("%1 (%2 %)")
          .arg(T.Lost)
          .arg(FormatFixed(T.LossPercent(), 1));
    case 10:
      // A state time of 0 was never set; a duration since 1899 means nothing.
      if (T.State == tsStopped || T.StateSince <= 0) return {};
      return FormatDuration(Now() - T.StateSince);
    case 11:
      return QString::number(T.Outages);
    case 12:
      return T.Outages > 0 ? FormatDuration(T.DownTimeTotal()) : QString();
    case 13: {
      // A fraction, negative when not known: 0.99875 becomes 99.875 percent.
      const double A = T.Availability();
      if (A < 0) return {};
      return FormatFixed(A * 100, 3) + QStringLiteral(" %");
    }
    case 14:
      // While the target is down the start of the outage is appended. Both arguments are filled in
      // one call, so a "%2" inside LastInfo is not taken for a place marker.
      if (!T.Down) return T.LastInfo;
      return QStringLiteral("%1 (seit %2)")
          .arg(T.LastInfo,
               FormatDateTime(QStringLiteral("dd.MM. hh:mm:ss"), T.DownSince));
    default:
      return {};
  }
}

// A negative result puts A first. Column numbers follow TargetColumns; with FSortCol at -1 no case
// applies and the id alone decides.
int TfrmMain::CompareTargets(const TTarget* A, const TTarget* B) const {
  int R = 0;
  switch (FSortCol) {
    case 0:
      R = CompareNumbers(StateSortRank(A->State), StateSortRank(B->State));
      break;
    case 1:
      R = CompareTextsEmptyLast(A->Name, B->Name);
      break;
    case 2:
      R = CompareAddresses(A->Address, B->Address);
      break;
    case 3:
      // An IP of 0, shown as an empty cell, sorts first when ascending.
      R = CompareNumbers(A->IP, B->IP);
      break;
    case 4:
      R = CompareTextsAsciiFolded(A->CheckText(), B->CheckText());
      break;
    case 5:
      R = CompareMeasured(A->LastRtt, B->LastRtt);
      break;
    case 6:
      R = CompareMeasured(A->AvgRtt(), B->AvgRtt());
      break;
    case 7:
      // The cell shows two numbers; the larger one decides the order.
      R = CompareMeasured(A->RttMax, B->RttMax);
      break;
    case 8:
      R = CompareNumbers(A->Sent, B->Sent);
      break;
    case 9:
      R = CompareReal(A->LossPercent(), B->LossPercent());
      break;
    case 10:
      // The most recent change of state first when ascending.
      R = CompareReal(B->StateSince, A->StateSince);
      break;
    case 11:
      R = CompareNumbers(A->Outages, B->Outages);
      break;
    case 12:
      R = CompareReal(A->DownTimeTotal(), B->DownTimeTotal());
      break;
    case 13:
      R = CompareMeasured(A->Availability(), B->Availability());
      break;
    case 14:
      R = CompareTextsEmptyLast(A->LastInfo, B->LastInfo);
      break;
    default:
      break;
  }
  // The direction is applied before the tie-break, so equal rows stay in ascending id order when
  // the user reverses the sort.
  if (!FSortAsc) R = -R;
  // The id decides ties in both directions: the order is total and does not
  // flicker between refreshes.
  if (R == 0) R = CompareNumbers(A->Id, B->Id);
  return R;
}

void TfrmMain::RedrawTargets() {
  QTableView* Grid = ui->sgTargets;
  // Remembered as a pointer before the rows are rebuilt, because its row number may differ
  // afterwards.
  TTarget* Selected = SelectedTarget();

  FView.clear();
  FView.reserve(qsizetype(FTargets.size()));
  for (const auto& T : FTargets) FView.append(T.get());
  // Without a sort column the rows keep the order of FTargets. std::sort is not stable, so it
  // relies on the id tie-break for a repeatable order.
  if (FSortCol >= 0)
    std::sort(FView.begin(), FView.end(),
              [this](const TTarget* A, const TTarget* B) {
                return CompareTargets(A, B) < 0;
              });

  {
    // The refill and the re-selection are ours, not the user's: the
    // selection handler must not copy the target into the input fields.
    const QScopedValueRollback Suppress(FSuppressSel, true);

    FTargetsModel->Refill(int(FView.size()));
    // Gives -1 when nothing was selected or the target is no longer in the list; no row is
    // selected again then. If the row is still the selected one, nothing is set or scrolled, so a
    // refresh does not move the user's view.
    const int NewRow = Selected ? int(FView.indexOf(Selected)) : -1;
    if (NewRow >= 0 && NewRow != SelectedViewRow(Grid) &&
        Grid->selectionModel()) {
      const QModelIndex Index = FTargetsModel->index(NewRow, 0);
      Grid->selectionModel()->setCurrentIndex(
          Index,
          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      Grid->scrollTo(Index);
    }
  }
  // Runs on each redraw, also when no row had to be selected again or no target is left.
  UpdateChartTitle();
}

void TfrmMain::TargetsHeaderClick(int Column) {
  if (Column < 0 || Column >= TargetColumnCount) return;
  // The first click on a column sorts ascending, further clicks on it alternate; another column
  // starts ascending again.
  if (Column == FSortCol) {
    FSortAsc = !FSortAsc;
  } else {
    FSortCol = Column;
    FSortAsc = true;
  }
  UpdateSortMarks();
  RedrawTargets();
}

// Returns to the order of FTargets. The direction is reset as well, so no old descending state
// remains.
void TfrmMain::ClearSort() {
  FSortCol = -1;
  FSortAsc = true;
  UpdateSortMarks();
  RedrawTargets();
}

// Starts from the plain captions each time, so arrows do not pile up and the former sort column
// loses its own. Column 5 sorted descending reads "Antwortzeit ▼".
void TfrmMain::UpdateSortMarks() {
  QStringList Texts = HeaderTexts(TargetColumns);
  if (FSortCol >= 0 && FSortCol < Texts.size())
    Texts[FSortCol] += FSortAsc ? QStringLiteral(" ▲") : QStringLiteral(" ▼");
  FTargetsModel->SetHeaders(Texts);
}
