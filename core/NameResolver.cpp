// Look-up threads that never hold anybody up: they share their queue with the
// resolver through a block that outlives it.
#include "NameResolver.h"

#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "IPv4Text.h"
#include "NameLookup.h"

struct TNameResolver::TShared {
  std::mutex Lock;  // guards everything below
  std::deque<QString> Queue;
  std::vector<TAnswer> Answers;
  int32_t Running = 0;  // look-up threads alive
  bool Closed = false;  // the resolver is gone: drop answers, take no more
  std::function<void()> Wake;
};

TNameResolver::TNameResolver(std::function<void()> Wake)
    : F(std::make_shared<TShared>()) {
  F->Wake = std::move(Wake);
}

TNameResolver::~TNameResolver() {
  std::lock_guard Guard(F->Lock);
  F->Closed = true;
  F->Queue.clear();
  // Under the lock: no look-up thread calls Wake after this, so the owner
  // of Wake may go.
  F->Wake = nullptr;
}

void TNameResolver::Request(const QString& Name) {
  std::lock_guard Guard(F->Lock);
  F->Queue.push_back(Name);
  if (F->Running >= MaxLookUps) return;
  try {
    std::thread(&TNameResolver::LookUpThread, F).detach();
    ++F->Running;
  } catch (const std::system_error&) {
    // No thread now: a running one takes the name; with none running the
    // look-up fails, and the engine asks again when that answer is old.
    if (F->Running > 0) return;
    for (const QString& Queued : F->Queue) {
      TAnswer Failed;
      Failed.Name = Queued;
      F->Answers.push_back(std::move(Failed));
    }
    F->Queue.clear();
    if (F->Wake) F->Wake();
  }
}

std::vector<TNameResolver::TAnswer> TNameResolver::TakeAnswers() {
  std::lock_guard Guard(F->Lock);
  std::vector<TAnswer> Taken;
  Taken.swap(F->Answers);
  return Taken;
}

void TNameResolver::LookUpThread(std::shared_ptr<TShared> Shared) {
  std::unique_lock Lock(Shared->Lock);
  while (!Shared->Closed && !Shared->Queue.empty()) {
    TAnswer Answer;
    Answer.Name = Shared->Queue.front();
    Shared->Queue.pop_front();
    Lock.unlock();
    const QString Trimmed = TrimAddressText(Answer.Name);
    Answer.Ok = !Trimmed.isEmpty() && ResolveIpName(Trimmed, Answer.Address);
    if (!Answer.Ok) Answer.Address = {};
    Lock.lock();
    if (Shared->Closed) break;
    Shared->Answers.push_back(std::move(Answer));
    if (Shared->Wake) Shared->Wake();
  }
  --Shared->Running;
}
