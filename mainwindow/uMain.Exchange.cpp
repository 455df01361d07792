// The window's side of the CSV exchange and of the log folder: the file
// dialogs, and the texts of a table as it is shown; the session writes and
// reads the files.
#include <QAbstractItemModel>
#include <QDate>

#include "CsvExchange.h"
#include "EventsModel.h"
#include "TargetsModel.h"
#include "uMain.h"

namespace {

const QString SaveFilter =
    QStringLiteral("CSV-Dateien (*.csv);;Alle Dateien (*)");
const QString OpenFilter =
    QStringLiteral("Zielliste (*.csv *.txt);;Alle Dateien (*)");

QString TodayStamp() {
  return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// The header row, then every row with its cells trimmed.
QList<QStringList> TableTexts(const QAbstractItemModel& Shown,
                              const QAbstractItemModel& Captions) {
  const int Columns = Shown.columnCount();
  QList<QStringList> Rows;
  Rows.reserve(Shown.rowCount() + 1);
  QStringList Cells;
  for (int C = 0; C < Columns; ++C)
    Cells.append(Captions.headerData(C, Qt::Horizontal).toString());
  Rows.append(Cells);
  for (int R = 0; R < Shown.rowCount(); ++R) {
    Cells.clear();
    for (int C = 0; C < Columns; ++C)
      Cells.append(Shown.index(R, C).data().toString().trimmed());
    Rows.append(Cells);
  }
  return Rows;
}

}  // namespace

void TfrmMain::ExportTable(const QAbstractItemModel& Shown,
                           const QAbstractItemModel& Captions,
                           const QString& SuggestedName,
                           const QList<const TTarget*>& RowTargets) {
  if (Shown.rowCount() == 0) {
    ShowMessage(QStringLiteral("Keine Daten zum Exportieren vorhanden."));
    return;
  }
  const QString FileName =
      FPrompts->SaveFileName(this, SuggestedName, SaveFilter);
  if (FileName.isEmpty()) return;
  QList<QStringList> Rows = TableTexts(Shown, Captions);
  if (!RowTargets.isEmpty()) AppendQualityColumns(Rows, RowTargets);
  const QString Failure = FSession->ExportTable(FileName, Rows);
  if (!Failure.isEmpty()) ShowMessage(Failure);
}

void TfrmMain::btnExportTargetsClick() {
  QList<const TTarget*> RowTargets;
  for (int Row = 0; Row < FTargetsProxy->rowCount(); ++Row)
    RowTargets.append(FTargetsModel->TargetAt(
        FTargetsProxy->mapToSource(FTargetsProxy->index(Row, 0)).row()));
  ExportTable(*FTargetsProxy, *FTargetsModel,
              QStringLiteral("zentrovia-statistik_") + TodayStamp() +
                  QStringLiteral(".csv"),
              RowTargets);
}

void TfrmMain::btnExportLogClick() {
  ExportTable(*FEventsModel, *FEventsModel,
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
  if (Outcome.LastAdded) SelectTarget(Outcome.LastAdded);
}

void TfrmMain::btnOpenLogDirClick() {
  const QString Folder = FSession->LogFolderToOpen();
  if (!Folder.isEmpty()) FPrompts->ShellOpen(Folder);
}
