#pragma once
// The targets table as a model of the session's target list: one row per
// target in the order of adding, one column per figure. The cells are
// computed when drawn; the session's announcements of changed targets
// become dataChanged for those rows only. The rows as shown (sorted,
// grouped) are TTargetsSortProxy's (TargetsSortProxy.h).

#include <QAbstractTableModel>
#include <QHash>
#include <QList>

#include <cstdint>

#include "AppTheme.h"
#include "NameWatch.h"
#include "StateOrder.h"
#include "TargetCells.h"
#include "TargetChanges.h"
#include "TargetColumns.h"
#include "uMonitor.h"

class TMonitorSession;
class TAlertRules;

// Initial width of a column.
int TargetColumnWidth(TTargetColumn Column);

// Roles beyond Qt's: the key the proxy sorts by; the marks of the state
// cell (TTargetMarks).
constexpr int SortKeyRole = Qt::UserRole + 1;
constexpr int MarksRole = Qt::UserRole + 2;

// The address rows' "IP-Adresse" starts so, indented under its target's.
inline const QString AddressRowMark = QStringLiteral("  ↳ ");

// What the state cell marks beside the state, as bits.
enum TTargetMark : int {
  tmMaintenance = 1,  // in maintenance: outages alert nobody
  tmUnstable = 2,     // flapping
};
// "In Wartung", "Unstabil", joined by ", "; empty for none.
QString TargetMarksText(int Marks);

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
// The sort key of one cell; the columns of the alert rules need them.
TSortKey TargetSortKey(TTargetColumn Column, const TTarget& T);
TSortKey TargetSortKey(TTargetColumn Column, const TTarget& T,
                       const TAlertRules& Rules);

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
  // The id of a row's target (also while the target goes), and the row of
  // an id; 0 and -1 for none.
  int32_t IdAt(int Row) const;
  int RowOfId(int32_t Id) const { return FRowOfId.value(Id, -1); }
  // The cells' sort key and the group of a row's target, as last announced.
  TSortKey SortKey(int Row, TTargetColumn Column) const;
  const QString& GroupAt(int Row) const { return FRows[Row].Shown.Group; }
  int MarksAt(int Row) const { return FRows[Row].Shown.Marks; }
  TTargetState StateAt(int Row) const { return FRows[Row].Shown.State; }
  const TSkin& Look() const { return FLook; }
  // The address rows under a row's target, as last announced: one per
  // address of a name checked at every address when it has several, else
  // none.
  int AddressCount(int Row) const {
    return int(FRows[Row].Shown.Addresses.size());
  }
  // A cell of one address row: the address, its state with the dot, its
  // last response time and message; the other cells are empty.
  QVariant AddressData(int Row, int Address, TTargetColumn Column,
                       int Role) const;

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
    double AvailabilityNoMaintenance = 0;
    QString Group;
    int Marks = 0;
    QList<TAddressRow> Addresses;
  };
  TShown ShownOf(const TTarget& T) const;
  QList<TAddressRow> AddressRowsOf(const TTarget& T) const;
  static bool SameAddressRows(const QList<TAddressRow>& A,
                              const QList<TAddressRow>& B);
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

Q_DECLARE_METATYPE(TSortKey)
