#pragma once
// The hops of one path trace as a small table beside the outage log: the
// hop, who answered (the other addresses of a load-balanced hop after it),
// the lowest response time and the rounds answered.

#include <QAbstractTableModel>
#include <QList>

#include "PathTrace.h"

enum TPathHopColumn : int {
  hcHop,
  hcAddress,
  hcRtt,
  hcAnswered,
  PathHopColumnCount
};

QString PathHopColumnHeader(TPathHopColumn Column);
int PathHopColumnWidth(TPathHopColumn Column);
// "*" for a silent hop; "10.0.0.1 / 10.0.0.5" for a load-balanced one; an
// unreachable the hop sent follows in brackets.
QString PathHopCellText(TPathHopColumn Column, const TPathHop& Hop);

class TPathHopsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;

  // The hops of Trace; none for null.
  void Show(const TPathTrace* Trace);

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation,
                      int Role) const override;

 private:
  QList<TPathHop> FHops;
};
