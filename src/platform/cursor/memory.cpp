/*
 * Trims the heap through glibc's allocator, asking with 0 for no spare room at its top.
 */
#include "platform/cursor/memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tez::cursor {

void releaseFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace tez::cursor
