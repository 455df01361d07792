/*
 * Turns the model's rows into one flat list of shown rows (group summaries, targets and their
 * addresses) and keeps the lookup lists between model rows, groups and shown rows in step with it.
 * BuildRows makes all of it from nothing; the other paths patch FRows and must leave the lookups
 * matching before they tell the views. During a refresh NoteChangedRows repaints and only gathers
 * what changed, then Settle applies it: address rows first, then either a whole new layout or
 * single moves, then the summaries. A layout runs as BeginLayout, which notes what each persistent
 * index stands for, and EndLayout, which finds those places again. Removal is split too:
 * RemoveShown works while the model still has its rows, RenumberAfterRemoval once they are gone.
 */
#include "TargetsSortProxy.h"

#include <QColor>
#include <QFont>

#include <algorithm>

#include "StateOrder.h"

namespace {

// The summary rows stand out from the targets' rows by a light tint of
// the accent and bold text.
constexpr uint32_t GroupTintAlpha = 0x30;

}  // namespace

// The first target sets the values outright, since the initial Worst and Marks stand for no
// target. After that unstable is gathered by or and maintenance by and: marks of maintenance,
// none, maintenance end without maintenance, because the second target clears it for good. Other
// bits of TargetMarks are dropped. A target can't be taken out again, so a change means summing
// the group anew.
void TGroupSummary::Add(TTargetState State, int TargetMarks) {
  if (Total == 0 || StateSortRank(State) < StateSortRank(Worst)) Worst = State;
  Counts.Add(State);
  const int Unstable = (Marks | TargetMarks) & tmUnstable;
  // An and with the initial Marks of 0 could never give maintenance, so the first target's own
  // mark starts the chain.
  const int Maintenance =
      (Total == 0 ? TargetMarks : Marks & TargetMarks) & tmMaintenance;
  Marks = Unstable | Maintenance;
  ++Total;
}

// Settle compares the summaries before and after a refresh with this and repaints the group's row
// only when they differ.
bool TGroupSummary::operator==(const TGroupSummary& O) const {
  return Worst == O.Worst && Total == O.Total && Marks == O.Marks &&
         Counts.Up == O.Counts.Up && Counts.Warning == O.Counts.Warning &&
         Counts.Down == O.Counts.Down && Counts.Paused == O.Counts.Paused;
}

// A count of 0 leaves no part and no separator behind; if all four are 0 the text is empty.
QString GroupCountsText(const TGroupSummary& S) {
  QStringList Parts;
  const auto Part = [&Parts](int Count, const char* What) {
    if (Count > 0)
      Parts.append(QString::number(Count) + QString::fromUtf8(What));
  };
  Part(S.Counts.Down, " Ausfall");
  Part(S.Counts.Warning, " Warnung");
  Part(S.Counts.Up, " erreichbar");
  Part(S.Counts.Paused, " pausiert");
  return Parts.join(QStringLiteral(" · "));
}

QString GroupRowCaption(const QString& Group, bool Folded) {
  const QString Name =
      Group.isEmpty() ? QStringLiteral("(ohne Gruppe)") : ShownText(Group);
  return (Folded ? QStringLiteral("▸ ") : QStringLiteral("▾ ")) + Name;
}

TTargetsSortProxy::TTargetsSortProxy(QObject* Parent)
    : QAbstractProxyModel(Parent) {}

// Null without a source or with one that is not a TTargetsModel. BuildRows takes that as a model
// with no rows, so the code that reads a shown target can rely on a model being there.
const TTargetsModel* TTargetsSortProxy::Targets() const {
  return qobject_cast<const TTargetsModel*>(sourceModel());
}

void TTargetsSortProxy::setSourceModel(QAbstractItemModel* Source) {
  beginResetModel();
  // The former source must go silent, or its changes would be applied to rows built from the new
  // one.
  if (sourceModel()) sourceModel()->disconnect(this);
  QAbstractProxyModel::setSourceModel(Source);
  // Needs the new source in place, as the keys, groups and address counts are read from it.
  BuildRows();
  endResetModel();
  if (!Source) return;
  connect(Source, &QAbstractItemModel::dataChanged, this,
          &TTargetsSortProxy::NoteChangedRows);
  // Rows come and go rarely (adding, removing, an import): a new layout,
  // which keeps the selection on its target.
  connect(Source, &QAbstractItemModel::rowsAboutToBeInserted, this,
          &TTargetsSortProxy::BeginLayout);
  // New rows come after the stale ones went: every key is made anew.
  connect(Source, &QAbstractItemModel::rowsInserted, this,
          &TTargetsSortProxy::EndLayout);
  // A removed target's row goes as a removed row (the selection moves on
  // to the next one), with its group's row when it was the group's last.
  connect(Source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
          [this](const QModelIndex&, int First, int Last) {
            // The model still has these rows, and the row numbers kept here stay unchanged during
            // the loop; RenumberAfterRemoval closes the gap afterwards.
            for (int Row = Last; Row >= First; --Row) RemoveShown(Row);
          });
  connect(Source, &QAbstractItemModel::rowsRemoved, this,
          &TTargetsSortProxy::RenumberAfterRemoval);
  connect(Source, &QAbstractItemModel::layoutAboutToBeChanged, this,
          &TTargetsSortProxy::BeginLayout);
  connect(Source, &QAbstractItemModel::layoutChanged, this,
          &TTargetsSortProxy::EndLayout);
  connect(Source, &QAbstractItemModel::modelAboutToBeReset, this,
          &TTargetsSortProxy::beginResetModel);
  connect(Source, &QAbstractItemModel::modelReset, this, [this] {
    // A reset may leave the same number of rows, which CacheKeys would take as a sign that the
    // cached keys still hold.
    FKeys.clear();
    BuildRows();
    endResetModel();
  });
  connect(Source, &QAbstractItemModel::headerDataChanged, this,
          &TTargetsSortProxy::headerDataChanged);
  // The changes gathered from the dataChanged signals of one refresh are applied together when it
  // is done.
  if (const TTargetsModel* Model = Targets())
    connect(Model, &TTargetsModel::RefreshDone, this,
            &TTargetsSortProxy::Settle);
}

// --- The order -------------------------------------------------------------

bool TTargetsSortProxy::Before(int A, int B) const {
  // A total order: the key decides, then the model row, so two different rows are never equal and
  // std::sort gives the same result each time. For descending the operands are swapped instead of
  // the result negated, so rows 3 and 8 with equal keys stay 3, 8 in both directions.
  if (FSortColumn >= 0) {
    const TSortKey& KA = FKeys[A];
    const TSortKey& KB = FKeys[B];
    const bool Ascending = FSortOrder == Qt::AscendingOrder;
    if (Ascending ? KA < KB : KB < KA) return true;
    if (Ascending ? KB < KA : KA < KB) return false;
  }
  return A < B;
}

bool TTargetsSortProxy::Shows(int Group) const {
  return !FGrouped || !FFolded.contains(FGroups[Group].Name);
}

// The keys are reused when there is one per model row, so a layout for grouping or folding doesn't
// fetch them again. The test sees only the number: code that makes the keys stale without changing
// it must clear FKeys first, as sort does. Without a sort column the list stays empty.
void TTargetsSortProxy::CacheKeys() {
  const TTargetsModel* Model = Targets();
  const int Rows = Model ? Model->rowCount() : 0;
  if (FSortColumn >= 0 && FKeys.size() == Rows) return;  // kept up to date
  FKeys.clear();
  if (!Model || FSortColumn < 0) return;
  FKeys.reserve(Rows);
  for (int Row = 0; Row < Rows; ++Row)
    FKeys.append(Model->SortKey(Row, TTargetColumn(FSortColumn)));
}

// Gathered changes are dropped, because everything they would update is made anew here. Example:
// group A has two targets, the first with two addresses, and group B is folded. The shown rows are
// A's summary 0, target 1, addresses 2 and 3, target 4, B's summary 5; the targets of B get -1 in
// FRowOfSource.
void TTargetsSortProxy::BuildRows() {
  FGroups.clear();
  FKeysChanged.clear();
  FGroupsChanged.clear();
  FAddressesChanged.clear();
  FRegroup = false;
  CacheKeys();
  const TTargetsModel* Model = Targets();
  const int Count = Model ? Model->rowCount() : 0;
  FGroupOfSource = QList<int>(Count, 0);
  // Ungrouped, all targets are members of one nameless group, so the code for members and moves is
  // the same in both modes.
  if (!FGrouped) FGroups.append({QString(), {}, {}});
  QHash<QString, int> GroupOfName;
  for (int Row = 0; Row < Count; ++Row) {
    int Group = 0;
    if (FGrouped) {
      const QString& Name = Model->GroupAt(Row);
      auto It = GroupOfName.find(Name);
      if (It == GroupOfName.end()) {
        It = GroupOfName.insert(Name, int(FGroups.size()));
        FGroups.append({Name, {}, {}});
      }
      Group = *It;
    }
    FGroups[Group].Members.append(Row);
  }
  // Groups by name, the targets without group last.
  std::sort(FGroups.begin(), FGroups.end(),
            [](const TGroup& A, const TGroup& B) {
              return CompareTextsEmptyLast(A.Name, B.Name) < 0;
            });
  for (int G = 0; G < FGroups.size(); ++G) {
    QList<int>& Members = FGroups[G].Members;
    std::sort(Members.begin(), Members.end(),
              [this](int A, int B) { return Before(A, B); });
    // Only now are the group indexes final: the sort above moved the groups, so those in
    // GroupOfName no longer fit.
    for (const int Row : Members) FGroupOfSource[Row] = G;
    Summarize(G);
  }
  // AppendShown reads the address counts from this list, so it must be filled before any row is
  // appended.
  FAddressCount = QList<int>(Count, 0);
  FAddressRows = 0;
  for (int Row = 0; Row < Count; ++Row) {
    FAddressCount[Row] = Model->AddressCount(Row);
    FAddressRows += FAddressCount[Row];
  }
  FRows.clear();
  // An upper bound, since folded groups add only their summary row.
  FRows.reserve(Count + FAddressRows + (FGrouped ? FGroups.size() : 0));
  FGroupRow = QList<int>(FGroups.size(), 0);
  for (int G = 0; G < FGroups.size(); ++G) {
    FGroupRow[G] = int(FRows.size());
    if (FGrouped) FRows.append({G, -1});
    if (!Shows(G)) continue;
    for (const int Row : FGroups[G].Members) AppendShown(FRows, G, Row);
  }
  FRowOfSource = QList<int>(Count, -1);
  IndexRows(0, int(FRows.size()) - 1);
}

void TTargetsSortProxy::AppendShown(QList<TShownRow>& Rows, int Group,
                                    int Source) const {
  Rows.append({Group, Source});
  for (int Address = 0; Address < FAddressCount[Source]; ++Address)
    Rows.append({Group, Source, Address});
}

// Address rows are passed over, so a model row leads to the target's own row. Entries of targets
// outside the range keep their value: whoever hides a target must set its -1 itself.
void TTargetsSortProxy::IndexRows(int From, int To) {
  for (int Row = From; Row <= To; ++Row)
    if (FRows[Row].Source >= 0 && FRows[Row].Address < 0)
      FRowOfSource[FRows[Row].Source] = Row;
}

void TTargetsSortProxy::Reindex() {
  const int Count = int(FGroupOfSource.size());
  FRowOfSource = QList<int>(Count, -1);
  IndexRows(0, int(FRows.size()) - 1);
  FGroupRow = QList<int>(FGroups.size(), 0);
  // Going backwards, the last write wins. Ungrouped, each row writes to the one group and the
  // first shown row remains; grouped, only the summary rows write.
  for (int Row = int(FRows.size()) - 1; Row >= 0; --Row)
    if (FRows[Row].Source < 0 || !FGrouped) FGroupRow[FRows[Row].Group] = Row;
  for (int G = 0; G < FGroups.size(); ++G)
    for (const int Source : FGroups[G].Members) FGroupOfSource[Source] = G;
}

// Takes one target out of the shown rows while the model still has it. Its address rows follow it
// directly, so a target at row 4 with two addresses goes as rows 4 to 6. A folded target has no
// shown row and only leaves its group's members. Source numbers are not shifted here.
void TTargetsSortProxy::RemoveShown(int Source) {
  if (Source >= FGroupOfSource.size()) return;
  const int G = FGroupOfSource[Source];
  const int Row = FRowOfSource[Source];
  const int Addresses = FAddressCount[Source];
  if (Row >= 0) beginRemoveRows(QModelIndex(), Row, Row + Addresses);
  FGroups[G].Members.removeOne(Source);
  FAddressRows -= Addresses;
  FAddressCount[Source] = 0;
  if (Row >= 0) {
    FRows.remove(Row, 1 + Addresses);
    Reindex();
    endRemoveRows();
  }
  if (!FGrouped) return;
  if (!FGroups[G].Members.isEmpty()) {
    FGroupsChanged.insert(G);
    return;
  }
  // The group's last target is gone, so its summary row goes as a second removal of its own.
  // FGroupRow is right at this point: either Reindex has just run or no shown row has moved.
  const int Header = FGroupRow[G];
  beginRemoveRows(QModelIndex(), Header, Header);
  FRows.removeAt(Header);
  FGroups.removeAt(G);
  // Groups after the removed one move up by one, and each stored group index has to follow.
  for (TShownRow& Shown : FRows)
    if (Shown.Group > G) --Shown.Group;
  // The gathered groups are renumbered as well: with group 2 removed, 1, 2 and 4 become 1 and 3.
  QSet<int> Changed;
  for (const int Other : FGroupsChanged)
    if (Other != G) Changed.insert(Other > G ? Other - 1 : Other);
  FGroupsChanged = Changed;
  Reindex();
  endRemoveRows();
}

// Closes the gap in the model's row numbers: with rows 3 and 4 removed, 7 becomes 5. No entry in
// FRows or the members still refers to a removed row, as RemoveShown took them out, and the -1 of
// summary rows is never above Last.
void TTargetsSortProxy::RenumberAfterRemoval(const QModelIndex&, int First,
                                             int Last) {
  const int Count = Last - First + 1;
  const auto Renumber = [&](int& Source) {
    if (Source > Last) Source -= Count;
  };
  for (TShownRow& Shown : FRows) Renumber(Shown.Source);
  for (TGroup& G : FGroups)
    for (int& Source : G.Members) Renumber(Source);
  // Without a sort column the key list is empty and stays so.
  if (Last < FKeys.size()) FKeys.remove(First, Count);
  FGroupOfSource.remove(
      First, std::min<qsizetype>(Count, FGroupOfSource.size() - First));
  FAddressCount.remove(
      First, std::min<qsizetype>(Count, FAddressCount.size() - First));
  Reindex();
  FKeysChanged.clear();
  Settle();  // the summaries of the groups that lost a target
}

void TTargetsSortProxy::BeginLayout() {
  // Must come before the persistent indexes are read, since views and selection models may create
  // some in answer to this signal.
  Q_EMIT layoutAboutToBeChanged();
  FLayoutIdentities.clear();
  const TTargetsModel* Model = Targets();
  // Row numbers won't survive the layout, so a target is noted by its id and a group by its name.
  // This must happen before the model changes, as the ids are read by the old row numbers.
  for (const QModelIndex& Index : persistentIndexList()) {
    const TShownRow& Row = FRows[Index.row()];
    FLayoutIdentities.append({Row.Source < 0, FGroups[Row.Group].Name,
                              Row.Source < 0 ? 0 : Model->IdAt(Row.Source),
                              Row.Address, Index.column()});
  }
}

void TTargetsSortProxy::EndLayout() {
  // Has to match FLayoutIdentities entry by entry, so no persistent index may be created or
  // dropped between BeginLayout and here.
  const QModelIndexList Before = persistentIndexList();
  BuildRows();
  const TTargetsModel* Model = Targets();
  QModelIndexList After;
  After.reserve(Before.size());
  // The model's own index of ids is rebuilt only after all its removals.
  QHash<int32_t, int> SourceOfId;
  if (!FLayoutIdentities.isEmpty())
    for (int Source = 0; Source < FRowOfSource.size(); ++Source)
      SourceOfId.insert(Model->IdAt(Source), Source);
  for (const TIdentity& Was : FLayoutIdentities) {
    int Row = -1;
    if (!Was.GroupRow) {
      const int Source = SourceOfId.value(Was.Id, -1);
      Row = Source < 0 ? -1 : FRowOfSource[Source];
      // An address row stays on its address while its target keeps it,
      // else goes to its target's row.
      if (Row >= 0 && Was.Address >= 0 && Was.Address < FAddressCount[Source])
        Row += 1 + Was.Address;
    } else if (FGrouped) {
      for (int G = 0; G < FGroups.size() && Row < 0; ++G)
        if (FGroups[G].Name == Was.Group) Row = FGroupRow[G];
    }
    // An index whose target or group is no longer shown becomes invalid, but still gets an entry
    // so that both lists stay equally long.
    After.append(Row < 0 ? QModelIndex() : index(Row, Was.Column));
  }
  FLayoutIdentities.clear();
  changePersistentIndexList(Before, After);
  Q_EMIT layoutChanged();
}

void TTargetsSortProxy::Relayout() {
  BeginLayout();
  EndLayout();
}

void TTargetsSortProxy::sort(int Column, Qt::SortOrder Order) {
  FSortColumn = Column >= 0 && Column < TargetColumnCount ? Column : -1;
  FSortOrder = Order;
  // The cached keys belong to the former column, and their number alone would not give that away.
  FKeys.clear();
  Relayout();
  // The arrow leaves one caption and appears in another, so the whole header is announced.
  if (const int Count = columnCount(); Count > 0)
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, Count - 1);
}

void TTargetsSortProxy::SetGrouped(bool Grouped) {
  if (Grouped == FGrouped) return;
  FGrouped = Grouped;
  Relayout();
  Q_EMIT GroupingChanged();
}

// Shows or hides one group's rows in place, without a new layout. When the group is not shown now,
// only its name is remembered. With the summary at row 4 and three targets without addresses,
// First is 5 and Last 7; folding moves the next group's summary from row 8 to 5.
void TTargetsSortProxy::SetFolded(const QString& Group, bool Folded) {
  if (Folded == FFolded.contains(Group)) return;
  int G = 0;
  while (G < FGroups.size() && FGroups[G].Name != Group) ++G;
  const bool Shown = FGrouped && G < FGroups.size();
  QList<TShownRow> Members;
  // Built from the members and not from FRows, so that the same list gives the number of rows to
  // remove and the rows to insert.
  if (Shown)
    for (const int Row : FGroups[G].Members) AppendShown(Members, G, Row);
  const int First = Shown ? FGroupRow[G] + 1 : 0;
  const int Last = First + int(Members.size()) - 1;
  // Qt's begin calls must come before FRows changes, with the range as it is when removing and as
  // it will be when inserting. An empty range is not announced.
  if (Shown && Last >= First) {
    if (Folded)
      beginRemoveRows(QModelIndex(), First, Last);
    else
      beginInsertRows(QModelIndex(), First, Last);
  }
  if (Folded)
    FFolded.insert(Group);
  else
    FFolded.remove(Group);
  if (Shown && Last >= First) {
    const int Count = Last - First + 1;
    if (Folded) {
      // IndexRows below sees only rows that are still shown, so the hidden targets lose their row
      // here.
      for (int Row = First; Row <= Last; ++Row)
        FRowOfSource[FRows[Row].Source] = -1;
      FRows.remove(First, Count);
    } else {
      // The room is made in one step and then filled, so the rows behind it shift only once.
      FRows.insert(First, Count, {});
      std::copy(Members.begin(), Members.end(), FRows.begin() + First);
    }
    for (int After = G + 1; After < FGroups.size(); ++After)
      FGroupRow[After] += Folded ? -Count : Count;
    IndexRows(First, int(FRows.size()) - 1);
    if (Folded)
      endRemoveRows();
    else
      endInsertRows();
  }
  if (Shown) {
    // The arrow in the caption changes with the folding, though no value of the model did.
    const QModelIndex Summary = index(FGroupRow[G], tcName);
    Q_EMIT dataChanged(Summary, Summary);
  }
  Q_EMIT GroupingChanged();
}

QStringList TTargetsSortProxy::FoldedGroups() const {
  // A QSet has no fixed order; sorting gives the same list for the same groups.
  QStringList Groups(FFolded.begin(), FFolded.end());
  Groups.sort();
  return Groups;
}

void TTargetsSortProxy::SetFoldedGroups(const QStringList& Groups) {
  // Compared as sets, so another order or repeated names count as no change.
  const QSet<QString> Folded(Groups.begin(), Groups.end());
  if (Folded == FFolded) return;
  FFolded = Folded;
  if (FGrouped) Relayout();
  Q_EMIT GroupingChanged();
}

QList<int> TTargetsSortProxy::SourceRowsInOrder() const {
  QList<int> Rows;
  // Members of folded groups are kept sorted as well, so this order holds whether or not they are
  // shown.
  for (const TGroup& G : FGroups) Rows += G.Members;
  return Rows;
}

bool TTargetsSortProxy::IsGroupRow(int Row) const {
  return Row >= 0 && Row < FRows.size() && FRows[Row].Source < 0;
}

bool TTargetsSortProxy::IsAddressRow(int Row) const {
  return Row >= 0 && Row < FRows.size() && FRows[Row].Address >= 0;
}

QString TTargetsSortProxy::GroupOfRow(int Row) const {
  // A row out of range gives the same empty text as the group without a name.
  if (Row < 0 || Row >= FRows.size()) return {};
  return FGroups[FRows[Row].Group].Name;
}

// --- Following the model -----------------------------------------------------

void TTargetsSortProxy::NoteChangedRows(const QModelIndex& TopLeft,
                                        const QModelIndex& BottomRight) {
  const TTargetsModel* Model = Targets();
  // While the row numbers here and in the model disagree, a change can't be assigned to a shown
  // row.
  if (!Model || FRowOfSource.size() != Model->rowCount()) return;
  const int First = std::max(TopLeft.row(), 0);
  const int Last = std::min(BottomRight.row(), int(FRowOfSource.size()) - 1);
  const auto Covers = [&](int Column) {
    return Column >= TopLeft.column() && Column <= BottomRight.column();
  };
  const bool KeyMayChange = FSortColumn >= 0 && Covers(FSortColumn);
  // The view repaints the shown rows of the changed targets; runs of
  // adjacent shown rows go in one range.
  int RunFirst = -1;
  int RunLast = -1;
  const auto Flush = [&] {
    if (RunFirst < 0) return;
    Q_EMIT dataChanged(index(RunFirst, TopLeft.column()),
                       index(RunLast, BottomRight.column()));
    RunFirst = RunLast = -1;
  };
  for (int Source = First; Source <= Last; ++Source) {
    const int Group = FGroupOfSource[Source];
    if (FGrouped) {
      FGroupsChanged.insert(Group);
      // A target in the wrong group can't be put right by a move within its group, so Settle makes
      // a new layout.
      if (Covers(tcGroup) && Model->GroupAt(Source) != FGroups[Group].Name)
        FRegroup = true;
    }
    if (KeyMayChange) {
      TSortKey Key = Model->SortKey(Source, TTargetColumn(FSortColumn));
      // Keys offer only an order, so different means less in one direction or the other. The new
      // key is stored at once while the row stays where it is; until Settle, the members may
      // therefore be out of order.
      if (Key < FKeys[Source] || FKeys[Source] < Key) {
        FKeys[Source] = std::move(Key);
        FKeysChanged.append(Source);
      }
    }
    if (Model->AddressCount(Source) != FAddressCount[Source])
      FAddressesChanged.append(Source);
    const int Row = FRowOfSource[Source];
    if (Row < 0) continue;
    // A target's run includes its address rows: one at row 5 with two addresses ends at 7, and
    // only a target at row 8 extends it.
    if (Row != RunLast + 1) Flush();
    if (RunFirst < 0) RunFirst = Row;
    RunLast = Row + FAddressCount[Source];
  }
  Flush();
}

void TTargetsSortProxy::Settle() {
  // Address rows come first, since a new layout may follow and they have to be announced as
  // inserted or removed. The member is cleared because a moved-from list has no defined content.
  const QList<int> Addresses = std::move(FAddressesChanged);
  FAddressesChanged.clear();
  for (const int Source : Addresses) ShowAddressRows(Source);
  // Moving one target alone shifts single rows; a target with address rows
  // moves as a block, which a new layout does (only sessions that check
  // some name at every address pay for it).
  if (FRegroup || (FAddressRows > 0 && !FKeysChanged.isEmpty())) {
    // BuildRows sums up all groups and empties the gathered lists, so nothing is left to settle.
    Relayout();
    return;
  }
  QList<int> Moved = std::move(FKeysChanged);
  FKeysChanged.clear();
  std::sort(Moved.begin(), Moved.end());
  // A target may be noted more than once in a refresh, but is moved once.
  Moved.erase(std::unique(Moved.begin(), Moved.end()), Moved.end());
  QSet<int> Unsettled(Moved.begin(), Moved.end());
  for (const int Source : Moved) {
    // From its own move on, the target counts as in order, and later ones are placed relative to
    // it.
    Unsettled.remove(Source);
    MoveIntoPlace(Source, Unsettled);
  }
  const QSet<int> Changed = std::move(FGroupsChanged);
  FGroupsChanged.clear();
  for (const int G : Changed) {
    const TGroupSummary Was = FGroups[G].Summary;
    // Group indexes are still valid here, as moves within a group don't change them.
    Summarize(G);
    if (Was == FGroups[G].Summary) continue;
    Q_EMIT dataChanged(index(FGroupRow[G], 0),
                       index(FGroupRow[G], columnCount() - 1));
  }
}

// Replaces all address rows of one target. Its own row lies above them, so Row stays valid through
// both steps. Each step brings FRows, the count and the indexes into line before its end call,
// because views may ask for rows right then.
void TTargetsSortProxy::ShowAddressRows(int Source) {
  const int Was = FAddressCount[Source];
  const int Now = Targets()->AddressCount(Source);
  const int Row = FRowOfSource[Source];
  FAddressRows += Now - Was;
  if (Row < 0) {  // folded away
    FAddressCount[Source] = Now;
    return;
  }
  // Rows that come and go are removed and inserted: a layout keeps the
  // number of rows.
  if (Was > 0) {
    beginRemoveRows(QModelIndex(), Row + 1, Row + Was);
    FRows.remove(Row + 1, Was);
    FAddressCount[Source] = 0;
    Reindex();
    endRemoveRows();
  }
  if (Now > 0) {
    beginInsertRows(QModelIndex(), Row + 1, Row + Now);
    // AppendShown goes by this count, so it is set before the rows are made.
    FAddressCount[Source] = Now;
    QList<TShownRow> Shown;
    AppendShown(Shown, FRows[Row].Group, Source);
    FRows.insert(Row + 1, Now, {});
    // The first entry is the target's own row, which is already in the list.
    std::copy(Shown.begin() + 1, Shown.end(), FRows.begin() + Row + 1);
    Reindex();
    endInsertRows();
  }
}

// Moves a target within its group by binary search among the settled members. It relies on the
// other settled members being in order and on no target having address rows, which Settle sees to.
void TTargetsSortProxy::MoveIntoPlace(int Source, const QSet<int>& Unsettled) {
  const int G = FGroupOfSource[Source];
  QList<int>& Members = FGroups[G].Members;
  const int From = int(Members.indexOf(Source));
  // Its place among the others that are in order (those still to move
  // are not): before the first of them that is not before it.
  Members.removeAt(From);
  QList<int> Settled;  // positions in Members
  Settled.reserve(Members.size());
  for (int I = 0; I < Members.size(); ++I)
    if (!Unsettled.contains(Members[I])) Settled.append(I);
  const auto Place = std::lower_bound(
      Settled.begin(), Settled.end(), Source, [&](int Position, int Moving) {
        return Before(Members[Position], Moving);
      });
  // Between the same ordered neighbours as now: it stays.
  int To = From;
  // Compares the place by key with the place it has now, both counted among the settled members.
  // If they are the same, it stays, even with unsettled targets in between.
  if (Place == std::lower_bound(Settled.begin(), Settled.end(), From))
    To = From;
  else if (Place != Settled.end())
    To = *Place;
  else if (!Settled.isEmpty())
    To = Settled.last() + 1;
  // Put back so that members and shown rows match again. To was counted without the target, which
  // is just what QList::move takes as the final position.
  Members.insert(From, Source);
  if (From == To) return;
  if (!Shows(G)) {
    Members.move(From, To);
    return;
  }
  // Shown rows and members run side by side only because there are no address rows here. With the
  // summary at row 10, Base is 11, and a move from member 4 to 1 takes row 15 to 12, while rows 12
  // to 14 become 13 to 15.
  const int Base = FGroupRow[G] + (FGrouped ? 1 : 0);
  Members.move(From, To);
  FRows.move(Base + From, Base + To);
  const int First = Base + std::min(From, To);
  const int Last = Base + std::max(From, To);
  IndexRows(First, Last);
  // The rows between show other targets now: the selection and every
  // other persistent index go with their targets, and the view repaints
  // what it shows of those rows. A rowsMoved would make the table lay out
  // and repaint all it shows, which costs some 8 ms per cycle while
  // most moves happen out of sight.
  QModelIndexList Was;
  QModelIndexList Now;
  // Only rows within the range changed their target; the moved one jumps and the others shift by
  // one towards the place it left.
  for (const QModelIndex& Index : persistentIndexList()) {
    const int Row = Index.row();
    if (Row < First || Row > Last) continue;
    const int NewRow = Row == Base + From ? Base + To
                       : From < To        ? Row - 1
                                          : Row + 1;
    Was.append(Index);
    Now.append(index(NewRow, Index.column()));
  }
  changePersistentIndexList(Was, Now);
  Q_EMIT dataChanged(index(First, 0), index(Last, columnCount() - 1));
}

// Sums from an empty summary, as neither the worst state nor the marks can be corrected for a
// single target.
void TTargetsSortProxy::Summarize(int Group) {
  const TTargetsModel* Model = Targets();
  TGroupSummary Summary;
  for (const int Row : FGroups[Group].Members)
    Summary.Add(Model->StateAt(Row), Model->MarksAt(Row));
  FGroups[Group].Summary = Summary;
}

// --- The model's interface
// -------------------------------------------------------

QModelIndex TTargetsSortProxy::index(int Row, int Column,
                                     const QModelIndex& Parent) const {
  // The list is flat: a valid parent has no children.
  if (Parent.isValid() || Row < 0 || Row >= FRows.size() || Column < 0 ||
      Column >= columnCount())
    return {};
  return createIndex(Row, Column);
}

QModelIndex TTargetsSortProxy::parent(const QModelIndex&) const { return {}; }

QModelIndex TTargetsSortProxy::sibling(int Row, int Column,
                                       const QModelIndex&) const {
  return index(Row, Column);
}

int TTargetsSortProxy::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : int(FRows.size());
}

int TTargetsSortProxy::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

QModelIndex TTargetsSortProxy::mapToSource(const QModelIndex& Shown) const {
  if (!Shown.isValid() || Shown.row() >= FRows.size() || !sourceModel())
    return {};
  // An address row stands for its target.
  const int Source = FRows[Shown.row()].Source;
  // A summary row has no counterpart in the model.
  return Source < 0 ? QModelIndex()
                    : sourceModel()->index(Source, Shown.column());
}

QModelIndex TTargetsSortProxy::mapFromSource(const QModelIndex& Source) const {
  if (!Source.isValid() || Source.row() >= FRowOfSource.size()) return {};
  // Always the target's own row, so mapping an address row to the source and back ends on its
  // target. A folded target maps to an invalid index.
  const int Row = FRowOfSource[Source.row()];
  return Row < 0 ? QModelIndex() : index(Row, Source.column());
}

QVariant TTargetsSortProxy::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() >= FRows.size()) return {};
  const TShownRow& Row = FRows[Index.row()];
  // Summary and address rows are answered before the source is asked, because mapping would yield
  // nothing for the first and the target's own values for the second.
  if (Row.Source < 0)
    return GroupData(FGroups[Row.Group], Index.column(), Role);
  if (Row.Address >= 0)
    return Targets()->AddressData(Row.Source, Row.Address,
                                  TTargetColumn(Index.column()), Role);
  return sourceModel()->data(mapToSource(Index), Role);
}

QVariant TTargetsSortProxy::GroupData(const TGroup& G, int Column,
                                      int Role) const {
  const TGroupSummary& S = G.Summary;
  switch (Role) {
    case Qt::DisplayRole:
      if (Column == tcState) return QString::fromUtf8(StateTexts[S.Worst]);
      if (Column == tcName)
        return GroupRowCaption(G.Name, IsFolded(G.Name)) +
               QStringLiteral(" (%1)").arg(S.Total);
      // The address column has no single value for a group and holds the counts instead.
      if (Column == tcAddress) return GroupCountsText(S);
      return {};
    case Qt::DecorationRole:
      if (Column != tcState) return {};
      return QColor::fromRgba(StateColor(S.Worst, Targets()->Look().Colors()));
    case Qt::ToolTipRole:
      // The marks explain themselves on the state cell; without marks, and on the other cells, the
      // tip lists the counts.
      if (Column == tcState && S.Marks) return TargetMarksText(S.Marks);
      return StateCountsText(S.Total, S.Counts);
    case MarksRole:
      return Column == tcState ? S.Marks : 0;
    case Qt::FontRole: {
      QFont Bold;
      Bold.setBold(true);
      return Bold;
    }
    case Qt::BackgroundRole:
      // The accent's own alpha is masked off and replaced: 0xFF3366CC becomes 0x303366CC, about 19
      // percent opaque. It must be read with fromRgba, as QColor's constructor from an RGB value
      // ignores alpha.
      return QColor::fromRgba((Targets()->Look().Colors().Accent & 0xFFFFFF) |
                              (GroupTintAlpha << 24));
    case SortKeyRole:
      // A default key, so that readers of this role get the same type for every row.
      return QVariant::fromValue(TSortKey{});
    default:
      return {};
  }
}

Qt::ItemFlags TTargetsSortProxy::flags(const QModelIndex& Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  if (IsGroupRow(Index.row())) return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (IsAddressRow(Index.row())) return Qt::ItemIsEnabled;
  return sourceModel()->flags(mapToSource(Index));
}

QVariant TTargetsSortProxy::headerData(int Section, Qt::Orientation Orientation,
                                       int Role) const {
  if (!sourceModel()) return {};
  QVariant Caption = sourceModel()->headerData(Section, Orientation, Role);
  // Without a sort column FSortColumn is -1, which no section matches, so no arrow appears.
  if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole ||
      Section != FSortColumn)
    return Caption;
  return Caption.toString() + (FSortOrder == Qt::AscendingOrder
                                   ? QStringLiteral(" ▲")
                                   : QStringLiteral(" ▼"));
}
