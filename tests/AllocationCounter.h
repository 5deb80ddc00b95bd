#pragma once
// Counts the heap allocations made on the calling thread while a
// CountAllocations lives: the test program's own operator new counts them.
// Only in programs that link AllocationCounter.cpp.

#include <cstdint>

namespace talvane::testing
{

class CountAllocations
{
public:
    CountAllocations();
    ~CountAllocations();
    CountAllocations(const CountAllocations&) = delete;
    CountAllocations& operator=(const CountAllocations&) = delete;
    // Allocations on this thread since construction.
    int64_t count() const;

private:
    int64_t start;
};

} // namespace talvane::testing
