/*
 * Assembles one DTS-HD frame by walking its units from the start of the data. Parse takes an
 * optional core, then substreams, and stops where a unit belongs to the next frame or nothing
 * recognisable follows. The size, rate and duration getters then combine whichever of the stored
 * headers are valid. Static fields pass from one frame to the next through the caller's
 * StaticFields.
 */
#include "spl/dts/dtshd_frame.h"

#include <algorithm>

namespace SPL_DTS {
namespace {

// Whether the bytes could begin a sync word of the frame's units (only the bytes present are compared).
bool MayBeSync(const uint8_t* data, uint32_t size) {
  static constexpr uint8_t kSyncs[3][4] = {
      {0x7F, 0xFE, 0x80, 0x01}, {0x1F, 0xFF, 0xE8, 0x00}, {0x64, 0x58, 0x20, 0x25}};
  for (const auto& sync : kSyncs) {
    if (std::equal(data, data + std::min<uint32_t>(size, 4), sync)) return true;
  }
  return false;
}

}  // namespace

// The getters count every stored header that is valid, so a unit left over from an earlier frame
// would be added to this one's size.
void DTSHDFrame::Reset() {
  BaseHeaderSimple::Reset();
  core.Reset();
  for (DTSHDSubStreamHeader& substream : substreams) substream.Reset();
  padding = 0;
}

bool DTSHDFrame::Parse(const uint8_t* data, uint32_t size, StaticFields* known, bool endOfInput) {
  Reset();
  bool haveCore = false;
  int firstIndex = -1;
  uint32_t at = 0;
  for (;;) {
    const uint8_t* unit = data + at;
    const uint32_t left = size - at;
    uint32_t unitSize = 0;
    const bool taken = haveCore || firstIndex >= 0;
    DTSHdr nextCore;
    DTSHDSubStreamHeader substream;
    // The core is tried first at each position. A second core ends the frame, but a core after
    // substreams that had none before them makes the frame invalid.
    if (nextCore.Parse(unit, left)) {
      if (haveCore) break;  // the next frame's core
      if (firstIndex >= 0) return false;
      core = nextCore;
      haveCore = true;
      unitSize = core.GetFrameSize();
    } else if (left >= 4 && IsSubstreamSync(unit)) {
      const uint32_t index = (left > 5) ? static_cast<uint32_t>(unit[5] >> 6) : 0;
      const DTSHDSubStreamHeader* previous = known ? &(*known)[index] : nullptr;
      if (!substream.Parse(unit, left, previous)) {
        if (substream.IsIncomplete()) {
          return Conclude(SPL::ParseResult::kIncomplete);
        }
        if (!taken) return false;
        break;
      }
      const int i = substream.nExtSSIndex;
      if (firstIndex >= 0) {
        if (i < firstIndex) return false;
        if (i == firstIndex) break;  // the next frame's first substream
      } else {
        firstIndex = i;
      }
      substreams[i] = substream;
      // Stored as soon as the unit is accepted, even if the frame later proves incomplete. Headers
      // that borrowed their static fields are not stored.
      if (known && substream.bStaticFieldsPresent) (*known)[i] = substream;
      unitSize = substream.nuExtSSFsize;
    } else {
      // Encoders pad the core to a 4-byte boundary before the first extension substream.
      const uint32_t gap = at % 4 != 0 ? 4 - at % 4 : 0;
      if (haveCore && firstIndex < 0 && gap != 0) {
        // A core of 1006 bytes leaves a gap of 2, and the substream is looked for at 1008.
        if (left >= gap + 4 && IsSubstreamSync(unit + gap)) {
          padding = gap;
          at += gap;
          continue;
        }
        if (left < gap + 4 && (left <= gap || MayBeSync(unit + gap, left - gap)) && !endOfInput) {
          return Conclude(SPL::ParseResult::kIncomplete);
        }
      }
      // The start of a sync at the very end may be the next unit, so more data is asked for, even
      // when endOfInput is set.
      if (nextCore.IsIncomplete() || (left < 4 && MayBeSync(unit, left))) {
        return Conclude(SPL::ParseResult::kIncomplete);
      }
      if (!taken) return false;
      break;  // bytes that begin no unit end the frame
    }
    if (unitSize > left) {
      return Conclude(SPL::ParseResult::kIncomplete);
    }
    at += unitSize;
    if (at == size) {
      if (!endOfInput) {
        return Conclude(SPL::ParseResult::kIncomplete);
      }
      break;
    }
  }
  return Conclude(SPL::ParseResult::kValid);
}

const DTSHDSubStreamHeader* DTSHDFrame::FirstSubstream() const {
  for (const DTSHDSubStreamHeader& substream : substreams) {
    if (substream.IsValid()) return &substream;
  }
  return nullptr;
}

// The highest of the core's rate and the valid substreams' reference clocks; 48000 if there is
// none.
uint32_t DTSHDFrame::GetSampleRate() const {
  uint32_t rate = core.IsValid() ? core.sampleRate : 0;
  for (const DTSHDSubStreamHeader& substream : substreams) {
    if (substream.IsValid()) rate = std::max<uint32_t>(rate, substream.referenceClock);
  }
  return rate != 0 ? rate : 48000;
}

// A core of 1006 bytes, 2 of padding and a substream of 4096 give 5104.
uint32_t DTSHDFrame::GetFrameSize() const {
  uint32_t total = core.IsValid() ? core.GetFrameSize() : 0;
  for (const DTSHDSubStreamHeader& substream : substreams) {
    if (substream.IsValid()) total += substream.nuExtSSFsize;
  }
  return total + padding;
}

int64_t DTSHDFrame::GetFrameDuration() const {
  if (core.IsValid()) return core.GetFrameDuration();
  const DTSHDSubStreamHeader* first = FirstSubstream();
  return first ? first->GetFrameDuration() : 0;
}

}  // namespace SPL_DTS
