#pragma once
// The prompts seam for widget tests: answers from queues and records every
// question, so that no modal loop runs. An empty answer queue gives No, a
// cancelled file dialog and a cancelled settings dialog.
#include <QList>
#include <QStringList>

#include <functional>

#include "UserPrompts.h"

class TScriptedPrompts : public TUserPrompts {
 public:
  QStringList Messages;   // every Message text, in order
  QStringList Questions;  // every Confirm text, in order
  QList<bool> ConfirmAnswers;
  QStringList FileAnswers;  // for SaveFileName and OpenFileName
  QStringList SuggestedNames;
  // For ChooseText: the answers in order (none left: cancelled), and what
  // each choice offered and showed first.
  QStringList ChoiceAnswers;
  QList<QStringList> OfferedChoices;
  QStringList ChoiceStarts;
  QStringList Opened;  // every ShellOpen target
  int Beeps = 0;
  int ReviewPrompts = 0;
  int AboutBoxes = 0;
  QString LastSysInfo;
  QString LastIniText;
  // When set, EditSettings calls it and returns its result.
  std::function<bool(TMonSettings&, TAppSkin&, const QString&, const QString&)>
      SettingsAnswer;
  // When set as well, EditSettings hands it the alert rules for all.
  std::function<void(TAlertSettings&)> AlertSettingsAnswer;

  void Message(QWidget*, const QString& Text) override {
    Messages.append(Text);
  }
  bool Confirm(QWidget*, const QString& Text) override {
    Questions.append(Text);
    return !ConfirmAnswers.isEmpty() && ConfirmAnswers.takeFirst();
  }
  QString SaveFileName(QWidget*, const QString& SuggestedName,
                       const QString&) override {
    SuggestedNames.append(SuggestedName);
    return FileAnswers.isEmpty() ? QString() : FileAnswers.takeFirst();
  }
  QString OpenFileName(QWidget*, const QString&) override {
    return FileAnswers.isEmpty() ? QString() : FileAnswers.takeFirst();
  }
  bool ChooseText(QWidget*, const QString&, const QStringList& Items, bool,
                  QString& Text) override {
    OfferedChoices.append(Items);
    ChoiceStarts.append(Text);
    if (ChoiceAnswers.isEmpty()) return false;
    Text = ChoiceAnswers.takeFirst();
    return true;
  }
  bool EditSettings(TMonSettings& Settings, TAppSkin& Skin,
                    TAlertSettings& Alerts, const QString& IniFileName,
                    const QString& DefaultLogDir, const TSkin&) override {
    if (!SettingsAnswer ||
        !SettingsAnswer(Settings, Skin, IniFileName, DefaultLogDir))
      return false;
    if (AlertSettingsAnswer) AlertSettingsAnswer(Alerts);
    return true;
  }
  void ShowAbout(const QString& IniFileName, const QString& SysInfo,
                 const TSkin&) override {
    ++AboutBoxes;
    LastIniText = IniFileName;
    LastSysInfo = SysInfo;
  }
  void ShowReviewPrompt(const TSkin&) override { ++ReviewPrompts; }
  void ShellOpen(const QString& Target) override { Opened.append(Target); }
  void Beep() override { ++Beeps; }
};
