#pragma once
// The outage-log page: the target filter, "only outages", the event table
// and its info line. It reads the session's event list only, never the log
// file, and refills at most once per repaint period however many events
// came (MarkChanged, then RefillWhenChanged from the window's timer).

#include <QObject>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QTableView;
class TEventsModel;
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

 private:
  void FilterChosen();
  QString ChosenKey() const;

  TControls FControls;
  const TMonitorSession& FSession;
  TEventsModel* FModel;
  QStringList FFilterKeys;
  bool FChanged = true;
  bool FUpdatingFilter = false;
};
