#pragma once
// The targets table as a model of the session's target list: one row per
// target in the order of adding, one column per figure. The cells are
// computed when drawn (a refresh of 2000 rows is one dataChanged). A sort
// proxy orders the rows by the model's sort keys; the header shows the mark
// of the sort column.

#include <QAbstractTableModel>
#include <QList>
#include <QSortFilterProxyModel>

#include <cstdint>

#include "AppTheme.h"
#include "StateOrder.h"
#include "TargetCells.h"
#include "uMonitor.h"

class TMonitorSession;

// Initial width of a column.
int TargetColumnWidth(TTargetColumn Column);

// Roles beyond Qt's: the key the proxy sorts by.
constexpr int SortKeyRole = Qt::UserRole + 1;

// What a row sorts by in one column: the group first (values before missing
// ones, addresses before names), then the number (equal within 1e-12 of its
// size), then the text with the ASCII letters folded.
struct TSortKey {
  int Group = 0;
  double Number = 0;
  QString Text;
  friend bool operator<(const TSortKey& A, const TSortKey& B);
};

// The comparisons behind the sort keys, for tests and for anyone ordering
// figures like the table does.
int CompareReal(double A, double B);
// Negative values (none measured yet) after every measured one.
int CompareMeasured(double A, double B);
int CompareTextsEmptyLast(const QString& A, const QString& B);
// Dotted IPv4 addresses by number, before host names, which compare as text.
int CompareAddresses(const QString& A, const QString& B);

// The dot colour of a state (ARGB) under the given colours.
uint32_t StateColor(TTargetState State, const TSkinColors& Colors);
// The sort key of one cell.
TSortKey TargetSortKey(TTargetColumn Column, const TTarget& T);

class TTargetsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // Reads the session's targets and the skin's colours when asked.
  TTargetsModel(const TMonitorSession& Session, const TSkin& Look,
                QObject* Parent = nullptr);

  // Rows follow the target list: removed targets' rows go, new ones come
  // at the end; the rows of the others stay (and with them the selection).
  void SyncRows();
  // Every cell may have changed.
  void RefreshAll();
  // The cells of one target may have changed.
  void RefreshTarget(int32_t Id);
  // The target of a row; null outside the rows.
  const TTarget* TargetAt(int Row) const;
  int RowOf(const TTarget* T) const;

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation,
                      int Role) const override;

 private:
  const TMonitorSession& FSession;
  const TSkin& FLook;
  QList<const TTarget*> FRows;
};

// Sorts by the model's sort keys; unsorted (column -1) it shows the order of
// adding. Equal keys keep the order of adding in both directions. The
// header carries " ▲" or " ▼" behind the caption of the sort column.
class TTargetsSortProxy : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  explicit TTargetsSortProxy(QObject* Parent = nullptr);

  QVariant headerData(int Section, Qt::Orientation Orientation,
                      int Role) const override;
  void setSourceModel(QAbstractItemModel* Source) override;
  void sort(int Column, Qt::SortOrder Order = Qt::AscendingOrder) override;
  // Orders the rows anew by the current values; runs at every change of
  // the source's cells or rows.
  void Resort();

 protected:
  bool lessThan(const QModelIndex& Left,
                const QModelIndex& Right) const override;

 private:
  void CacheKeys(int Column);
  bool Less(const TSortKey& L, const TSortKey& R, int LeftRow,
            int RightRow) const;
  QList<TSortKey> FKeys;  // by source row, while a sort runs
};

Q_DECLARE_METATYPE(TSortKey)
