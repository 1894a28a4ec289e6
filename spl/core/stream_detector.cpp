#include "spl/core/stream_detector.h"

#include <cstring>
#include <new>

namespace SPL {

void BaseStreamDetector::Reset() {
  probe_.reset();
  probe_size_ = 0;
  detected_ = false;
}

void BaseStreamDetector::SetProbeData(const uint8_t* data, uint32_t size) {
  probe_.reset();
  probe_size_ = 0;
  if (size == 0) return;
  probe_.reset(new (std::nothrow) uint8_t[size]());
  if (!probe_) return;
  if (data) std::memcpy(probe_.get(), data, size);
  probe_size_ = size;
}

}  // namespace SPL
