#pragma once
// The one seam through which the main window asks the user something or
// reaches the desktop: message boxes, Yes/No confirmations, file dialogs, the
// modal dialogs of the program, opening things and the alert sound. The
// window holds one TUserPrompts; widget tests give it a TScriptedPrompts that
// answers from a queue and records what was asked, so no modal loop runs.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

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

  // The program's own modal dialogs.
  virtual bool EditSettings(TMonSettings& Settings, TAppSkin& Skin,
                            const QString& IniFileName,
                            const QString& DefaultLogDir);
  virtual void ShowAbout(const QString& IniFileName, const QString& SysInfo);
  virtual void ShowReviewPrompt();

  // The desktop: open a folder, file or URL; the alert sound.
  virtual void ShellOpen(const QString& Target);
  virtual void Beep();
};

// Answers from queues and records every question. An empty answer queue
// gives No, a cancelled file dialog and a cancelled settings dialog.
class TScriptedPrompts : public TUserPrompts {
 public:
  QStringList Messages;   // every Message text, in order
  QStringList Questions;  // every Confirm text, in order
  QList<bool> ConfirmAnswers;
  QStringList FileAnswers;  // for SaveFileName and OpenFileName
  QStringList SuggestedNames;
  QStringList Opened;  // every ShellOpen target
  int Beeps = 0;
  int ReviewPrompts = 0;
  int AboutBoxes = 0;
  QString LastSysInfo;
  // When set, EditSettings calls it and returns its result.
  std::function<bool(TMonSettings&, TAppSkin&, const QString&, const QString&)>
      SettingsAnswer;

  void Message(QWidget* Parent, const QString& Text) override;
  bool Confirm(QWidget* Parent, const QString& Text) override;
  QString SaveFileName(QWidget* Parent, const QString& SuggestedName,
                       const QString& Filter) override;
  QString OpenFileName(QWidget* Parent, const QString& Filter) override;
  bool EditSettings(TMonSettings& Settings, TAppSkin& Skin,
                    const QString& IniFileName,
                    const QString& DefaultLogDir) override;
  void ShowAbout(const QString& IniFileName, const QString& SysInfo) override;
  void ShowReviewPrompt() override;
  void ShellOpen(const QString& Target) override;
  void Beep() override;
};
