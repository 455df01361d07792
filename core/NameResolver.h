#pragma once
// Host-name look-ups beside the probing thread. A look-up can take as long as
// the system's resolver wants (with a name server that never answers, ten
// seconds and more), so the engine never waits for one: it asks here and
// takes the answers when its loop is woken.
//
// Up to MaxLookUps names are looked up at once, each on a short-lived thread
// of its own (started by the thread that asks, so it shares that thread's
// network and mount namespaces). Destroying the resolver returns at once:
// names still queued are forgotten, and a look-up in progress finishes on its
// thread and its answer is dropped.

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "IpAddress.h"

class TNameResolver {
 public:
  struct TAnswer {
    QString Name;  // as asked
    bool Ok = false;
    // The first address in the system's order, of either family; none on
    // failure.
    TIpAddress Address;
    // Every address, in the system's order, each once; empty on failure.
    QList<TIpAddress> Addresses;
    QString Reason;       // German, on failure
    double LookUpMs = 0;  // how long the system's resolver took
  };

  static constexpr int32_t MaxLookUps = 8;

  // Wake is called on a look-up thread whenever an answer is ready. It must
  // be quick and may not call back into the resolver.
  explicit TNameResolver(std::function<void()> Wake);
  ~TNameResolver();
  TNameResolver(const TNameResolver&) = delete;
  TNameResolver& operator=(const TNameResolver&) = delete;

  // Queues a look-up of Name (the text is trimmed of characters of code up
  // to 32; a blank name fails without a look-up).
  void Request(const QString& Name);
  // The answers that came since the last call, in the order they came.
  std::vector<TAnswer> TakeAnswers();

 private:
  struct TShared;  // lives until the last look-up thread has ended
  static void LookUpThread(std::shared_ptr<TShared> Shared);
  static void LookUp(TAnswer& Answer);
  std::shared_ptr<TShared> F;
};
