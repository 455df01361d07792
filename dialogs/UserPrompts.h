#pragma once
// The one seam through which the program asks the user something or reaches
// the desktop: message boxes, Yes/No confirmations, file dialogs, the modal
// dialogs of the program, opening things and the alert sound. The main
// window and the dialogs share one; widget tests hand in a scripted one that
// answers from a queue and records what was asked, so no modal loop runs.

#include <QString>
#include <QStringList>

#include "AlertRules.h"
#include "AppTheme.h"
#include "uMonitor.h"

class QWidget;

class TUserPrompts {
 public:
  virtual ~TUserPrompts() = default;

  // Information or refusal message with an OK button.
  virtual void Message(QWidget* Parent, const QString& Text);
  // Yes/No question, No the default (Enter answers No). True on Yes.
  virtual bool Confirm(QWidget* Parent, const QString& Text);
  // Save dialog, asking before overwriting. Empty text when cancelled.
  virtual QString SaveFileName(QWidget* Parent, const QString& SuggestedName,
                               const QString& Filter);
  // Open dialog for an existing file. Empty text when cancelled.
  virtual QString OpenFileName(QWidget* Parent, const QString& Filter);
  // One of Items, Text the one shown first and the answer; Editable lets
  // the user type a text of their own. False when cancelled.
  virtual bool ChooseText(QWidget* Parent, const QString& Label,
                          const QStringList& Items, bool Editable,
                          QString& Text);

  // The program's own modal dialogs, drawn in the skin Look.
  virtual bool EditSettings(TMonSettings& Settings, TAppSkin& Skin,
                            TAlertSettings& Alerts, const QString& IniFileName,
                            const QString& DefaultLogDir, const TSkin& Look);
  virtual void ShowAbout(const QString& IniFileName, const QString& SysInfo,
                         const TSkin& Look);
  virtual void ShowReviewPrompt(const TSkin& Look);

  // The desktop: open a folder, file or URL; the alert sound.
  virtual void ShellOpen(const QString& Target);
  virtual void Beep();
};
