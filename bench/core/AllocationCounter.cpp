// The program's own malloc family: defined in the executable, these take the
// place of the C library's for every shared library too (Qt included), count,
// and hand the work to glibc's implementation.
#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t Size);
void* __libc_calloc(size_t Count, size_t Size);
void* __libc_realloc(void* Ptr, size_t Size);
}

namespace {
std::atomic<uint64_t> Calls{0};
std::atomic<uint64_t> Bytes{0};

void Count(size_t Size) {
  Calls.fetch_add(1, std::memory_order_relaxed);
  Bytes.fetch_add(Size, std::memory_order_relaxed);
}
}  // namespace

extern "C" {
void* malloc(size_t Size) {
  Count(Size);
  return __libc_malloc(Size);
}

void* calloc(size_t Count_, size_t Size) {
  Count(Count_ * Size);
  return __libc_calloc(Count_, Size);
}

void* realloc(void* Ptr, size_t Size) {
  Count(Size);
  return __libc_realloc(Ptr, Size);
}
}

TAllocationCount AllocationCount() {
  return {Calls.load(std::memory_order_relaxed),
          Bytes.load(std::memory_order_relaxed)};
}
