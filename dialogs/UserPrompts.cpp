/*
 * Answers the program's questions with real Qt dialogs, each blocking until the user closes it.
 * Message boxes, file dialogs and the text choice are run here; the program's own dialogs and the
 * desktop calls are handed on to free functions. Those dialogs receive this object too, so their
 * own questions come back through the same virtual methods.
 */
#include "UserPrompts.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "AboutDialog.h"
#include "SettingsDialog.h"

void TUserPrompts::Message(QWidget* Parent, const QString& Text) {
  QMessageBox::information(Parent, QStringLiteral("KP-Zentrovia"), Text);
}

bool TUserPrompts::Confirm(QWidget* Parent, const QString& Text) {
  // Closing the box without choosing counts as No, since just an explicit Yes compares equal.
  return QMessageBox::question(Parent, QStringLiteral("KP-Zentrovia"), Text,
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

QString TUserPrompts::SaveFileName(QWidget* Parent,
                                   const QString& SuggestedName,
                                   const QString& Filter) {
  QFileDialog Dialog(Parent, QString(), SuggestedName, Filter);
  Dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Completes a name typed without an extension: "liste" becomes "liste.csv".
  Dialog.setDefaultSuffix(QStringLiteral("csv"));
  Dialog.setOption(QFileDialog::ReadOnly, false);
  Dialog.selectFile(SuggestedName);
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
    return {};
  return Dialog.selectedFiles().first();
}

QString TUserPrompts::OpenFileName(QWidget* Parent, const QString& Filter) {
  QFileDialog Dialog(Parent, QString(), QString(), Filter);
  Dialog.setAcceptMode(QFileDialog::AcceptOpen);
  Dialog.setFileMode(QFileDialog::ExistingFile);
  Dialog.setDefaultSuffix(QStringLiteral("csv"));
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
    return {};
  return Dialog.selectedFiles().first();
}

bool TUserPrompts::ChooseText(QWidget* Parent, const QString& Label,
                              const QStringList& Items, bool Editable,
                              QString& Text) {
  QStringList Shown = Items;
  // The current text must be among the entries, or indexOf below would give -1. With items a and
  // b, text c gives c, a, b and index 0; text b leaves the list alone and gives index 1.
  if (!Shown.contains(Text)) Shown.prepend(Text);
  bool Accepted = false;
  const QString Answer = QInputDialog::getItem(
      Parent, QStringLiteral("KP-Zentrovia"), Label, Shown,
      int(Shown.indexOf(Text)), Editable, &Accepted);
  // Text is written after acceptance alone, so cancelling leaves the caller's value as it was.
  if (!Accepted) return false;
  Text = Answer;
  return true;
}

bool TUserPrompts::EditSettings(TMonSettings& Settings, TAppSkin& Skin,
                                TAlertSettings& Alerts,
                                const QString& IniFileName,
                                const QString& DefaultLogDir,
                                const TSkin& Look) {
  // The leading :: picks the free function; the bare name would find this member first.
  return ::EditSettings(Settings, Skin, Alerts, IniFileName, DefaultLogDir,
                        *this, Look);
}

void TUserPrompts::ShowAbout(const QString& IniFileName, const QString& SysInfo,
                             const TSkin& Look) {
  ShowAboutDialog(IniFileName, SysInfo, *this, Look);
}

void TUserPrompts::ShowReviewPrompt(const TSkin& Look) {
  ::ShowReviewPrompt(*this, Look);
}

// Without the :: this would call itself endlessly, as both take the same argument.
void TUserPrompts::ShellOpen(const QString& Target) { ::ShellOpen(Target); }

void TUserPrompts::Beep() { SignalBeep(); }
