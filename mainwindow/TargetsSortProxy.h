#pragma once
// The rows of the targets table as shown: the model's rows sorted by its
// sort keys and, grouped, under one summary row per group that can be
// folded. The rows form a tree (group → target) laid out as one list of
// shown rows, so that the table keeps its grid and row heights; a further
// level below a target (one row per address of a name) becomes one more
// kind of shown row under its target, folded like a group.
//
// A refresh of the model costs what changed: its dataChanged are passed on
// for the shown rows of the changed targets, a target whose sort key
// changed moves to its new place alone (the rows between shift by one: a
// dataChanged for them, the persistent indexes follow their targets), and
// a summary row is refreshed when one of its targets changed. The whole order
// is built anew only for a new sort, for grouping, for rows that came or went
// and for targets that changed their group.

#include <QAbstractProxyModel>
#include <QList>
#include <QSet>
#include <QStringList>

#include "StatusSummary.h"
#include "TargetsModel.h"

// What a group's summary row shows: the worst state of its targets, the
// counts of the states, and the marks every target of it has (maintenance)
// or one of them has (unstable).
struct TGroupSummary {
  TTargetState Worst = tsStopped;
  int Total = 0;
  TStateCounts Counts;
  int Marks = 0;
  void Add(TTargetState State, int TargetMarks);
  bool operator==(const TGroupSummary& Other) const;
};

// The counts of a group's row, the worst first and only those not 0:
// "1 Ausfall · 3 erreichbar" (the tip says all of them, as the status line).
QString GroupCountsText(const TGroupSummary& Summary);
// The caption of a group's row: "▾ Filiale Lindtal" unfolded, "▸ …"
// folded; the targets without group under "(ohne Gruppe)".
QString GroupRowCaption(const QString& Group, bool Folded);

class TTargetsSortProxy : public QAbstractProxyModel {
  Q_OBJECT
 public:
  explicit TTargetsSortProxy(QObject* Parent = nullptr);

  // A TTargetsModel.
  void setSourceModel(QAbstractItemModel* Source) override;

  QModelIndex index(int Row, int Column,
                    const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& Child) const override;
  QModelIndex sibling(int Row, int Column,
                      const QModelIndex& Index) const override;
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QModelIndex mapToSource(const QModelIndex& Shown) const override;
  QModelIndex mapFromSource(const QModelIndex& Source) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  // The captions; the sort column's with " ▲" or " ▼".
  QVariant headerData(int Section, Qt::Orientation Orientation,
                      int Role) const override;

  // Column -1: the order of adding. Equal keys keep the order of adding in
  // both directions; groups are ordered by name, the one without last.
  void sort(int Column, Qt::SortOrder Order = Qt::AscendingOrder) override;
  int SortColumn() const { return FSortColumn; }
  Qt::SortOrder SortOrder() const { return FSortOrder; }

  void SetGrouped(bool Grouped);
  bool Grouped() const { return FGrouped; }
  // Whether a shown row is a group's summary row, and its group ("" for
  // the targets without group).
  bool IsGroupRow(int Row) const;
  QString GroupOfRow(int Row) const;
  // Whether a shown row is one address of the target above it (a name
  // checked at each of its addresses): it is not selectable, and it maps
  // to its target's row of the model.
  bool IsAddressRow(int Row) const;
  // Folded groups are remembered by name, also while not grouped and for
  // groups that have no target now.
  void SetFolded(const QString& Group, bool Folded);
  bool IsFolded(const QString& Group) const { return FFolded.contains(Group); }
  QStringList FoldedGroups() const;
  void SetFoldedGroups(const QStringList& Groups);
  // The model's rows in the order shown, those of folded groups included.
  QList<int> SourceRowsInOrder() const;

 Q_SIGNALS:
  // Grouping or a group's folding changed.
  void GroupingChanged();

 private:
  struct TGroup {
    QString Name;
    QList<int> Members;  // model rows in the order shown
    TGroupSummary Summary;
  };
  // One shown row: a group's summary row (Source -1), a target's, or one
  // address of a target (Address from 0).
  struct TShownRow {
    int Group;
    int Source;
    int Address = -1;
  };
  // What a persistent index stands for across a new layout.
  struct TIdentity {
    bool GroupRow;
    QString Group;
    int32_t Id;
    int Address;
    int Column;
  };

  const TTargetsModel* Targets() const;
  bool Before(int A, int B) const;
  bool Shows(int Group) const;
  void CacheKeys();
  void BuildRows();
  // A target's row and its address rows.
  void AppendShown(QList<TShownRow>& Rows, int Group, int Source) const;
  void IndexRows(int From, int To);
  // The indexes of rows and groups anew from FRows and the groups' members.
  void Reindex();
  void RemoveShown(int Source);
  void RenumberAfterRemoval(const QModelIndex& Parent, int First, int Last);
  void BeginLayout();
  void EndLayout();
  void Relayout();
  QVariant GroupData(const TGroup& G, int Column, int Role) const;
  void Summarize(int Group);

  // Following the model's refreshes.
  void NoteChangedRows(const QModelIndex& TopLeft,
                       const QModelIndex& BottomRight);
  void Settle();
  // Moves one row whose key changed to its place; the rows of Unsettled
  // changed too and are still to move.
  void MoveIntoPlace(int Source, const QSet<int>& Unsettled);
  // The address rows of a target whose number of them changed.
  void ShowAddressRows(int Source);

  int FSortColumn = -1;
  Qt::SortOrder FSortOrder = Qt::AscendingOrder;
  bool FGrouped = false;
  QSet<QString> FFolded;
  QList<TSortKey> FKeys;  // the sort column's key per model row
  QList<TGroup> FGroups;  // one without a summary row when not grouped
  QList<TShownRow> FRows;
  QList<int> FRowOfSource;    // shown row per model row, -1 when folded
  QList<int> FGroupOfSource;  // index into FGroups per model row
  QList<int> FGroupRow;       // first shown row of each group
  QList<int> FAddressCount;   // address rows per model row, as shown
  int FAddressRows = 0;       // of all targets
  QList<TIdentity> FLayoutIdentities;
  // Gathered during one refresh of the model, settled at its end.
  QList<int> FKeysChanged;
  QSet<int> FGroupsChanged;
  QList<int> FAddressesChanged;
  bool FRegroup = false;
};
