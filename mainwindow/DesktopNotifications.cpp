#include "DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QVariantMap>

#include <functional>

const char* const TDesktopNotifications::Service =
    "org.freedesktop.Notifications";

namespace {

const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString DefaultAction = QStringLiteral("default");

// The summary names this many targets, the body this many lines.
constexpr int SummaryNames = 3;
constexpr int BodyLines = 8;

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
}

void TDesktopNotifications::Notify(const TNoticeText& Text, TUrgency Urgency,
                                   int32_t TargetId) {
  if (!FHasBus) return;
  QDBusMessage Call = QDBusMessage::createMethodCall(
      QString::fromLatin1(Service), Path, Interface, QStringLiteral("Notify"));
  QVariantMap Hints;
  Hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(Urgency)));
  Hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("kp-zentrovia"));
  // Servers may read the body as markup; target names are the user's text.
  Call << QStringLiteral("KP-Zentrovia") << uint(0)
       << QStringLiteral("kp-zentrovia") << Text.Summary
       << Text.Body.toHtmlEscaped()
       << QStringList{DefaultAction, QStringLiteral("Anzeigen")} << Hints
       << int32_t(-1);
  // Without a service the reply is an error, which is dropped unread.
  auto* Watcher = new QDBusPendingCallWatcher(
      QDBusConnection::sessionBus().asyncCall(Call), this);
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
