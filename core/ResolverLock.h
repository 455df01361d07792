#pragma once
// Name look-ups that a stopping engine can give up while they still wait for
// the process-wide resolver lock.

#include <QString>

#include <cstdint>
#include <functional>

// ResolveAddress, except that a caller still waiting for the resolver lock
// gives up as soon as Cancelled() turns true; Skipped then tells that no
// look-up ran (the result is false). Cancelled is polled, so giving up takes
// at most a few tens of milliseconds.
bool ResolveAddressUnlessCancelled(const QString& Text, uint32_t& IP,
                                   const std::function<bool()>& Cancelled,
                                   bool& Skipped);
