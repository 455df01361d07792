/*
 * Between the guard's construction and destruction, HoldBack queues Qt's messages in Held. A fatal
 * one naming the platform plugin drops the queue and exits with 1; the destructor, or any other
 * fatal message, replays it through PassOn. Held and Previous are file-wide, so two guards must
 * not overlap.
 */
#include "NoDisplay.h"

#include <QList>
#include <QMessageLogContext>
#include <QString>
#include <QtGlobal>

#include <unistd.h>

#include <cstdio>

const char* const NoDisplayText =
    "KP-Zentrovia: Keine grafische Anzeige erreichbar (DISPLAY oder "
    "WAYLAND_DISPLAY fehlt oder antwortet nicht). Ohne Bildschirm überwacht "
    "kp-zentrovia-agent dieselben Ziele (kp-zentrovia-agent --help).\n";

namespace {

struct THeldMessage {
  QtMsgType Type;
  // A copy, since the context only points to its category; file and line are not kept.
  QByteArray Category;
  QString Text;
};

QtMessageHandler Previous = nullptr;
QList<THeldMessage>* Held = nullptr;

void PassOn(QtMsgType Type, const QMessageLogContext& Context,
            const QString& Text) {
  if (Previous) {
    Previous(Type, Context, Text);
    return;
  }
  std::fprintf(stderr, "%s\n",
               qUtf8Printable(qFormatLogMessage(Type, Context, Text)));
}

void HoldBack(QtMsgType Type, const QMessageLogContext& Context,
              const QString& Text) {
  if (Type == QtFatalMsg && Text.contains(QLatin1String("platform plugin"))) {
    std::fputs(NoDisplayText, stderr);
    // _exit flushes no stdio buffers.
    std::fflush(stderr);
    _exit(1);
  }
  if (Type == QtFatalMsg) {  // another reason: Qt's own words
    // Qt aborts after a fatal message's handler returns, so the destructor would not replay these.
    for (const THeldMessage& M : *Held) {
      const QMessageLogContext Where(nullptr, 0, nullptr, M.Category.data());
      PassOn(M.Type, Where, M.Text);
    }
    PassOn(Type, Context, Text);
    return;
  }
  Held->append({Type, QByteArray(Context.category), Text});
}

}  // namespace

TNoDisplayGuard::TNoDisplayGuard() {
  // Must exist before HoldBack can be called.
  Held = new QList<THeldMessage>();
  Previous = qInstallMessageHandler(HoldBack);
}

TNoDisplayGuard::~TNoDisplayGuard() {
  // Comes first, so that a message during the replay cannot grow the list being walked.
  qInstallMessageHandler(Previous);
  for (const THeldMessage& M : *Held) {
    const QMessageLogContext Where(nullptr, 0, nullptr, M.Category.data());
    PassOn(M.Type, Where, M.Text);
  }
  delete Held;
  Held = nullptr;
}
