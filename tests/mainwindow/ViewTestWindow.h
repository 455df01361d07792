/*
 * Builds a real main window on scripted prompts and gives tests short ways to fill, select and
 * read its target table. Targets go straight into the window's own containers, while selection and
 * cell text go through its view and model.
 */
#pragma once
// A main window for the view tests: its own config folder, scripted prompts,
// the grid models on the tables, and a helper that adds targets directly.
#include <QComboBox>
#include <QTableView>

#include <memory>

#include "GridModel.h"
#include "TempConfig.h"
#include "UserPrompts.h"
#include "uMain.h"

class TViewTestWindow {
 public:
  TViewTestWindow() {
    auto Scripted = std::make_unique<TScriptedPrompts>();
    // Taken before the move, which leaves Scripted null; the window then owns the prompts.
    Prompts = Scripted.get();
    W = std::make_unique<TfrmMain>(QStringList{}, std::move(Scripted));
    Targets = W->findChild<QTableView*>(QStringLiteral("sgTargets"));
    Events = W->findChild<QTableView*>(QStringLiteral("sgEvents"));
    Filter = W->findChild<QComboBox*>(QStringLiteral("cbFilter"));
  }

  TTarget* Add(const QString& Address, const QString& Name = {},
               TCheckKind Kind = ckIcmp, uint16_t Port = 0) {
    auto T = std::make_unique<TTarget>();
    // Counts up first, so with FNextId at 4 the new target gets 5.
    T->Id = ++W->FNextId;
    T->Address = Address;
    T->Name = Name;
    T->Kind = Kind;
    T->Port = Port;
    TTarget* Raw = T.get();
    W->FTargets.push_back(std::move(T));
    // List and index must both hold the target; the list owns it.
    W->FById.insert(Raw->Id, Raw);
    return Raw;
  }

  int SelectedRow() const {
    const QModelIndexList Rows = Targets->selectionModel()->selectedRows();
    return Rows.isEmpty() ? -1 : Rows.first().row();
  }

  void SelectRow(int Row) {
    Targets->selectionModel()->setCurrentIndex(
        W->FTargetsModel->index(Row, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }

  QString Cell(int Row, int Column) const {
    return W->FTargetsModel->index(Row, Column).data().toString();
  }

  // Declared before W, so it is destroyed after the window.
  TTempConfig Config;
  TScriptedPrompts* Prompts = nullptr;
  std::unique_ptr<TfrmMain> W;
  QTableView* Targets = nullptr;
  QTableView* Events = nullptr;
  QComboBox* Filter = nullptr;
};
