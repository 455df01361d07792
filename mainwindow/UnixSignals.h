#pragma once
// A logout, a "kill" or Ctrl+C in the terminal must end the program the way
// the user's close does: the monitoring run is stopped with its stop event
// and the state is saved. SIGTERM, SIGINT and SIGHUP are therefore turned
// into a close of the main window, run on the user-interface thread.

#include <functional>

class QWidget;

// Installs the handlers of SIGTERM, SIGINT and SIGHUP; each signal then asks
// Window to close (as its close button would) and, once it has closed, ends
// the application's event loops, modal ones included, so that the program
// main returns and destroys the window. Call once, on the user-interface
// thread, after the application object exists. When the handlers cannot be
// installed the signals keep their default action. A window already gone is
// left alone. Close, when given, closes instead of Window->close() (a
// window that would go to the tray must end); true when it closed.
void CloseOnTermSignals(QWidget* Window, std::function<bool()> Close = {});
