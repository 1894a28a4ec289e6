#include "spl/ac3/ac3_detector.h"

namespace SPL_AC3 {

bool AC3StreamDescriptor::Detect(const uint8_t* data, uint32_t size, bool moreData) {
  referenceHeader = AC3Hdr{};
  if (!chain_.Find(data, size, moreData)) return false;
  // The run's first syncframe: in E-AC-3 an independent one, whose channels are the programme's.
  referenceHeader = chain_.first;
  chainStart = chain_.chainStart;
  leading = chain_.leading;
  SetDetected(true);
  return true;
}

}  // namespace SPL_AC3
