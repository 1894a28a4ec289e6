/*
 * Walks the messages of one SEI NAL unit and keeps three kinds of them as records. Parse finds the
 * unit's end, reads type and size bytes, and hands a recognised message to its own method through
 * a fresh bit reader. Those methods fill a local record and publish it, together with its entry in
 * payload_types, only when they reach their end. An abandoned message therefore leaves the earlier
 * record in place and is not listed. Field widths come from the sequence parameter set, which must
 * be parsed beforehand.
 */
#include "spl/h264/h264_sei.h"

#include <algorithm>

#include "spl/core/start_code.h"
#include "spl/h264/h264_nal.h"

namespace SPL_H264 {
namespace {

using SPL::BitstreamReader;
using SPL::ParseResult;

// Messages start on byte boundaries, so the stop bit and its seven alignment zeros fill one whole
// byte where a type would stand.
constexpr uint8_t kRbspTrailingBits = 0x80;

void ParseClockTimestamp(BitstreamReader& bits, const H264HrdParameters& hrd, H264ClockTimestamp& clock) {
  clock.clock_timestamp_flag = static_cast<uint8_t>(bits.ReadBit());
  if (!clock.clock_timestamp_flag) return;
  clock.ct_type = static_cast<uint8_t>(bits.ReadBits(2));
  clock.nuit_field_based_flag = static_cast<uint8_t>(bits.ReadBit());
  clock.counting_type = static_cast<uint8_t>(bits.ReadBits(5));
  clock.full_timestamp_flag = static_cast<uint8_t>(bits.ReadBit());
  clock.discontinuity_flag = static_cast<uint8_t>(bits.ReadBit());
  clock.cnt_dropped_flag = static_cast<uint8_t>(bits.ReadBit());
  clock.n_frames = static_cast<uint8_t>(bits.ReadBits(8));
  // A full timestamp sets the three values but leaves seconds_flag, minutes_flag and hours_flag at
  // 0, so a reader of the record has to look at full_timestamp_flag first.
  if (clock.full_timestamp_flag) {
    clock.seconds_value = static_cast<uint8_t>(bits.ReadBits(6));
    clock.minutes_value = static_cast<uint8_t>(bits.ReadBits(6));
    clock.hours_value = static_cast<uint8_t>(bits.ReadBits(5));
  } else {
    // Here a coarser unit is sent only if the finer one before it was; units left out keep the
    // value 0.
    clock.seconds_flag = static_cast<uint8_t>(bits.ReadBit());
    if (clock.seconds_flag) {
      clock.seconds_value = static_cast<uint8_t>(bits.ReadBits(6));
      clock.minutes_flag = static_cast<uint8_t>(bits.ReadBit());
      if (clock.minutes_flag) {
        clock.minutes_value = static_cast<uint8_t>(bits.ReadBits(6));
        clock.hours_flag = static_cast<uint8_t>(bits.ReadBit());
        if (clock.hours_flag) clock.hours_value = static_cast<uint8_t>(bits.ReadBits(5));
      }
    }
  }
  if (hrd.time_offset_length != 0) clock.time_offset = bits.ReadBits(hrd.time_offset_length);
}

}  // namespace

bool H264HdrSEI::Parse(const uint8_t*, uint32_t) {
  Reset();
  return Conclude(ParseResult::kInvalid);
}

bool H264HdrSEI::HasPayloadType(uint32_t type) const {
  return std::find(payload_types.begin(), payload_types.end(), type) != payload_types.end();
}

// sps may be null: buffering period and picture timing messages are then passed over unlisted,
// while recovery points and other types are still handled.
bool H264HdrSEI::Parse(const uint8_t* data, uint32_t size, const H264HdrSeqParSet* sps) {
  Reset();
  NalStart start;
  const ParseResult result = MatchStartCode(data, size, start, {kNalSei});
  start_code_length = start.start_code_length;
  if (result != ParseResult::kValid) return Conclude(result);
  nal_ref_idc = start.nal_ref_idc;
  nal_unit_type = start.nal_unit_type;

  const uint8_t* payload = data + start_code_length + 1;
  const uint8_t* end = data + size;
  const uint8_t* next_unit = SPL::FindStartCodePrefix(payload, end);
  // Running out of bytes inside the NAL unit is incomplete only when its end is not in sight.
  const ParseResult ran_out = next_unit ? ParseResult::kValid : ParseResult::kIncomplete;
  // Cutting the range here keeps the reads below from taking bytes of the following NAL unit for
  // messages.
  if (next_unit) end = next_unit;

  SPL::RbspByteReader bytes(payload, static_cast<uint32_t>(end - payload));
  for (;;) {
    // The messages end with the trailing bits; running out before them is running out of the NAL unit.
    if (bytes.BytesLeft() == 0) return Conclude(ran_out);
    bytes.NextByte();
    const uint32_t type = bytes.CurrentByte();
    if (type == kRbspTrailingBits) break;
    // The size is a sum of bytes that goes on while they are 0xFF: FF FF 0A gives 255 + 255 + 10 =
    // 520.
    uint32_t payload_size = 0;
    for (;;) {
      if (bytes.BytesLeft() == 0) return Conclude(ran_out);
      bytes.NextByte();
      payload_size += bytes.CurrentByte();
      if (bytes.CurrentByte() != 0xFF) break;
    }
    // A zero size ends the walk as valid, with the messages listed so far kept.
    if (payload_size == 0) break;
    // Has to come before the dispatch and the skip, so that a message cut short is neither read
    // nor listed.
    if (payload_size > bytes.BytesLeft()) return Conclude(ran_out);
    if (type >= kSeiTypeLimit) break;

    BitstreamReader bits(true);
    // The bit reader has its own position; only SkipBytes below moves the walk. A method may thus
    // return early or leave bits unread without shifting the start of the next message.
    bits.SetData(bytes.ReadPointer(), bytes.BytesLeft());
    switch (type) {
      case kSeiBufferingPeriod: ParseBufferingPeriod(bits, sps); break;
      case kSeiPicTiming: ParsePicTiming(bits, sps); break;
      case kSeiRecoveryPoint: ParseRecoveryPoint(bits); break;
      default: payload_types.push_back(type); break;
    }
    bytes.SkipBytes(payload_size);
  }
  return Conclude(ParseResult::kValid);
}

// D.1.2 buffering_period().
void H264HdrSEI::ParseBufferingPeriod(BitstreamReader& bits, const H264HdrSeqParSet* sps) {
  // The delay widths are unknown without a valid set. The identifier read below is stored but not
  // compared with sps, so the caller has to pass the matching set.
  if (!sps || !sps->IsValid()) return;
  H264BufferingPeriod period;
  period.seq_parameter_set_id = bits.ReadUE();
  // The same delays for the NAL and the VCL parameters, each of initial_cpb_removal_delay_length bits.
  const auto read_delays = [&bits](const H264HrdParameters& hrd, uint32_t& count, uint32_t* delays, uint32_t* offsets) {
    count = hrd.cpb_cnt_minus1 + 1;
    // The arrays hold kMaxCpbCount entries: a count of 32 passes, while 33 abandons the whole
    // message before a delay is read.
    if (count > kMaxCpbCount) return false;
    const uint32_t length = hrd.initial_cpb_removal_delay_length_minus1 + 1;
    for (uint32_t i = 0; i < count; ++i) {
      delays[i] = bits.ReadBits(length);
      offsets[i] = bits.ReadBits(length);
    }
    return true;
  };
  // The NAL delays precede the VCL delays in the bits, so the two blocks cannot be swapped. With
  // neither present, both counts stay 0 and the record is still published.
  if (sps->nal_hrd_parameters_present_flag &&
      !read_delays(sps->nal_hrd, period.nal_cpb_count, period.nal_initial_cpb_removal_delay,
                   period.nal_initial_cpb_removal_delay_offset))
    return;
  if (sps->vcl_hrd_parameters_present_flag &&
      !read_delays(sps->vcl_hrd, period.vcl_cpb_count, period.vcl_initial_cpb_removal_delay,
                   period.vcl_initial_cpb_removal_delay_offset))
    return;
  period.present = 1;
  buffering_period = period;
  payload_types.push_back(kSeiBufferingPeriod);
}

// D.1.3 pic_timing().
void H264HdrSEI::ParsePicTiming(BitstreamReader& bits, const H264HdrSeqParSet* sps) {
  if (!sps || !sps->IsValid() || !sps->timing_info_present_flag) return;
  // The NAL parameters win when both sets are present. The choice also decides the width of
  // time_offset in the clock timestamps.
  const H264HrdParameters& hrd = sps->nal_hrd_parameters_present_flag ? sps->nal_hrd : sps->vcl_hrd;
  H264PicTiming timing;
  if (sps->nal_hrd_parameters_present_flag || sps->vcl_hrd_parameters_present_flag) {
    timing.cpb_removal_delay = bits.ReadBits(hrd.cpb_removal_delay_length_minus1 + 1);
    timing.dpb_output_delay = bits.ReadBits(hrd.dpb_output_delay_length_minus1 + 1);
  }
  if (sps->pic_struct_present_flag) {
    timing.pic_struct = bits.ReadBits(4);
    // Four bits give an index of 0 to 15, which the 16-entry tables cover. pic_struct 5 gives 3
    // timestamps, as many as the record can hold, and factor 1.5.
    timing.clock_timestamp_count = PicStructClockCount[timing.pic_struct];
    timing.frame_factor = PicStructFrameFactor[timing.pic_struct];
    // Reserved values 9 to 15 end here, so pic_timing keeps the earlier message.
    if (timing.clock_timestamp_count == 0) return;
    for (uint32_t i = 0; i < timing.clock_timestamp_count; ++i)
      ParseClockTimestamp(bits, hrd, timing.clock_timestamps[i]);
  } else {
    timing.pic_struct = 0;
    timing.frame_factor = 1.0f;
    timing.clock_timestamps[0].clock_timestamp_flag = 0;
  }
  timing.present = 1;
  pic_timing = timing;
  payload_types.push_back(kSeiPicTiming);
}

// D.1.7 recovery_point().
void H264HdrSEI::ParseRecoveryPoint(BitstreamReader& bits) {
  // No field width depends on a parameter set here, so this message is read even when sps is null.
  H264RecoveryPoint point;
  point.recovery_frame_cnt = bits.ReadUE();
  point.exact_match_flag = static_cast<uint8_t>(bits.ReadBit());
  point.broken_link_flag = static_cast<uint8_t>(bits.ReadBit());
  point.changing_slice_group_idc = static_cast<uint8_t>(bits.ReadBits(2));
  point.present = 1;
  recovery_point = point;
  payload_types.push_back(kSeiRecoveryPoint);
}

}  // namespace SPL_H264
