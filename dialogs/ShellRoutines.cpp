// Opening things with the desktop's default program, and the alert sound.
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include "AboutDialog.h"

namespace {

// Local paths, web pages and mail addresses; anything else (a scheme that
// might start some other program) is never handed to the desktop.
QUrl OpenableUrl(const QString& Target) {
  if (Target.isEmpty()) return {};
  if (Target.startsWith(QLatin1Char('/'))) return QUrl::fromLocalFile(Target);
  const QUrl Url(Target, QUrl::StrictMode);
  if (!Url.isValid()) return {};
  const QString Scheme = Url.scheme().toLower();
  if (Scheme.isEmpty())
    return QUrl::fromLocalFile(QFileInfo(Target).absoluteFilePath());
  if (Scheme == QLatin1String("http") || Scheme == QLatin1String("https"))
    return Url.host().isEmpty() ? QUrl() : Url;
  if (Scheme == QLatin1String("mailto")) return Url;
  return {};
}

}  // namespace

void ShellOpen(const QString& Target) {
  const QUrl Url = OpenableUrl(Target);
  if (Url.isEmpty()) return;
  QDesktopServices::openUrl(Url);
}

void SignalBeep() { QApplication::beep(); }
