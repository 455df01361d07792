// Look-up threads that never hold anybody up: they share their queue with the
// resolver through a block that outlives it.
#include "NameResolver.h"

#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "IPv4Text.h"
#include "NameReport.h"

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
      Failed.Reason = LookUpFailureText(EAI_SYSTEM, EAGAIN);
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
    LookUp(Answer);
    Lock.lock();
    if (Shared->Closed) break;
    Shared->Answers.push_back(std::move(Answer));
    if (Shared->Wake) Shared->Wake();
  }
  --Shared->Running;
}

// Every address of the name, of both families, timed. One entry per address
// (SOCK_STREAM), as the probes use no protocol of the answer.
void TNameResolver::LookUp(TAnswer& Answer) {
  const QString Trimmed = TrimAddressText(Answer.Name);
  if (Trimmed.isEmpty()) {
    Answer.Reason = QStringLiteral("kein Name");
    return;
  }
  addrinfo Hints{};
  Hints.ai_family = AF_UNSPEC;
  Hints.ai_socktype = SOCK_STREAM;
  addrinfo* List = nullptr;
  const auto Start = std::chrono::steady_clock::now();
  const int Error =
      getaddrinfo(Trimmed.toLocal8Bit().constData(), nullptr, &Hints, &List);
  const int SavedErrno = errno;
  Answer.LookUpMs = std::chrono::duration<double, std::milli>(
                        std::chrono::steady_clock::now() - Start)
                        .count();
  if (Error != 0) {
    Answer.Reason = LookUpFailureText(Error, SavedErrno);
    return;
  }
  for (const addrinfo* I = List; I; I = I->ai_next) {
    const TIpAddress A = TIpAddress::FromSockAddr(I->ai_addr);
    if (!A.IsNone() && !Answer.Addresses.contains(A))
      Answer.Addresses.append(A);
  }
  freeaddrinfo(List);
  Answer.Ok = !Answer.Addresses.isEmpty();
  if (Answer.Ok)
    Answer.Address = Answer.Addresses.front();
  else
    Answer.Reason = LookUpFailureText(EAI_NODATA, 0);
}
