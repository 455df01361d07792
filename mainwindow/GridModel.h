#pragma once
// A read-only table model that asks its owner for every cell on demand, like
// a string grid whose cells are computed: a refill of 2000 rows is one change
// of the row count and one dataChanged, never thousands of item objects.
#include <QAbstractTableModel>
#include <QStringList>

#include <functional>

class TGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using TCellFunc = std::function<QVariant(int Row, int Column, int Role)>;

  explicit TGridModel(QObject* Parent = nullptr)
      : QAbstractTableModel(Parent) {}

  // Column headers; changing them keeps the rows.
  void SetHeaders(const QStringList& Headers);
  const QStringList& Headers() const { return FHeaders; }
  // The owner's answer for a cell (DisplayRole text, background, …).
  void SetCellFunc(TCellFunc Func) { FCell = std::move(Func); }
  // Sets the row count and tells the views that every cell may have changed.
  void Refill(int Rows);
  int Rows() const { return FRows; }

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation,
                      int Role) const override;

 private:
  QStringList FHeaders;
  TCellFunc FCell;
  int FRows = 0;
};
