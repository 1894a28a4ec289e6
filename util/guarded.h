// Where no exception may pass (a module's function table, a builder called through C): an operation's result, with
// running out of memory answered as kOutOfMemory and any other exception as kFailure.
#pragma once

#include <cstdint>
#include <new>

#include "util/status.h"

namespace qva {

template <typename Operation>
[[nodiscard]] int32_t Guarded(Operation&& operation) noexcept {
  try {
    return operation();
  } catch (const std::bad_alloc&) {
    return status::kOutOfMemory;
  } catch (...) {
    return status::kFailure;
  }
}

}  // namespace qva
