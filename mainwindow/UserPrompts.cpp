/*
 * Carries out the window's questions and desktop requests in two ways: TUserPrompts opens real
 * dialogs and blocks until they are answered, TScriptedPrompts returns prepared answers and notes
 * what was asked. Both report a cancelled file dialog as an empty text, so callers need a single
 * check. The scripted answers are used up from the front, so they must be queued in the order the
 * questions will come.
 */
#include "UserPrompts.h"

#include <QFileDialog>
#include <QMessageBox>

#include "AboutDialog.h"
#include "SettingsDialog.h"

void TUserPrompts::Message(QWidget* Parent, const QString& Text) {
  QMessageBox::information(Parent, QStringLiteral("KP-Zentrovia"), Text);
}

bool TUserPrompts::Confirm(QWidget* Parent, const QString& Text) {
  // Closing the box without choosing counts as No, since only the Yes button gives true.
  return QMessageBox::question(Parent, QStringLiteral("KP-Zentrovia"), Text,
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

QString TUserPrompts::SaveFileName(QWidget* Parent,
                                   const QString& SuggestedName,
                                   const QString& Filter) {
  QFileDialog Dialog(Parent, QString(), SuggestedName, Filter);
  Dialog.setAcceptMode(QFileDialog::AcceptSave);
  // Added when the typed name has no extension: "ziele" becomes "ziele.csv".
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

bool TUserPrompts::EditSettings(TMonSettings& Settings, TAppSkin& Skin,
                                const QString& IniFileName,
                                const QString& DefaultLogDir) {
  // The leading :: is needed: inside the class the plain name means this method, which would then
  // call itself without end. The same holds for ShowReviewPrompt and ShellOpen below.
  return ::EditSettings(Settings, Skin, IniFileName, DefaultLogDir);
}

void TUserPrompts::ShowAbout(const QString& IniFileName,
                             const QString& SysInfo) {
  ShowAboutDialog(IniFileName, SysInfo);
}

void TUserPrompts::ShowReviewPrompt() { ::ShowReviewPrompt(); }

void TUserPrompts::ShellOpen(const QString& Target) { ::ShellOpen(Target); }

void TUserPrompts::Beep() { SignalBeep(); }

// --- Scripted answers for tests -------------------------------------------

void TScriptedPrompts::Message(QWidget*, const QString& Text) {
  Messages.append(Text);
}

bool TScriptedPrompts::Confirm(QWidget*, const QString& Text) {
  Questions.append(Text);
  // The empty check must come first, as takeFirst needs an entry. With one queued true, the first
  // question gets Yes and the second No.
  return !ConfirmAnswers.isEmpty() && ConfirmAnswers.takeFirst();
}

QString TScriptedPrompts::SaveFileName(QWidget*, const QString& SuggestedName,
                                       const QString&) {
  SuggestedNames.append(SuggestedName);
  // Save and open dialogs draw from the same queue.
  return FileAnswers.isEmpty() ? QString() : FileAnswers.takeFirst();
}

QString TScriptedPrompts::OpenFileName(QWidget*, const QString&) {
  return FileAnswers.isEmpty() ? QString() : FileAnswers.takeFirst();
}

bool TScriptedPrompts::EditSettings(TMonSettings& Settings, TAppSkin& Skin,
                                    const QString& IniFileName,
                                    const QString& DefaultLogDir) {
  // Tests for a set function first; calling an empty std::function throws.
  return SettingsAnswer &&
         SettingsAnswer(Settings, Skin, IniFileName, DefaultLogDir);
}

void TScriptedPrompts::ShowAbout(const QString&, const QString& SysInfo) {
  ++AboutBoxes;
  LastSysInfo = SysInfo;
}

void TScriptedPrompts::ShowReviewPrompt() { ++ReviewPrompts; }

void TScriptedPrompts::ShellOpen(const QString& Target) {
  Opened.append(Target);
}

void TScriptedPrompts::Beep() { ++Beeps; }
