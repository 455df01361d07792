/*
 * Reads the stored minutes on a worker thread that has FResult to itself until it is joined: the
 * constructor finishes the keys, rings and file before starting it, and Stop and Take join first.
 */
#include "MinuteHistoryLoad.h"

#include <QHash>

TMinuteHistoryLoad::TMinuteHistoryLoad(const QString& Folder, QStringList Keys,
                                       int64_t FromMinute, int32_t Days,
                                       std::function<void()> Done)
    : FDone(std::move(Done)) {
  FResult.Keys = std::move(Keys);
  FResult.Minutes.reserve(size_t(FResult.Keys.size()));
  for (qsizetype I = 0; I < FResult.Keys.size(); ++I)
    FResult.Minutes.emplace_back(Days);
  FResult.File = std::make_unique<TMinuteHistoryFile>(Folder);
  FThread = std::thread([this, FromMinute] { Read(FromMinute); });
}

TMinuteHistoryLoad::~TMinuteHistoryLoad() { Stop(); }

void TMinuteHistoryLoad::Stop() {
  FStop = true;
  if (FThread.joinable()) FThread.join();
}

TMinuteHistoryLoad::TResult TMinuteHistoryLoad::Take() {
  if (FThread.joinable()) FThread.join();
  return std::move(FResult);
}

void TMinuteHistoryLoad::Read(int64_t FromMinute) {
  QHash<QString, int32_t> ByKey;
  // A key given twice maps to its last position, so the earlier ring stays empty; a file's key
  // that is not listed gives -1, which tells Load to leave its minutes out.
  for (qsizetype I = 0; I < FResult.Keys.size(); ++I)
    ByKey.insert(FResult.Keys[I], int32_t(I));
  FResult.Problems = FResult.File->Load(
      FromMinute, [&](const QString& Key) { return ByKey.value(Key, -1); },
      [&](int32_t Target, int64_t Minute, uint64_t Packed) {
        FResult.Minutes[size_t(Target)].Put(Minute, Packed);
      },
      [this] { return FStop.load(); });
  if (FDone) FDone();
}
