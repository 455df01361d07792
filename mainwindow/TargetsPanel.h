#pragma once
// The targets table of the window: the model of the session's targets, its
// sort proxy and the view; the selection the commands act on, the sort by
// header clicks, the columns shown, the grouping with its folded groups
// (a click on a group's row folds it) and the column widths of the layout.
// It follows the session's announcements row by row; rows that move or
// come and go are the program's doing, so they never count as the user's
// selection.

#include <QHash>
#include <QList>
#include <QObject>

#include <cstdint>

#include "AppTheme.h"
#include "TargetChanges.h"
#include "uMonitor.h"

class QAbstractItemModel;
class QAction;
class QMenu;
class QTableView;
class TMonitorSession;
class TTargetsModel;
class TTargetsSortProxy;

class TTargetsPanel : public QObject {
  Q_OBJECT

 public:
  // View is the window's table (not owned); the models are the panel's.
  TTargetsPanel(QTableView& View, const TMonitorSession& Session,
                const TSkin& Look, QObject* Parent = nullptr);
  // Takes the models off the view first: it must not ask for cells of a
  // session that is going.
  ~TTargetsPanel() override;

  const TTarget* Selected() const;
  // Selects T's row and scrolls to it; nothing for a target without one.
  void Select(const TTarget* T);
  // The target shown in a row of the table as sorted; null outside and for
  // a group's row.
  const TTarget* TargetInRow(int Row) const;
  // Every target in the order shown, those of folded groups included.
  QList<const TTarget*> TargetsInOrder() const;
  // The row of the table as sorted that shows T; -1 for none.
  int RowOf(const TTarget* T) const;

  // A header click: ascending, the same column again descending.
  void SortBy(int Column);
  // The order of adding again.
  void ClearSort() { Sort(-1, true); }
  void Sort(int Column, bool Ascending);
  int SortColumn() const;
  bool SortAscending() const;
  QList<int> ColumnWidths() const;
  // NoWidth entries leave their column as it is. A hidden column keeps
  // the width it had.
  void SetColumnWidths(const QList<int>& Widths);
  // The columns shown, ascending; an empty list shows the default ones.
  QList<int> ShownColumns() const;
  void SetShownColumns(const QList<int>& Columns);
  void SetColumnShown(int Column, bool Shown);
  bool Grouped() const;
  void SetGrouped(bool Grouped);
  QStringList FoldedGroups() const;
  void SetFoldedGroups(const QStringList& Groups);
  // A group's row folds or unfolds its group; false for a target's row.
  bool ToggleGroupInRow(int Row);
  // "Spalten" (one checkable entry per column) and "Nach Gruppen" for the
  // window's "Ansicht" menu; they follow the layout when it is applied.
  void AddViewActions(QMenu& View);

  // Rows follow the target list (added, removed).
  void SyncRows();
  void Follow(const TTargetChanges& Changes);
  // Every cell (a new skin colours the dots).
  void RefreshAll();
  // What changes with the time alone: the state durations.
  void RepaintDurations();

  // The rows as shown (sorted) and the model with the plain captions.
  const QAbstractItemModel& Shown() const;
  const TTargetsModel& Model() const { return *FModel; }

 protected:
  // The keys that fold and unfold the group of the current row.
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 Q_SIGNALS:
  // The user chose another row (or none).
  void SelectionChanged();
  // Sort column or direction changed.
  void SortChanged();
  // Columns shown, grouping or folding changed.
  void LayoutChanged();

 private:
  void SetUpView();
  void UpdateViewActions();

  QTableView& FView;
  TTargetsModel* FModel;
  TTargetsSortProxy* FProxy;
  QList<QAction*> FColumnActions;  // by column
  QAction* FGroupedAction = nullptr;
  QHash<int, int> FHiddenWidths;  // the width of a hidden column
  bool FSuppressSelection = false;
};
