// The window's own layout, kept by the session in the INI file: column
// widths, the sort, the chart band's height and range, the outage filter
// and the skin. The window gives it to the session whenever it changes;
// the session never asks for it.
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QSplitter>
#include <QTableView>

#include <algorithm>

#include "ChartPanel.h"
#include "TableDelegate.h"
#include "TargetsPanel.h"
#include "uMain.h"
#include "ui_uMain.h"

void TfrmMain::ApplyViewState(const TViewState& State) {
  FTargets->SetShownColumns(State.TargetColumns);
  FTargets->SetColumnWidths(State.TargetWidths);
  FTargets->SetFoldedGroups(State.FoldedGroups);
  FTargets->SetGrouped(State.GroupedTargets);
  SetGridWidths(*ui->sgEvents, State.EventWidths);
  FTargets->Sort(State.SortColumn, State.SortAscending);
  FChart->SetStoredBandHeight(State.ChartHeight);
  FChart->SetRange(State.ChartRange);
  ui->chkOnlyOutages->setChecked(State.OnlyOutages);
}

TViewState TfrmMain::CurrentViewState() const {
  TViewState State;
  State.Skin = SkinStoredName(FSkin.Kind());
  State.TargetWidths = FTargets->ColumnWidths();
  State.EventWidths = GridWidths(*ui->sgEvents);
  State.SortColumn = FTargets->SortColumn();
  State.SortAscending = FTargets->SortAscending();
  State.ChartHeight = FChart->BandHeight();
  State.ChartRange = FChart->Range();
  State.OnlyOutages = ui->chkOnlyOutages->isChecked();
  // The default set is stored as none, so that columns added later show
  // by their own default.
  const QList<int> Shown = FTargets->ShownColumns();
  bool Default = true;
  for (int C = 0; C < TargetColumnCount; ++C)
    Default = Default && ShownByDefault(C) == Shown.contains(C);
  if (!Default) State.TargetColumns = Shown;
  State.GroupedTargets = FTargets->Grouped();
  State.FoldedGroups = FTargets->FoldedGroups();
  return State;
}

void TfrmMain::GiveViewState() {
  if (FTargets) FSession->SetViewState(CurrentViewState());
}

void TfrmMain::FollowLayoutChanges() {
  const auto Give = [this] { GiveViewState(); };
  connect(ui->sgTargets->horizontalHeader(), &QHeaderView::sectionResized, this,
          Give);
  connect(ui->sgEvents->horizontalHeader(), &QHeaderView::sectionResized, this,
          Give);
  connect(FChart, &TChartPanel::LayoutChanged, this, Give);
  connect(ui->chkOnlyOutages, &QCheckBox::toggled, this, Give);
  // A sort shows its mark in the header.
  connect(FTargets, &TTargetsPanel::SortChanged, this, Give);
  connect(FTargets, &TTargetsPanel::LayoutChanged, this, Give);
}
