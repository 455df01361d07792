#pragma once
// Gives a test its own configuration and state folders (XDG_CONFIG_HOME,
// XDG_STATE_HOME), so that the program's INI file and logs land in a
// temporary folder and tests may run in parallel without touching the
// user's files.
#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>

class TTempConfig {
 public:
  TTempConfig()
      : FOldConfig(qgetenv("XDG_CONFIG_HOME")),
        FOldState(qgetenv("XDG_STATE_HOME")) {
    qputenv("XDG_CONFIG_HOME", FDir.path().toUtf8());
    qputenv("XDG_STATE_HOME", StatePath().toUtf8());
  }
  ~TTempConfig() {
    Restore("XDG_CONFIG_HOME", FOldConfig);
    Restore("XDG_STATE_HOME", FOldState);
  }
  QString Path() const { return FDir.path(); }
  QString AppDir() const { return FDir.path() + "/KP-Zentrovia"; }
  QString StatePath() const { return FDir.path() + "/state"; }
  // The default log folder of a program started with these folders.
  QString LogDir() const { return StatePath() + "/KP-Zentrovia/Protokoll"; }

 private:
  static void Restore(const char* Name, const QByteArray& Old) {
    if (Old.isEmpty())
      qunsetenv(Name);
    else
      qputenv(Name, Old);
  }

  QByteArray FOldConfig;
  QByteArray FOldState;
  QTemporaryDir FDir;
};
