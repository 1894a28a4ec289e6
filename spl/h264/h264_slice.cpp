/*
 * Turns the bytes of a slice NAL unit into slice header fields, and reads the small delimiter,
 * filler and prefix units. The two slice entry points differ in how they find parameter sets:
 * Parse() matches a start code and looks the sets up by id in maps, ParseNalUnit() takes one given
 * pair and compares ids. Both end in ParseFields(), which walks the header in bit order and hands
 * the variable-length parts to three helpers. The NAL header fields must be set before that walk,
 * because they decide which syntax elements are present. The free functions at namespace level
 * then answer picture-level questions from the parsed fields.
 */
#include "spl/h264/h264_slice.h"

#include "spl/h264/h264_nal.h"

namespace SPL_H264 {
namespace {

using SPL::BitstreamReader;
using SPL::ParseResult;

// slice_type sets (7.4.3, Table 7-6); 10 belongs to none of them.
bool IsPOrSp(uint8_t t) { return t == 0 || t == 3 || t == 5 || t == 8; }
bool IsB(uint8_t t) { return t == 1 || t == 6; }
bool IsIOrSi(uint8_t t) { return t == 2 || t == 4 || t == 7 || t == 9; }
bool IsSp(uint8_t t) { return t == 3 || t == 8; }
bool IsSpOrSi(uint8_t t) { return t == 3 || t == 4 || t == 8 || t == 9; }

// The loops below stop with fewer than four bits left: a slice cut there waits for more bytes.
constexpr int64_t kLoopReserveBits = 4;

// Guards loops whose length the stream decides. `result` is written only when the answer is true,
// so callers may declare it without a value and must not read it after false. With 3 bits left the
// answer is kIncomplete, even if those bits could hold a short closing code.
bool LoopMustStop(const BitstreamReader& bits, ParseResult& result) {
  if (bits.error()) {
    result = SPL::FailureOf(bits);
    return true;
  }
  if (bits.GetBitsLeft() < kLoopReserveBits) {
    result = ParseResult::kIncomplete;
    return true;
  }
  return false;
}

}  // namespace

bool IsIdrPicture(const H264HdrSlice& slice) {
  // For type 20 this needs non_idr_flag from the MVC header extension, so that extension must be
  // read before the slice header.
  return slice.nal_unit_type == kNalIdrSlice || (slice.nal_unit_type == kNalSliceExtension && !slice.non_idr_flag);
}

bool CarriesMmco5(const H264HdrSlice& slice) { return slice.has_mmco5 && slice.nal_ref_idc != 0; }

bool ResetsPictureOrder(const H264HdrSlice& slice) { return IsIdrPicture(slice) || CarriesMmco5(slice); }

bool H264HdrSlice::Parse(const uint8_t*, uint32_t) {
  Reset();
  return Conclude(ParseResult::kInvalid);
}

bool H264HdrSlice::Parse(const uint8_t* data, uint32_t size, const H264SeqParSetMap& sps, const H264PictParSetMap& pps,
                         const H264SeqParSetMap* subset_sps) {
  Reset();
  NalStart start;
  const ParseResult result = MatchStartCode(data, size, start, {kNalSlice, kNalIdrSlice, kNalSliceExtension});
  // Stored before the result is tested, so start_code_length is assigned on a failed match too,
  // while nal_ref_idc and nal_unit_type are assigned only after a valid one.
  start_code_length = start.start_code_length;
  const uint8_t type = start.nal_unit_type;
  if (result != ParseResult::kValid) return Conclude(result);
  nal_ref_idc = start.nal_ref_idc;
  nal_unit_type = type;

  view_id = kNoViewId;
  BitstreamReader bits(true);
  // The reader starts after the start code and the one-byte NAL header. With a 3-byte start code
  // and size 20 it gets 16 bytes from data + 4. The subtraction relies on the valid match above
  // for a size that covers both.
  bits.SetData(data + start_code_length + 1, size - start_code_length - 1);
  if (type == kNalSliceExtension) {
    // H.7.3.1.1 nal_unit_header_mvc_extension(); the SVC form is not read.
    svc_extension_flag = static_cast<uint8_t>(bits.ReadBit());
    if (svc_extension_flag) return Conclude(SPL::FailureOf(bits));
    non_idr_flag = static_cast<uint8_t>(bits.ReadBit());
    bits.SkipBits(6);  // priority_id
    // Ten bits give at most 1023, so a view_id that was read cannot equal kNoViewId. The extension
    // takes 1 + 1 + 6 + 10 + 6 = 24 bits, which leaves the reader at the first bit of the slice
    // header.
    view_id = static_cast<uint16_t>(bits.ReadBits(10));
    bits.SkipBits(6);  // temporal_id, anchor_pic_flag, inter_view_flag, reserved_one_bit
  }
  const H264SeqParSetMap& sps_map = type == kNalSliceExtension && subset_sps ? *subset_sps : sps;
  return Conclude(ParseSliceHeader(bits, sps_map, pps));
}

bool H264HdrSlice::ParseNalUnit(const uint8_t* nal, uint32_t size, const H264HdrSeqParSet& sps,
                                const H264HdrPictParSet& pps) {
  if (!nal || size == 0) return false;
  const uint8_t type = nal[0] & 0x1F;
  // These two early returns come before Reset(), so offering a NAL unit of another type leaves the
  // earlier slice as it was. H264ParserConsumer::ParseNAL() offers units here first, whatever
  // their type.
  if (type != kNalSlice && type != kNalIdrSlice) return false;
  Reset();
  if (nal[0] & 0x80) return Conclude(ParseResult::kInvalid);
  if (size < 2) return Conclude(ParseResult::kIncomplete);
  // A header byte of 0x65 gives nal_ref_idc 3 here and type 5 above. The top bit,
  // forbidden_zero_bit, was already required to be 0.
  nal_ref_idc = (nal[0] >> 5) & 3;
  nal_unit_type = type;
  view_id = kNoViewId;
  BitstreamReader bits(true);
  bits.SetData(nal + 1, size - 1);
  first_mb_in_slice = bits.ReadUE();
  const uint32_t type_value = bits.ReadUE();
  slice_type = static_cast<uint8_t>(type_value);
  if (bits.error() || type_value > 10) return Conclude(SPL::FailureOf(bits));
  pic_parameter_set_id = bits.ReadUE();
  if (bits.error()) return Conclude(SPL::FailureOf(bits));
  // No map is searched here: the slice must name the given picture set, and that set must name the
  // given sequence set. Otherwise the fields that follow would be read with the wrong widths and
  // conditions.
  if (pic_parameter_set_id != pps.pic_parameter_set_id || pps.seq_parameter_set_id != sps.seq_parameter_set_id)
    return Conclude(ParseResult::kInvalid);
  return Conclude(ParseFields(bits, sps, pps));
}

ParseResult H264HdrSlice::ParseSliceHeader(BitstreamReader& bits, const H264SeqParSetMap& sps_map,
                                           const H264PictParSetMap& pps_map) {
  if (bits.error()) return SPL::FailureOf(bits);
  first_mb_in_slice = bits.ReadUE();
  const uint32_t type_value = bits.ReadUE();
  slice_type = static_cast<uint8_t>(type_value);
  // The test uses the full 32-bit value because the stored field is narrower: 261 would be kept as
  // 5, a legal type, yet it is refused here.
  if (bits.error() || type_value > 10) return SPL::FailureOf(bits);
  pic_parameter_set_id = bits.ReadUE();
  if (bits.error()) return SPL::FailureOf(bits);
  const auto pps = pps_map.find(static_cast<uint16_t>(pic_parameter_set_id));
  // The map key has 16 bits but the id read has 32. An id of 65536 is looked up as 0, and
  // comparing it with the id inside the stored set turns that false match away.
  if (pps == pps_map.end() || pps->second.pic_parameter_set_id != pic_parameter_set_id) return ParseResult::kInvalid;
  const uint32_t sps_id = pps->second.seq_parameter_set_id;
  // The sequence set is looked up when the slice is parsed, so a picture set may be stored before
  // the sequence set it names, and a resent sequence set takes effect with the next slice.
  const auto sps = sps_map.find(static_cast<uint16_t>(sps_id));
  if (sps == sps_map.end() || sps->second.seq_parameter_set_id != sps_id) return ParseResult::kInvalid;
  return ParseFields(bits, sps->second, pps->second);
}

// slice_header() from frame_num to the deblocking filter fields.
ParseResult H264HdrSlice::ParseFields(BitstreamReader& bits, const H264HdrSeqParSet& sps,
                                      const H264HdrPictParSet& pps) {
  // 7.3.3: the three colour planes of a picture are slices of one picture, told apart by colour_plane_id.
  colour_plane_id = 0;
  has_mmco5 = 0;  // only a reference slice carries dec_ref_pic_marking(); another one resets no order
  if (sps.separate_colour_plane_flag && sps.chroma_format_idc == 3)
    colour_plane_id = static_cast<uint8_t>(bits.ReadBits(2));
  // The width comes from the sequence set: log2_max_frame_num_minus4 of 0 means 4 bits, so
  // frame_num runs from 0 to 15. A wrong set would shift the fields after it.
  frame_num = bits.ReadBits(sps.log2_max_frame_num_minus4 + 4);
  field_pic_flag = 0;
  bottom_field_flag = 0;
  if (!sps.frame_mbs_only_flag) {
    field_pic_flag = static_cast<uint8_t>(bits.ReadBit());
    if (field_pic_flag) bottom_field_flag = static_cast<uint8_t>(bits.ReadBit());
  }
  idr_pic_id = 0;
  if (IsIdrPicture(*this)) {
    idr_pic_id = bits.ReadUE();
    // This zero holds for order count types 1 and 2; with type 0 the value read just below
    // replaces it.
    pic_order_cnt_lsb = 0;
  }
  // The bottom delta relates the two fields of one frame, so it is coded only when the slice
  // belongs to a frame and not to a single field.
  const bool frame_with_bottom_delta = pps.bottom_field_pic_order_in_frame_present_flag && !field_pic_flag;
  if (sps.pic_order_cnt_type == 0) {
    pic_order_cnt_lsb = bits.ReadBits(sps.log2_max_pic_order_cnt_lsb_minus4 + 4);
    delta_pic_order_cnt_bottom = frame_with_bottom_delta ? bits.ReadSE() : 0;
  }
  if (sps.pic_order_cnt_type == 1 && !sps.delta_pic_order_always_zero_flag) {
    delta_pic_order_cnt[0] = bits.ReadSE();
    if (frame_with_bottom_delta) delta_pic_order_cnt[1] = bits.ReadSE();
  }
  if (pps.redundant_pic_cnt_present_flag) redundant_pic_cnt = bits.ReadUE();
  if (IsB(slice_type)) direct_spatial_mv_pred_flag = static_cast<uint8_t>(bits.ReadBit());
  // The picture set's defaults go in first and an override replaces them. With a default of 2 and
  // an override of 0, a P slice has one list 0 entry. ParsePredWeightTable() counts its entries
  // from these values, so they must be final before it runs.
  num_ref_idx_l0_active_minus1 = pps.num_ref_idx_l0_default_active_minus1;
  num_ref_idx_l1_active_minus1 = pps.num_ref_idx_l1_default_active_minus1;
  if (IsPOrSp(slice_type) || IsB(slice_type)) {
    num_ref_idx_active_override_flag = static_cast<uint8_t>(bits.ReadBit());
    if (num_ref_idx_active_override_flag) {
      num_ref_idx_l0_active_minus1 = bits.ReadUE();
      if (IsB(slice_type)) num_ref_idx_l1_active_minus1 = bits.ReadUE();
    }
  }
  if (const ParseResult result = ParseRefPicListModification(bits); result != ParseResult::kValid) return result;
  // Only bipred mode 1 puts a table in the stream; mode 2 derives its weights, so reading a table
  // for it would eat the bits of later fields.
  if ((pps.weighted_pred_flag && IsPOrSp(slice_type)) || (pps.weighted_bipred_idc == 1 && IsB(slice_type))) {
    if (const ParseResult result = ParsePredWeightTable(bits, sps); result != ParseResult::kValid) return result;
  }
  if (nal_ref_idc != 0) {
    if (const ParseResult result = ParseDecRefPicMarking(bits); result != ParseResult::kValid) return result;
  }
  if (pps.entropy_coding_mode_flag && !IsIOrSi(slice_type)) cabac_init_idc = bits.ReadUE();
  slice_qp_delta = bits.ReadSE();
  if (IsSp(slice_type)) sp_for_switch_flag = static_cast<uint8_t>(bits.ReadBit());
  if (IsSpOrSi(slice_type)) slice_qs_delta = static_cast<int8_t>(bits.ReadSE());
  if (pps.deblocking_filter_control_present_flag) {
    disable_deblocking_filter_idc = bits.ReadUE();
    // A value of 1 switches the filter off, and then no offsets are coded.
    if (disable_deblocking_filter_idc != 1) {
      slice_alpha_c0_offset_div2 = bits.ReadSE();
      slice_beta_offset_div2 = bits.ReadSE();
    }
  }
  // Most reads above are not checked one by one; the reader's state at the end decides the result.
  return SPL::EndOf(bits);
}

// 7.3.3.1 and H.7.3.3.1.1.
ParseResult H264HdrSlice::ParseRefPicListModification(BitstreamReader& bits) {
  if (IsIOrSi(slice_type)) return ParseResult::kValid;
  const auto parse_list = [&](uint8_t& flag) {
    flag = static_cast<uint8_t>(bits.ReadBit());
    if (!flag) return ParseResult::kValid;
    for (;;) {
      ParseResult result;
      if (LoopMustStop(bits, result)) return result;
      // Kept in full width for the comparisons: 259 is stored as 3 but does not end the list.
      // After a list that ends normally the stored field is 3.
      const uint32_t idc = bits.ReadUE();
      modification_of_pic_nums_idc = static_cast<uint8_t>(idc);
      if (idc == 3) return ParseResult::kValid;
      if (idc == 0 || idc == 1) abs_diff_pic_num_minus1 = static_cast<uint8_t>(bits.ReadUE());
      if (idc == 2) long_term_pic_num = static_cast<uint8_t>(bits.ReadUE());
      if (nal_unit_type == kNalSliceExtension && (idc == 4 || idc == 5)) bits.ReadUE();  // abs_diff_view_idx_minus1
    }
  };
  if (const ParseResult result = parse_list(ref_pic_list_modification_flag_l0); result != ParseResult::kValid)
    return result;
  if (IsB(slice_type)) return parse_list(ref_pic_list_modification_flag_l1);
  return ParseResult::kValid;
}

// 7.3.3.2; only the two denominators are kept.
ParseResult H264HdrSlice::ParsePredWeightTable(BitstreamReader& bits, const H264HdrSeqParSet& sps) {
  const bool chroma = ChromaArrayType(sps) != 0;
  luma_log2_weight_denom = static_cast<uint8_t>(bits.ReadUE());
  if (chroma) chroma_log2_weight_denom = static_cast<uint8_t>(bits.ReadUE());
  const auto parse_list = [&](uint64_t entries) {
    // The count is 64 bits wide because the override is not range-checked: 0xFFFFFFFF + 1 would
    // wrap to 0 in 32 bits. With so large a count, LoopMustStop() ends the loop when the data runs
    // out.
    for (uint64_t i = 0; i < entries; ++i) {
      ParseResult result;
      if (LoopMustStop(bits, result)) return result;
      if (bits.ReadBit()) {  // luma_weight_lX_flag
        bits.ReadSE();
        bits.ReadSE();
      }
      if (chroma && bits.ReadBit()) {  // chroma_weight_lX_flag
        // A weight and an offset for each of the two chroma components, read only to move past
        // them.
        for (int j = 0; j < 4; ++j) bits.ReadSE();
      }
    }
    return ParseResult::kValid;
  };
  if (const ParseResult result = parse_list(uint64_t{num_ref_idx_l0_active_minus1} + 1); result != ParseResult::kValid)
    return result;
  if (!IsB(slice_type)) return ParseResult::kValid;
  ParseResult result;
  if (LoopMustStop(bits, result)) return result;
  return parse_list(uint64_t{num_ref_idx_l1_active_minus1} + 1);
}

// 7.3.3.3.
ParseResult H264HdrSlice::ParseDecRefPicMarking(BitstreamReader& bits) {
  if (IsIdrPicture(*this)) {
    no_output_of_prior_pics_flag = static_cast<uint8_t>(bits.ReadBit());
    long_term_reference_flag = static_cast<uint8_t>(bits.ReadBit());
    return ParseResult::kValid;
  }
  adaptive_ref_pic_marking_mode_flag = static_cast<uint8_t>(bits.ReadBit());
  if (!adaptive_ref_pic_marking_mode_flag) return ParseResult::kValid;
  for (;;) {
    ParseResult result;
    if (LoopMustStop(bits, result)) return result;
    const uint8_t operation = static_cast<uint8_t>(bits.ReadUE());
    if (operation == 0) return ParseResult::kValid;
    // Operation 3 matches this test and the one for long_term_frame_idx, so it consumes two values
    // in that order.
    if (operation == 1 || operation == 3) bits.ReadUE();  // difference_of_pic_nums_minus1
    if (operation == 2) bits.ReadUE();                    // long_term_pic_num
    if (operation == 3 || operation == 6) bits.ReadUE();  // long_term_frame_idx
    if (operation == 4) bits.ReadUE();                    // max_long_term_frame_idx_plus1
    if (operation == 5) has_mmco5 = 1;
  }
}

// Compares the two slices field by field, and one difference is enough. The tests are symmetric,
// so swapping the slices gives the same answer. `sps` should be the set both slices were parsed
// with, since its order count type selects the fields compared last.
bool IsFirstSliceOfPicture(const H264HdrSlice& a, const H264HdrSlice& b, const H264HdrSeqParSet& sps) {
  if (!a.IsValid() || !b.IsValid() || !sps.IsValid()) return true;
  const bool a_idr = IsIdrPicture(a);
  const bool b_idr = IsIdrPicture(b);
  if (a_idr != b_idr) return true;
  if (a_idr && a.idr_pic_id != b.idr_pic_id) return true;
  if (a.pic_parameter_set_id != b.pic_parameter_set_id || a.frame_num != b.frame_num ||
      a.field_pic_flag != b.field_pic_flag)
    return true;
  if (a.field_pic_flag && a.bottom_field_flag != b.bottom_field_flag) return true;
  // Only zero against non-zero counts: nal_ref_idc 1 and 3 may share a picture, 0 and 1 may not.
  if ((a.nal_ref_idc == 0) != (b.nal_ref_idc == 0)) return true;
  if (sps.pic_order_cnt_type == 0 &&
      (a.pic_order_cnt_lsb != b.pic_order_cnt_lsb || a.delta_pic_order_cnt_bottom != b.delta_pic_order_cnt_bottom))
    return true;
  if (sps.pic_order_cnt_type == 1 &&
      (a.delta_pic_order_cnt[0] != b.delta_pic_order_cnt[0] || a.delta_pic_order_cnt[1] != b.delta_pic_order_cnt[1]))
    return true;
  return false;
}

bool H264HdrAccessUD::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  NalStart start;
  const ParseResult result = MatchStartCode(data, size, start, {kNalAud, kNalDelimiterMvc});
  start_code_length = start.start_code_length;
  nal_unit_type = start.nal_unit_type;
  return Conclude(result);
}

bool H264HdrFiller::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  NalStart start;
  const ParseResult result = MatchStartCode(data, size, start, {kNalFiller});
  start_code_length = start.start_code_length;
  return Conclude(result);
}

bool H264HdrPrefix::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  NalStart start;
  const ParseResult result = MatchStartCode(data, size, start, {kNalPrefix});
  start_code_length = start.start_code_length;
  if (result != ParseResult::kValid) return Conclude(result);
  // Eight bytes cover a 4-byte start code, the NAL header and the 3-byte extension. After a 3-byte
  // start code this waits for one byte beyond the extension.
  if (size < 8) return Conclude(ParseResult::kIncomplete);
  view_id = kNoViewId;
  BitstreamReader bits(true);
  bits.SetData(data + start_code_length + 1, size - start_code_length - 1);
  if (bits.ReadBit()) return Conclude(SPL::FailureOf(bits));  // svc_extension_flag: the SVC form is not read
  bits.SkipBits(7);                                           // non_idr_flag, priority_id
  view_id = static_cast<uint16_t>(bits.ReadBits(10));
  return Conclude(SPL::EndOf(bits));
}

}  // namespace SPL_H264
