/*
 * Decodes the four-byte MPEG audio frame header and works out the size and duration of the frame
 * from table lookups. Reserved codes are refused before they can index a table, and the derived
 * values build on each other: rates first, then size, then duration. The tag functions at the end
 * need a header that has already parsed, since they locate the tag by its version, layer, mode and
 * size.
 */
#include "spl/aes/aes_header.h"

#include <array>
#include <cstring>

#include "spl/core/bitstream_reader.h"

namespace SPL_AES {
namespace {

// ISO/IEC 11172-3 Table 3-B.1 and ISO/IEC 13818-3 Table 2.4.2.3, kbit/s by bitrate_index 1 to 14.
constexpr std::array<std::array<uint16_t, 15>, 5> kBitrates = {{
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 Layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 Layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 Layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2 Layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2 Layers II and III
}};

// Rows follow the coded version, columns sampling_frequency; the reserved row only keeps the index
// direct.
constexpr std::array<std::array<uint32_t, 3>, 4> kSampleRates = {{
    {11025, 12000, 8000},   // MPEG-2.5
    {0, 0, 0},              // reserved
    {22050, 24000, 16000},  // MPEG-2
    {44100, 48000, 32000},  // MPEG-1
}};

// Returns 0 for free format and for index 15, which would lie past the 15 entries of a row. MPEG-2
// Layer III with index 8 reads table 4 and gives 64000.
uint32_t BitrateOf(uint32_t version, uint32_t layer, uint32_t index) {
  if (index == 0 || index >= 15) return 0;
  size_t table = 0;
  if (version == AESHdr::kMpeg1) {
    table = layer == AESHdr::kLayer1 ? 0 : layer == AESHdr::kLayer2 ? 1 : 2;
  } else {
    table = layer == AESHdr::kLayer1 ? 3 : 4;
  }
  return kBitrates[table][index] * 1000u;
}

}  // namespace

bool AESHdr::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (size < 2) {
    // A lone 0xFF may begin a header.
    return Conclude(size == 0 || data[0] == 0xFF ? SPL::ParseResult::kIncomplete : SPL::ParseResult::kInvalid);
  }
  if (!IsFrameSync(data)) return false;
  if (size < kHeaderBytes) {
    return Conclude(SPL::ParseResult::kIncomplete);
  }
  SPL::BitstreamReader bits(false);
  bits.SetData(data, kHeaderBytes);
  bits.SkipBits(11);
  const uint32_t coded_version = bits.ReadBits(2);
  const uint32_t coded_layer = bits.ReadBits(2);
  const uint8_t coded_protection = static_cast<uint8_t>(bits.ReadBits(1));
  if (coded_version == 1 || coded_layer == 0) return false;
  const uint8_t coded_bitrate_index = static_cast<uint8_t>(bits.ReadBits(4));
  const uint8_t coded_sampling_frequency = static_cast<uint8_t>(bits.ReadBits(2));
  // The rate table has only three columns. Fields are stored after this check, so reserved codes
  // never reach them.
  if (coded_sampling_frequency == 3) return false;
  version = coded_version;
  layer = coded_layer;
  protection_bit = coded_protection;
  bitrate_index = coded_bitrate_index;
  sampling_frequency = coded_sampling_frequency;
  padding_bit = static_cast<uint8_t>(bits.ReadBits(1));
  bits.SkipBits(1);  // private_bit
  mode = bits.ReadBits(2);
  mode_extension = static_cast<uint8_t>(bits.ReadBits(2));
  copyright = static_cast<uint8_t>(bits.ReadBits(1));
  original_home = static_cast<uint8_t>(bits.ReadBits(1));
  emphasis = static_cast<uint8_t>(bits.ReadBits(2));

  sampleRate = kSampleRates[version][sampling_frequency];
  bitrate = BitrateOf(version, layer, bitrate_index);
  // Free format (index 0) has no size of its own and is not accepted.
  if (bitrate == 0 || sampleRate == 0) return false;
  if (layer == kLayer1) {
    uint32_t slots = 12 * bitrate / sampleRate;
    if (slots != 0) slots += padding_bit;
    frameSize = slots * 4;
  } else {
    // 128 kbit/s at 44.1 kHz gives 417 bytes, or 418 with padding.
    uint32_t bytes = 144 * bitrate / sampleRate;
    // These frames hold 576 samples instead of 1152, hence half the bytes. Padding is a whole byte
    // and so is added after the halving: 64 kbit/s at 22.05 kHz gives 417, then 208, then 209 if
    // padded.
    if (layer == kLayer3 && version != kMpeg1) bytes >>= 1;
    if (bytes != 0) bytes += padding_bit;
    frameSize = bytes;
  }
  if (frameSize == 0) return false;
  // SamplesPerFrame reads layer and sampleRate, so both must be set by now. 1152 samples at 44.1
  // kHz give 261224 units, rounded down.
  frameDuration = int64_t{SamplesPerFrame()} * 10'000'000 / sampleRate;
  return Conclude(SPL::ParseResult::kValid);
}

uint32_t AESHdr::SamplesPerFrame() const {
  if (layer == kLayer1) return 384;
  // The rate stands in for the version: MPEG-2 and 2.5 reach at most 24000 Hz, while MPEG-1 starts
  // at 32000.
  if (layer == kLayer3 && sampleRate <= 24000) return 576;
  return 1152;
}

bool AESHdr::operator!=(const AESHdr& other) const {
  return !IsValid() || !other.IsValid() || copyright != other.copyright || original_home != other.original_home ||
         layer != other.layer || version != other.version;
}

uint32_t XingTagOffset(const uint8_t* frame, uint32_t size, const AESHdr& header) {
  if (header.layer != AESHdr::kLayer3) return 0;
  // The tag follows the side information (ISO/IEC 11172-3 2.4.1.7), whose length depends on version and mode.
  const bool mono = header.mode == 3;
  const uint32_t side_info = header.version == AESHdr::kMpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  // A protected frame has a two-byte CRC after the header. MPEG-1 stereo gives 36, or 38 with CRC;
  // MPEG-2 mono without CRC gives 13. The offset is thus never 0, which leaves 0 free to mean no
  // tag.
  const uint32_t at = AESHdr::kHeaderBytes + (header.protection_bit == 0 ? 2 : 0) + side_info;
  // The tag must lie within both the readable data and the frame itself, so bytes of the next
  // frame cannot match.
  if (at + 4 > size || at + 4 > header.frameSize) return 0;
  if (std::memcmp(frame + at, "Xing", 4) == 0 || std::memcmp(frame + at, "Info", 4) == 0) return at;
  return 0;
}

// Unlike the Xing offset, the VBRI position is fixed at 36 and does not move with version, mode or
// CRC.
bool IsSeekTableFrame(const uint8_t* frame, uint32_t size, const AESHdr& header) {
  constexpr uint32_t kVbriAt = AESHdr::kHeaderBytes + 32;
  if (XingTagOffset(frame, size, header) != 0) return true;
  return header.layer == AESHdr::kLayer3 && kVbriAt + 4 <= size && kVbriAt + 4 <= header.frameSize &&
         std::memcmp(frame + kVbriAt, "VBRI", 4) == 0;
}

}  // namespace SPL_AES
