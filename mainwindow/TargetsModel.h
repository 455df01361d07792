#pragma once
// The targets table as a model of the session's target list: one row per
// target in the order of adding, one column per figure. The cells are
// computed when drawn; the session's announcements of changed targets
// become dataChanged for those rows only. A sort proxy orders the rows by
// the model's sort keys, once per announcement and only when a key
// changed; the header shows the mark of the sort column.

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSortFilterProxyModel>

#include <cstdint>

#include "AppTheme.h"
#include "StateOrder.h"
#include "TargetCells.h"
#include "TargetChanges.h"
#include "TargetColumns.h"
#include "uMonitor.h"

class TMonitorSession;

// Initial width of a column.
int TargetColumnWidth(TTargetColumn Column);
// Whether a column is hidden until the user shows it.
bool TargetColumnHiddenAtFirst(TTargetColumn Column);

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
  // The cells of the announced targets: one dataChanged per run of
  // adjacent rows and of columns whose figures changed (a row whose state
  // changed, with its dot and tint, whole), every cell when all changed.
  void ApplyChanges(const TTargetChanges& Changes);
  // The target of a row; null outside the rows.
  const TTarget* TargetAt(int Row) const;
  int RowOf(const TTarget* T) const;

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation,
                      int Role) const override;

 Q_SIGNALS:
  // One refresh (ApplyChanges, RefreshAll, RefreshTarget) has sent all
  // its dataChanged.
  void RefreshDone();

 private:
  // What a row's cells were made of when last announced.
  struct TShown {
    TTargetState State = tsStopped;
    bool Down = false;
    TDateTime StateSince = 0;
    TDateTime DownSince = 0;
    int64_t Sent = 0;
    int64_t Lost = 0;
    int32_t Outages = 0;
    double LastRtt = 0;
    double AvgRtt = 0;
    double RttMin = 0;
    double RttMax = 0;
    double DownTime = 0;
    double Availability = 0;
    TIpAddress InUse;
    QString LastInfo;
    double LookUpMs = -1;
  };
  static TShown ShownOf(const TTarget& T);
  // The columns whose figures differ, one bit per column.
  static uint32_t ChangedColumns(const TShown& Before, const TShown& Now);
  void RowsChanged(QList<int> Rows, bool AllColumns);
  void IndexRows();

  struct TRow {
    const TTarget* Target;
    int32_t Id;
    TShown Shown;
  };
  const TMonitorSession& FSession;
  const TSkin& FLook;
  QList<TRow> FRows;
  QHash<int32_t, int> FRowOfId;  // rebuilt after rows came or went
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
  // Orders the rows anew by the current values; runs when new rows came,
  // and after a refresh of the source in which a sort key changed.
  void Resort();

 protected:
  bool lessThan(const QModelIndex& Left,
                const QModelIndex& Right) const override;

 private:
  void CacheKeys(int Column);
  // Takes the new keys of the changed rows; a different one asks for a
  // re-sort at the end of the refresh.
  void NoteChangedRows(const QModelIndex& TopLeft,
                       const QModelIndex& BottomRight);
  void ResortWhenKeysChanged();
  bool Less(const TSortKey& L, const TSortKey& R, int LeftRow,
            int RightRow) const;
  // The sort column's key of every source row, as the rows are ordered now.
  QList<TSortKey> FKeys;
  bool FKeysChanged = false;
};

Q_DECLARE_METATYPE(TSortKey)
