/*
 * Reads the steady clock, whose ticks never run backwards, in whole milliseconds.
 */
#include "util/time.h"

#include <chrono>

uint64_t utilTickCount() {
  auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}
