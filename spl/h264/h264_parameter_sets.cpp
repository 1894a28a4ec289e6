/*
 * Parses H.264 sequence and picture parameter sets into header objects. Parse checks the start
 * code and type through ParseWithStartCode and passes the rest to ParseNalUnit, which checks the
 * header byte and puts a BitstreamReader on the payload. ParsePayload then reads the fields in
 * stream order, with the chroma format, VUI and HRD parts of a sequence parameter set in helpers
 * that share the same reader. Since a field's position depends on what was read before it, even
 * values that are not kept must be consumed. Results reach the object's state through Conclude.
 */
#include "spl/h264/h264_parameter_sets.h"

#include <array>

#include "spl/h264/h264_nal.h"

namespace SPL_H264 {
namespace {

using SPL::BitstreamReader;
using SPL::ParseResult;

// The zig-zag scan of an n x n block (8.5.6) as raster positions of the transposed block.
template <int kN>
constexpr std::array<uint8_t, kN * kN> TransposedZigZag() {
  std::array<uint8_t, kN * kN> scan{};
  int j = 0;
  // Walks the anti-diagonals, where sum is row + column and low and high keep the row inside the
  // block. Even diagonals run with the row falling, odd ones with it rising.
  for (int sum = 0; sum <= 2 * (kN - 1); ++sum) {
    const int low = sum < kN ? 0 : sum - kN + 1;
    const int high = sum < kN ? sum : kN - 1;
    for (int step = 0; step <= high - low; ++step) {
      const int row = sum % 2 == 0 ? high - step : low + step;
      const int column = sum - row;
      // Swapping row and column transposes the position: for a 4 x 4 block the second step is row
      // 0, column 1, stored as 1 * 4 + 0 = 4.
      scan[j++] = static_cast<uint8_t>(column * kN + row);
    }
  }
  return scan;
}

constexpr auto kScan4x4 = TransposedZigZag<4>();
constexpr auto kScan8x8 = TransposedZigZag<8>();
// These pin the orientation at compile time; without the transposition entry 1 would be 1 instead
// of 4 or 8.
static_assert(kScan4x4[1] == 4 && kScan4x4[3] == 2 && kScan4x4[14] == 11);
static_assert(kScan8x8[1] == 8 && kScan8x8[5] == 16 && kScan8x8[9] == 3);

// The profiles whose seq_parameter_set_data() carries chroma_format_idc and the bit depths (7.3.2.1.1); 144, the
// withdrawn High 4:4:4 profile, carried them too.
bool CarriesChromaFormat(uint8_t profile_idc) {
  switch (profile_idc) {
    case 100:
    case 110:
    case 122:
    case 144:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 134:
    case 135:
    case 138:
    case 139: return true;
    default: return false;
  }
}

bool IsMultiviewProfile(uint8_t profile_idc) { return profile_idc == 118 || profile_idc == 128; }

// The start code and NAL unit header shared by both parameter-set parses.
template <class Header>
bool ParseWithStartCode(Header& header, const uint8_t* data, uint32_t size, uint8_t type, auto&& conclude) {
  NalStart start;
  const ParseResult result = MatchStartCode(data, size, start, {type});
  header.start_code_length = start.start_code_length;
  if (result != ParseResult::kValid) return conclude(result);
  header.nal_ref_idc = start.nal_ref_idc;
  header.nal_unit_type = start.nal_unit_type;
  // ParseNalUnit expects the NAL unit header byte first, so only the start code is cut off.
  return header.ParseNalUnit(data + start.start_code_length, size - start.start_code_length);
}

}  // namespace

uint32_t ChromaArrayType(const H264HdrSeqParSet& sps) {
  if (sps.chroma_format_idc > 3) return 0;
  // Separately coded colour planes are each handled like monochrome, hence 0 although
  // chroma_format_idc is 3. An idc out of range gives 0 as well.
  return sps.separate_colour_plane_flag && sps.chroma_format_idc == 3 ? 0 : sps.chroma_format_idc;
}

uint32_t CeilLog2(uint64_t n) {
  // The result is never below 1, even for n of 0 or 1. Above that it is the usual rounding up: 4
  // gives 2 and 5 gives 3.
  if (n < 3) return 1;
  uint32_t k = 0;
  while ((uint64_t{1} << k) < n) ++k;
  return k;
}

uint8_t ParseScalingList(BitstreamReader& bits, uint16_t* list, uint32_t n) {
  // Any n other than 16 selects the 64-entry scan, so callers must pass 16 or 64 and a list of
  // that size.
  const uint8_t* scan = n == 16 ? kScan4x4.data() : kScan8x8.data();
  int32_t last_scale = 8;
  int32_t next_scale = 8;
  uint8_t use_default = 0;
  for (uint32_t j = 0; j < n; ++j) {
    const uint8_t pos = scan[j];
    // Once next_scale is 0 no more deltas are read and the rest of the list repeats the last
    // value. Deltas of 2 and -10 give 10, then 0, so every entry becomes 10.
    if (next_scale != 0) {
      const int64_t delta_scale = bits.ReadSE();
      // The remainder of a negative number is negative in C++, so 256 is added and the remainder
      // taken again: 8 - 20 = -12 becomes 244.
      next_scale = static_cast<int32_t>(((last_scale + delta_scale) % 256 + 256) % 256);
      // Position 0 comes first in the scan, so only a first delta leading to 0 asks for the
      // default matrix. The list is then filled with 8s, and the caller has to go by the returned
      // flag.
      use_default = pos == 0 && next_scale == 0;
    }
    list[pos] = static_cast<uint16_t>(next_scale == 0 ? last_scale : next_scale);
    last_scale = list[pos];
  }
  return use_default;
}

bool H264HdrSeqParSet::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  // The wanted type is a member, not a constant as for picture parameter sets; the value it has
  // after Reset counts.
  return ParseWithStartCode(*this, data, size, static_cast<uint8_t>(expected_nal_unit_type),
                            [this](ParseResult result) { return Conclude(result); });
}

bool H264HdrSeqParSet::ParseNalUnit(const uint8_t* nal, uint32_t size) {
  Reset();
  if (!nal || size == 0) return Conclude(ParseResult::kIncomplete);
  nal_ref_idc = (nal[0] >> 5) & 3;
  nal_unit_type = nal[0] & 0x1F;
  // The header byte is tested again here because this method can also be called directly, without
  // a start code in front.
  if (nal_unit_type != expected_nal_unit_type || (nal[0] & 0x80)) return Conclude(ParseResult::kInvalid);
  if (size < 2) return Conclude(ParseResult::kIncomplete);
  BitstreamReader bits(true);
  bits.SetData(nal + 1, size - 1);
  return Conclude(ParsePayload(bits));
}

// 7.3.2.1.1 seq_parameter_set_data(), and the start of the multiview extension for profiles 118 and 128.
ParseResult H264HdrSeqParSet::ParsePayload(BitstreamReader& bits) {
  // Profiles without the field are 4:2:0. This must precede ParseChromaFormat, which overwrites
  // it, and ChromaArrayType relies on it.
  chroma_format_idc = 1;
  profile_idc = static_cast<uint8_t>(bits.ReadBits(8));
  constraint_set0_flag = static_cast<uint8_t>(bits.ReadBit());
  constraint_set1_flag = static_cast<uint8_t>(bits.ReadBit());
  constraint_set2_flag = static_cast<uint8_t>(bits.ReadBit());
  constraint_set3_flag = static_cast<uint8_t>(bits.ReadBit());
  constraint_set4_flag = static_cast<uint8_t>(bits.ReadBit());
  constraint_set5_flag = static_cast<uint8_t>(bits.ReadBit());
  reserved_zero_2bits = static_cast<uint8_t>(bits.ReadBits(2));
  // A dry reader and a forbidden value share this exit, so FailureOf is given the reader.
  if (bits.error() || reserved_zero_2bits != 0) return SPL::FailureOf(bits);
  level_idc = static_cast<uint8_t>(bits.ReadBits(8));
  seq_parameter_set_id = bits.ReadUE();
  if (bits.error() || seq_parameter_set_id >= 32) return SPL::FailureOf(bits);

  if (CarriesChromaFormat(profile_idc)) {
    const ParseResult chroma = ParseChromaFormat(bits);
    if (chroma != ParseResult::kValid) return chroma;
  }

  log2_max_frame_num_minus4 = bits.ReadUE();
  // A larger value is cut to 28 rather than rejected, which keeps the width of frame_num, this
  // value plus 4, at 32 bits or less.
  if (log2_max_frame_num_minus4 > 28) log2_max_frame_num_minus4 = 28;
  const uint32_t order_type = bits.ReadUE();
  pic_order_cnt_type = static_cast<uint8_t>(order_type);
  // The test uses the full value, since the narrowed field would turn 256 into a valid 0. Type 2
  // passes and has no further fields.
  if (bits.error() || order_type > 2) return SPL::FailureOf(bits);
  if (pic_order_cnt_type == 0) {
    log2_max_pic_order_cnt_lsb_minus4 = bits.ReadUE();
    // The lsb is at most 16 bits wide (7.4.2.1.1).
    if (bits.error() || log2_max_pic_order_cnt_lsb_minus4 > 12) return SPL::FailureOf(bits);
  } else if (pic_order_cnt_type == 1) {
    delta_pic_order_always_zero_flag = static_cast<uint8_t>(bits.ReadBit());
    offset_for_non_ref_pic = bits.ReadSE();
    offset_for_top_to_bottom_field = bits.ReadSE();
    num_ref_frames_in_pic_order_cnt_cycle = bits.ReadUE();
    for (uint32_t i = 0; i < num_ref_frames_in_pic_order_cnt_cycle && !bits.error(); ++i) {
      const int32_t offset = bits.ReadSE();
      // Offsets beyond the storage limit are read and dropped, so that max_num_ref_frames is still
      // read from the right place. The error test ends the loop when a huge count meets short
      // data.
      if (i < kMaxStoredRefFrameOffsets) offset_for_ref_frame[i] = offset;
    }
  }

  max_num_ref_frames = bits.ReadUE();
  gaps_in_frame_num_value_allowed_flag = static_cast<uint8_t>(bits.ReadBit());
  pic_width_in_mbs_minus1 = bits.ReadUE();
  pic_height_in_map_units_minus1 = bits.ReadUE();
  frame_mbs_only_flag = static_cast<uint8_t>(bits.ReadBit());
  if (!frame_mbs_only_flag) mb_adaptive_frame_field_flag = static_cast<uint8_t>(bits.ReadBit());
  direct_8x8_inference_flag = static_cast<uint8_t>(bits.ReadBit());
  frame_cropping_flag = static_cast<uint8_t>(bits.ReadBit());
  if (frame_cropping_flag) {
    // The offsets are kept in crop units, not samples; CalcCropRect scales them by chroma format
    // and field coding.
    frame_crop_left_offset = bits.ReadUE();
    frame_crop_right_offset = bits.ReadUE();
    frame_crop_top_offset = bits.ReadUE();
    frame_crop_bottom_offset = bits.ReadUE();
  }
  vui_parameters_present_flag = static_cast<uint8_t>(bits.ReadBit());
  if (vui_parameters_present_flag) {
    const ParseResult vui = ParseVui(bits);
    if (vui != ParseResult::kValid) return vui;
  }
  // Catches a reader that ran dry anywhere since the last test, including inside ParseVui and
  // ParseHrd, which may return kValid in that case.
  if (bits.error()) return SPL::FailureOf(bits);
  if (!IsMultiviewProfile(profile_idc)) return ParseResult::kValid;

  // H.7.3.2.1.1: bit_equal_to_one, then seq_parameter_set_mvc_extension() begins with num_views_minus1.
  if (bits.ReadBit() != 1 || bits.error()) return SPL::FailureOf(bits);
  num_views_minus1 = bits.ReadUE();
  return SPL::EndOf(bits);
}

// The high profiles' part of 7.3.2.1.1: chroma format, bit depths and the sequence scaling matrices.
ParseResult H264HdrSeqParSet::ParseChromaFormat(BitstreamReader& bits) {
  separate_colour_plane_flag = 0;
  chroma_format_idc = bits.ReadUE();
  if (chroma_format_idc == 3) separate_colour_plane_flag = static_cast<uint8_t>(bits.ReadBit());
  bit_depth_luma_minus8 = bits.ReadUE();
  bit_depth_chroma_minus8 = bits.ReadUE();
  qpprime_y_zero_transform_bypass_flag = static_cast<uint8_t>(bits.ReadBit());
  seq_scaling_matrix_present_flag = static_cast<uint8_t>(bits.ReadBit());
  // Must come before the matrices, because chroma_format_idc sets the number of lists. Bit depths
  // of 8 to 12 are accepted.
  if (bits.error() || chroma_format_idc > 3 || bit_depth_luma_minus8 > 4 || bit_depth_chroma_minus8 > 4)
    return SPL::FailureOf(bits);
  if (!seq_scaling_matrix_present_flag) return ParseResult::kValid;
  // Six 4x4 lists come first, then the 8x8 ones: two normally, six for 4:4:4. List 6 is therefore
  // ScalingList8x8[0].
  const int lists = chroma_format_idc == 3 ? 12 : 8;
  for (int i = 0; i < lists; ++i) {
    seq_scaling_list_present_flag[i] = static_cast<uint8_t>(bits.ReadBit());
    // An absent list has no data and is not filled with a fallback here, so users of the matrices
    // must look at the present flag.
    if (!seq_scaling_list_present_flag[i]) continue;
    UseDefaultScalingMatrixFlag[i] =
        i < 6 ? ParseScalingList(bits, ScalingList4x4[i], 16) : ParseScalingList(bits, ScalingList8x8[i - 6], 64);
  }
  // Running dry inside a list is not reported here; the next error test in ParsePayload finds it.
  return ParseResult::kValid;
}

// E.1.1 vui_parameters().
ParseResult H264HdrSeqParSet::ParseVui(BitstreamReader& bits) {
  aspect_ratio_info_present_flag = static_cast<uint8_t>(bits.ReadBit());
  if (aspect_ratio_info_present_flag) {
    aspect_ratio_idc = bits.ReadBits(8);
    if (aspect_ratio_idc == 255) {  // Extended_SAR
      sar_width = bits.ReadBits(16);
      sar_height = bits.ReadBits(16);
    }
  }
  overscan_info_present_flag = static_cast<uint8_t>(bits.ReadBit());
  if (overscan_info_present_flag) overscan_appropriate_flag = static_cast<uint8_t>(bits.ReadBit());
  video_signal_type_present_flag = static_cast<uint8_t>(bits.ReadBit());
  if (video_signal_type_present_flag) {
    video_format = bits.ReadBits(3);
    video_full_range_flag = static_cast<uint8_t>(bits.ReadBit());
    colour_description_present_flag = static_cast<uint8_t>(bits.ReadBit());
    if (colour_description_present_flag) {
      colour_primaries = bits.ReadBits(8);
      transfer_characteristics = bits.ReadBits(8);
      matrix_coefficients = bits.ReadBits(8);
    }
  }
  chroma_loc_info_present_flag = static_cast<uint8_t>(bits.ReadBit());
  if (chroma_loc_info_present_flag) {
    chroma_sample_loc_type_top_field = bits.ReadUE();
    chroma_sample_loc_type_bottom_field = bits.ReadUE();
  }
  timing_info_present_flag = static_cast<uint8_t>(bits.ReadBit());
  if (timing_info_present_flag) {
    num_units_in_tick = bits.ReadBits(32);
    time_scale = bits.ReadBits(32);
    fixed_frame_rate_flag = static_cast<uint8_t>(bits.ReadBit());
  }
  nal_hrd_parameters_present_flag = static_cast<uint8_t>(bits.ReadBit());
  if (nal_hrd_parameters_present_flag) {
    // Parsed into a local first, so a failed parse leaves nal_hrd untouched.
    H264HrdParameters hrd;
    if (const ParseResult result = ParseHrd(bits, hrd); result != ParseResult::kValid) return result;
    nal_hrd = hrd;
  }
  vcl_hrd_parameters_present_flag = static_cast<uint8_t>(bits.ReadBit());
  if (vcl_hrd_parameters_present_flag) {
    H264HrdParameters hrd;
    if (const ParseResult result = ParseHrd(bits, hrd); result != ParseResult::kValid) return result;
    vcl_hrd = hrd;
  }
  // One flag serves both HRD sets and is in the stream when at least one of them is.
  if (nal_hrd_parameters_present_flag || vcl_hrd_parameters_present_flag)
    low_delay_hrd_flag = static_cast<uint8_t>(bits.ReadBit());
  pic_struct_present_flag = static_cast<uint8_t>(bits.ReadBit());
  bitstream_restriction_flag = static_cast<uint8_t>(bits.ReadBit());
  if (bitstream_restriction_flag) {
    motion_vectors_over_pic_boundaries_flag = static_cast<uint8_t>(bits.ReadBit());
    max_bytes_per_pic_denom = bits.ReadUE();
    max_bits_per_mb_denom = bits.ReadUE();
    log2_max_mv_length_horizontal = bits.ReadUE();
    log2_max_mv_length_vertical = bits.ReadUE();
    max_num_reorder_frames = bits.ReadUE();
    max_dec_frame_buffering = bits.ReadUE();
  }
  return ParseResult::kValid;  // the caller asks the reader whether it ran dry
}

// E.1.2 hrd_parameters().
ParseResult H264HdrSeqParSet::ParseHrd(BitstreamReader& bits, H264HrdParameters& hrd) {
  hrd.cpb_cnt_minus1 = bits.ReadUE();
  // Must be tested before the loop, which uses the count to index the arrays; i stays below
  // kMaxCpbCount.
  if (bits.error() || hrd.cpb_cnt_minus1 >= kMaxCpbCount) return SPL::FailureOf(bits);
  hrd.bit_rate_scale = bits.ReadBits(4);
  hrd.cpb_size_scale = bits.ReadBits(4);
  for (uint32_t i = 0; i <= hrd.cpb_cnt_minus1; ++i) {
    hrd.bit_rate_value_minus1[i] = bits.ReadUE();
    hrd.cpb_size_value_minus1[i] = bits.ReadUE();
    hrd.cbr_flag[i] = static_cast<uint8_t>(bits.ReadBit());
  }
  hrd.initial_cpb_removal_delay_length_minus1 = bits.ReadBits(5);
  hrd.cpb_removal_delay_length_minus1 = bits.ReadBits(5);
  hrd.dpb_output_delay_length_minus1 = bits.ReadBits(5);
  hrd.time_offset_length = bits.ReadBits(5);
  // Only malformed data is refused here; a reader that merely ran dry passes and is caught by the
  // error test in ParsePayload.
  return bits.malformed() ? ParseResult::kInvalid : ParseResult::kValid;
}

bool H264HdrPictParSet::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  return ParseWithStartCode(*this, data, size, kNalPps, [this](ParseResult result) { return Conclude(result); });
}

bool H264HdrPictParSet::ParseNalUnit(const uint8_t* nal, uint32_t size) {
  Reset();
  if (!nal || size == 0) return Conclude(ParseResult::kIncomplete);
  nal_ref_idc = (nal[0] >> 5) & 3;
  nal_unit_type = nal[0] & 0x1F;
  // The type is fixed here, while the rest follows the sequence parameter set: an empty unit or a
  // lone header byte is incomplete, and a wrong type or a set forbidden bit is invalid.
  if (nal_unit_type != kNalPps || (nal[0] & 0x80)) return Conclude(ParseResult::kInvalid);
  if (size < 2) return Conclude(ParseResult::kIncomplete);
  BitstreamReader bits(true);
  bits.SetData(nal + 1, size - 1);
  return Conclude(ParsePayload(bits));
}

// 7.3.2.2 up to redundant_pic_cnt_present_flag.
ParseResult H264HdrPictParSet::ParsePayload(BitstreamReader& bits) {
  pic_parameter_set_id = bits.ReadUE();
  seq_parameter_set_id = bits.ReadUE();
  entropy_coding_mode_flag = static_cast<uint8_t>(bits.ReadBit());
  bottom_field_pic_order_in_frame_present_flag = static_cast<uint8_t>(bits.ReadBit());
  const uint32_t groups_minus1 = bits.ReadUE();
  num_slice_groups_minus1 = static_cast<int32_t>(groups_minus1);
  if (groups_minus1 > 0 && !bits.error()) {
    // The slice group data is mostly discarded, but has to be consumed to reach the reference
    // counts behind it. Type 1 has no data of its own, and types above 6 read none here.
    const uint32_t map_type = bits.ReadUE();
    slice_group_map_type = static_cast<uint8_t>(map_type);
    // In 64 bits the added 1 cannot wrap to 0.
    const uint64_t groups = uint64_t{groups_minus1} + 1;
    // Each value read takes at least one bit, so the loops end once the reader runs dry.
    if (map_type == 0) {
      for (uint64_t i = 0; i < groups && !bits.error(); ++i) bits.ReadUE();  // run_length_minus1
    } else if (map_type == 2) {
      // The last group takes what the rectangles leave over and has none itself: three groups have
      // two pairs.
      for (uint64_t i = 0; i < groups_minus1 && !bits.error(); ++i) {
        bits.ReadUE();  // top_left
        bits.ReadUE();  // bottom_right
      }
    } else if (map_type >= 3 && map_type <= 5) {
      slice_group_change_direction_flag = static_cast<uint8_t>(bits.ReadBit());
      slice_group_change_rate_minus1 = bits.ReadUE();
    } else if (map_type == 6) {
      pic_size_in_map_units_minus1 = bits.ReadUE();
      // One group number follows per map unit, as wide as the group count needs: three or four
      // groups take 2 bits, five take 3.
      const uint32_t id_bits = CeilLog2(groups);
      // The 64-bit counter lets the inclusive comparison end even for the largest 32-bit size.
      for (uint64_t i = 0; i <= pic_size_in_map_units_minus1 && !bits.error(); ++i) bits.SkipBits(id_bits);
    }
  }
  num_ref_idx_l0_default_active_minus1 = bits.ReadUE();
  num_ref_idx_l1_default_active_minus1 = bits.ReadUE();
  weighted_pred_flag = static_cast<uint8_t>(bits.ReadBit());
  weighted_bipred_idc = static_cast<uint8_t>(bits.ReadBits(2));
  pic_init_qp_minus26 = bits.ReadSE();
  pic_init_qs_minus26 = bits.ReadSE();
  chroma_qp_index_offset = bits.ReadSE();
  deblocking_filter_control_present_flag = static_cast<uint8_t>(bits.ReadBit());
  constrained_intra_pred_flag = static_cast<uint8_t>(bits.ReadBit());
  redundant_pic_cnt_present_flag = static_cast<uint8_t>(bits.ReadBit());
  // The fields above are read without tests in between, so the reader is judged once here, after
  // the last one.
  return SPL::EndOf(bits);
}

}  // namespace SPL_H264
