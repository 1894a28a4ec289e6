// H.264 SEI NAL units (ISO/IEC 14496-10 7.3.2.3, D.1): the buffering period, picture timing and recovery point
// messages are kept; the payload types of every message are listed.
#pragma once

#include <cstdint>
#include <vector>

#include "spl/core/header.h"
#include "spl/h264/h264_parameter_sets.h"

namespace SPL_H264 {

enum SeiPayloadType : uint32_t {
  kSeiBufferingPeriod = 0,
  kSeiPicTiming = 1,
  kSeiRecoveryPoint = 6,
  kSeiTypeLimit = 39,  // this type and above end the listing
};

struct H264ClockTimestamp {
  uint8_t clock_timestamp_flag = 0;
  uint8_t ct_type = 0;
  uint8_t nuit_field_based_flag = 0;
  uint8_t counting_type = 0;
  uint8_t full_timestamp_flag = 0;
  uint8_t discontinuity_flag = 0;
  uint8_t cnt_dropped_flag = 0;
  uint8_t n_frames = 0;
  uint8_t seconds_flag = 0;
  uint8_t seconds_value = 0;
  uint8_t minutes_flag = 0;
  uint8_t minutes_value = 0;
  uint8_t hours_flag = 0;
  uint8_t hours_value = 0;
  uint32_t time_offset = 0;  // the raw bits
};

struct H264PicTiming {
  uint8_t present = 0;
  uint32_t cpb_removal_delay = 0;
  uint32_t dpb_output_delay = 0;
  uint32_t pic_struct = 0;
  uint32_t clock_timestamp_count = 0;
  float frame_factor = 0;
  H264ClockTimestamp clock_timestamps[3];
};

struct H264BufferingPeriod {
  uint8_t present = 0;
  uint32_t seq_parameter_set_id = 0;
  uint32_t nal_cpb_count = 0;
  uint32_t nal_initial_cpb_removal_delay[kMaxCpbCount] = {};
  uint32_t nal_initial_cpb_removal_delay_offset[kMaxCpbCount] = {};
  uint32_t vcl_cpb_count = 0;
  uint32_t vcl_initial_cpb_removal_delay[kMaxCpbCount] = {};
  uint32_t vcl_initial_cpb_removal_delay_offset[kMaxCpbCount] = {};
};

struct H264RecoveryPoint {
  uint8_t present = 0;
  uint32_t recovery_frame_cnt = 0;
  uint8_t exact_match_flag = 0;
  uint8_t broken_link_flag = 0;
  uint8_t changing_slice_group_idc = 0;
};

// Clock timestamps and the frame factor by pic_struct (D.2.3, Table D-1); reserved values give 0 and 1.0.
inline constexpr uint8_t PicStructClockCount[16] = {1, 1, 1, 2, 2, 3, 3, 2, 3, 0, 0, 0, 0, 0, 0, 0};
inline constexpr float PicStructFrameFactor[16] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.5f, 1.5f, 2.0f,
                                                   3.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};

class H264HdrSEI : public SPL::BaseHeaderSimple {
 public:
  // Reset also forgets the listed payload types; the message records keep what an earlier unit held.
  void Reset() override {
    BaseHeaderSimple::Reset();
    payload_types.clear();
  }
  // Without a sequence parameter set the messages cannot be read: the header is not valid.
  virtual bool Parse(const uint8_t* data, uint32_t size);
  // data starts at a start code. The messages end with the NAL unit: where a further start code lies in the
  // bytes given, a message cut there ends the parse, valid; without one a cut message is incomplete.
  bool Parse(const uint8_t* data, uint32_t size, const H264HdrSeqParSet* sps);
  bool HasPayloadType(uint32_t type) const;

  uint8_t start_code_length = 0;
  uint8_t nal_ref_idc = 0;
  uint8_t nal_unit_type = 0;
  H264PicTiming pic_timing;
  H264BufferingPeriod buffering_period;
  H264RecoveryPoint recovery_point;
  std::vector<uint32_t> payload_types;  // of the last parsed NAL unit, in order

 private:
  void ParseBufferingPeriod(SPL::BitstreamReader& bits, const H264HdrSeqParSet* sps);
  void ParsePicTiming(SPL::BitstreamReader& bits, const H264HdrSeqParSet* sps);
  void ParseRecoveryPoint(SPL::BitstreamReader& bits);
};

}  // namespace SPL_H264
