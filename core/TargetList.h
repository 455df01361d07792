#pragma once
// The monitored targets in the order they were added, with their ids. The
// list owns its targets; everything else refers to them by id and learns of
// removals through the session's signals. A const list hands out const
// targets only: the views read them, the session alone changes them.

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

#include "DateTime.h"
#include "MonitorRecords.h"
#include "Target.h"

// Addresses compare without regard to letter case, ASCII letters only.
bool SameAddress(const QString& A, const QString& B);

class TTargetList {
 public:
  // Adding stops here; loading a hand-edited INI file does not.
  static constexpr int MaxTargets = 2000;

  using TItems = std::vector<std::unique_ptr<TTarget>>;

  // The targets in list order as pointers to T (TTarget or const TTarget).
  template <typename T>
  class TRange {
   public:
    class TIterator {
     public:
      explicit TIterator(TItems::const_iterator It) : FIt(It) {}
      T* operator*() const { return FIt->get(); }
      TIterator& operator++() {
        ++FIt;
        return *this;
      }
      bool operator==(const TIterator& Other) const = default;

     private:
      TItems::const_iterator FIt;
    };

    explicit TRange(const TItems& Items) : FItems(Items) {}
    TIterator begin() const { return TIterator(FItems.begin()); }
    TIterator end() const { return TIterator(FItems.end()); }
    size_t size() const { return FItems.size(); }
    T* operator[](size_t Index) const { return FItems[Index].get(); }

   private:
    const TItems& FItems;
  };

  TTargetList() = default;
  TTargetList(const TTargetList&) = delete;
  TTargetList& operator=(const TTargetList&) = delete;

  // The one place a target is made: the next id (1, 2, … within one program
  // run, never reused), the given identity, Active, and State since Time.
  TTarget& Create(const QString& Address, const QString& Name, TCheckKind Kind,
                  uint16_t Port, bool Active, TTargetState State,
                  TDateTime Time);
  // Frees the target; nothing when it is not in the list.
  void Remove(const TTarget* T);
  void Clear();
  // Whether targets made from now on keep their ring of samples (true
  // unless set).
  void SetHistoryKept(bool Kept) { FHistoryKept = Kept; }
  // Puts the targets into the given order, which must hold every target of
  // the list exactly once; nothing changes otherwise.
  bool Reorder(const std::vector<const TTarget*>& Order);

  int Count() const { return static_cast<int>(FItems.size()); }
  bool IsEmpty() const { return FItems.empty(); }
  bool IsFull() const { return Count() >= MaxTargets; }
  int ActiveCount() const;
  // In the order of adding.
  TRange<const TTarget> Items() const { return TRange<const TTarget>(FItems); }
  TRange<TTarget> Items() { return TRange<TTarget>(FItems); }
  const TTarget& At(int Index) const { return *FItems[size_t(Index)]; }
  TTarget& At(int Index) { return *FItems[size_t(Index)]; }
  int IndexOf(const TTarget* T) const;
  bool Contains(const TTarget* T) const { return IndexOf(T) >= 0; }
  const TTarget* ById(int32_t Id) const { return FById.value(Id, nullptr); }
  TTarget* ById(int32_t Id) { return FById.value(Id, nullptr); }
  // The first target with this address (letter case ignored), kind and, for
  // TCP, port.
  const TTarget* Find(const QString& Address, TCheckKind Kind,
                      uint16_t Port) const;
  // The probe orders of the active targets, in the order of adding.
  QList<TProbeJob> Jobs() const;

 private:
  TItems FItems;
  QHash<int32_t, TTarget*> FById;
  int32_t FNextId = 0;
  bool FHistoryKept = true;
};
