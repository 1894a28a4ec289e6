/*
 * Asks the allocator that the build really uses, chosen at compile time, for its live bytes.
 */
#include "tests/support/heap_in_use.h"

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QVAMUX_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Nested rather than joined with &&, because a preprocessor without __has_feature could not parse
// the call.
#define QVAMUX_SANITIZED_HEAP 1
#endif
#endif

#ifdef QVAMUX_SANITIZED_HEAP
#include <sanitizer/allocator_interface.h>
#endif

namespace qva::test {

size_t HeapInUse() {
#ifdef QVAMUX_SANITIZED_HEAP
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 heap = mallinfo2();
  return heap.uordblks + heap.hblkhd;  // the arena's blocks and those mapped on their own
#endif
}

}  // namespace qva::test
