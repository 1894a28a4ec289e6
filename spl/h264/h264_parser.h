// The Annex B start-code scanner of H.264 and HEVC streams.
#pragma once

#include <cstdint>

#include "spl/core/parser.h"

namespace SPL_H264 {

// Sync points are start codes; a four-byte start code is found at its first zero byte.
class H264Parser : public SPL::BaseParserSimple {
 public:
  H264Parser() : BaseParserSimple(4) {}
  bool IsSyncAt(const uint8_t* p) const override;

 protected:
  const uint8_t* ScanForSync(const uint8_t* from, const uint8_t* last) const override;
};

}  // namespace SPL_H264
