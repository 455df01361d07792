#include "PathEvents.h"

void TPathEventHops::Keep(const TMonEvent& E, const TPathTrace& Trace) {
  if (FKept.size() >= MaxKept) FKept.pop_front();
  FKept.push_back({E.Time, E.Kind, E.Address, Trace});
}

const TPathTrace* TPathEventHops::Find(const TMonEvent& E) const {
  if (E.Kind != ekPathAtOutage && E.Kind != ekPathChanged) return nullptr;
  // The newest first: the log view asks mostly for what just happened.
  for (auto It = FKept.crbegin(); It != FKept.crend(); ++It)
    if (It->Time == E.Time && It->Kind == E.Kind && It->Address == E.Address)
      return &It->Trace;
  return nullptr;
}
