// The records that the engine's event consumers publish: one access unit, the stream's format, a new bit rate.
// Times in au_struct count 27 MHz ticks; frame durations in init_struct count 100-ns units.
#pragma once

#include <cstdint>

namespace SPL {

class BaseStreamDetector;

// State values published over these records.
enum E_GenericParserState : int32_t {
  GenericAccessUnit = 0,          // au_struct: a unit ended where the next one started
  GenericInit = 1,                // init_struct: the stream's format is known
  GenericBitrateChange = 2,       // bitrate_change_struct
  GenericAccessUnitComplete = 3,  // au_struct: a unit completed at once (low-delay H.264)
  GenericParserEvent = 4,         // a codec header event, passed on as the codec stream sent it
};

inline constexpr uint8_t kPictureTypeUnknown = 4;

struct au_struct {
  au_struct() { Reset(); }
  // Every field 0, except that both picture types read "unknown".
  void Reset() {
    *this = Zeroed();
    picture_type = kPictureTypeUnknown;
    second_field_type = kPictureTypeUnknown;
  }
  // A record with every field 0, picture types included, as the engine's builders start from.
  static au_struct Zeroed() {
    au_struct record(kZeroed);
    return record;
  }

  uint8_t routed = 0;
  uint32_t size = 0;
  uint8_t picture_type = 0;  // 1 I, 2 P, 3 B, 0 none given, 4 unknown
  int64_t position = 0;
  uint32_t time_offset = 0;
  uint32_t seq_header_offset = 0;
  uint32_t seq_header_size = 0;
  int64_t dts = 0;
  int64_t pts = 0;  // -1 unknown
  int64_t extra_time = 0;
  int64_t duration = 0;
  int16_t presentation_number = 0;
  int32_t picture_order = 0;
  uint32_t header_flags = 0;  // bit 0 sequence header, bit 1 group of pictures, bit 2 closed group
  uint32_t vbv_delay = 0;
  uint32_t payload_size = 0;
  uint8_t picture_structure = 0;
  uint8_t progressive_frame = 0;
  uint8_t top_field_first = 0;
  uint8_t repeat_first_field = 0;
  uint8_t nal_ref_idc = 0;
  uint8_t nal_unit_type = 0;
  uint8_t field_pic_flag = 0;
  uint32_t header_size = 0;
  uint8_t second_field = 0;
  uint8_t second_field_type = 0;
  int64_t second_field_position = 0;
  int64_t second_field_offset = 0;

  static constexpr uint32_t kHasSequenceHeader = 1;
  static constexpr uint32_t kHasGroupHeader = 2;
  static constexpr uint32_t kClosedGroup = 4;

 private:
  enum ZeroTag { kZeroed };
  explicit au_struct(ZeroTag) {}
};

struct init_struct {
  init_struct() = default;
  init_struct(const init_struct&) = default;
  init_struct& operator=(const init_struct&) = default;
  virtual ~init_struct() = default;
  void Reset() { *this = init_struct(); }

  uint32_t stream_type = 0;  // qva_stream_type code
  uint32_t input_kind = 0;   // 0 elementary stream, 1 program stream
  uint32_t progressive = 0;
  uint32_t profile = 0;
  uint32_t level = 0;
  uint32_t profile_and_level = 0;
  uint8_t constraint_flags[4] = {};
  uint32_t vbv_size = 0;
  uint8_t vbv_size_valid = 0;
  uint32_t initial_buffer_delay = 0;  // 27 MHz ticks
  uint16_t frame_rate_code = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t constant_bit_rate = 0;
  uint32_t bit_rate = 0;
  uint32_t chroma_format = 0;
  uint32_t bit_depth = 0;
  uint32_t compression_id = 0;
  uint32_t byte_rate = 0;
  uint8_t byte_rate_valid = 0;
  int64_t frame_duration = 0;  // 100-ns units
  uint8_t frame_duration_valid = 0;
  uint8_t bits_per_sample = 0;
  uint8_t pcm_frame_rate_code = 0;
  uint32_t sample_rate = 0;
  uint16_t mpeg_audio_layer = 0;
  uint32_t frame_size = 0;
  uint16_t channels = 0;
  int64_t first_pts = 0;  // 90 kHz, -1 none
  uint8_t pes_stream_id = 0;
  uint8_t pes_sub_stream_id = 0;
  uint32_t aspect_ratio_code = 0;  // 0 unknown, 1 square pixels, 2 4:3, 3 16:9
  uint32_t dv_frame_size = 0;
  uint16_t j2k_rsiz = 0;
  uint32_t j2k_siz[6] = {};
  uint16_t j2k_csiz = 0;
  uint8_t j2k_ssiz = 0;
  uint8_t j2k_xrsiz = 0;
  uint8_t j2k_yrsiz = 0;
  uint32_t dv_format = 0;
  uint32_t dv_drop_frame = 0;
  uint16_t first_vbv_delay = 0;
  uint8_t bit_rate_extension = 0;
  // The detector of the detected format; the engine reads the parsed headers through it. Not owned.
  BaseStreamDetector* descriptor = nullptr;
};

struct bitrate_change_struct {
  uint32_t bitrate = 0;  // bits per second
};

}  // namespace SPL
