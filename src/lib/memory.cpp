#include "lib/memory.h"

#include <malloc.h>

namespace quorvell {

void keep_freed_memory_for_reuse() {
  // Large blocks come from the heap rather than their own mappings, and the
  // heap is not trimmed after a free.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

}  // namespace quorvell
