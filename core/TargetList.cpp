/*
 * Keeps the targets in a vector that owns them, and beside it a hash from id to the same objects
 * for quick look-up. Create and Remove change both together, and Clear empties both, since a hash
 * entry left behind would point to freed memory. Reordering moves only the owning pointers, so the
 * hash and references to targets stay valid.
 */
#include "TargetList.h"
#include "DateTime.h"
#include "MonitorRecords.h"
#include "Target.h"

#include <algorithm>

bool SameAddress(const QString& A, const QString& B) {
  if (A.size() != B.size()) return false;
  for (qsizetype I = 0; I < A.size(); ++I) {
    char16_t X = A[I].unicode(), Y = B[I].unicode();
    // Only A to Z are folded, whatever the locale: "Host" equals "HOST", but "Ä" and "ä" differ.
    if (X >= u'A' && X <= u'Z') X += u'a' - u'A';
    if (Y >= u'A' && Y <= u'Z') Y += u'a' - u'A';
    if (X != Y) return false;
  }
  return true;
}

TTarget& TTargetList::Create(const QString& Address, const QString& Name,
                             TCheckKind Kind, uint16_t Port, bool Active,
                             TTargetState State, TDateTime Time) {
  auto T = std::make_unique<TTarget>();
  T->Id = ++FNextId;
  T->Address = Address;
  T->Name = Name;
  T->Kind = Kind;
  T->Port = Kind == ckTcp ? Port : 0;
  T->Active = Active;
  // Not SetState: a new target is stopped already, and its state would
  // then keep the wall-clock time of construction instead of Time.
  T->State = State;
  T->StateSince = Time;
  if (!FHistoryKept) T->SetHistoryKept(false);
  // The reference is taken before the pointer is moved into the vector; it stays good when the
  // vector grows, because the target itself does not move.
  TTarget& Made = *T;
  FById.insert(Made.Id, &Made);
  FItems.push_back(std::move(T));
  return Made;
}

void TTargetList::Remove(const TTarget* T) {
  const int Index = IndexOf(T);
  if (Index < 0) return;
  // The id must leave the hash first: the erase below frees T, after which T->Id can no longer be
  // read.
  FById.remove(T->Id);
  FItems.erase(FItems.begin() + Index);
}

void TTargetList::Clear() {
  FById.clear();
  FItems.clear();
}

bool TTargetList::Reorder(const std::vector<const TTarget*>& Order) {
  if (Order.size() != FItems.size()) return false;
  QHash<const TTarget*, size_t> Position;
  Position.reserve(qsizetype(FItems.size()));
  for (size_t I = 0; I < FItems.size(); ++I)
    Position.insert(FItems[I].get(), I);
  std::vector<size_t> Taken;
  Taken.reserve(Order.size());
  // This pass only checks and collects old positions, so a refusal leaves the list untouched. Each
  // match is erased, which makes a repeated target fail; with equal sizes, success means every
  // target was named once. For a list A, B, C and the order C, A, B, Taken becomes 2, 0, 1.
  for (const TTarget* T : Order) {
    const auto It = Position.find(T);
    if (It == Position.end()) return false;  // unknown, or named twice
    Taken.push_back(*It);
    Position.erase(It);
  }
  TItems Arranged;
  Arranged.reserve(FItems.size());
  for (const size_t I : Taken) Arranged.push_back(std::move(FItems[I]));
  FItems = std::move(Arranged);
  return true;
}

int TTargetList::ActiveCount() const {
  return int(std::count_if(FItems.begin(), FItems.end(),
                           [](const auto& T) { return T->Active; }));
}

int TTargetList::IndexOf(const TTarget* T) const {
  if (!T) return -1;
  const auto It =
      std::find_if(FItems.begin(), FItems.end(),
                   [T](const auto& Item) { return Item.get() == T; });
  return It == FItems.end() ? -1 : int(It - FItems.begin());
}

const TTarget* TTargetList::Find(const QString& Address, TCheckKind Kind,
                                 uint16_t Port) const {
  for (const auto& T : FItems) {
    if (T->Kind != Kind || !SameAddress(T->Address, Address)) continue;
    // The port counts for TCP only; Create stores 0 for the other kinds, so a port passed with
    // them is ignored.
    if (Kind == ckTcp && T->Port != Port) continue;
    return T.get();
  }
  return nullptr;
}

QList<TProbeJob> TTargetList::Jobs() const {
  QList<TProbeJob> Jobs;
  Jobs.reserve(qsizetype(FItems.size()));
  for (const auto& T : FItems)
    if (T->Active) Jobs.append(T->Job());
  return Jobs;
}
