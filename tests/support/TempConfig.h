#pragma once
// Gives a test its own configuration folder (XDG_CONFIG_HOME), so that the
// program's INI file and logs land in a temporary folder and tests may run in
// parallel without touching the user's files.
#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>

class TTempConfig {
 public:
  TTempConfig() : FOld(qgetenv("XDG_CONFIG_HOME")) {
    qputenv("XDG_CONFIG_HOME", FDir.path().toUtf8());
  }
  ~TTempConfig() {
    if (FOld.isEmpty())
      qunsetenv("XDG_CONFIG_HOME");
    else
      qputenv("XDG_CONFIG_HOME", FOld);
  }
  QString Path() const { return FDir.path(); }
  QString AppDir() const { return FDir.path() + "/KP-Zentrovia"; }

 private:
  QByteArray FOld;
  QTemporaryDir FDir;
};
