#pragma once
// The minute aggregates of the history folder read at start on a thread of
// their own: a day of 2000 targets takes over a hundred milliseconds to
// read and check, which the window's thread must not wait for. The reader
// fills one ring per target key; the session hands them to its targets
// once the reading is done, and appends the minutes that completed in the
// meantime only then (the reader learns the day file it appends to).

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "MinuteHistoryFile.h"
#include "MinuteRing.h"

class TMinuteHistoryLoad {
 public:
  struct TResult {
    QStringList Keys;                  // as given
    std::vector<TMinuteRing> Minutes;  // one per key
    QStringList Problems;              // the damaged files, set aside
    // The folder's file, knowing the day file it appends to.
    std::unique_ptr<TMinuteHistoryFile> File;
  };

  // Starts reading the minutes from FromMinute on of the targets named by
  // Keys into rings of Days days; Done is called on the reading thread once
  // the result is ready (or the reading was stopped).
  TMinuteHistoryLoad(const QString& Folder, QStringList Keys,
                     int64_t FromMinute, int32_t Days,
                     std::function<void()> Done);
  // Stops and waits.
  ~TMinuteHistoryLoad();
  TMinuteHistoryLoad(const TMinuteHistoryLoad&) = delete;
  TMinuteHistoryLoad& operator=(const TMinuteHistoryLoad&) = delete;

  // Ends the reading after the file being read (what was read stays in the
  // result) and waits for the thread.
  void Stop();
  // The result; waits for the thread first. Once.
  TResult Take();

 private:
  void Read(int64_t FromMinute);

  std::atomic<bool> FStop{false};
  TResult FResult;
  std::function<void()> FDone;
  std::thread FThread;
};
