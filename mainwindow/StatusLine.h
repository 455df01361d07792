#pragma once
// The status line and the window title. A command's message shows at once
// and holds for six seconds; otherwise the line sums the run up (its time
// and the targets in each state). The title names the outages of a run.

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class QLabel;
class QWidget;
class TMonitorSession;

class TStatusLine : public QObject {
  Q_OBJECT

 public:
  // Milliseconds of a steady clock; TickCount64 unless a test steps it.
  using TTicks = std::function<uint64_t()>;

  static constexpr uint64_t HoldMs = 6000;

  // Label shows the line, Window takes the title; neither is owned.
  TStatusLine(QLabel& Label, QWidget& Window, const TMonitorSession& Session,
              TTicks Ticks = {}, QObject* Parent = nullptr);

  void ShowMessage(const QString& Text);
  // The summary, unless a message is still held, and the title.
  void Refresh();
  // The message shown last; empty before the first.
  const QString& LastMessage() const { return FMessage; }

 private:
  QString Summary() const;

  QLabel& FLabel;
  QWidget& FWindow;
  const TMonitorSession& FSession;
  TTicks FTicks;
  QString FMessage;
  uint64_t FHeldUntil = 0;
};
