// The window's side of the CSV exchange: the file dialogs, and the texts
// of a table as it is shown; the session writes and reads the files.
#include <QAbstractItemModel>
#include <QDate>

#include "CsvExchange.h"
#include "EventsModel.h"
#include "OutageLogPanel.h"
#include "TableExport.h"
#include "TargetsModel.h"
#include "TargetsPanel.h"
#include "uMain.h"

namespace {

// Table exports all end in ExportRows, which receives finished text rows, asks for a file name and
// hands both to FSession. The target list takes a shorter path, where the session gets only the
// file name. In either direction an empty name from the dialog ends the command before the session
// is called.
const QString SaveFilter =
    QStringLiteral("CSV-Dateien (*.csv);;Alle Dateien (*)");
const QString OpenFilter =
    QStringLiteral("Zielliste (*.csv *.txt);;Alle Dateien (*)");

// Year first and zero-padded, so the suggested file names sort by date.
QString TodayStamp() {
  return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

void TfrmMain::ExportTable(const QAbstractItemModel& Shown,
                           const QAbstractItemModel& Captions,
                           const QString& SuggestedName) {
  ExportRows(ShownTableTexts(Shown, Captions), SuggestedName);
}

void TfrmMain::ExportRows(const QList<QStringList>& Rows,
                          const QString& SuggestedName) {
  // One row counts as empty, since a table's captions alone are no data: two rows are the least
  // that reach the dialog.
  if (Rows.size() <= 1) {
    ShowMessage(QStringLiteral("Keine Daten zum Exportieren vorhanden."));
    return;
  }
  const QString FileName =
      FPrompts->SaveFileName(this, SuggestedName, SaveFilter);
  if (FileName.isEmpty()) return;
  FSession->ExportTable(FileName, Rows);
}

void TfrmMain::ExportStatistics() {
  ExportRows(TargetTableTexts(FTargets->Model(), FTargets->TargetsInOrder()),
             QStringLiteral("zentrovia-statistik_") + TodayStamp() +
                 QStringLiteral(".csv"));
}

void TfrmMain::ExportLog() {
  // The log's model serves as both the shown rows and the source of the captions.
  ExportTable(FLog->Model(), FLog->Model(),
              QStringLiteral("ausfallprotokoll_") + TodayStamp() +
                  QStringLiteral(".csv"));
}

void TfrmMain::ExportTargetList() {
  if (FSession->Targets().IsEmpty()) {
    ShowMessage(QStringLiteral("Keine Ziele vorhanden."));
    return;
  }
  const QString FileName = FPrompts->SaveFileName(
      this, QStringLiteral("zentrovia-ziele.csv"), SaveFilter);
  if (!FileName.isEmpty()) FSession->ExportTargetList(FileName);
}

void TfrmMain::ImportTargets() {
  const QString FileName = FPrompts->OpenFileName(this, OpenFilter);
  if (FileName.isEmpty()) return;
  const TMonitorSession::TAddOutcome Outcome =
      FSession->ImportTargets(FileName);
  // When ById finds no target for LastAddedId, the current selection stays as it is.
  if (const TTarget* Last = FSession->Targets().ById(Outcome.LastAddedId))
    SelectTarget(Last);
}
