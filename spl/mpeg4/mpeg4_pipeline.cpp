#include "spl/mpeg4/mpeg4_pipeline.h"

#include <algorithm>

namespace SPL_MPEG4 {
namespace {

// The most bytes any header needs before it can tell whether it is there (the group of VOP header).
constexpr uint32_t kFewestBytes = 7;

}  // namespace

SPL::BaseEvent* MPEG4ParserConsumer::Consume(int64_t position, const uint8_t* sync, uint32_t available) {
  // Every start code waits until each header could be told apart behind it.
  if (available < kFewestBytes) return &need_more_data_;
  const uint8_t code = sync[3];
  bool incomplete = false;
  if (code == kUserDataStart) {
    if (userData_.Parse(sync, available)) return userDataEvent_.Publish(&userData_, position, sync, available);
    incomplete = userData_.IsIncomplete();
  } else if (code == kGroupOfVopStart) {
    if (gov_.Parse(sync, available)) return govEvent_.Publish(&gov_, position, sync, available);
    incomplete = gov_.IsIncomplete();
  } else if (code <= 0x1F) {
    if (videoObject_.Parse(sync, available)) {
      return videoObjectEvent_.Publish(&videoObject_, position, sync, available);
    }
    incomplete = videoObject_.IsIncomplete();
  } else if (code >= 0x20 && code <= 0x2F) {
    // A layer that fails leaves the one in force untouched.
    MPEG4HdrVidObjLayer fresh;
    if (fresh.Parse(sync, available)) {
      layer_ = fresh;
      return layerEvent_.Publish(&layer_, position, sync, available);
    }
    incomplete = fresh.IsIncomplete();
  } else if (code == kVopStart) {
    // Planes before the first layer cannot be read and are passed over.
    if (!layer_.IsValid()) return nullptr;
    if (plane_.Parse(sync, available, layer_)) return planeEvent_.Publish(&plane_, position, sync, available);
    incomplete = plane_.IsIncomplete();
  } else if (code == kVisualObjectStart) {
    if (visualObject_.Parse(sync, available)) {
      return visualObjectEvent_.Publish(&visualObject_, position, sync, available);
    }
    incomplete = visualObject_.IsIncomplete();
  } else if (code == kVisualObjectSequenceStart) {
    if (sequence_.Parse(sync, available)) return sequenceEvent_.Publish(&sequence_, position, sync, available);
    incomplete = sequence_.IsIncomplete();
  }
  return incomplete ? &need_more_data_ : nullptr;
}

bool MPEG4StreamDescriptor::Detect(const uint8_t* data, uint32_t size) {
  layer.Reset();
  sequenceStart.Reset();
  if (data == nullptr) return false;
  MPEG4Parser parser;
  const uint32_t from = std::min(resume_, size);
  parser.SetBuffer(data + from, size - from);
  bool clean = true;  // every start code so far fails for good
  // Each parse is given the bytes after the start code, which leaves a margin at the end of the probe.
  const auto next = [&]() -> const uint8_t* { return parser.FindNextSync(); };
  const auto left = [&](const uint8_t* at) { return static_cast<uint32_t>(data + size - at) - 4; };
  const uint8_t* at = nullptr;
  for (;;) {
    if ((at = next()) == nullptr) return false;
    if (!sequenceStart.IsValid() && sequenceStart.Parse(at, left(at))) {
      clean = false;
      if ((at = next()) == nullptr) return false;
    }
    if (layer.Parse(at, left(at))) break;
    clean = clean && !layer.IsIncomplete() && !sequenceStart.IsIncomplete();
    if (clean) resume_ = static_cast<uint32_t>(at - data) + 1;
  }
  while ((at = next()) != nullptr) {
    MPEG4HdrUD userData;
    MPEG4HdrGOV gov;
    MPEG4HdrVidObjPlane plane;
    if (userData.Parse(at, left(at)) || gov.Parse(at, left(at))) continue;
    if (plane.Parse(at, left(at), layer) && plane.codingType == MPEG4HdrVidObjPlane::kI) {
      SetDetected(true);
      return true;
    }
  }
  return false;
}

}  // namespace SPL_MPEG4
