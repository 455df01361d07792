#pragma once
// A bounded parallel loop over an index range.

#include <cstdint>
#include <functional>

// Runs Proc(0) … Proc(Count − 1), each once unless Cancelled() turns true, on
// at most MaxThreads threads; returns when all of them have ended. Exceptions
// of Proc are swallowed.
void RunParallel(int32_t Count, int32_t MaxThreads,
                 std::function<bool()> Cancelled,
                 std::function<void(int32_t)> Proc);
