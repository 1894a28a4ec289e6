/*
 * Turns consecutive slice headers into picture order counts and picture and frame boundaries.
 * Update compares a slice with previous_; a first slice goes through OrderCount and then
 * UpdateFrameStart, while a later slice of the same picture only clears the two flags. OrderCount
 * also advances the prev_ fields, so it must run once per picture, in stream order. previous_ is
 * replaced last, because the picture test and the IDR test both need the old header.
 */
#include "spl/h264/h264_picture_order.h"

#include <algorithm>
#include <limits>

namespace SPL_H264 {

void H264StateSlices::Reset() { *this = H264StateSlices(); }

void H264StateSlices::Update(const H264HdrSlice& slice, const H264HdrSeqParSet& sps) {
  // Leaving here keeps the flags, the count and previous_ as the last accepted slice set them.
  if (!sps.IsValid()) return;
  new_frame_ = false;
  new_picture_ = false;
  if (IsFirstSliceOfPicture(previous_, slice, sps)) {
    const int64_t count = OrderCount(slice, sps);
    picture_order_count_ = static_cast<int32_t>(
        std::clamp<int64_t>(count, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    new_picture_ = true;
    UpdateFrameStart(slice);
  }
  previous_ = slice;
}

// A field continues a frame only as the second, opposite-parity field of an unpaired first field with the same
// frame_num (0 after a first field with memory_management_control_operation 5, 7.4.3); an IDR field after a
// non-IDR picture always starts a frame.
void H264StateSlices::UpdateFrameStart(const H264HdrSlice& slice) {
  if (!slice.field_pic_flag) {
    new_frame_ = true;
    top_field_seen_ = bottom_field_seen_ = false;
  } else {
    const bool bottom = slice.bottom_field_flag;
    // Both parities are cleared once a pair is complete, so top, bottom, top with frame_num 5
    // gives a new frame, its second field, then another new frame.
    const bool waits_for_this_parity =
        bottom ? top_field_seen_ && !bottom_field_seen_ : bottom_field_seen_ && !top_field_seen_;
    const bool idr_after_non_idr = IsIdrPicture(slice) && previous_.IsValid() && !IsIdrPicture(previous_);
    if (waits_for_this_parity && last_frame_num_ == slice.frame_num && !idr_after_non_idr) {
      top_field_seen_ = bottom_field_seen_ = false;
    } else {
      new_frame_ = true;
      top_field_seen_ = !bottom;
      bottom_field_seen_ = bottom;
    }
  }
  last_frame_num_ = CarriesMmco5(slice) ? 0 : slice.frame_num;
}

// 8.2.1.1 to 8.2.1.3 for the first slice of a picture; also records what the next picture needs.
int64_t H264StateSlices::OrderCount(const H264HdrSlice& slice, const H264HdrSeqParSet& sps) {
  const bool idr = IsIdrPicture(slice);
  const bool reference = slice.nal_ref_idc != 0;
  const bool field = slice.field_pic_flag;
  const bool bottom = field && slice.bottom_field_flag;
  const int64_t max_frame_num = int64_t{1} << (sps.log2_max_frame_num_minus4 + 4);
  const int64_t frame_num = slice.frame_num;
  int64_t top = 0;
  int64_t bottom_count = 0;

  // What memory_management_control_operation 5 of the previous picture changes (8.2.1).
  if (prev_has_mmco5_) {
    prev_frame_num_offset_ = 0;
    prev_frame_num_ = 0;
  }

  int64_t frame_num_offset = 0;
  if (sps.pic_order_cnt_type == 0) {
    if (idr) {
      prev_pic_order_cnt_msb_ = 0;
      prev_pic_order_cnt_lsb_ = 0;
    }
    const int64_t max_lsb = int64_t{1} << (sps.log2_max_pic_order_cnt_lsb_minus4 + 4);
    const int64_t lsb = slice.pic_order_cnt_lsb;
    int64_t msb = prev_pic_order_cnt_msb_;
    // A jump of half the range means the lsb wrapped: with max_lsb 16 and msb 0, lsb 14 then 2
    // gives msb 16 and count 18. The other branch steps back across a wrap: msb 16, lsb 1 then 15
    // gives count 15.
    if (lsb < prev_pic_order_cnt_lsb_ && prev_pic_order_cnt_lsb_ - lsb >= max_lsb / 2)
      msb += max_lsb;
    else if (lsb > prev_pic_order_cnt_lsb_ && lsb - prev_pic_order_cnt_lsb_ > max_lsb / 2)
      msb -= max_lsb;
    if (!bottom) top = msb + lsb;
    if (!field) bottom_count = top + slice.delta_pic_order_cnt_bottom;
    if (bottom) bottom_count = msb + lsb;
    // Only reference pictures move the base, so losing a non-reference picture leaves later type 0
    // counts unchanged.
    if (reference) {
      prev_pic_order_cnt_msb_ = msb;
      prev_pic_order_cnt_lsb_ = lsb;
    }
  } else {
    // A frame_num below the previous one has wrapped: with max_frame_num 16, 15 then 0 adds 16.
    if (!idr) frame_num_offset = prev_frame_num_offset_ + (prev_frame_num_ > frame_num ? max_frame_num : 0);
    if (sps.pic_order_cnt_type == 1) {
      const int64_t cycle = sps.num_ref_frames_in_pic_order_cnt_cycle;
      const int64_t stored = std::min<int64_t>(cycle, kMaxStoredRefFrameOffsets);
      // Stays zero for an empty cycle, which keeps the divisions below from dividing by zero.
      int64_t abs_frame_num = cycle != 0 ? frame_num_offset + frame_num : 0;
      if (!reference && abs_frame_num > 0) --abs_frame_num;
      int64_t expected_delta_per_cycle = 0;
      for (int64_t i = 0; i < stored; ++i) expected_delta_per_cycle += sps.offset_for_ref_frame[i];
      int64_t expected = 0;
      if (abs_frame_num > 0) {
        // With offsets 2 and 4, abs_frame_num 5 gives cycle_count 2 and in_cycle 0, so expected is
        // 2 * 6 + 2 = 14.
        const int64_t cycle_count = (abs_frame_num - 1) / cycle;
        const int64_t in_cycle = (abs_frame_num - 1) % cycle;
        expected = cycle_count * expected_delta_per_cycle;
        for (int64_t i = 0; i <= std::min(in_cycle, stored - 1); ++i) expected += sps.offset_for_ref_frame[i];
      }
      if (!reference) expected += sps.offset_for_non_ref_pic;
      if (!field) {
        top = expected + slice.delta_pic_order_cnt[0];
        bottom_count = top + sps.offset_for_top_to_bottom_field + slice.delta_pic_order_cnt[1];
      } else if (!bottom) {
        top = expected + slice.delta_pic_order_cnt[0];
      } else {
        bottom_count = expected + sps.offset_for_top_to_bottom_field + slice.delta_pic_order_cnt[0];
      }
    } else {
      // Counts follow decoding order: at offset 0, frame_num 3 gives 6 for a reference picture, 5
      // otherwise.
      const int64_t temp = idr ? 0 : 2 * (frame_num_offset + frame_num) - (reference ? 0 : 1);
      top = bottom_count = temp;
    }
    prev_frame_num_ = frame_num;
    prev_frame_num_offset_ = frame_num_offset;
  }

  const int64_t count = !field ? std::min(top, bottom_count) : bottom ? bottom_count : top;
  prev_has_mmco5_ = CarriesMmco5(slice);
  if (!prev_has_mmco5_) return count;
  // Once memory_management_control_operation 5 is decoded the picture's counts are relative to itself
  // (tempPicOrderCnt, 8.2.1): it is the origin of the pictures after it and follows every picture before it.
  if (sps.pic_order_cnt_type == 0) {
    // Overrides the base stored above: a frame with top 20 and bottom 18 has count 18 and leaves
    // lsb 2.
    prev_pic_order_cnt_msb_ = 0;
    prev_pic_order_cnt_lsb_ = bottom ? 0 : top - count;
  }
  return 0;
}

}  // namespace SPL_H264
