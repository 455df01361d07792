/*
 * Connects the filter controls and two tables handed in by the window to two models the panel
 * creates itself. A change of filter or check box refills the event table at once, while
 * RebuildFilter only raises FChanged and leaves the work to RefillWhenChanged. Refill carries the
 * selected event across as a copy, looks up its new row and ends in ShowSelectedHops, which sets
 * the hops pane for whatever is selected then. FUpdatingFilter holds back the filter's signals
 * while the panel edits the combo box itself.
 */
#include "OutageLogPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QScopedValueRollback>
#include <QTableView>

#include <optional>

#include "EventsModel.h"
#include "MonitorSession.h"
#include "PathHopsModel.h"
#include "TableDelegate.h"

TOutageLogPanel::TOutageLogPanel(const TControls& Controls,
                                 const TMonitorSession& Session,
                                 QObject* Parent)
    : QObject(Parent),
      FControls(Controls),
      FSession(Session),
      FModel(new TEventsModel(Session, this)),
      FHops(new TPathHopsModel(this)) {
  QTableView* Table = FControls.Table;
  Table->setModel(FModel);
  SetupGridView(Table);
  for (int C = 0; C < EventColumnCount; ++C)
    Table->horizontalHeader()->resizeSection(C,
                                             EventColumnWidth(TEventColumn(C)));
  Table->horizontalHeader()->setSectionsClickable(false);
  // Must follow setModel, which gives the table a new selection model; a connection made earlier
  // would hang on the old one.
  connect(Table->selectionModel(), &QItemSelectionModel::currentRowChanged,
          this, &TOutageLogPanel::ShowSelectedHops);

  QTableView* Hops = FControls.Hops;
  Hops->setModel(FHops);
  SetupGridView(Hops);
  for (int C = 0; C < PathHopColumnCount; ++C)
    Hops->horizontalHeader()->resizeSection(
        C, PathHopColumnWidth(TPathHopColumn(C)));
  Hops->horizontalHeader()->setSectionsClickable(false);
  FControls.HopsPane->hide();

  connect(FControls.Filter, &QComboBox::currentIndexChanged, this,
          &TOutageLogPanel::FilterChosen);
  connect(FControls.OnlyOutages, &QCheckBox::toggled, this,
          &TOutageLogPanel::FilterChosen);
}

// The models are children of the panel and are deleted after this body, so the tables let go of
// them first. The table widgets must therefore still exist when the panel is destroyed.
TOutageLogPanel::~TOutageLogPanel() {
  FControls.Table->setModel(nullptr);
  FControls.Hops->setModel(nullptr);
}

// Entry 0 ("Alle Ziele"), no entry (-1) and an index past the keys all give an empty key, which
// stands for no filter.
QString TOutageLogPanel::ChosenKey() const {
  const int Item = FControls.Filter->currentIndex();
  return Item >= 1 && Item < FFilterKeys.size() ? FFilterKeys[Item] : QString();
}

// The choice survives by address text, not by position: the key is read before clear() drops it
// and is then searched without regard to case, first match winning. If its target is gone, the
// filter falls back to entry 0.
void TOutageLogPanel::RebuildFilter() {
  const QString Key = ChosenKey();
  {
    // clear, addItem and setCurrentIndex can each emit currentIndexChanged; unguarded,
    // FilterChosen would refill while box and keys are out of step. The flag is restored at the
    // end of the block.
    const QScopedValueRollback Updating(FUpdatingFilter, true);
    QComboBox* Box = FControls.Filter;
    Box->setUpdatesEnabled(false);
    Box->clear();
    Box->addItem(QStringLiteral("Alle Ziele"));
    FFilterKeys = QStringList{QString()};
    for (const TTarget* T : FSession.Targets().Items()) {
      const QString Address = T->AddressText();
      // The two-argument arg fills both places in one pass, so a name containing "%2" is shown as
      // it is. Each entry appends one key, which keeps box index and key index equal.
      Box->addItem(T->Name.isEmpty()
                       ? ShownText(Address)
                       : QStringLiteral("%1  (%2)")
                             .arg(ShownText(T->Name), ShownText(Address)));
      FFilterKeys.append(Address);
    }
    Box->setUpdatesEnabled(true);
    Box->setCurrentIndex(0);
    for (int I = 1; I < FFilterKeys.size(); ++I)
      if (!Key.isEmpty() &&
          FFilterKeys[I].compare(Key, Qt::CaseInsensitive) == 0) {
        Box->setCurrentIndex(I);
        break;
      }
  }
  // The guarded signals caused no refill, though the choice may have changed, so the table counts
  // as outdated.
  FChanged = true;
}

void TOutageLogPanel::RefillWhenChanged() {
  if (FChanged) Refill();
}

void TOutageLogPanel::Refill() {
  FChanged = false;
  // A copy: the refill may trim the list the selected event lies in.
  const TMonEvent* Before = SelectedEvent();
  const std::optional<TMonEvent> Selected =
      Before ? std::optional<TMonEvent>(*Before) : std::nullopt;
  FModel->Refill(ChosenKey(), FControls.OnlyOutages->isChecked());
  Select(Selected ? FModel->RowOf(*Selected) : -1);
  // The path goes in last because chained arg calls also search text inserted earlier: a "%2" in a
  // path inserted first would be replaced by the outage count.
  FControls.Info->setText(
      QStringLiteral(
          "%1 Ereignisse angezeigt, davon %2 Ausfälle  ·  Protokolldatei: %3")
          .arg(FModel->rowCount())
          .arg(FModel->OutageRows())
          .arg(FSession.OutageLogPath()));
}

void TOutageLogPanel::ShowTargetLog(const TTarget& T) {
  RebuildFilter();
  {
    const QScopedValueRollback Updating(FUpdatingFilter, true);
    const QString Address = T.AddressText();
    // When several targets share the address text, the last one wins.
    for (int I = 1; I < FFilterKeys.size(); ++I)
      if (FFilterKeys[I].compare(Address, Qt::CaseInsensitive) == 0)
        FControls.Filter->setCurrentIndex(I);
  }
  // One refill for the whole change; it also clears the FChanged that RebuildFilter set, so the
  // next RefillWhenChanged has nothing to repeat.
  Refill();
}

void TOutageLogPanel::FilterChosen() {
  if (!FUpdatingFilter) Refill();
}

// Null when the table has no current row. Do not keep the pointer across a Refill.
const TMonEvent* TOutageLogPanel::SelectedEvent() const {
  const QModelIndex Current = FControls.Table->selectionModel()->currentIndex();
  return Current.isValid() ? FModel->EventAt(Current.row()) : nullptr;
}

void TOutageLogPanel::Select(int Row) {
  QItemSelectionModel* Selection = FControls.Table->selectionModel();
  if (Row < 0)
    Selection->clear();
  else
    Selection->setCurrentIndex(
        FModel->index(Row, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // Called directly, since currentRowChanged is not emitted when the current row stays the same,
  // although a refill may have put another event there.
  ShowSelectedHops();
}

// Three outcomes: no path event hides the pane; a path event with a stored trace shows caption and
// table; one without a trace shows the caption with a note and hides only the table.
void TOutageLogPanel::ShowSelectedHops() {
  const TMonEvent* E = SelectedEvent();
  const bool PathEvent =
      E && (E->Kind == ekPathAtOutage || E->Kind == ekPathChanged);
  const TPathTrace* Trace = PathEvent ? FSession.PathOfEvent(*E) : nullptr;
  FHops->Show(Trace);
  FControls.HopsPane->setVisible(PathEvent);
  if (!PathEvent) return;
  const QString Heading =
      QStringLiteral("%1 · %2 · %3")
          .arg(EventCellText(ecKind, *E), EventCellText(ecTarget, *E),
               EventCellText(ecTime, *E));
  FControls.HopsCaption->setText(
      Trace ? Heading
            : Heading + QStringLiteral(
                            "\nDie Hops dieses Ereignisses sind nicht mehr "
                            "gespeichert; sie stehen in Pfade.csv."));
  FControls.Hops->setVisible(Trace != nullptr);
}
