/*
 * Builds the German texts of the notices and carries them over D-Bus, following each one until it
 * is closed. Notify hands out a handle and either sends at once or queues in FPending until the
 * capabilities are known. Send enters a new notice in FSent under its handle, and Answered adds
 * the server's id and the way back from id to handle in FShown. Clicks and closings arrive with
 * the server's id and take that way back. Forget clears both tables together, so a handle without
 * an entry in FSent is one that can no longer be replaced.
 */
#include "DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QVariantMap>

#include <algorithm>
#include <functional>
#include <utility>

const char* const TDesktopNotifications::Service =
    "org.freedesktop.Notifications";

namespace {

const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString DefaultAction = QStringLiteral("default");

// The summary names this many targets, the body this many lines.
constexpr int SummaryNames = 3;
constexpr int BodyLines = TDesktopNotifications::BodyLines;
// Notifications kept while the server's capabilities are asked.
constexpr qsizetype MaxPending = 16;

QString NameWithAddress(const TTarget& T) {
  const QString Name = T.DisplayName();
  if (Name == T.Address) return T.AddressText();
  // Both values go in with one arg call, so a "%2" inside a name stays plain text instead of being
  // filled in.
  return QStringLiteral("%1 (%2)").arg(Name, T.AddressText());
}

QString NameList(const QList<const TTarget*>& Targets) {
  QStringList Names;
  for (qsizetype I = 0; I < Targets.size() && I < SummaryNames; ++I)
    Names.append(Targets[I]->DisplayName());
  // Four targets A to D read "A, B, C …"; exactly three get no ellipsis.
  QString Text = Names.join(QStringLiteral(", "));
  if (Targets.size() > SummaryNames) Text += QStringLiteral(" …");
  return Text;
}

// One line per target for the first few, the rest counted; only the lines
// shown are formatted (2000 targets may go down at once).
QString BodyOf(qsizetype Count, const std::function<QString(qsizetype)>& Line) {
  QStringList Shown;
  for (qsizetype I = 0; I < Count && I < BodyLines; ++I) Shown.append(Line(I));
  // Ten targets give eight lines and "… und 2 weitere".
  if (Count > BodyLines)
    Shown.append(QStringLiteral("… und %1 weitere").arg(Count - BodyLines));
  return Shown.join(QLatin1Char('\n'));
}

QString SinceText(const TTarget& T) {
  return QStringLiteral("seit ") +
         FormatDateTime(QStringLiteral("dd.MM. hh:mm:ss"), T.DownSince);
}

}  // namespace

TNoticeText OutageNotice(const QList<TOutageLine>& Lines) {
  const auto Reason = [](const TOutageLine& L) {
    return QStringLiteral("%1 – %2").arg(L.Target->AddressText(),
                                         L.Target->LastInfo);
  };
  if (Lines.size() == 1) {
    const TOutageLine& L = Lines.first();
    QString Body =
        QStringLiteral("%1 · %2").arg(Reason(L), SinceText(*L.Target));
    if (!L.Path.isEmpty()) Body += QLatin1Char('\n') + L.Path;
    return {L.Alert, Body};
  }
  QList<const TTarget*> Targets;
  for (const TOutageLine& L : Lines) Targets.append(L.Target);
  // The count goes in first and the names last: a chained arg searches the text filled in before
  // it, and a name may contain a percent sign with a digit.
  return {QStringLiteral("%1 Ziele ausgefallen: %2")
              .arg(Lines.size())
              .arg(NameList(Targets)),
          BodyOf(Lines.size(), [&](qsizetype I) {
            // Capturing by reference holds because BodyOf calls this only before it returns.
            const TOutageLine& L = Lines[I];
            QString Line = QStringLiteral("%1 · %2").arg(L.Alert, Reason(L));
            if (!L.Path.isEmpty()) Line += QStringLiteral(" · ") + L.Path;
            return Line;
          })};
}

TNoticeText UnstableNotice(const QList<const TTarget*>& Targets, int Changes,
                           int Minutes) {
  // The second arg call fills both places marked %2, so the same number of minutes stands for the
  // counting window and for the quiet time.
  const QString Rule =
      QStringLiteral(
          "mehr als %1 Wechsel in %2 min – Ausfälle werden nicht "
          "einzeln gemeldet, bis das Ziel %2 min ruhig bleibt.")
          .arg(Changes)
          .arg(Minutes);
  if (Targets.size() == 1)
    return {QStringLiteral("Ziel unstabil: %1")
                .arg(NameWithAddress(*Targets.first())),
            Rule};
  return {
      QStringLiteral("%1 Ziele unstabil: %2")
          .arg(Targets.size())
          .arg(NameList(Targets)),
      BodyOf(Targets.size(),
             [&Targets](qsizetype I) { return NameWithAddress(*Targets[I]); }) +
          QLatin1Char('\n') + Rule};
}

TNoticeText ReturnNotice(const QList<const TTarget*>& Targets,
                         const QList<double>& Durations) {
  // Durations runs parallel to Targets by index; a target without an entry is shown with a
  // duration of 0.
  const auto Lasted = [&Durations](qsizetype I) {
    return FormatDuration(I < Durations.size() ? Durations[I] : 0);
  };
  if (Targets.size() == 1)
    return {QStringLiteral("Wieder erreichbar: %1 nach %2")
                .arg(NameWithAddress(*Targets.first()), Lasted(0)),
            QStringLiteral("Ausfall beendet")};
  return {QStringLiteral("%1 Ziele wieder erreichbar: %2")
              .arg(Targets.size())
              .arg(NameList(Targets)),
          BodyOf(Targets.size(), [&](qsizetype I) {
            return QStringLiteral("%1 – Ausfall %2")
                .arg(NameWithAddress(*Targets[I]), Lasted(I));
          })};
}

TNoticeText OwnLostNotice(const QString& Reason, const QStringList& Paths) {
  QStringList Lines{Reason};
  // QList::first(n) needs n to be within the list, hence the min. Paths beyond BodyLines are left
  // out without being counted.
  Lines += Paths.first(std::min<qsizetype>(Paths.size(), BodyLines));
  Lines.append(QStringLiteral(
      "Ausfälle der Ziele werden bis zur Rückkehr nicht einzeln gemeldet."));
  return {QStringLiteral("Eigene Verbindung unterbrochen"),
          Lines.join(QLatin1Char('\n'))};
}

TNoticeText OwnBackNotice(double Duration) {
  return {
      QStringLiteral("Eigene Verbindung wieder da"),
      QStringLiteral("nach %1 Unterbrechung").arg(FormatDuration(Duration))};
}

TNoticeText NameResolutionNotice(const QString& Reason) {
  return {QStringLiteral("Namensauflösung gestört"),
          Reason + QStringLiteral("\nDie Ziele mit Namen werden an ihren "
                                  "letzten Adressen weiter geprüft.")};
}

TDesktopNotifications::TDesktopNotifications(QObject* Parent)
    : QObject(Parent) {
  // The offscreen platform (the widget tests) has no desktop to tell.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
  QDBusConnection Bus = QDBusConnection::sessionBus();
  FHasBus = Bus.isConnected();
  if (!FHasBus) return;
  const QString Name = QString::fromLatin1(Service);
  // These slots are matched by their signature text at run time, not by the compiler: a changed
  // parameter list in the header has to be changed here too, or the signal no longer arrives.
  Bus.connect(Name, Path, Interface, QStringLiteral("ActionInvoked"), this,
              SLOT(OnActionInvoked(uint, QString)));
  Bus.connect(Name, Path, Interface, QStringLiteral("NotificationClosed"), this,
              SLOT(OnClosed(uint, uint)));
  // Another server may read markup where the last one did not.
  auto* Watcher = new QDBusServiceWatcher(
      Name, Bus, QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(Watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
    // While a question is under way its answer settles the state; resetting it here would let the
    // next Notify ask a second time.
    if (FMarkup != mkAsking) FMarkup = mkUnknown;
  });
}

int32_t TDesktopNotifications::Notify(const TNoticeText& Text, TUrgency Urgency,
                                      int32_t TargetId) {
  if (!FHasBus) return 0;
  // Handles count up from 1, which keeps 0 free for "no bus" and makes the smallest handle the
  // oldest notice.
  const TPending Notice{Text, Urgency, TargetId, FNextHandle++};
  if (FMarkup == mkPlain || FMarkup == mkMarkup) {
    Send(Notice, 0);
    return Notice.Handle;
  }
  // Alerts pile up only while a server does not answer: the newest count.
  if (FPending.size() >= MaxPending) FPending.removeFirst();
  FPending.append(Notice);
  // Only the first waiting notice asks; those that follow find mkAsking and just queue.
  if (FMarkup == mkUnknown) AskCapabilities();
  return Notice.Handle;
}

void TDesktopNotifications::Replace(int32_t Handle, const TNoticeText& Text) {
  for (TPending& Waiting : FPending)
    if (Waiting.Handle == Handle) {
      // Still queued: the new text simply goes out when the queue is sent.
      Waiting.Text = Text;
      return;
    }
  const auto It = FSent.find(Handle);
  if (It == FSent.end()) return;
  // Stored before the id is checked, so the newest text is the one sent, now or from Answered.
  It->Notice.Text = Text;
  // Before the server named its id there is nothing to replace yet.
  if (It->ServerId == 0) {
    It->Replaced = true;
    return;
  }
  Send(It->Notice, It->ServerId);
}

void TDesktopNotifications::AskCapabilities() {
  // Set before the call so that notices arriving until the answer do not ask again.
  FMarkup = mkAsking;
  const QDBusMessage Call = QDBusMessage::createMethodCall(
      QString::fromLatin1(Service), Path, Interface,
      QStringLiteral("GetCapabilities"));
  auto* Watcher = new QDBusPendingCallWatcher(
      QDBusConnection::sessionBus().asyncCall(Call), this);
  connect(Watcher, &QDBusPendingCallWatcher::finished, this,
          [this](QDBusPendingCallWatcher* Done) {
            const QDBusPendingReply<QStringList> Reply = *Done;
            CapabilitiesAnswered(
                Reply.isValid() ? Reply.value() : QStringList(),
                Reply.isValid());
            Done->deleteLater();
          });
}

void TDesktopNotifications::CapabilitiesAnswered(
    const QStringList& Capabilities, bool Valid) {
  // No service: what waited is dropped, the next alert asks again.
  if (!Valid) {
    FMarkup = mkUnknown;
    FPending.clear();
    return;
  }
  // Has to be settled before the queue is sent, since Send reads it to decide on escaping.
  FMarkup =
      Capabilities.contains(QStringLiteral("body-markup")) ? mkMarkup : mkPlain;
  // Empties FPending before sending, so the loop walks a list of its own.
  const QList<TPending> Waiting = std::exchange(FPending, {});
  for (const TPending& Notice : Waiting) Send(Notice, 0);
}

void TDesktopNotifications::Send(const TPending& Notice, uint ReplacesId) {
  // 0 means a new notice, which needs an entry in FSent; a replacement keeps the entry it has.
  if (ReplacesId == 0) {
    // The oldest notifications are no longer replaced: their traces are
    // long done.
    if (FSent.size() >= MaxSent) {
      const QList<int32_t> Handles = FSent.keys();
      // With MaxSent entries present, the smallest handle makes room for the new one. A later
      // click on that notice is no longer reported.
      Forget(*std::min_element(Handles.cbegin(), Handles.cend()));
    }
    FSent.insert(Notice.Handle, {Notice});
  }
  QDBusMessage Call = QDBusMessage::createMethodCall(
      QString::fromLatin1(Service), Path, Interface, QStringLiteral("Notify"));
  QVariantMap Hints;
  // The interface expects the urgency as a D-Bus byte; a plain int would travel as a different
  // type.
  Hints.insert(QStringLiteral("urgency"),
               QVariant::fromValue(uchar(Notice.Urgency)));
  Hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("kp-zentrovia"));
  // A server that reads markup would take target names, the user's text,
  // for tags and entities.
  const QString Body =
      FMarkup == mkMarkup ? Notice.Text.Body.toHtmlEscaped() : Notice.Text.Body;
  // The order and types of the arguments are fixed by the interface. Actions come as pairs of key
  // and label, and the key is what OnActionInvoked compares; the final -1 leaves the display time
  // to the server.
  Call << QStringLiteral("KP-Zentrovia") << ReplacesId
       << QStringLiteral("kp-zentrovia") << Notice.Text.Summary << Body
       << QStringList{DefaultAction, QStringLiteral("Anzeigen")} << Hints
       << int32_t(-1);
  // Without a service the reply is an error, which is dropped unread.
  auto* Watcher = new QDBusPendingCallWatcher(
      QDBusConnection::sessionBus().asyncCall(Call), this);
  // The reply comes after this function has returned, when the notice passed in may be gone, so
  // the handle is captured by value.
  const int32_t Handle = Notice.Handle;
  connect(Watcher, &QDBusPendingCallWatcher::finished, this,
          [this, Handle](QDBusPendingCallWatcher* Done) {
            const QDBusPendingReply<uint> Reply = *Done;
            if (Reply.isValid()) Answered(Handle, Reply.value());
            Done->deleteLater();
          });
}

void TDesktopNotifications::Answered(int32_t Handle, uint ServerId) {
  const auto It = FSent.find(Handle);
  // Closed before the answer came (or forgotten): nothing to click.
  if (It == FSent.end()) return;
  // The answer to a replacement names the same id, or a new one when the
  // server closed the old one meanwhile.
  const bool First = It->ServerId == 0;
  // Example: handle 5 is replaced before its answer, which sets Replaced. The answer 42 is stored
  // here, 42 leads to 5 in FShown, and the kept text is sent to replace 42. The answer to that
  // finds an id already set and sends nothing more.
  It->ServerId = ServerId;
  FShown.insert(ServerId, Handle);
  if (First && It->Replaced) {
    It->Replaced = false;
    Send(It->Notice, ServerId);
  }
}

void TDesktopNotifications::Forget(int32_t Handle) {
  const auto It = FSent.find(Handle);
  if (It == FSent.end()) return;
  // Done before the erase, which invalidates the iterator. For a notice that has no id yet there
  // is no entry to remove, which QHash accepts.
  FShown.remove(It->ServerId);
  FSent.erase(It);
}

void TDesktopNotifications::OnActionInvoked(uint Id, const QString& Action) {
  // Every program's notifications come by; only ours are in the list.
  const auto It = FShown.constFind(Id);
  if (It == FShown.cend() || Action != DefaultAction) return;
  const auto Sent = FSent.constFind(*It);
  // The click leaves the entry in place; the server's closing signal is what removes it through
  // OnClosed.
  if (Sent != FSent.cend()) Q_EMIT Activated(Sent->Notice.TargetId);
}

void TDesktopNotifications::OnClosed(uint Id, uint) {
  const auto It = FShown.constFind(Id);
  // Forget takes the handle by value, so it may remove the very FShown entry it was read from.
  if (It != FShown.cend()) Forget(*It);
}
