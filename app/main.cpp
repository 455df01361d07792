// KP-Zentrovia: continuous monitoring of IP addresses and host names.
#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstring>
#include <optional>

#include "AboutDialog.h"
#include "AppPaths.h"
#include "InstanceLock.h"
#include "NoDisplay.h"
#include "QtTranslations.h"
#include "UnixSignals.h"
#include "uMain.h"

namespace {

const char* const UsageText =
    "Aufruf: kp-zentrovia [Schalter]\n"
    "\n"
    "KP-Zentrovia überwacht IP-Adressen und Hostnamen ohne Pause, per ICMP "
    "(Ping)\n"
    "oder per TCP-Verbindungsaufbau, und schreibt jeden Ausfall in das "
    "Ausfallprotokoll.\n"
    "\n"
    "Schalter (mit \"--\", \"-\" oder \"/\", Groß- und Kleinschreibung "
    "egal):\n"
    "  --demo          Vorführung mit erfundenen Zielen; liest und schreibt "
    "keine Dateien\n"
    "                  und prüft kein Netz\n"
    "  --hell          nur mit --demo: helle statt dunkler Darstellung\n"
    "  --protokoll     nur mit --demo: mit der Seite \"Ausfallprotokoll\" "
    "öffnen\n"
    "  --einstellungen nur mit --demo: die Einstellungen nach dem Start "
    "öffnen\n"
    "  --help          diese Hilfe zeigen und beenden\n"
    "  --version       die Version zeigen und beenden\n"
    "\n"
    "Dateien:\n"
    "  $XDG_CONFIG_HOME/KP-Zentrovia/Zentrovia.ini     Einstellungen und "
    "Zielliste\n"
    "                      (ohne diese Variable ~/.config/KP-Zentrovia/"
    "Zentrovia.ini)\n"
    "  $XDG_STATE_HOME/KP-Zentrovia/Protokoll/         Ausfallprotokoll.csv "
    "und Rohdaten/\n"
    "                      (ohne diese Variable ~/.local/state/"
    "KP-Zentrovia/Protokoll/;\n"
    "                      Vorgabe, in den Einstellungen änderbar)\n"
    "\n"
    "Ohne Bildschirm (Server, Dienst) überwacht kp-zentrovia-agent dieselben "
    "Ziele\n"
    "und stellt die Messwerte für Prometheus bereit (kp-zentrovia-agent "
    "--help).\n";

// --help and --version answer on stdout without opening a window, so they
// also work without a display.
bool AnswerInfoSwitch(int argc, char** argv) {
  for (int I = 1; I < argc; ++I) {
    if (std::strcmp(argv[I], "--help") == 0 ||
        std::strcmp(argv[I], "-h") == 0) {
      std::fputs(UsageText, stdout);
      return true;
    }
    if (std::strcmp(argv[I], "--version") == 0) {
      std::printf("KP-Zentrovia %s\n", ZENTROVIA_VERSION);
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (AnswerInfoSwitch(argc, argv)) return 0;

  std::optional<TNoDisplayGuard> DisplayGuard(std::in_place);
  QApplication App(argc, argv);
  DisplayGuard.reset();
  InstallGermanQtTranslations();
  // The taskbar text. No display name: the platform would append it to
  // every window title, which already carries the program's name.
  QApplication::setApplicationName(QStringLiteral("KP-Zentrovia"));
  QApplication::setApplicationVersion(QStringLiteral(ZENTROVIA_VERSION));
  SetUpDesktopIdentity();
  QStringList Args = QApplication::arguments();
  Args.removeFirst();
  // A mistyped switch would otherwise start the real monitor where the user
  // asked for the demo: the program says so and ends, as the agent does.
  if (const QString Unknown = UnknownSwitchText(Args); !Unknown.isEmpty()) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(Unknown));
    return 2;
  }
  const TStartPlan Plan = PlanStart(Args);
  // The demo keeps no files (not even the data folder the lock would need)
  // and may run beside the real program.
  std::optional<TInstanceLock> Lock;
  if (!Plan.Demo) {
    Lock.emplace(DefaultIniPath());
    if (!Lock->TryLock()) {
      const QString Refusal = Lock->RefusalText();
      std::fprintf(stderr, "%s\n", qUtf8Printable(Refusal));
      QMessageBox::critical(nullptr, QStringLiteral("KP-Zentrovia"), Refusal);
      return 1;
    }
  }
  TfrmMain Window(OpenSession(Plan), Plan, nullptr);
  // The window may sit in the tray while a message box of it closes: only
  // the window's own close ends the program.
  QApplication::setQuitOnLastWindowClosed(false);
  QObject::connect(&Window, &TfrmMain::Closed, &App, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  CloseOnTermSignals(&Window, [&Window] { return Window.QuitProgram(); });
  Window.show();
  return QApplication::exec();
}
