#include "spl/vc1/vc1_pipeline.h"

#include <algorithm>

namespace SPL_VC1 {
namespace {

// The most bytes any header needs before it can tell whether it is there (the sequence layer).
constexpr uint32_t kFewestBytes = 8;

}  // namespace

SPL::BaseEvent* VC1ParserConsumer::Consume(int64_t position, const uint8_t* sync, uint32_t available) {
  if (available < kFewestBytes) return &need_more_data_;
  bool incomplete = false;
  switch (sync[3]) {
    case kFrameStart:
      // Nothing before the first sequence header can be read.
      if (!sequence_.IsValid()) return nullptr;
      if (picture_.Parse(sync, available, sequence_)) {
        return pictureEvent_.Publish(&picture_, position, sync, available);
      }
      incomplete = picture_.IsIncomplete();
      break;
    case kEntryPointStart:
      if (!sequence_.IsValid()) return nullptr;
      if (entryPoint_.Parse(sync, available, sequence_)) {
        return entryPointEvent_.Publish(&entryPoint_, position, sync, available);
      }
      incomplete = entryPoint_.IsIncomplete();
      break;
    case kSequenceStart: {
      VC1HdrSequenceLayer fresh;
      if (fresh.Parse(sync, available)) {
        sequence_ = fresh;
        return sequenceEvent_.Publish(&sequence_, position, sync, available);
      }
      incomplete = fresh.IsIncomplete();
      break;
    }
  }
  return incomplete ? &need_more_data_ : nullptr;
}

bool VC1StreamDescriptor::Detect(const uint8_t* data, uint32_t size) {
  sequence.Reset();
  entryPoint.Reset();
  picture.Reset();
  if (data == nullptr) return false;
  SPL_VES::VESParser parser;
  const uint32_t from = std::min(resume_, size);
  parser.SetBuffer(data + from, size - from);
  // Each parse is given the bytes after the start code, which leaves a margin at the end of the probe.
  const auto left = [&](const uint8_t* at) { return static_cast<uint32_t>(data + size - at) - 4; };
  const uint8_t* at = nullptr;
  for (bool clean = true;;) {  // clean: every candidate so far fails for good
    if ((at = parser.FindNextSync()) == nullptr) return false;
    if (sequence.Parse(at, left(at))) break;
    clean = clean && !sequence.IsIncomplete();
    if (clean) resume_ = static_cast<uint32_t>(at - data) + 1;
  }
  do {
    if ((at = parser.FindNextSync()) == nullptr) return false;
  } while (!entryPoint.Parse(at, left(at), sequence));
  do {
    if ((at = parser.FindNextSync()) == nullptr) return false;
  } while (!picture.Parse(at, left(at), sequence));
  SetDetected(true);
  return true;
}

}  // namespace SPL_VC1
