// Where the program keeps its files: the INI file in the configuration
// folder, the logs by default in the state folder (raw data can reach
// gigabytes a day; the configuration folder is what users sync and back
// up), unless the INI file names a folder of its own.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "AppPaths.h"
#include "DemoSource.h"
#include "IniFile.h"
#include "QtPrinters.h"
#include "TempConfig.h"

namespace {

// Sets an environment variable for the scope of the object.
class TEnv {
 public:
  TEnv(const char* Name, const QByteArray& Value)
      : FName(Name),
        FHad(qEnvironmentVariableIsSet(Name)),
        FOld(qgetenv(Name)) {
    if (Value.isNull())
      qunsetenv(Name);
    else
      qputenv(Name, Value);
  }
  ~TEnv() {
    if (FHad)
      qputenv(FName, FOld);
    else
      qunsetenv(FName);
  }

 private:
  const char* FName;
  bool FHad;
  QByteArray FOld;
};

TEST(DefaultFolders, LogsLieInTheStateFolder) {
  const QString Home = QDir::homePath();
  const struct {
    const char* What;
    QByteArray StateHome;
    QString Expected;
  } Cases[] = {
      {"XDG_STATE_HOME set", "/srv/zustand",
       "/srv/zustand/KP-Zentrovia/Protokoll"},
      {"unset", QByteArray(), Home + "/.local/state/KP-Zentrovia/Protokoll"},
      {"empty", "", Home + "/.local/state/KP-Zentrovia/Protokoll"},
      // The XDG rule: a relative path is to be ignored.
      {"relative", "zustand", Home + "/.local/state/KP-Zentrovia/Protokoll"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    const TEnv State("XDG_STATE_HOME", C.StateHome);
    EXPECT_EQ(DefaultLogDir(), C.Expected);
    EXPECT_EQ(DesktopSessionSetup("/tmp/x.ini").DefaultLogDir, C.Expected);
  }
}

TEST(DefaultFolders, TheFirstEventLandsInTheStateFolderNotInTheConfiguration) {
  const TTempConfig Config;
  TMonitorSession Session(DesktopSessionSetup());
  Session.Load();
  Session.AddTargets({"127.0.0.1"}, {}, ckIcmp, 0, "127.0.0.1");
  EXPECT_TRUE(QFile::exists(Config.LogDir() + "/Ausfallprotokoll.csv"));
  EXPECT_FALSE(QDir(Config.AppDir() + "/Protokoll").exists());
  EXPECT_TRUE(QFile::exists(Config.AppDir() + "/Zentrovia.ini"));
}

TEST(DefaultFolders, AnIniFileThatNamesItsFolderKeepsIt) {
  const TTempConfig Config;
  const QString Old = Config.AppDir() + "/Protokoll";
  QDir().mkpath(Config.AppDir());
  {
    TMemIniFile Ini(Config.AppDir() + "/Zentrovia.ini");
    Ini.WriteString("Protokoll", "Ordner", Old);
    Ini.UpdateFile();
  }
  TMonitorSession Session(DesktopSessionSetup());
  Session.Load();
  EXPECT_EQ(Session.Settings().LogDir, Old);
  Session.AddTargets({"127.0.0.1"}, {}, ckIcmp, 0, "127.0.0.1");
  EXPECT_TRUE(QFile::exists(Old + "/Ausfallprotokoll.csv"));
  EXPECT_EQ(TMemIniFile(Config.AppDir() + "/Zentrovia.ini")
                .ReadString("Protokoll", "Ordner", {}),
            Old);
}

TEST(DefaultFolders, TheDemoNamesTheStateFolder) {
  EXPECT_EQ(QString::fromUtf8(DemoLogDir),
            "~/.local/state/KP-Zentrovia/Protokoll");
}

}  // namespace
