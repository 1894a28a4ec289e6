// H.264 slice headers (ISO/IEC 14496-10 7.3.3, H.7.3.1.1) up to the deblocking fields, parsed against the stored
// parameter sets, and the small NAL units: access unit delimiter, filler data and prefix NAL unit.
#pragma once

#include <cstdint>

#include "spl/core/header.h"
#include "spl/h264/h264_parameter_sets.h"

namespace SPL_H264 {

inline constexpr uint16_t kNoViewId = 0xFFFF;

class H264HdrSlice : public SPL::BaseHeaderSimple {
 public:
  // Without parameter sets a slice cannot be read: the header is not valid.
  virtual bool Parse(const uint8_t* data, uint32_t size);
  // data starts at a start code. Slices of nal_unit_type 1 and 5 use `sps`; type 20 (MVC) uses `subset_sps`
  // when given, else `sps`.
  bool Parse(const uint8_t* data, uint32_t size, const H264SeqParSetMap& sps, const H264PictParSetMap& pps,
             const H264SeqParSetMap* subset_sps = nullptr);
  // A NAL unit of type 1 or 5 without start code, against one pair of parameter sets; for other types the
  // answer is false and the flags stay as they were.
  bool ParseNalUnit(const uint8_t* nal, uint32_t size, const H264HdrSeqParSet& sps, const H264HdrPictParSet& pps);

  uint8_t start_code_length = 0;
  uint8_t nal_ref_idc = 0;
  uint8_t nal_unit_type = 0;
  uint32_t first_mb_in_slice = 0;
  uint8_t slice_type = 0;  // 0 to 10
  uint32_t pic_parameter_set_id = 0;
  uint8_t colour_plane_id = 0;  // 0 to 2 with separate colour planes, else 0
  uint32_t frame_num = 0;
  uint8_t field_pic_flag = 0;
  uint8_t bottom_field_flag = 0;
  uint32_t idr_pic_id = 0;
  uint32_t pic_order_cnt_lsb = 0;  // 0 after an IDR slice; otherwise written only with pic_order_cnt_type 0
  int32_t delta_pic_order_cnt_bottom = 0;
  int32_t delta_pic_order_cnt[2] = {};
  uint32_t redundant_pic_cnt = 0;
  uint8_t direct_spatial_mv_pred_flag = 0;
  uint8_t num_ref_idx_active_override_flag = 0;
  uint32_t num_ref_idx_l0_active_minus1 = 0;
  uint32_t num_ref_idx_l1_active_minus1 = 0;
  uint8_t ref_pic_list_modification_flag_l0 = 0;
  uint8_t modification_of_pic_nums_idc = 0;  // the last values read, low 8 bits
  uint8_t abs_diff_pic_num_minus1 = 0;
  uint8_t long_term_pic_num = 0;
  uint8_t ref_pic_list_modification_flag_l1 = 0;
  uint8_t luma_log2_weight_denom = 0;
  uint8_t chroma_log2_weight_denom = 0;
  uint8_t no_output_of_prior_pics_flag = 0;
  uint8_t long_term_reference_flag = 0;
  uint8_t adaptive_ref_pic_marking_mode_flag = 0;
  uint32_t cabac_init_idc = 0;
  int32_t slice_qp_delta = 0;
  uint8_t sp_for_switch_flag = 0;
  int8_t slice_qs_delta = 0;
  uint32_t disable_deblocking_filter_idc = 0;
  int32_t slice_alpha_c0_offset_div2 = 0;
  int32_t slice_beta_offset_div2 = 0;
  uint8_t has_mmco5 = 0;  // memory_management_control_operation 5 was read
  uint8_t svc_extension_flag = 0;
  uint8_t non_idr_flag = 0;
  uint16_t view_id = kNoViewId;

 private:
  SPL::ParseResult ParseSliceHeader(SPL::BitstreamReader& bits, const H264SeqParSetMap& sps_map,
                                    const H264PictParSetMap& pps_map);
  SPL::ParseResult ParseFields(SPL::BitstreamReader& bits, const H264HdrSeqParSet& sps, const H264HdrPictParSet& pps);
  SPL::ParseResult ParseRefPicListModification(SPL::BitstreamReader& bits);
  SPL::ParseResult ParsePredWeightTable(SPL::BitstreamReader& bits, const H264HdrSeqParSet& sps);
  SPL::ParseResult ParseDecRefPicMarking(SPL::BitstreamReader& bits);
};

// IdrPicFlag: nal_unit_type 5, or 20 with non_idr_flag 0.
bool IsIdrPicture(const H264HdrSlice& slice);

// The reference marking of a reference picture holds memory_management_control_operation 5: once decoded, the
// picture counts as frame_num 0 and its order counts are relative to itself (7.4.3, 8.2.1).
bool CarriesMmco5(const H264HdrSlice& slice);

// The picture is shown after every picture before it and is the origin of the order counts after it: an IDR
// picture, or one that carries memory_management_control_operation 5.
bool ResetsPictureOrder(const H264HdrSlice& slice);

// Whether `current` starts a new primary coded picture after `previous` (7.4.1.2.4); true when either slice
// or the sequence parameter set is not valid.
bool IsFirstSliceOfPicture(const H264HdrSlice& previous, const H264HdrSlice& current, const H264HdrSeqParSet& sps);

// Access unit delimiter (nal_unit_type 9, also 24); primary_pic_type is not read.
class H264HdrAccessUD : public SPL::BaseHeaderSimple {
 public:
  bool Parse(const uint8_t* data, uint32_t size);
  uint8_t start_code_length = 0;
  uint8_t nal_unit_type = 0;
};

class H264HdrFiller : public SPL::BaseHeaderSimple {
 public:
  bool Parse(const uint8_t* data, uint32_t size);
  uint8_t start_code_length = 0;
};

// Prefix NAL unit (nal_unit_type 14) with its MVC header extension.
class H264HdrPrefix : public SPL::BaseHeaderSimple {
 public:
  bool Parse(const uint8_t* data, uint32_t size);
  uint8_t start_code_length = 0;
  uint16_t view_id = kNoViewId;
};

}  // namespace SPL_H264
