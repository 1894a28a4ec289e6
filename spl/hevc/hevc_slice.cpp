/*
 * Reads just enough of SEI, access unit delimiter and slice NAL units to classify them and find a
 * slice's picture order count bits. Each parser reads the NAL unit header first, checks the type,
 * then turns the reader's state into valid, incomplete or invalid through Conclude. A slice header
 * cannot be read alone: its picture parameter set leads to the sequence parameter set, and the two
 * decide which fields exist and how wide they are.
 */
#include "spl/hevc/hevc_slice.h"

#include "spl/core/start_code.h"

namespace SPL_HEVC {

using SPL::BitstreamReader;
using SPL::ParseResult;

namespace {

// A sum of 0xFF bytes and the first other byte (7.3.5).
uint32_t ReadFfCodedValue(BitstreamReader& r) {
  // The bytes FF FF 05 give 255 + 255 + 5 = 515. After a reader error the partial sum is returned,
  // and the caller has to look at the reader's state.
  uint32_t value = 0;
  for (;;) {
    const uint32_t byte = r.ReadBits(8);
    if (r.error()) return value;
    value += byte;
    if (byte != 0xFF) return value;
  }
}

}  // namespace

bool THEVCHdrSEI::Parse(const uint8_t* data, uint32_t size) {
  // The NAL unit header takes at most six bytes from data.
  unit_end_in_sight_ = data && size > 6 && SPL::FindStartCodePrefix(data + 6, data + size) != nullptr;
  // The search above starts past the header so that it does not find this unit's own start code.
  // Its result reaches ParseBits through the member, which is cleared afterwards so that it cannot
  // affect another buffer.
  const bool parsed = THEVCHdrNU::Parse(data, size);
  unit_end_in_sight_ = false;
  return parsed;
}

bool THEVCHdrSEI::ParseBits(BitstreamReader& r) {
  Reset();
  if (!THEVCHdrNU::ParseBits(r)) return false;
  if (nal_unit_type != kNalPrefixSei && nal_unit_type != kNalSuffixSei) return Conclude(ParseResult::kInvalid);
  payloadType = ReadFfCodedValue(r);
  payloadSize = ReadFfCodedValue(r);
  const bool ran_out = r.exhausted() || payloadSize > r.GetBitsLeft() / 8;
  if (r.malformed()) return Conclude(ParseResult::kInvalid);
  return Conclude(ran_out && !unit_end_in_sight_ ? ParseResult::kIncomplete : ParseResult::kValid);
}

bool THEVCHdrAUD::ParseBits(BitstreamReader& r) {
  Reset();
  if (!ParseHeaderOfType(r, kNalAud)) return false;
  pic_type = static_cast<uint8_t>(r.ReadBits(3));
  return Conclude(SPL::EndOf(r));
}

// For 1920x1080 and 64-sample blocks, rounding up gives 30 * 17 = 510 blocks, hence 9 bits. A
// picture of one block needs 0 bits.
uint32_t SliceSegmentAddressBits(const THEVCHdrSPS& sps) {
  const uint32_t ctb_log2 = sps.CtbLog2SizeY();
  if (ctb_log2 > 6) return 0;
  const uint64_t ctb = uint64_t{1} << ctb_log2;
  const uint64_t width = (uint64_t{sps.pic_width_in_luma_samples} + ctb - 1) >> ctb_log2;
  const uint64_t height = (uint64_t{sps.pic_height_in_luma_samples} + ctb - 1) >> ctb_log2;
  const uint64_t size = width * height;
  uint32_t bits = 0;
  while ((uint64_t{1} << bits) < size) ++bits;
  return bits;
}

bool THEVCHdrSlice::ParseSlice(const uint8_t* data, uint32_t size, const HEVCSeqParSetMap& sps,
                               const HEVCPictParSetMap& pps) {
  BitstreamReader r(true);
  r.SetData(data, size);
  return ParseSliceBits(r, sps, pps);
}

bool THEVCHdrSlice::ParseSliceBits(BitstreamReader& r, const HEVCSeqParSetMap& sps_map,
                                   const HEVCPictParSetMap& pps_map) {
  Reset();
  if (!THEVCHdrNU::ParseBits(r)) return false;
  if (nal_unit_type > kNalRsvIrapVcl22) return Conclude(ParseResult::kInvalid);
  first_slice_segment_in_pic_flag = static_cast<uint8_t>(r.ReadBit());
  if (nal_unit_type >= 16) no_output_of_prior_pics_flag = static_cast<uint8_t>(r.ReadBit());
  slice_pic_parameter_set_id = r.ReadUE();
  if (r.error()) return Conclude(SPL::FailureOf(r));
  // The map key keeps only 16 bits, so identifier 65539 would find set 3; comparing the full
  // identifier rejects that match.
  const auto pps = pps_map.find(static_cast<uint16_t>(slice_pic_parameter_set_id));
  if (pps == pps_map.end() || pps->second.pps_pic_parameter_set_id != slice_pic_parameter_set_id)
    return Conclude(ParseResult::kInvalid);
  const uint32_t sps_id = pps->second.pps_seq_parameter_set_id;
  const auto sps = sps_map.find(static_cast<uint16_t>(sps_id));
  if (sps == sps_map.end() || sps->second.sps_seq_parameter_set_id != sps_id) return Conclude(ParseResult::kInvalid);

  dependent_slice_segment_flag = 0;
  if (!first_slice_segment_in_pic_flag) {
    if (pps->second.dependent_slice_segments_enabled_flag)
      dependent_slice_segment_flag = static_cast<uint8_t>(r.ReadBit());
    slice_segment_address = r.ReadBits(SliceSegmentAddressBits(sps->second));
  }
  if (!dependent_slice_segment_flag) {
    r.SkipBits(pps->second.num_extra_slice_header_bits);  // slice_reserved_flag
    slice_type = static_cast<uint8_t>(r.ReadUE());
    if (pps->second.output_flag_present_flag) pic_output_flag = static_cast<uint8_t>(r.ReadBit());
    if (sps->second.separate_colour_plane_flag) colour_plane_id = static_cast<uint8_t>(r.ReadBits(2));
    // The record is reused from slice to slice and IDR pictures carry no count, so the previous
    // value has to be cleared here.
    slice_pic_order_cnt_lsb = 0;
    if (nal_unit_type != kNalIdrWRadl && nal_unit_type != kNalIdrNLp)
      slice_pic_order_cnt_lsb = r.ReadBits(sps->second.log2_max_pic_order_cnt_lsb_minus4 + 4);
  }
  return Conclude(SPL::EndOf(r));
}

}  // namespace SPL_HEVC
