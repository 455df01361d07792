// KP-Zentrovia: continuous monitoring of IP addresses and host names.
#include <QApplication>

#include "UnixSignals.h"
#include "uMain.h"

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  QApplication::setApplicationName(QStringLiteral("KP-Zentrovia"));
  QApplication::setApplicationDisplayName(QStringLiteral("KP-Zentrovia"));
  QApplication::setApplicationVersion(QStringLiteral(ZENTROVIA_VERSION));
  QStringList Args = QApplication::arguments();
  Args.removeFirst();
  TfrmMain Window(Args);
  CloseOnTermSignals(&Window);
  Window.show();
  return QApplication::exec();
}
