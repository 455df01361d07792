#pragma once
// The outage-log page: the target filter, "only outages", the event table
// and its info line. It reads the session's event list only, never the log
// file, and refills at most once per repaint period however many events
// came (MarkChanged, then RefillWhenChanged from the window's timer).
// Beside the table, the hops of the path event selected (the session keeps
// them for the events of its run); a refill keeps the event selected.

#include <QObject>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QTableView;
class QWidget;
class TEventsModel;
class TPathHopsModel;
struct TMonEvent;
class TMonitorSession;
class TTarget;

class TOutageLogPanel : public QObject {
  Q_OBJECT

 public:
  struct TControls {
    QComboBox* Filter;
    QCheckBox* OnlyOutages;
    QTableView* Table;
    QLabel* Info;
    // The pane of the hops, shown only while a path event is selected: its
    // caption and its table.
    QWidget* HopsPane;
    QLabel* HopsCaption;
    QTableView* Hops;
  };

  TOutageLogPanel(const TControls& Controls, const TMonitorSession& Session,
                  QObject* Parent = nullptr);
  ~TOutageLogPanel() override;

  // The filter's entries anew from the targets, the choice kept.
  void RebuildFilter();
  // The session's events changed, or what the info line names.
  void MarkChanged() { FChanged = true; }
  bool Changed() const { return FChanged; }
  void RefillWhenChanged();
  void Refill();
  // The events of T, filter set to it.
  void ShowTargetLog(const TTarget& T);

  // The address text behind each filter entry; empty for "Alle Ziele".
  const QStringList& FilterKeys() const { return FFilterKeys; }
  const TEventsModel& Model() const { return *FModel; }
  const TPathHopsModel& HopsModel() const { return *FHops; }

 private:
  void FilterChosen();
  QString ChosenKey() const;
  const TMonEvent* SelectedEvent() const;
  void Select(int Row);
  // The hops pane after the selection moved.
  void ShowSelectedHops();

  TControls FControls;
  const TMonitorSession& FSession;
  TEventsModel* FModel;
  TPathHopsModel* FHops;
  QStringList FFilterKeys;
  bool FChanged = true;
  bool FUpdatingFilter = false;
};
