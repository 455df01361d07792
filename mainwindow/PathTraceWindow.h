#pragma once
// A small window beside the main window that shows the path to one target
// as a trace ("Pfad verfolgen …") finds it: it follows the session's
// PathTraceProgress and fills in the hops as they arrive, so that nothing
// waits for the network. Non-modal; one per target (a new trace of the
// same target reuses it); it goes with the window it belongs to, and
// deletes itself when closed.

#include <QWidget>

#include <cstdint>

class QLabel;
class QTableWidget;
class TMonitorSession;
struct TPathTrace;

class TPathTraceWindow : public QWidget {
  Q_OBJECT

 public:
  // The columns of the hop table.
  enum TColumn : uint8_t { hcHop, hcAddress, hcRtt, hcAnswered, ColumnCount };

  TPathTraceWindow(const TMonitorSession& Session, int32_t TargetId,
                   QWidget* Owner);

  int32_t TargetId() const { return FTargetId; }
  // A new trace of the same target: the hops so far, and the state, start
  // over as its reports come.
  void Restart();

 private:
  void Follow(const TPathTrace& Trace);
  void ShowHops(const TPathTrace& Trace);
  void ShowEnd(const TPathTrace& Trace);

  const TMonitorSession& FSession;
  int32_t FTargetId;
  QLabel* FState;
  QTableWidget* FHops;
};
