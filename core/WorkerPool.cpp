// Parked worker threads for RunParallel.
#include "WorkerPool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <map>
#include <system_error>
#include <thread>

namespace {

constexpr auto IdleLifetime = std::chrono::seconds(30);

class TWorkerPool {
 public:
  // The pool for the calling thread's namespaces. A thread works in the
  // network and mount namespaces of the thread that started it, so callers
  // in different namespaces (tests do that) must not share threads. A
  // child made by fork has none of its parent's threads and gets pools of
  // its own.
  static TWorkerPool& Get() {
    static std::mutex CreateLock;
    static std::map<std::pair<ino_t, ino_t>, TWorkerPool*>* Pools = nullptr;
    static pid_t PoolsPid = 0;
    std::lock_guard Guard(CreateLock);
    if (!Pools || PoolsPid != getpid()) {
      Pools = new std::map<std::pair<ino_t, ino_t>, TWorkerPool*>;  // lives on
      PoolsPid = getpid();
    }
    TWorkerPool*& Pool = (*Pools)[CallerNamespaces()];
    if (!Pool) Pool = new TWorkerPool;  // parked threads may still use it
    return *Pool;
  }

  int32_t Lend(TWorkerBatch& Batch, int32_t Helpers) {
    int32_t Lent = 0;
    std::lock_guard Guard(FLock);
    for (; Lent < Helpers; ++Lent) {
      if (FQueue.size() >= size_t(FIdle) && !StartThread()) break;
      FQueue.push_back(&Batch);
      FWork.notify_one();
    }
    std::lock_guard BatchGuard(Batch.Lock);
    Batch.Running += Lent;
    return Lent;
  }

 private:
  TWorkerPool() = default;

  static std::pair<ino_t, ino_t> CallerNamespaces() {
    struct stat Net {
    }, Mnt{};
    stat("/proc/thread-self/ns/net", &Net);
    stat("/proc/thread-self/ns/mnt", &Mnt);
    return {Net.st_ino, Mnt.st_ino};
  }

  // Called under FLock; the new thread counts as idle until it takes work.
  bool StartThread() {
    try {
      std::thread(&TWorkerPool::Loop, this).detach();
    } catch (const std::system_error&) {
      return false;
    }
    ++FIdle;
    return true;
  }

  void Loop() {
    std::unique_lock Lock(FLock);
    for (;;) {
      if (!FWork.wait_for(Lock, IdleLifetime,
                          [this] { return !FQueue.empty(); })) {
        --FIdle;
        return;
      }
      TWorkerBatch* Batch = FQueue.front();
      FQueue.pop_front();
      --FIdle;
      Lock.unlock();
      (*Batch->Body)();
      {
        // The batch may end as soon as Running reaches 0: touch it no more.
        std::lock_guard Guard(Batch->Lock);
        if (--Batch->Running == 0) Batch->Done.notify_all();
      }
      Lock.lock();
      ++FIdle;
    }
  }

  std::mutex FLock;  // guards FQueue and FIdle
  std::condition_variable FWork;
  std::deque<TWorkerBatch*> FQueue;  // one entry per thread still to lend
  int32_t FIdle = 0;                 // threads free to take an entry
};

}  // namespace

int32_t LendWorkers(TWorkerBatch& Batch, int32_t Helpers) {
  return Helpers > 0 ? TWorkerPool::Get().Lend(Batch, Helpers) : 0;
}

void WaitForWorkerBatch(TWorkerBatch& Batch) {
  std::unique_lock Lock(Batch.Lock);
  Batch.Done.wait(Lock, [&] { return Batch.Running == 0; });
}
