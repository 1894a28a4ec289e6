/*
 * Reads the MPEG-1/2 video headers that follow a start code into plain fields. Each Parse clears
 * the flags with Reset, has Open test the size, the code and the extension identifier, then takes
 * the elements from one bit reader in bitstream order; a read moves the reader on, so reads can be
 * neither reordered nor dropped. Data that ends too early is concluded as incomplete, while a
 * forbidden value returns false directly, and callers use that difference to choose between
 * waiting and giving up.
 */
#include "spl/ves/ves_headers.h"

#include <cmath>

#include "spl/core/bitstream_reader.h"

namespace SPL_VES {
namespace {

// The common frame of a parse: fewest bytes (tested first), the start code and extension identifier, then a
// reader over the bytes after the code. kValid means go on.
SPL::ParseResult Open(SPL::BitstreamReader& bits, const uint8_t* data, uint32_t size, uint32_t fewest, uint8_t code,
                      int extension = -1) {
  // Must come first: the tests below index data[0] to data[4], and the callers pass at least 4, or
  // at least 8 with an extension. A short buffer is therefore incomplete even if its bytes already
  // rule the header out.
  if (size < fewest) return SPL::ParseResult::kIncomplete;
  if (data[0] != 0 || data[1] != 0 || data[2] != 1 || data[3] != code) return SPL::ParseResult::kInvalid;
  // The identifier is the upper half of the fifth byte, so 0x14 gives 1, the sequence extension.
  if (extension >= 0 && (data[4] >> 4) != extension) return SPL::ParseResult::kInvalid;
  bits.SetData(data + 4, size - 4);
  // Steps over the identifier tested above, so the caller's first read returns the element after
  // it.
  if (extension >= 0) bits.SkipBits(4);
  return SPL::ParseResult::kValid;
}

// Lets a parser read its elements in a row and test the reader once at the end instead of after
// each read.
SPL::ParseResult Close(const SPL::BitstreamReader& bits) {
  return bits.error() ? SPL::ParseResult::kIncomplete : SPL::ParseResult::kValid;
}

// ISO/IEC 13818-2 Table 6-4; the forbidden code 0 and the reserved codes count as 25 Hz.
double FrameRate(uint8_t code) {
  switch (code) {
    // The .0 keeps the division in floating point: 23.976 rather than 23.
    case 1: return 24000.0 / 1001;
    case 2: return 24;
    case 4: return 30000.0 / 1001;
    case 5: return 30;
    case 6: return 50;
    case 7: return 60000.0 / 1001;
    case 8: return 60;
    default: return 25;
  }
}

// ISO/IEC 13818-2 8.2, Table 8-1 and the escape values of 8.3.
void ProfileAndLevel(uint8_t indication, uint32_t& profile, uint32_t& level) {
  profile = 0;
  level = 0;
  // With the top bit set the byte is one whole code, not two bit fields. Codes not listed leave
  // both results 0.
  if (indication >= 0x80) {
    switch (indication) {
      case 0x80: profile = 6; break;
      case 0x82: profile = 6, level = 4; break;
      case 0x85: profile = 6, level = 2; break;
      case 0x8A: profile = 7, level = 4; break;
      case 0x8B: profile = 7, level = 3; break;
      case 0x8D: profile = 7, level = 2; break;
      case 0x8E: profile = 7, level = 1; break;
    }
    return;
  }
  // Indexed by bits 4 to 6. 0x48 has 4 there, giving profile 2 (Main), and its low half 8 gives
  // level 2 (Main).
  static constexpr uint8_t kProfiles[8] = {0, 5, 4, 3, 2, 1, 0, 0};
  profile = kProfiles[(indication >> 4) & 7];
  switch (indication & 15) {
    case 4: level = 4; break;
    case 6: level = 3; break;
    case 8: level = 2; break;
    case 10: level = 1; break;
    case 5: level = 5, profile = 2; break;
  }
}

}  // namespace

bool VESSeqHdr::Parse(const uint8_t* data, uint32_t size, bool /*strict*/) {
  Reset();
  SPL::BitstreamReader bits(false);
  // Twelve bytes are exactly a header without matrices: 4 for the code and 64 bits of elements,
  // both load flags included.
  if (const auto opened = Open(bits, data, size, 12, kSequenceHeaderCode); opened != SPL::ParseResult::kValid) {
    return Conclude(opened);
  }
  horizontal_size_value = static_cast<uint16_t>(bits.ReadBits(12));
  vertical_size_value = static_cast<uint16_t>(bits.ReadBits(12));
  aspect_ratio_information = static_cast<uint8_t>(bits.ReadBits(4));
  frame_rate_code = static_cast<uint8_t>(bits.ReadBits(4));
  bit_rate_value = bits.ReadBits(18);
  marker_bit = static_cast<uint8_t>(bits.ReadBits(1));
  // Within the twelve bytes tested above, so a zero here is really in the data and more input
  // would not change it.
  if (!marker_bit) return false;
  vbv_buffer_size_value = static_cast<uint16_t>(bits.ReadBits(10));
  constrained_parameters_flag = static_cast<uint8_t>(bits.ReadBits(1));
  load_intra_quantiser_matrix = static_cast<uint8_t>(bits.ReadBits(1));
  if (load_intra_quantiser_matrix) {
    // The 64 bytes of the matrix: a header cut inside them waits for the rest.
    if (size < 76) return Conclude(SPL::ParseResult::kIncomplete);
    // 16 times 32 bits are the 64 matrix bytes; the values are not kept, but the next flag lies
    // behind them.
    for (int i = 0; i < 16; ++i) bits.SkipBits(32);
  }
  // The last bit of byte 12, or of byte 76 after an intra matrix. The bytes of this second matrix
  // are neither read nor waited for.
  load_non_intra_quantiser_matrix = static_cast<uint8_t>(bits.ReadBits(1));
  frameRate = FrameRate(frame_rate_code);
  // 25 Hz gives 400000 and 30000/1001 Hz gives 333667 after rounding. FrameRate never returns 0,
  // so the division is defined.
  frameDuration = std::llround(10'000'000 / frameRate);
  // A refusal here leaves bitRate at its earlier value, although the frame rate fields are already
  // new.
  if (aspect_ratio_information == 0 || aspect_ratio_information == 15) return false;
  // The element counts units of 400 bit/s: 15000 is 6 Mbit/s. The largest 18-bit value gives
  // 104857200, which fits 32 bits. The upper bits in a sequence extension are not added.
  bitRate = bit_rate_value * 400;
  return Conclude(Close(bits));
}

// Nine bytes pass Open and hold the marker, but the whole extension takes ten, so a nine-byte
// buffer ends as incomplete in Close.
bool VESSeqExt::Parse(const uint8_t* data, uint32_t size, bool /*strict*/) {
  Reset();
  SPL::BitstreamReader bits(false);
  if (const auto opened = Open(bits, data, size, 9, kExtensionStart, 1); opened != SPL::ParseResult::kValid) {
    return Conclude(opened);
  }
  profile_and_level_indication = static_cast<uint8_t>(bits.ReadBits(8));
  progressive_sequence = static_cast<uint8_t>(bits.ReadBits(1));
  chroma_format = static_cast<uint8_t>(bits.ReadBits(2));
  horizontal_size_extension = static_cast<uint8_t>(bits.ReadBits(2));
  vertical_size_extension = static_cast<uint8_t>(bits.ReadBits(2));
  bit_rate_extension = static_cast<uint16_t>(bits.ReadBits(12));
  marker_bit = static_cast<uint8_t>(bits.ReadBits(1));
  if (!marker_bit && !bits.error()) return false;
  vbv_buffer_size_extension = static_cast<uint8_t>(bits.ReadBits(8));
  low_delay = static_cast<uint8_t>(bits.ReadBits(1));
  frame_rate_extension_n = static_cast<uint8_t>(bits.ReadBits(2));
  frame_rate_extension_d = static_cast<uint8_t>(bits.ReadBits(5));
  ProfileAndLevel(profile_and_level_indication, profile, level);
  // The reserved value 0 leaves chromaFormat as an earlier parse set it.
  if (chroma_format != 0) chromaFormat = chroma_format;
  return Conclude(Close(bits));
}

bool VESGop::Parse(const uint8_t* data, uint32_t size, bool strict) {
  Reset();
  SPL::BitstreamReader bits(false);
  if (const auto opened = Open(bits, data, size, 8, kGroupStart); opened != SPL::ParseResult::kValid) {
    return Conclude(opened);
  }
  drop_frame_flag = static_cast<uint8_t>(bits.ReadBits(1));
  time_code_hours = static_cast<uint8_t>(bits.ReadBits(5));
  time_code_minutes = static_cast<uint8_t>(bits.ReadBits(6));
  const uint32_t marker = bits.ReadBits(1);
  time_code_seconds = static_cast<uint8_t>(bits.ReadBits(6));
  time_code_pictures = static_cast<uint8_t>(bits.ReadBits(6));
  closed_gop = static_cast<uint8_t>(bits.ReadBits(1));
  broken_link = static_cast<uint8_t>(bits.ReadBits(1));
  if (bits.error()) return Conclude(SPL::ParseResult::kIncomplete);
  // Five bits can hold 31 hours and six bits 63 minutes, hence the range tests. Without `strict`
  // such values are stored as read and the parse succeeds.
  if (strict && (!marker || time_code_hours > 23 || time_code_minutes > 59 || time_code_seconds > 59 ||
                 time_code_pictures > 59)) {
    return false;
  }
  return Conclude(SPL::ParseResult::kValid);
}

bool VESPictureHdr::Parse(const uint8_t* data, uint32_t size) {
  // Cleared by hand because Reset leaves the elements alone; otherwise a failed parse would still
  // show the previous picture's type.
  pictureType = 0;
  Reset();
  SPL::BitstreamReader bits(false);
  if (const auto opened = Open(bits, data, size, 7, kPictureStart); opened != SPL::ParseResult::kValid) {
    return Conclude(opened);
  }
  temporal_reference = static_cast<uint16_t>(bits.ReadBits(10));
  picture_coding_type = static_cast<uint8_t>(bits.ReadBits(3));
  vbv_delay = static_cast<uint16_t>(bits.ReadBits(16));
  // P pictures carry the forward pair, B pictures both pairs. For other types these fields are
  // stale, so look at the type before using them.
  if (picture_coding_type == kP || picture_coding_type == kB) {
    full_pel_forward_vector = static_cast<uint8_t>(bits.ReadBits(1));
    forward_f_code = static_cast<uint8_t>(bits.ReadBits(3));
  }
  if (picture_coding_type == kB) {
    full_pel_backward_vector = static_cast<uint8_t>(bits.ReadBits(1));
    backward_f_code = static_cast<uint8_t>(bits.ReadBits(3));
  }
  // Tested before the reader's error: the type lies in the first 13 bits, present even in the
  // seven bytes Open asks for, so a bad type is refused at once rather than waited on.
  if (picture_coding_type == 0 || picture_coding_type > kD) return false;
  if (bits.error()) return Conclude(SPL::ParseResult::kIncomplete);
  pictureType = picture_coding_type;
  return Conclude(SPL::ParseResult::kValid);
}

bool VESPictureCodingExt::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  SPL::BitstreamReader bits(false);
  if (const auto opened = Open(bits, data, size, 8, kExtensionStart, 8); opened != SPL::ParseResult::kValid) {
    return Conclude(opened);
  }
  // Filled row by row: [0][0], [0][1], [1][0], [1][1].
  for (auto& direction : f_code) {
    for (uint8_t& code : direction) code = static_cast<uint8_t>(bits.ReadBits(4));
  }
  intra_dc_precision = static_cast<uint8_t>(bits.ReadBits(2));
  picture_structure = static_cast<uint8_t>(bits.ReadBits(2));
  // The ten one-bit flags, in syntax order.
  uint8_t* const flags[] = {&top_field_first,   &frame_pred_frame_dct,  &concealment_motion_vectors, &q_scale_type,
                            &intra_vlc_format,  &alternate_scan,        &repeat_first_field,         &chroma_420_type,
                            &progressive_frame, &composite_display_flag};
  for (uint8_t* flag : flags) *flag = static_cast<uint8_t>(bits.ReadBits(1));
  // Set by the last turn of the loop above. The 20 bits that follow it raise the header from 9 to
  // 11 bytes; Close reports the shortfall when they are cut off.
  if (composite_display_flag) {
    v_axis = static_cast<uint8_t>(bits.ReadBits(1));
    field_sequence = static_cast<uint8_t>(bits.ReadBits(3));
    sub_carrier = static_cast<uint8_t>(bits.ReadBits(1));
    burst_amplitude = static_cast<uint8_t>(bits.ReadBits(7));
    sub_carrier_phase = static_cast<uint8_t>(bits.ReadBits(8));
  }
  return Conclude(Close(bits));
}

bool VESHdrSeqDisplayExt::Parse(const uint8_t* data, uint32_t size, bool strict) {
  Reset();
  SPL::BitstreamReader bits(false);
  // Twelve bytes cover the long form with its 24 colour bits. The short form would fit in nine but
  // waits for twelve as well.
  if (const auto opened = Open(bits, data, size, 12, kExtensionStart, 2); opened != SPL::ParseResult::kValid) {
    return Conclude(opened);
  }
  video_format = static_cast<uint8_t>(bits.ReadBits(3));
  colour_description = static_cast<uint8_t>(bits.ReadBits(1));
  if (colour_description) {
    colour_primaries = static_cast<uint8_t>(bits.ReadBits(8));
    transfer_characteristics = static_cast<uint8_t>(bits.ReadBits(8));
    matrix_coefficients = static_cast<uint8_t>(bits.ReadBits(8));
  }
  display_horizontal_size = static_cast<uint16_t>(bits.ReadBits(14));
  marker_bit = static_cast<uint8_t>(bits.ReadBits(1));
  if (strict && !marker_bit && !bits.error()) return false;
  display_vertical_size = static_cast<uint16_t>(bits.ReadBits(14));
  return Conclude(Close(bits));
}

bool VESHdrUserData::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  SPL::BitstreamReader bits(false);
  // The reader is there only because Open wants one; a matching start code is already success.
  return Conclude(Open(bits, data, size, 4, kUserDataStart));
}

}  // namespace SPL_VES
