// H.264 NAL unit header (ISO/IEC 14496-10 7.3.1) behind an Annex B start code.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "spl/core/header.h"

namespace SPL_H264 {

enum NalUnitType : uint8_t {
  kNalSlice = 1,
  kNalIdrSlice = 5,
  kNalSei = 6,
  kNalSps = 7,
  kNalPps = 8,
  kNalAud = 9,
  kNalFiller = 12,
  kNalPrefix = 14,
  kNalSubsetSps = 15,
  kNalSliceExtension = 20,  // MVC non-base view (Annex H)
  kNalDelimiterMvc = 24,    // taken as an access unit delimiter
};

// The start code at data: 4 for 00 00 00 01, 3 for 00 00 01, 0 for neither.
struct NalStart {
  uint8_t start_code_length = 0;
  uint8_t nal_ref_idc = 0;
  uint8_t nal_unit_type = 0;
  bool forbidden_bit = false;
};

// Reads the start code and the NAL unit header byte. kIncomplete when the header byte lies beyond size,
// kInvalid without a start code or with the forbidden bit set.
SPL::ParseResult MatchStartCode(const uint8_t* data, uint32_t size, NalStart& start);
// The same, and kInvalid for a NAL unit of none of the `types`.
SPL::ParseResult MatchStartCode(const uint8_t* data, uint32_t size, NalStart& start,
                                std::initializer_list<uint8_t> types);

class H264HdrNU : public SPL::BaseHeaderSimple {
 public:
  // Valid for nal_unit_type 1 to 15, 19 and 20.
  virtual bool Parse(const uint8_t* data, uint32_t size);

  uint8_t start_code_length = 0;
  uint8_t nal_ref_idc = 0;
  uint8_t nal_unit_type = 0;
};

}  // namespace SPL_H264
