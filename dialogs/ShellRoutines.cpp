#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include "AboutDialog.h"

void ShellOpen(const QString& Target) {
  const QUrl Url =
      QUrl::fromUserInput(Target, QString(), QUrl::AssumeLocalFile);
  if (!Url.isValid()) return;
  QDesktopServices::openUrl(Url);
}

void SignalBeep() { QApplication::beep(); }
