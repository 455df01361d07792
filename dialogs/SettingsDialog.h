#pragma once
// The settings dialog: edits a copy of the monitoring settings, the alert
// rules for all targets and the skin, validates every number against its
// range and creates the log folder. Two pages, switched by the tabs at the
// foot: "Allgemein" (monitoring, alerts, log, look) and "Pfade und Wartung"
// (path checks, history, the last address of a host name, unstable
// targets, weekly maintenance windows).

#include <QDialog>
#include <QString>

#include "AlertRules.h"
#include "AppTheme.h"
#include "uMonitor.h"

class TUserPrompts;

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTableWidget;

class TSettingsForm : public QDialog {
  Q_OBJECT

 public:
  static constexpr int ClientWidth = 720;
  static constexpr int ClientHeight = 680;

  // Messages and the opening of folders go through Prompts; the muted
  // labels take their colour from Look.
  TSettingsForm(TUserPrompts& Prompts, const TSkin& Look,
                QWidget* Parent = nullptr);

  // Copies ASettings into Settings, Alerts into AlertSettings, keeps
  // DefaultLogDir and creates every control of the dialog. Called once.
  void Build(const TMonSettings& ASettings, TAppSkin Skin,
             const QString& IniFileName, const QString& DefaultLogDir,
             const TAlertSettings& Alerts = {});
  // The skin of the combo box; no selection gives skLight.
  TAppSkin SelectedSkin() const;

  // "OK": validates the numbers in order, those of "Allgemein" first (the
  // first failure keeps the dialog open with the focus on its edit, its page
  // shown), takes the check boxes and the maintenance windows (refused while
  // a window is typed but not added), creates the log folder and accepts
  // only when it exists.
  void OkClick();
  // "Öffnen": creates the log folder (or the default one) and opens it.
  void OpenLogDirClick();
  // "Standard": puts the default log folder into the folder edit.
  void DefaultLogDirClick();
  // "Hinzufügen": the window of weekday, start and length joins the list;
  // a start or length the core cannot read is refused with its message,
  // the focus on the edit at fault.
  void AddWindowClick();
  // "Entfernen": the selected window leaves the list.
  void RemoveWindowClick();
  // Shows page 0 ("Allgemein") or 1 ("Pfade und Wartung").
  void ShowPage(int Page);
  // The trimmed text of Edit as a decimal number within Min…Max. Otherwise
  // shows "<FieldName>: bitte einen Wert zwischen <Min> und <Max> eingeben.",
  // gives Edit the focus and returns false.
  bool ValidateNumber(QLineEdit* Edit, const QString& FieldName, int Min,
                      int Max, int& Value);

  // The records being edited; after OK they hold the accepted values.
  TMonSettings Settings;
  TAlertSettings AlertSettings;
  // The weekly windows of the list, in its order.
  QList<TWeeklyWindow> Windows;

  QString FDefaultLogDir;
  QLineEdit* FEdInterval = nullptr;
  QLineEdit* FEdTimeout = nullptr;
  QLineEdit* FEdFail = nullptr;
  QLineEdit* FEdRecover = nullptr;
  QLineEdit* FEdWarn = nullptr;
  QLineEdit* FEdKeep = nullptr;
  QLineEdit* FEdLogDir = nullptr;
  QCheckBox* FChkAutoStart = nullptr;
  QCheckBox* FChkBeep = nullptr;
  QCheckBox* FChkFront = nullptr;
  QCheckBox* FChkDesktop = nullptr;
  QCheckBox* FChkTray = nullptr;
  QCheckBox* FChkRaw = nullptr;
  QComboBox* FCbSkin = nullptr;
  QTabBar* FTabPages = nullptr;
  QWidget* FPageRules = nullptr;  // the second page; its groups inside
  QLineEdit* FEdPathCheck = nullptr;
  QLineEdit* FEdHistoryDays = nullptr;
  QLineEdit* FEdKeepAddress = nullptr;
  QLineEdit* FEdFlapChanges = nullptr;
  QLineEdit* FEdFlapMinutes = nullptr;
  QTableWidget* FTblWindows = nullptr;
  QComboBox* FCbWeekday = nullptr;
  QLineEdit* FEdWindowStart = nullptr;
  QLineEdit* FEdWindowLength = nullptr;
  QPushButton* FBtnAddWindow = nullptr;
  QPushButton* FBtnRemoveWindow = nullptr;
  QLabel* FLblIniPath = nullptr;
  QPushButton* FBtnOk = nullptr;
  QPushButton* FBtnCancel = nullptr;

  // Control builders; places are in pixels within Parent.
  QGroupBox* AddGroup(const QString& Caption, int Top, int Height,
                      QWidget* Page = nullptr);
  QLabel* AddLabel(QWidget* Parent, const QString& Text, int X, int Y,
                   int Width, bool IsMuted);
  QPushButton* AddButton(QWidget* Parent, const QString& Caption, int X, int Y,
                         int Width, void (TSettingsForm::*OnClick)());
  QLineEdit* AddNumberRow(QWidget* Parent, const QString& Caption,
                          const QString& UnitText, int Top, int Value);
  QCheckBox* AddCheck(QWidget* Parent, const QString& Caption, int Top,
                      bool State);

 private:
  TUserPrompts& FPrompts;
  const TSkin& FLook;
  void ShowMessage(const QString& Text);
  QString LogDirFromEdit() const;
  void BuildMonitoringGroup();
  void BuildAlertGroup();
  void BuildLogGroup();
  void BuildLookGroup(TAppSkin Skin);
  void BuildFooter(const QString& IniFileName);
  void BuildRulesPage();
  void BuildPathGroup();
  void BuildFlapGroup();
  void BuildWindowsGroup();
  void FillWindowsTable();
};

// Shows the dialog modally. On OK copies the accepted values into Settings,
// Alerts and Skin and returns true; otherwise leaves all three untouched.
bool EditSettings(TMonSettings& Settings, TAppSkin& Skin,
                  TAlertSettings& Alerts, const QString& IniFileName,
                  const QString& DefaultLogDir, TUserPrompts& Prompts,
                  const TSkin& Look);
