// The window's side of the CSV exchange and of the log folder: the file
// dialogs, and the texts of a table as it is shown; the session writes and
// reads the files.
#include <QAbstractItemModel>
#include <QDate>

#include "CsvExchange.h"
#include "EventsModel.h"
#include "OutageLogPanel.h"
#include "TargetsModel.h"
#include "TargetsPanel.h"
#include "uMain.h"

namespace {

const QString SaveFilter =
    QStringLiteral("CSV-Dateien (*.csv);;Alle Dateien (*)");
const QString OpenFilter =
    QStringLiteral("Zielliste (*.csv *.txt);;Alle Dateien (*)");

QString TodayStamp() {
  return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// The header row, then every row with its cells trimmed. Of the targets
// table the columns shown by default (the link-quality figures follow
// from AppendQualityColumns), every target in the order shown.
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

QList<QStringList> TargetTexts(const TTargetsModel& Model,
                               const QList<const TTarget*>& Targets) {
  QList<QStringList> Rows;
  Rows.reserve(Targets.size() + 1);
  QStringList Cells;
  for (int C = 0; C < DefaultTargetColumnCount; ++C)
    Cells.append(
        Model.headerData(C, Qt::Horizontal, Qt::DisplayRole).toString());
  Rows.append(Cells);
  for (const TTarget* T : Targets) {
    Cells.clear();
    const int Row = Model.RowOf(T);
    for (int C = 0; C < DefaultTargetColumnCount; ++C)
      Cells.append(Model.index(Row, C).data().toString().trimmed());
    Rows.append(Cells);
  }
  return Rows;
}

}  // namespace

void TfrmMain::ExportTable(const QAbstractItemModel& Shown,
                           const QAbstractItemModel& Captions,
                           const QString& SuggestedName,
                           const QList<const TTarget*>& RowTargets) {
  QList<QStringList> Rows = TableTexts(Shown, Captions);
  if (!RowTargets.isEmpty()) AppendQualityColumns(Rows, RowTargets);
  ExportRows(Rows, SuggestedName);
}

void TfrmMain::ExportRows(const QList<QStringList>& Rows,
                          const QString& SuggestedName) {
  if (Rows.size() <= 1) {
    ShowMessage(QStringLiteral("Keine Daten zum Exportieren vorhanden."));
    return;
  }
  const QString FileName =
      FPrompts->SaveFileName(this, SuggestedName, SaveFilter);
  if (FileName.isEmpty()) return;
  FSession->ExportTable(FileName, Rows);
}

void TfrmMain::btnExportTargetsClick() {
  const QList<const TTarget*> Targets = FTargets->TargetsInOrder();
  QList<QStringList> Rows = TargetTexts(FTargets->Model(), Targets);
  AppendQualityColumns(Rows, Targets);
  ExportRows(Rows, QStringLiteral("zentrovia-statistik_") + TodayStamp() +
                       QStringLiteral(".csv"));
}

void TfrmMain::btnExportLogClick() {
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
  if (const TTarget* Last = FSession->Targets().ById(Outcome.LastAddedId))
    SelectTarget(Last);
}

void TfrmMain::btnOpenLogDirClick() {
  const QString Folder = FSession->LogFolderToOpen();
  if (!Folder.isEmpty()) FPrompts->ShellOpen(Folder);
}
