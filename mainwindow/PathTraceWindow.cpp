/*
 * Shows one target's path trace in a state label and a hop table. Restart sets the waiting state;
 * after that, Follow takes the session's progress reports, drops those of other targets, fills the
 * table from the report and, once the trace is done, puts the closing sentence in the label. The
 * window keeps no trace of its own, so a report has to carry the full hop list found so far.
 */
#include "PathTraceWindow.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "MonitorSession.h"
#include "PathWatch.h"

namespace {

// Matched to TColumn by position, as are the cells in ShowHops; a new column needs its place in
// all three.
const char* const ColumnCaptions[] = {"Hop", "Adresse", "RTT", "Antworten"};

QString AddressCell(const TPathHop& Hop) {
  if (Hop.Silent()) return QStringLiteral("*");
  QString Text = Hop.Address.Text();
  for (const TIpAddress& Other : Hop.Others)
    Text += QStringLiteral(" · ") + Other.Text();
  return Text;
}

// A dash for a silent hop or a negative time; 0 is still formatted as a time.
QString RttCell(const TPathHop& Hop) {
  return Hop.Silent() || Hop.RttMs < 0 ? QStringLiteral("–")
                                       : FormatRtt(Hop.RttMs);
}

}  // namespace

TPathTraceWindow::TPathTraceWindow(const TMonitorSession& Session,
                                   int32_t TargetId, QWidget* Owner)
    : QWidget(Owner, Qt::Window),
      FSession(Session),
      FTargetId(TargetId),
      FState(new QLabel(this)),
      FHops(new QTableWidget(0, ColumnCount, this)) {
  setObjectName(QStringLiteral("wndPathTrace"));
  setAttribute(Qt::WA_DeleteOnClose);
  // The target may be unknown to the session; the title then ends after "Pfad zu".
  const TTarget* T = Session.Targets().ById(TargetId);
  setWindowTitle(
      QStringLiteral("Pfad zu %1").arg(T ? T->DisplayName() : QString()));
  FState->setObjectName(QStringLiteral("lblTraceState"));
  FHops->setObjectName(QStringLiteral("sgHops"));
  QStringList Captions;
  for (const char* Caption : ColumnCaptions)
    Captions.append(QString::fromUtf8(Caption));
  FHops->setHorizontalHeaderLabels(Captions);
  FHops->verticalHeader()->hide();
  FHops->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FHops->horizontalHeader()->setStretchLastSection(true);
  FHops->horizontalHeader()->resizeSection(hcAddress, 220);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(FState);
  Layout->addWidget(FHops);
  resize(520, 420);
  // With this as receiver, Qt ends the connection when the window deletes itself on closing.
  connect(&Session, &TMonitorSession::PathTraceProgress, this,
          &TPathTraceWindow::Follow);
  Restart();
}

// Needed before a further trace of the same target: reports before its end leave the label alone,
// so the last closing sentence would otherwise stand beside new hops.
void TPathTraceWindow::Restart() {
  FState->setText(QStringLiteral("Pfad wird verfolgt …"));
  FHops->setRowCount(0);
}

void TPathTraceWindow::Follow(const TPathTrace& Trace) {
  // The signal serves all traces of the session: a window for target 7 ignores a report whose
  // request has Id 9.
  if (Trace.Request.Id != FTargetId) return;
  ShowHops(Trace);
  if (Trace.Done) ShowEnd(Trace);
}

void TPathTraceWindow::ShowHops(const TPathTrace& Trace) {
  // Grows or shrinks the table to the report, so a shorter list leaves no old rows behind.
  FHops->setRowCount(int(Trace.Hops.size()));
  for (int Row = 0; Row < Trace.Hops.size(); ++Row) {
    const TPathHop& Hop = Trace.Hops[Row];
    const QString Cells[ColumnCount] = {
        QString::number(Hop.Hop), AddressCell(Hop), RttCell(Hop),
        QStringLiteral("%1 von %2").arg(Hop.Answered).arg(Hop.Asked)};
    for (int Column = 0; Column < ColumnCount; ++Column) {
      auto* Item = new QTableWidgetItem(Cells[Column]);
      if (Column != hcAddress)
        Item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // The table takes ownership of the item and deletes the one it replaces, so repeated reports
      // do not pile up items.
      FHops->setItem(Row, Column, Item);
    }
  }
}

// Touches only the label; the hops of the final report were filled in just before by ShowHops.
void TPathTraceWindow::ShowEnd(const TPathTrace& Trace) {
  FState->setText(QStringLiteral("Pfad verfolgt: ") +
                  OutageSentence(Trace, nullptr) + QLatin1Char('.'));
}
