// Opening things with the desktop's default program, and the alert sound.
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include "AboutDialog.h"

QUrl ShellOpenUrl(const QString& Target) {
  static const QRegularExpression SchemeRe(
      QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
  if (Target.isEmpty()) return {};
  if (!SchemeRe.match(Target).hasMatch())  // a folder or file
    return QUrl::fromLocalFile(QFileInfo(Target).absoluteFilePath());
  const QUrl Url(Target, QUrl::StrictMode);
  if (!Url.isValid()) return {};
  const QString Scheme = Url.scheme().toLower();
  if (Scheme == QLatin1String("http") || Scheme == QLatin1String("https"))
    return Url.host().isEmpty() ? QUrl() : Url;
  if (Scheme == QLatin1String("mailto")) return Url;
  return {};
}

void ShellOpen(const QString& Target) {
  const QUrl Url = ShellOpenUrl(Target);
  // A refused target ends here silently.
  if (Url.isEmpty()) return;
  QDesktopServices::openUrl(Url);
}

void SignalBeep() { QApplication::beep(); }
