// The about box and the status text it shows about the running program.
#include <QDir>

#include <algorithm>

#include "uMain.h"

void TfrmMain::ShowAbout() {
  // The demo names its INI file in the unexpanded form, as its settings
  // dialog does; asking for the real path would create the data folder.
  const QString Ini =
      FDemo ? QStringLiteral("~/.config/KP-Zentrovia/Zentrovia.ini")
            : IniPath();
  FPrompts->ShowAbout(Ini, SystemInfoText());
}

QString TfrmMain::SystemInfoText() const {
  const int Count = int(FTargets.size());
  const int ActiveCount = int(std::count_if(
      FTargets.begin(), FTargets.end(),
      [](const std::unique_ptr<TTarget>& T) { return T->Active; }));
  const QString Run =
      FRunning
          ? QStringLiteral("läuft seit ") +
                FormatDateTime(QStringLiteral("dd.MM.yyyy hh:mm"), FStartTime)
          : QStringLiteral("gestoppt");
  const QString Raw =
      FSettings.RawLog
          ? QDir::toNativeSeparators(
                QDir(FSettings.LogDir).filePath(QStringLiteral("Rohdaten")))
          : QStringLiteral("aus");
  return QStringList{
      QStringLiteral("Ziele         : %1 (%2 aktiv, %3 pausiert)")
          .arg(Count)
          .arg(ActiveCount)
          .arg(Count - ActiveCount),
      QStringLiteral("Überwachung   : ") + Run,
      QStringLiteral("Prüfung       : ") + FSettings.Summary(),
      QStringLiteral("Protokoll     : ") + OutageLogPath(),
      QStringLiteral("Rohdaten      : ") + Raw,
  }
      .join(QStringLiteral("\r\n"));
}
