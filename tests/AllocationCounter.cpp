// The program's operator new and delete, on malloc and free, counting the
// allocations of a thread while a CountAllocations lives on it.
#include "AllocationCounter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace
{
// A depth rather than a flag: when an inner CountAllocations ends, an outer one on the same thread
// goes on counting.
thread_local int counting = 0;
// This total is never reset; each counter remembers where it started and subtracts.
thread_local int64_t allocations = 0;

// Counts the request before trying it, so an allocation that fails is counted too.
void* allocate(std::size_t size, std::size_t alignment = 0)
{
    if (counting > 0)
        ++allocations;
    void* p = nullptr;
    if (alignment > alignof(std::max_align_t))
    {
        // aligned_alloc wants a size that is a multiple of the alignment: 40 bytes at alignment 32
        // become 64. Size 0 would round to 0, so one whole alignment is requested instead.
        const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
        p = std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
    }
    else
        p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
} // namespace

namespace talvane::testing
{
CountAllocations::CountAllocations() : start(allocations)
{
    ++counting;
}
CountAllocations::~CountAllocations()
{
    --counting;
}
// Must be called on the constructing thread, since the total it reads is thread-local.
int64_t CountAllocations::count() const
{
    return allocations - start;
}
} // namespace talvane::testing

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // Turns the bad_alloc of allocate into the null pointer that the nothrow form promises.
    try { return allocate(size); } catch (...) { return nullptr; }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate(size); } catch (...) { return nullptr; }
}
// Memory from malloc and from aligned_alloc is both released with free, so the delete forms can
// ignore size and alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
