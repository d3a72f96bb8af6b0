// Giving freed memory back to the system. The heap keeps the pages of a large cursor once it
// is closed, so without this the process would stay at the size of its largest cursor.
#pragma once

#include <cstddef>

namespace tez::cursor {

// Cursors of at least this many values (rows times columns) give their memory back when they
// close; smaller ones are not worth the walk over the heap.
constexpr std::size_t kLargeCursorValues = std::size_t{1} << 18;

// Returns the heap's free pages to the system where the platform can (glibc's malloc_trim);
// elsewhere it does nothing.
void releaseFreedMemory();

} // namespace tez::cursor
