#include "DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QVariantMap>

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
constexpr int BodyLines = 8;
// Notifications kept while the server's capabilities are asked.
constexpr qsizetype MaxPending = 16;

QString NameWithAddress(const TTarget& T) {
  const QString Name = T.DisplayName();
  if (Name == T.Address) return T.AddressText();
  return QStringLiteral("%1 (%2)").arg(Name, T.AddressText());
}

QString NameList(const QList<const TTarget*>& Targets) {
  QStringList Names;
  for (qsizetype I = 0; I < Targets.size() && I < SummaryNames; ++I)
    Names.append(Targets[I]->DisplayName());
  QString Text = Names.join(QStringLiteral(", "));
  if (Targets.size() > SummaryNames) Text += QStringLiteral(" …");
  return Text;
}

// One line per target for the first few, the rest counted; only the lines
// shown are formatted (2000 targets may go down at once).
QString BodyOf(qsizetype Count, const std::function<QString(qsizetype)>& Line) {
  QStringList Shown;
  for (qsizetype I = 0; I < Count && I < BodyLines; ++I) Shown.append(Line(I));
  if (Count > BodyLines)
    Shown.append(QStringLiteral("… und %1 weitere").arg(Count - BodyLines));
  return Shown.join(QLatin1Char('\n'));
}

QString SinceText(const TTarget& T) {
  return QStringLiteral("seit ") +
         FormatDateTime(QStringLiteral("dd.MM. hh:mm:ss"), T.DownSince);
}

}  // namespace

TNoticeText OutageNotice(const QList<const TTarget*>& Targets) {
  if (Targets.size() == 1) {
    const TTarget& T = *Targets.first();
    return {
        QStringLiteral("Ausfall: %1 – %2").arg(NameWithAddress(T), T.LastInfo),
        SinceText(T)};
  }
  return {QStringLiteral("%1 Ziele ausgefallen: %2")
              .arg(Targets.size())
              .arg(NameList(Targets)),
          BodyOf(Targets.size(), [&Targets](qsizetype I) {
            return QStringLiteral("%1 – %2").arg(NameWithAddress(*Targets[I]),
                                                 Targets[I]->LastInfo);
          })};
}

TNoticeText ReturnNotice(const QList<const TTarget*>& Targets,
                         const QList<double>& Durations) {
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

TNoticeText OwnLostNotice(const QString& Reason) {
  return {QStringLiteral("Eigene Verbindung unterbrochen"),
          Reason + QStringLiteral("\nAusfälle der Ziele werden bis zur "
                                  "Rückkehr nicht einzeln gemeldet.")};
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
  Bus.connect(Name, Path, Interface, QStringLiteral("ActionInvoked"), this,
              SLOT(OnActionInvoked(uint, QString)));
  Bus.connect(Name, Path, Interface, QStringLiteral("NotificationClosed"), this,
              SLOT(OnClosed(uint, uint)));
  // Another server may read markup where the last one did not.
  auto* Watcher = new QDBusServiceWatcher(
      Name, Bus, QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(Watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
    if (FMarkup != mkAsking) FMarkup = mkUnknown;
  });
}

void TDesktopNotifications::Notify(const TNoticeText& Text, TUrgency Urgency,
                                   int32_t TargetId) {
  if (!FHasBus) return;
  const TPending Notice{Text, Urgency, TargetId};
  if (FMarkup == mkPlain || FMarkup == mkMarkup) {
    Send(Notice);
    return;
  }
  // Alerts pile up only while a server does not answer: the newest count.
  if (FPending.size() >= MaxPending) FPending.removeFirst();
  FPending.append(Notice);
  if (FMarkup == mkUnknown) AskCapabilities();
}

void TDesktopNotifications::AskCapabilities() {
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
  FMarkup =
      Capabilities.contains(QStringLiteral("body-markup")) ? mkMarkup : mkPlain;
  const QList<TPending> Waiting = std::exchange(FPending, {});
  for (const TPending& Notice : Waiting) Send(Notice);
}

void TDesktopNotifications::Send(const TPending& Notice) {
  QDBusMessage Call = QDBusMessage::createMethodCall(
      QString::fromLatin1(Service), Path, Interface, QStringLiteral("Notify"));
  QVariantMap Hints;
  Hints.insert(QStringLiteral("urgency"),
               QVariant::fromValue(uchar(Notice.Urgency)));
  Hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("kp-zentrovia"));
  // A server that reads markup would take target names, the user's text,
  // for tags and entities.
  const QString Body =
      FMarkup == mkMarkup ? Notice.Text.Body.toHtmlEscaped() : Notice.Text.Body;
  Call << QStringLiteral("KP-Zentrovia") << uint(0)
       << QStringLiteral("kp-zentrovia") << Notice.Text.Summary << Body
       << QStringList{DefaultAction, QStringLiteral("Anzeigen")} << Hints
       << int32_t(-1);
  // Without a service the reply is an error, which is dropped unread.
  auto* Watcher = new QDBusPendingCallWatcher(
      QDBusConnection::sessionBus().asyncCall(Call), this);
  const int32_t TargetId = Notice.TargetId;
  connect(Watcher, &QDBusPendingCallWatcher::finished, this,
          [this, TargetId](QDBusPendingCallWatcher* Done) {
            const QDBusPendingReply<uint> Reply = *Done;
            if (Reply.isValid()) FShown.insert(Reply.value(), TargetId);
            Done->deleteLater();
          });
}

void TDesktopNotifications::OnActionInvoked(uint Id, const QString& Action) {
  // Every program's notifications come by; only ours are in the list.
  const auto It = FShown.constFind(Id);
  if (It == FShown.cend() || Action != DefaultAction) return;
  Q_EMIT Activated(*It);
}

void TDesktopNotifications::OnClosed(uint Id, uint) { FShown.remove(Id); }
