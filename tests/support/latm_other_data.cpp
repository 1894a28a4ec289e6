#include "tests/support/latm_other_data.h"

#include <stdexcept>

#include "tests/support/bit_writer.h"

namespace qva::test {

// For AAC-LC ffmpeg's StreamMuxConfig holds a 16-bit AudioSpecificConfig, so otherDataPresent is bit 43 from
// useSameStreamMux on.
LatmRewrite WithLatmOtherData(ByteView plain) {
  constexpr size_t kOtherDataPresent = 24 + 43;  // after the 24 bits of the AudioSyncStream header
  constexpr uint32_t kOtherDataBits = 127;
  constexpr uint32_t kPlainConfigEnd = 0x3FC;  // latmBufferFullness 0xFF, otherDataPresent 0, crcCheckPresent 0
  LatmRewrite out;
  for (size_t at = 0; at + 3 <= plain.size();) {
    const size_t length = size_t(plain[at + 1] & 0x1F) << 8 | plain[at + 2];
    const auto bit = [&](size_t i) { return (plain[at + i / 8] >> (7 - i % 8)) & 1; };
    const auto bits = [&](size_t from, size_t count) {
      uint32_t value = 0;
      for (size_t i = 0; i < count; ++i) value = value << 1 | bit(from + i);
      return value;
    };
    BitWriter w;
    const auto copy = [&](size_t from, size_t to) {
      for (size_t i = from; i < to; ++i) w.Flag(bit(i));
    };
    size_t payload_info = 25;
    if (bit(24) == 0) {  // a StreamMuxConfig follows
      if (bits(kOtherDataPresent - 8, 10) != kPlainConfigEnd) throw std::runtime_error("not ffmpeg's AAC-LC LATM");
      copy(0, kOtherDataPresent);
      w.Flag(true).Flag(false).Bits(kOtherDataBits, 8).Flag(true).Bits(0xFF, 8);
      payload_info = kOtherDataPresent + 2;
    } else {
      copy(0, payload_info);
    }
    // PayloadLengthInfo: bytes of 255 and one below it, then the payload.
    size_t end = payload_info;
    uint32_t payload = 0;
    for (uint32_t byte = 255; byte == 255; end += 8) {
      byte = bits(end, 8);
      payload += byte;
    }
    end += 8 * payload;
    copy(payload_info, end);
    w.Bits(0, kOtherDataBits).Align();
    Bytes frame = w.bytes();
    const size_t mux_length = frame.size() - 3;
    frame[1] = uint8_t((frame[1] & 0xE0) | mux_length >> 8);
    frame[2] = uint8_t(mux_length);
    out.bytes.insert(out.bytes.end(), frame.begin(), frame.end());
    out.payload_lengths.push_back(payload);
    at += length + 3;
  }
  return out;
}

}  // namespace qva::test
