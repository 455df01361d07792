/*
 * Decides which targets one agent takes: TargetHash reduces a target's address, kind and port to a
 * number that Takes compares with the shard, and ParseShard checks the option's text before a
 * shard is set. Agents that share a list must compute the same hash, or a target would be watched
 * twice or not at all.
 */
#include "Shard.h"

#include <QStringList>

namespace {

constexpr uint64_t FnvOffset = 14695981039346656037ull;
constexpr uint64_t FnvPrime = 1099511628211ull;

void Mix(uint64_t& Hash, uint8_t Byte) {
  Hash ^= Byte;
  Hash *= FnvPrime;
}

}  // namespace

uint64_t TargetHash(const QString& Address, TCheckKind Kind, uint16_t Port) {
  uint64_t Hash = FnvOffset;
  // UTF-8 with ASCII letters folded, as the target list compares addresses.
  for (const char C : Address.toUtf8())
    Mix(Hash, uint8_t(C >= 'A' && C <= 'Z' ? C - 'A' + 'a' : C));
  Mix(Hash, 0);  // so that "a" + kind 1 differs from "a\1"
  Mix(Hash, uint8_t(Kind));
  // Only a TCP check counts its port, so a port left in another entry cannot move it to another
  // shard.
  const uint16_t P = Kind == ckTcp ? Port : 0;
  // High byte first by shifts, so the result is independent of the machine's byte order.
  Mix(Hash, uint8_t(P >> 8));
  Mix(Hash, uint8_t(P & 0xff));
  return Hash;
}

QString TShard::Text() const { return QStringLiteral("%1/%2").arg(K).arg(N); }

bool TShard::Takes(const TTargetEntry& E) const {
  return IsWhole() ||
         TargetHash(E.Address, E.Kind, E.Port) % uint64_t(N) == uint64_t(K - 1);
}

bool ParseShard(const QString& Text, TShard& Shard, QString& Error) {
  const QStringList Parts = Text.split(QLatin1Char('/'));
  bool OkK = false;
  bool OkN = false;
  const int K = Parts.size() == 2 ? Parts[0].toInt(&OkK) : 0;
  const int N = Parts.size() == 2 ? Parts[1].toInt(&OkN) : 0;
  // "5/4" fails on K > N, "1/2/3" because three parts leave both flags false; Shard then keeps its
  // old value.
  if (!OkK || !OkN || N < 1 || N > TShard::MaxShards || K < 1 || K > N) {
    Error = QStringLiteral(
                "\"%1\" ist keine Angabe K/N (Teil K von N, 1 ≤ K ≤ N ≤ %2), "
                "z. B. --shard 2/4.")
                .arg(Text)
                .arg(TShard::MaxShards);
    return false;
  }
  Shard = {K, N};
  return true;
}
