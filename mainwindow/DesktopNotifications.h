#pragma once
// Notifications of the desktop through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus). They reach a user who
// is looking at another window, where a beep is often silent and raising a
// window is refused. Every call is asynchronous: the user-interface thread
// never waits for the bus. Without a session bus or without a service
// nothing happens and nothing is printed.
//
// The body is escaped for markup only when the server says it reads markup
// ("body-markup" among its capabilities); others show it as it is. The
// capabilities are asked before the first notification and again whenever
// the service changes hands; notifications wait for the answer.

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>

#include "OwnConnection.h"
#include "uMonitor.h"

class TTargetList;

// Summary and body of one notification.
struct TNoticeText {
  QString Summary;
  QString Body;
};

// "Ausfall: Router Büro (192.168.10.1) – Zeitüberschreitung"; several as
// "3 Ziele ausgefallen: A, B, C" (" …" after the third name), the body one
// line per target.
TNoticeText OutageNotice(const QList<const TTarget*>& Targets);
// "Wieder erreichbar: Router Büro (192.168.10.1) nach 2 min 05 s"; several
// as "3 Ziele wieder erreichbar: A, B, C".
TNoticeText ReturnNotice(const QList<const TTarget*>& Targets,
                         const QList<double>& Durations);
TNoticeText OwnLostNotice(const QString& Reason);
TNoticeText OwnBackNotice(double Duration);
// "Namensauflösung gestört" with the resolver's reason.
TNoticeText NameResolutionNotice(const QString& Reason);

class TDesktopNotifications : public QObject {
  Q_OBJECT

 public:
  enum TUrgency : uint8_t { nuLow = 0, nuNormal = 1, nuCritical = 2 };

  static const char* const Service;  // "org.freedesktop.Notifications"

  explicit TDesktopNotifications(QObject* Parent = nullptr);

  // Whether a session bus is there at all (a service may still be missing).
  bool HasBus() const { return FHasBus; }
  // Shows one notification. A click on it reports TargetId (0: none).
  void Notify(const TNoticeText& Text, TUrgency Urgency, int32_t TargetId);

 Q_SIGNALS:
  // The user clicked a notification of this program.
  void Activated(int32_t TargetId);

 private Q_SLOTS:
  void OnActionInvoked(uint Id, const QString& Action);
  void OnClosed(uint Id, uint Reason);

 private:
  struct TPending {
    TNoticeText Text;
    TUrgency Urgency;
    int32_t TargetId;
  };
  void AskCapabilities();
  void CapabilitiesAnswered(const QStringList& Capabilities, bool Valid);
  void Send(const TPending& Notice);

  bool FHasBus = false;
  // What the server told: unknown until it answers.
  enum TMarkup : uint8_t { mkUnknown, mkAsking, mkPlain, mkMarkup };
  TMarkup FMarkup = mkUnknown;
  // Notifications waiting for the capabilities, oldest first.
  QList<TPending> FPending;
  // Shown notifications and the target each one selects.
  QHash<uint, int32_t> FShown;
};
