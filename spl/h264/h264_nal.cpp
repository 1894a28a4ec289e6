/*
 * Finds the NAL unit header byte behind a start code and splits it into its fields. The second
 * MatchStartCode adds a type filter to the first, and H264HdrNU::Parse turns the result into a
 * header object with its own range of accepted types.
 */
#include "spl/h264/h264_nal.h"

#include "spl/core/start_code.h"

namespace SPL_H264 {

SPL::ParseResult MatchStartCode(const uint8_t* data, uint32_t size, NalStart& start) {
  start.start_code_length = data ? SPL::StartCodeLength(data, size) : 0;
  if (start.start_code_length == 0) return SPL::ParseResult::kInvalid;
  // On this return the type and reference fields of start keep what the caller put there.
  if (size <= start.start_code_length) return SPL::ParseResult::kIncomplete;
  const uint8_t header = data[start.start_code_length];
  start.forbidden_bit = header & 0x80;
  // A header byte of 0x67 gives nal_ref_idc 3 and nal_unit_type 7.
  start.nal_ref_idc = (header >> 5) & 3;
  start.nal_unit_type = header & 0x1F;
  return start.forbidden_bit ? SPL::ParseResult::kInvalid : SPL::ParseResult::kValid;
}

SPL::ParseResult MatchStartCode(const uint8_t* data, uint32_t size, NalStart& start,
                                std::initializer_list<uint8_t> types) {
  const SPL::ParseResult result = MatchStartCode(data, size, start);
  if (result != SPL::ParseResult::kValid) return result;
  for (const uint8_t type : types)
    if (start.nal_unit_type == type) return result;
  // start stays filled in, so the caller can still see which type was found.
  return SPL::ParseResult::kInvalid;
}

bool H264HdrNU::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  NalStart start;
  const SPL::ParseResult result = MatchStartCode(data, size, start);
  start_code_length = start.start_code_length;
  nal_ref_idc = start.nal_ref_idc;
  nal_unit_type = start.nal_unit_type;
  if (result != SPL::ParseResult::kValid) return Conclude(result);
  const bool known = (nal_unit_type >= 1 && nal_unit_type <= 15) || nal_unit_type == 19 || nal_unit_type == 20;
  return Conclude(known ? SPL::ParseResult::kValid : SPL::ParseResult::kInvalid);
}

}  // namespace SPL_H264
