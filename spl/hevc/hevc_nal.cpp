/*
 * Reads the start code and the two-byte header that open an HEVC NAL unit; Parse goes through the
 * virtual ParseBits, so a derived header reads its payload too, and ParseHeaderOfType gives it the
 * common part.
 */
#include "spl/hevc/hevc_nal.h"

namespace SPL_HEVC {

using SPL::ParseResult;

bool THEVCHdrNU::ParseStartCode(const uint8_t* p) {
  SPL::BitstreamReader r(true);
  r.SetData(p, 4);
  return ReadStartCode(r);
}

bool THEVCHdrNU::ReadStartCode(SPL::BitstreamReader& r) {
  start_code_length = 0;
  if (r.GetBitsLeft() < 40) return Conclude(ParseResult::kIncomplete);
  const uint32_t word = r.PeekBits(32);
  // The bytes 00 00 01 40 peek as 0x00000140; shifted right by 8 that is 1, so the length is 3.
  if (word == 1)
    start_code_length = 4;
  else if ((word >> 8) == 1)
    start_code_length = 3;
  return Conclude(start_code_length != 0 ? ParseResult::kValid : ParseResult::kInvalid);
}

bool THEVCHdrNU::Parse(const uint8_t* data, uint32_t size) {
  SPL::BitstreamReader r(true);
  r.SetData(data, size);
  return ParseBits(r);
}

bool THEVCHdrNU::ParseBits(SPL::BitstreamReader& r) {
  Reset();
  // A start code cut by the end of the bytes waits for them; anything else is no start code here.
  if (!ReadStartCode(r)) return Conclude(IsIncomplete() ? ParseResult::kIncomplete : ParseResult::kInvalid);
  r.SkipBits(8u * start_code_length);
  // The 40-bit check is not enough here: five bytes with a four-byte start code leave only 8 bits.
  if (r.GetBitsLeft() < 16) return Conclude(ParseResult::kIncomplete);
  if (r.ReadBit()) return Conclude(ParseResult::kInvalid);  // forbidden_zero_bit
  nal_unit_type = static_cast<uint8_t>(r.ReadBits(6));
  nuh_layer_id = static_cast<uint8_t>(r.ReadBits(6));
  nuh_temporal_id_plus1 = static_cast<uint8_t>(r.ReadBits(3));
  if (nuh_temporal_id_plus1 == 0) return Conclude(ParseResult::kInvalid);
  return Conclude(SPL::EndOf(r));
}

bool THEVCHdrNU::ParseHeaderOfType(SPL::BitstreamReader& r, uint8_t type) {
  // The qualified call avoids virtual dispatch, which would re-enter the derived ParseBits and
  // recurse.
  if (!THEVCHdrNU::ParseBits(r)) return false;
  if (nal_unit_type != type) return Conclude(ParseResult::kInvalid);
  return true;
}

}  // namespace SPL_HEVC
