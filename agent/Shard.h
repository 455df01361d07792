#pragma once
// One shard of a target list shared by several agents ("--shard K/N"):
// a target belongs to shard K when the stable hash of its address (letter
// case ignored), check kind and port, taken modulo N, is K - 1. The hash
// depends on nothing but these three, so every agent of the same N puts a
// target into the same shard, before and after a reload, on any machine.

#include <QString>

#include <cstdint>

#include "SessionIni.h"

struct TShard {
  int K = 1;
  int N = 1;  // 1: the whole list

  static constexpr int MaxShards = 1000;

  bool IsWhole() const { return N == 1; }
  // "2/4"
  QString Text() const;
  bool Takes(const TTargetEntry& E) const;
};

// 64-bit FNV-1a over the lower-case address, the check kind and the port.
uint64_t TargetHash(const QString& Address, TCheckKind Kind, uint16_t Port);
// "K/N" with 1 <= K <= N <= MaxShards; false with a German reason.
bool ParseShard(const QString& Text, TShard& Shard, QString& Error);
