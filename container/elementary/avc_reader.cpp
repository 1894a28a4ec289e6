/*
 * Splits an H.264 byte stream into NAL units and packs them into blocks, one coded picture per
 * block, with start codes replaced by lengths. Reading goes through a window over the file: Fill
 * loads it, NextNal finds the unit at position_ without consuming it, and the caller steps on by
 * nal.advance. SelectTitle has to succeed first, because slice parsing, timing and FillFormat all
 * use the parameter sets it parses. ReadAccessUnit turns picture order counts into times with
 * order_, base_ and largest_, which Rewind resets along with the window.
 */
#include "container/elementary/avc_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "container/result_codes.h"
#include "spl/h264/h264_frame_rect.h"
#include "spl/h264/h264_nal.h"
#include "spl/h264/h264_slice.h"
#include "util/status.h"

namespace qva::elementary {
namespace {

// Both parameter sets must turn up within this many units from the start of the file. A stream of
// AUD, SPS, PPS is settled after three.
constexpr uint32_t kParameterSetSearchUnits = 5;
// Must agree with the 0xFF byte in DecoderConfiguration, whose low two bits tell the decoder that
// lengths take four bytes.
constexpr uint32_t kLengthPrefix = 4;
constexpr uint32_t kExtendedSar = 255;

// Sample aspect ratios of ITU-T H.264 Table E-1, by aspect_ratio_idc 1 to 16.
constexpr uint16_t kSampleAspect[17][2] = {{0, 0},   {1, 1},    {12, 11}, {10, 11}, {16, 11}, {40, 33},
                                           {24, 11}, {20, 11},  {32, 11}, {80, 33}, {18, 11}, {15, 11},
                                           {64, 33}, {160, 99}, {4, 3},   {3, 2},   {2, 1}};

// Types 1 and 5 are whole slices, 2 to 4 are the data partitions of a slice.
bool IsSlice(uint8_t type) { return type >= 1 && type <= 5; }

}  // namespace

int32_t AvcReader::Close() {
  int32_t result = file_ ? utilFileClose(file_) : 0;
  // Cleared so that a second Close returns 0 instead of closing the file twice.
  file_ = nullptr;
  return result;
}

// Loads the window from window_offset_ and starts at its front. Near the end of the file fewer
// bytes than kWindowBytes arrive, and fill_ holds the true number. Pointers from an earlier
// NextNal are no longer valid afterwards.
int32_t AvcReader::Fill() {
  if (window_.empty()) window_.resize(kWindowBytes);
  uint32_t done = 0;
  if (utilFileSeek(file_, static_cast<int64_t>(window_offset_), 0, nullptr) != 0 ||
      utilFileRead(file_, window_.data(), kWindowBytes, &done) != 0)
    return status::kFailure;
  fill_ = done;
  position_ = 0;
  return 0;
}

void AvcReader::Rewind() {
  window_offset_ = 0;
  // An empty window makes the next NextNal load from the file start; position_ must be 0 as well,
  // since sliding adds it to the offset.
  fill_ = 0;
  position_ = 0;
  pictures_ = 0;
  order_.Reset();
  base_ = 0;
  // Chosen so that the first IDR frame lands on 0: ReadAccessUnit adds largest_ + 2 to base_.
  largest_ = -2;
  first_idr_ = true;
}

// Calling this again without adding nal.advance returns the same unit. The window may slide once
// per call; after that the unit starts at the front, so if it still does not fit, it is longer
// than the window.
int32_t AvcReader::NextNal(Nal& nal) {
  for (bool slid = false;; slid = true) {
    const uint8_t* begin = window_.data() + position_;
    const uint8_t* end = window_.data() + fill_;
    const bool reaches_end_of_file = window_offset_ + fill_ >= file_size_;
    auto slide = [&] {
      window_offset_ += position_;
      return Fill();
    };
    const uint8_t* p = begin;
    while (p < end && *p == 0) ++p;
    if (p == end) {
      // Only zeros are left: the stream has ended, unless the window stops before the file does.
      if (reaches_end_of_file) return QVA_ERR_END_OF_STREAM;
      if (slid) return QVA_ERR_BUFFER_TOO_SMALL;
      if (int32_t e = slide(); e != 0) return e;
      continue;
    }
    // At least two zeros and then a 1 are required, which covers start codes of three and four
    // bytes as well as extra zero padding.
    if (*p != 1 || p - begin < 2) return status::kFailure;
    const uint8_t* unit = p + 1;
    const uint8_t* stop = end;
    for (const uint8_t* q = unit; q < end;) {
      q = static_cast<const uint8_t*>(std::memchr(q, 0, static_cast<size_t>(end - q)));
      if (!q || q + 3 > end) break;
      // H.264 escapes these patterns inside a unit, so they mark its end. In 00 00 01 67 42 00 00
      // 01 68 the unit is 67 42, with size 2 and advance 5.
      if (q[1] == 0 && (q[2] == 0 || q[2] == 1)) {
        stop = q;
        break;
      }
      ++q;
    }
    if (stop == end && !reaches_end_of_file) {
      // The unit runs past the window: read on from its start, once.
      if (slid) return QVA_ERR_BUFFER_TOO_SMALL;
      if (int32_t e = slide(); e != 0) return e;
      continue;
    }
    nal = {unit, static_cast<uint32_t>(stop - unit), static_cast<uint32_t>(stop - begin)};
    // Empty units are refused, so callers may read the header byte at nal.data[0] without a test.
    return nal.size == 0 ? status::kFailure : 0;
  }
}

int32_t AvcReader::SelectTitle() {
  Rewind();
  sps_nal_.clear();
  pps_nal_.clear();
  for (uint32_t i = 0; i < kParameterSetSearchUnits && (sps_nal_.empty() || pps_nal_.empty()); ++i) {
    Nal nal;
    // Running out of units before both sets are found means that the title is unusable, so the end
    // of the stream becomes a failure here.
    if (int32_t e = NextNal(nal); e != 0) return e == QVA_ERR_END_OF_STREAM ? status::kFailure : e;
    const uint8_t type = nal.data[0] & 0x1F;
    if (type == SPL_H264::kNalSps) sps_nal_.assign(nal.data, nal.data + nal.size);
    if (type == SPL_H264::kNalPps) pps_nal_.assign(nal.data, nal.data + nal.size);
    position_ += nal.advance;
  }
  if (sps_nal_.empty() || !sps_.ParseNalUnit(sps_nal_.data(), static_cast<uint32_t>(sps_nal_.size())))
    return status::kFailure;
  if (sps_.seq_scaling_matrix_present_flag) return QVA_ERR_UNSUPPORTED_SPS_DATA;
  SPL_H264::H264Rect frame;
  SPL_H264::CalcFrameRect(frame, sps_);
  coded_width_ = static_cast<uint32_t>(std::min<uint64_t>(frame.width(), UINT32_MAX));
  coded_height_ = static_cast<uint32_t>(std::min<uint64_t>(frame.height(), UINT32_MAX));
  units_per_tick_ = sps_.num_units_in_tick;
  time_scale_ = sps_.time_scale;
  // The H.264 clock counts two ticks per frame, hence the half. With 60000 and 1001, a progressive
  // stream gets 30000/1001; one with field coding but no macroblock-adaptive mode keeps
  // 60000/1001.
  rate_ = !sps_.frame_mbs_only_flag && !sps_.mb_adaptive_frame_field_flag ? time_scale_ : time_scale_ / 2;
  if (!sps_.timing_info_present_flag || rate_ == 0 || units_per_tick_ == 0) {
    // Without usable timing the stream is taken as 30 frames per second; time_scale_ is twice
    // rate_ to fit the two ticks per frame.
    rate_ = 30000;
    time_scale_ = 60000;
    units_per_tick_ = 1000;
  }
  if (pps_nal_.empty() || !pps_.ParseNalUnit(pps_nal_.data(), static_cast<uint32_t>(pps_nal_.size())))
    return status::kFailure;
  // Goes back so that the parameter sets just searched are also delivered in the first block.
  Rewind();
  title_selected_ = true;
  return 0;
}

int32_t AvcReader::ReadAccessUnit(ContainerBlock& block) {
  if (!title_selected_) return QVA_WARN_NONFATAL;
  if (file_position() >= file_size_) return QVA_ERR_END_OF_STREAM;
  // What a unit too large for the block puts back.
  const uint64_t start = file_position();
  const SPL_H264::H264StateSlices order = order_;
  const int64_t base = base_, largest = largest_;
  const bool first_idr = first_idr_;
  block.size = 0;
  block.flags = 0;
  block.kind = uint32_t(BlockType::kVideo);
  bool picture_begun = false;
  bool field = false;
  int32_t result = 0;
  for (;;) {
    Nal nal;
    // Leaving the loop before position_ advances keeps the unit for the next call; that is how the
    // first unit of the following picture is preserved.
    result = NextNal(nal);
    if (result != 0) break;
    const uint8_t type = nal.data[0] & 0x1F;
    if (IsSlice(type) && nal.size >= 2) {
      SPL_H264::H264HdrSlice slice;
      if ((type == SPL_H264::kNalSlice || type == SPL_H264::kNalIdrSlice) &&
          !slice.ParseNalUnit(nal.data, nal.size, sps_, pps_)) {
        result = status::kFailure;
        break;
      }
      // Each colour plane of a picture starts again at macroblock 0.
      if (slice.first_mb_in_slice == 0 && slice.colour_plane_id == 0 && picture_begun) break;
      // Comes after the test for a new picture, so the order state never takes in a slice that
      // belongs to the next block.
      order_.Update(slice, sps_);
      if (!picture_begun) {
        field = slice.field_pic_flag != 0;
        const int64_t count = order_.GetPOC();
        const bool idr = type == SPL_H264::kNalIdrSlice;
        if (idr) block.flags |= kBlockKeyFrame;
        // An IDR picture, and one with memory_management_control_operation 5, is shown after every picture
        // before it and restarts the count: the new period starts after the largest count of the last one.
        if (SPL_H264::ResetsPictureOrder(slice)) {
          // Counts go up by two per frame. If the last period's largest count was 8, base_ grows
          // by 10 and the new IDR frame follows directly. For the very first IDR the sum is 0,
          // from -2 + 2 for a frame or -1 + 1 for a field.
          base_ += (first_idr_ && field ? -1 : largest_) + (field ? 1 : 2);
          largest_ = 0;
          first_idr_ = false;
        } else {
          largest_ = std::max(largest_, count);
        }
        const int64_t picture = base_ + count;
        // Times are in units of 100 ns. With 1001 and 60000, picture 2 gives 2 * 1001 * 10000000 /
        // 60000 = 333666. Negative counts are raised to 0 before the unsigned conversion, which
        // would make them huge.
        block.time = static_cast<int64_t>(static_cast<uint64_t>(std::max<int64_t>(picture, 0)) * units_per_tick_ *
                                          10'000'000ull / time_scale_);
        picture_begun = true;
        ++pictures_;
      }
    } else if (picture_begun && type != SPL_H264::kNalAud && type != 10 && type != 11 && type != SPL_H264::kNalFiller) {
      break;  // the first unit of the next access unit
    }
    if (type != SPL_H264::kNalAud && type != 10) {
      // Summed in 64 bits so that a large unit cannot wrap around and seem to fit.
      if (uint64_t{block.size} + kLengthPrefix + nal.size > block.capacity) {
        result = QVA_ERR_BLOCK_BUFFER_TOO_SMALL;
        break;
      }
      StoreBe<uint32_t>(block.data + block.size, nal.size);
      std::memcpy(block.data + block.size + kLengthPrefix, nal.data, nal.size);
      block.size += kLengthPrefix + nal.size;
    }
    position_ += nal.advance;
  }
  if (result == QVA_ERR_BLOCK_BUFFER_TOO_SMALL) {
    // Goes back to the first unit of this block and empties the window, so a retry with a larger
    // block reads the same units. The order state is restored too, or the retry would compute a
    // different time.
    window_offset_ = start;
    fill_ = position_ = 0;
    order_ = order;
    base_ = base, largest_ = largest, first_idr_ = first_idr;
    block.size = 0;
    return result;
  }
  if (result == QVA_ERR_END_OF_STREAM) {
    // Parameter sets or SEI after the last picture serve no picture: they are left out, not a block of their own.
    if (picture_begun)
      result = 0;
    else
      block.size = 0;
  }
  // Two ticks for a frame, one for a field: with 1001 and 60000 that is 333666 or 166833 units of
  // 100 ns.
  block.duration = static_cast<int64_t>((field ? 1.0 : 2.0) * units_per_tick_ / time_scale_ * 10'000'000.0);
  return result;
}

int32_t AvcReader::FillFormat(VideoStreamFormat& format) const {
  SPL_H264::H264Rect crop;
  SPL_H264::CalcCropRect(crop, sps_);
  format.kind = uint8_t(StreamFormatKind::kVideo);
  format.rate = rate_;
  format.scale = units_per_tick_;
  format.width = static_cast<uint32_t>(crop.width());
  format.height = static_cast<uint32_t>(crop.height());
  format.handler = FourCc("H264");
  format.compression = FourCc("H264");
  format.interlaced = sps_.frame_mbs_only_flag ? 0 : 1;
  if (sps_.vui_parameters_present_flag && sps_.aspect_ratio_info_present_flag) {
    uint32_t idc = sps_.aspect_ratio_idc;
    // Codes 17 to 254 have no table entry; refusing them also keeps the index below within the
    // table.
    if (idc > 16 && idc != kExtendedSar) return QVA_ERR_AR_IDC_INVALID;
    double w = idc == kExtendedSar ? sps_.sar_width : kSampleAspect[idc][0];
    double h = idc == kExtendedSar ? sps_.sar_height : kSampleAspect[idc][1];
    if (w > 0 && h > 0) {
      // Stretches one dimension and never shrinks the other: 720x480 at 40:33 becomes 873x480, at
      // 10:11 it becomes 720x528. Code 0 has the pair 0, 0 and leaves the display size alone.
      if (w > h) {
        format.display_width = static_cast<uint32_t>(std::lround(w / h * format.width));
        format.display_height = format.height;
      } else {
        format.display_width = format.width;
        format.display_height = static_cast<uint32_t>(std::lround(h / w * format.height));
      }
    }
  }
  return 0;
}

// Builds the avcC record: version 1, then profile, compatibility and level from SPS bytes 1 to 3,
// or zeros while no SPS is stored. 0xFF stands for four-byte lengths and 0xE1 for one SPS, each
// with its reserved bits set.
Bytes AvcReader::DecoderConfiguration() const {
  Bytes record{1,
               sps_nal_.size() > 1 ? sps_nal_[1] : uint8_t(0),
               sps_nal_.size() > 2 ? sps_nal_[2] : uint8_t(0),
               sps_nal_.size() > 3 ? sps_nal_[3] : uint8_t(0),
               0xFF,
               0xE1};
  AppendBe<uint16_t>(record, static_cast<uint16_t>(sps_nal_.size()));
  Append(record, sps_nal_);
  record.push_back(1);
  AppendBe<uint16_t>(record, static_cast<uint16_t>(pps_nal_.size()));
  Append(record, pps_nal_);
  return record;
}

}  // namespace qva::elementary
