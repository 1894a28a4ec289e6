#include "spl/dts/dts_detector.h"

#include <algorithm>

namespace SPL_DTS {

bool DTSStreamDescriptor::Detect(const uint8_t* data, uint32_t size, bool moreData) {
  referenceHeader = DTSHdr{};
  if (!chain_.Find(data, size, moreData)) return false;
  referenceHeader = chain_.last;
  chainStart = chain_.chainStart;
  leading = chain_.leading;
  SetDetected(true);
  return true;
}

bool DTSHDStreamDescriptor::Detect(const uint8_t* data, uint32_t size, bool moreData) {
  referenceHeader.Reset();
  if (data == nullptr) return false;
  const uint8_t* end = data + size;
  const uint32_t from = moreData ? std::min(resume_, size) : 0;
  // The candidate at `at` waits for more data; the next search starts there.
  const auto wait = [&](uint32_t at) {
    if (moreData) resume_ = at;
    return false;
  };
  for (const uint8_t* p = DTSHDFrameTraits::FindSync(data + from, end); p < end;
       p = DTSHDFrameTraits::FindSync(p + 1, end)) {
    const uint32_t at = static_cast<uint32_t>(p - data);
    DTSHDFrame::StaticFields known;
    DTSHDFrame frame;
    if (!frame.Parse(p, size - at, &known, !moreData)) {
      if (frame.IsIncomplete()) return wait(at);
      continue;
    }
    if (frame.core.IsValid() && frame.FirstSubstream() == nullptr && moreData) {
      // A core alone: four more frames of the same size must follow, each where the one before ends.
      const uint64_t step = frame.GetFrameSize();
      bool broken = false;
      for (uint64_t i = 1; i <= 4 && !broken; ++i) {
        const uint64_t next = at + i * step;
        if (next >= size) return wait(at);
        DTSHDFrame following;
        if (!following.Parse(data + next, static_cast<uint32_t>(size - next), &known, !moreData)) {
          if (following.IsIncomplete()) return wait(at);
          broken = true;
        }
        broken = broken || following.GetFrameSize() != step;
      }
      if (broken) continue;
    }
    referenceHeader = frame;
    chainStart = at;
    // A core's stream may begin with frames of another size, which the run of equal ones leaves out.
    const uint64_t begin = SPL::PastTags(data, size, 0);
    leading = frame.core.IsValid() && begin <= at
                  ? SPL::FindLeadingFrames<DTSFrameTraits>(data, size, static_cast<uint32_t>(begin), at, frame.core)
                  : SPL::LeadingFrames{at, at, at};
    SetDetected(true);
    return true;
  }
  // No sync word lies wholly in the data; the last few bytes may yet begin one.
  if (moreData && size >= DTSHDFrameTraits::kSyncSize) resume_ = size - DTSHDFrameTraits::kSyncSize + 1;
  return false;
}

}  // namespace SPL_DTS
