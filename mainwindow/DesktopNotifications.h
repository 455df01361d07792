#pragma once
// Notifications of the desktop through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus). They reach a user who
// is looking at another window, where a beep is often silent and raising a
// window is refused. Every call is asynchronous: the user-interface thread
// never waits for the bus. Without a session bus or without a service
// nothing happens and nothing is printed.
//
// A notification already shown can be replaced in place (the "replaces_id"
// of the freedesktop interface): the outage notification takes the path of
// its targets once their traces are done. Only while it is still shown: a
// notification the user or its time-out closed is not brought back.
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

// One target of an outage notification: its alert text (the session's
// OutageAlertText, which names the targets behind it) and, once its trace
// is done, where its path ends (empty before).
struct TOutageLine {
  const TTarget* Target = nullptr;
  QString Alert;
  QString Path;
};
// The alert text "Ausfall: Router Büro" (with its dependants), the body
// "192.168.10.1 – Zeitüberschreitung · seit …" and the path; several as
// "3 Ziele ausgefallen: A, B, C" (" …" after the third name), the body one
// line per target: alert, address, reason and path.
TNoticeText OutageNotice(const QList<TOutageLine>& Lines);
// "Ziel unstabil: Router Büro (192.168.10.1)"; several as "3 Ziele
// unstabil: A, B, C". The body says the rule: more than Changes changes in
// Minutes, and that outages are not told one by one until it holds still.
TNoticeText UnstableNotice(const QList<const TTarget*>& Targets, int Changes,
                           int Minutes);
// "Wieder erreichbar: Router Büro (192.168.10.1) nach 2 min 05 s"; several
// as "3 Ziele wieder erreichbar: A, B, C".
TNoticeText ReturnNotice(const QList<const TTarget*>& Targets,
                         const QList<double>& Durations);
// The reason, then where the paths of the reference targets end, one line
// each (the details of the own connection's "Pfad bei Ausfall").
TNoticeText OwnLostNotice(const QString& Reason, const QStringList& Paths = {});
TNoticeText OwnBackNotice(double Duration);
// "Namensauflösung gestört" with the resolver's reason.
TNoticeText NameResolutionNotice(const QString& Reason);

class TDesktopNotifications : public QObject {
  Q_OBJECT

 public:
  enum TUrgency : uint8_t { nuLow = 0, nuNormal = 1, nuCritical = 2 };

  static const char* const Service;  // "org.freedesktop.Notifications"
  // A body names this many targets, the rest counted.
  static constexpr int BodyLines = 8;

  explicit TDesktopNotifications(QObject* Parent = nullptr);

  // Whether a session bus is there at all (a service may still be missing).
  bool HasBus() const { return FHasBus; }
  // Shows one notification. A click on it reports TargetId (0: none).
  // Returns the handle for Replace; 0 when there is no bus.
  int32_t Notify(const TNoticeText& Text, TUrgency Urgency, int32_t TargetId);
  // Puts Text in place of the notification of Handle while it is shown (or
  // still on its way to the server); nothing once it was closed.
  void Replace(int32_t Handle, const TNoticeText& Text);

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
    int32_t Handle;
  };
  // A notification sent: the server's id once it answered (0 before), and
  // the text that is to replace it when that comes after the sending.
  struct TSent {
    TPending Notice;
    uint ServerId = 0;
    bool Replaced = false;  // Notice.Text waits for the server's id
  };
  static constexpr qsizetype MaxSent = 64;
  void AskCapabilities();
  void CapabilitiesAnswered(const QStringList& Capabilities, bool Valid);
  void Send(const TPending& Notice, uint ReplacesId);
  void Answered(int32_t Handle, uint ServerId);
  void Forget(int32_t Handle);

  bool FHasBus = false;
  // What the server told: unknown until it answers.
  enum TMarkup : uint8_t { mkUnknown, mkAsking, mkPlain, mkMarkup };
  TMarkup FMarkup = mkUnknown;
  // Notifications waiting for the capabilities, oldest first.
  QList<TPending> FPending;
  // Shown notifications by the server's id: the handle of each.
  QHash<uint, int32_t> FShown;
  // Notifications sent and not yet closed, by handle.
  QHash<int32_t, TSent> FSent;
  int32_t FNextHandle = 1;
};
