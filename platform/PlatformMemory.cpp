// How freed memory goes back to the system: glibc keeps freed heap memory for
// reuse and raises its threshold for mapping large blocks separately whenever
// such a block is freed, so that a picture decoded and dropped could stay in
// the resident memory for the program's life.
#include "platform/Platform.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace talvane::platform
{

void returnLargeBlocksWhenFreed()
{
#if defined(__GLIBC__)
    // A fixed threshold: every block of 256 KiB or more is its own mapping, unmapped when freed.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace talvane::platform
