#pragma once
// Counts every heap allocation of the benchmark program (malloc, calloc,
// realloc and, through them, operator new and Qt's containers), so that a
// benchmark can show that a hot path allocates nothing.
#include <cstdint>

struct TAllocationCount {
  uint64_t Calls = 0;
  uint64_t Bytes = 0;
};

TAllocationCount AllocationCount();
