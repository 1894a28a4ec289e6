// The lock of the engine's instance, rings and queues: recursive for its owning thread.
#pragma once

#include <cstdint>
#include <mutex>

struct CritSec {
  std::recursive_mutex mutex;
};

// The record is ready once constructed; Init and Delete keep the calling convention of a caller-supplied lock.
int32_t CritSecInit(CritSec* section);
void CritSecEnter(CritSec* section);
void CritSecLeave(CritSec* section);
void CritSecDelete(CritSec* section);

namespace qva {

// Holds a CritSec for a scope.
using CritSecLock = std::scoped_lock<std::recursive_mutex>;

}  // namespace qva
