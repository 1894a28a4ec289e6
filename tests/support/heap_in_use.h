// How many bytes the process's heap holds in use, for tests that claim an operation keeps no memory.
#pragma once

#include <cstddef>

namespace qva::test {

// The bytes of live heap allocations: the sanitizer's allocator's count in a sanitized build, the C library's
// otherwise.
size_t HeapInUse();

}  // namespace qva::test
