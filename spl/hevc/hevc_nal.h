// HEVC NAL unit header (ITU-T H.265 7.3.1.2) behind an Annex B start code: the base of every HEVC header.
#pragma once

#include <cstdint>

#include "spl/core/bitstream_reader.h"
#include "spl/core/header.h"

namespace SPL_HEVC {

enum NalUnitType : uint8_t {
  kNalIdrWRadl = 19,
  kNalIdrNLp = 20,
  kNalRsvIrapVcl22 = 22,
  kNalVps = 32,
  kNalSps = 33,
  kNalPps = 34,
  kNalAud = 35,
  kNalEndOfSequence = 36,
  kNalPrefixSei = 39,
  kNalSuffixSei = 40,
};

class THEVCHdrNU : public SPL::BaseHeaderSimple {
 public:
  // No caller needs it: four bytes cannot hold a start code and a NAL unit header, so it answers incomplete.
  virtual bool ParseStartCode(const uint8_t* p);
  // The start code at the reader's position, not consumed; a start code and a header need 40 bits.
  virtual bool ReadStartCode(SPL::BitstreamReader& r);
  // data starts at a start code; size runs to the end of the bytes at hand.
  virtual bool Parse(const uint8_t* data, uint32_t size);
  // The start code and the NAL unit header.
  virtual bool ParseBits(SPL::BitstreamReader& r);
  virtual bool IsVCL() const { return nal_unit_type < 32; }

  uint8_t TemporalId() const { return static_cast<uint8_t>(nuh_temporal_id_plus1 - 1); }

  uint8_t start_code_length = 0;  // 4 for 00 00 00 01, 3 for 00 00 01, 0 before one was found
  uint8_t nuh_layer_id = 0;
  uint8_t nal_unit_type = 0;
  uint8_t nuh_temporal_id_plus1 = 0;  // 1 to 7

 protected:
  // The NAL unit header, then a check of its type: false (and not valid) for another type.
  bool ParseHeaderOfType(SPL::BitstreamReader& r, uint8_t type);
};

}  // namespace SPL_HEVC
