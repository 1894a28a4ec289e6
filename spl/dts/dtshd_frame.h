// One DTS-HD frame: an optional core frame followed by extension substreams, up to the next frame's first unit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "spl/core/header.h"
#include "spl/dts/dts_header.h"
#include "spl/dts/dtshd_substream.h"

namespace SPL_DTS {

inline bool IsDtsHdSync(const uint8_t* p) { return IsCoreSync(p) || IsSubstreamSync(p); }

class DTSHDFrame : public SPL::BaseHeaderSimple {
 public:
  static constexpr size_t kSubstreams = 4;

  // The last substream header of each index that carried static fields, which later headers may leave out.
  using StaticFields = std::array<DTSHDSubStreamHeader, kSubstreams>;

  void Reset() override;

  // `known` is updated with the static fields of the frame's substream headers. A frame's end is known only when
  // the next unit's sync is in view; where the data ends right after a unit, the frame ends there only at the end
  // of the input, and is incomplete otherwise.
  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size, StaticFields* known = nullptr, bool endOfInput = true);

  uint32_t GetSampleRate() const;
  uint32_t GetFrameSize() const;  // bytes of the whole frame, padding between its units included
  int64_t GetFrameDuration() const;

  // The first valid substream header, or null.
  const DTSHDSubStreamHeader* FirstSubstream() const;

  DTSHdr core;
  std::array<DTSHDSubStreamHeader, kSubstreams> substreams;
  uint32_t padding = 0;  // bytes between the core and the first substream (alignment to 4 bytes)
};

}  // namespace SPL_DTS
