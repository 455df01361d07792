#pragma once
// The outage-log table as a model of the session's event list: newest first,
// at most 5000 rows, optionally only the events of one target and only
// outages and returns. Cells are computed when drawn.

#include <QAbstractTableModel>
#include <QList>

#include <cstdint>

#include "uMonitor.h"

class TMonitorSession;

enum TEventColumn : int {
  ecTime,
  ecTarget,
  ecAddress,
  ecKind,
  ecDuration,
  ecDetails,
  EventColumnCount
};

QString EventColumnHeader(TEventColumn Column);
int EventColumnWidth(TEventColumn Column);
// Row tint of an event kind (ARGB); 0 for kinds shown without a tint.
uint32_t EventRowTint(TEventKind Kind);
QString EventCellText(TEventColumn Column, const TMonEvent& E);

class TEventsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int MaxRows = 5000;

  explicit TEventsModel(const TMonitorSession& Session,
                        QObject* Parent = nullptr);

  // The rows anew from the session's events: of the target whose address
  // text is TargetKey (all when empty; letter case ignored), and only
  // outages and returns when OnlyOutages.
  void Refill(const QString& TargetKey, bool OnlyOutages);
  // Outages among the rows shown.
  int OutageRows() const { return FOutageRows; }
  const TMonEvent* EventAt(int Row) const;
  // The row that shows an event equal to E (time, kind, target, address);
  // -1 when none does.
  int RowOf(const TMonEvent& E) const;

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation,
                      int Role) const override;

 private:
  const TMonitorSession& FSession;
  QList<int32_t> FRows;  // indexes into the session's events
  int FOutageRows = 0;
};
