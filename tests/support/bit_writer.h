// Builds bitstreams by hand, for syntax that no encoder here produces.
#pragma once

#include <bit>
#include <cstdint>

#include "util/byte_order.h"

namespace qva::test {

class BitWriter {
 public:
  // The low `count` bits of `value`, most significant first; counts above 64 are padded with leading zeros.
  BitWriter& Bits(uint64_t value, int count) {
    while (count-- > 0) Flag(count < 64 && ((value >> count) & 1));
    return *this;
  }

  BitWriter& Flag(bool bit) {
    if (bit_count_ % 8 == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= 0x80 >> (bit_count_ % 8);
    ++bit_count_;
    return *this;
  }

  // Exp-Golomb codes, H.264 9.1.
  BitWriter& Ue(uint64_t value) { return Bits(value + 1, 2 * static_cast<int>(std::bit_width(value + 1)) - 1); }
  BitWriter& Se(int64_t value) { return Ue(value > 0 ? 2 * value - 1 : -2 * value); }

  BitWriter& Raw(ByteView bytes) {
    for (const uint8_t byte : bytes) Bits(byte, 8);
    return *this;
  }

  BitWriter& Align() { return Bits(0, static_cast<int>(-bit_count_ % 8)); }

  size_t bit_count() const { return bit_count_; }
  const Bytes& bytes() const { return bytes_; }

  // The bits as a NAL unit of a byte stream: start code, emulation prevention and trailing bits added.
  Bytes NalUnit() const {
    BitWriter rbsp = *this;
    Bytes unit = {0, 0, 0, 1};
    for (const uint8_t byte : rbsp.Flag(true).bytes()) {
      if (byte <= 3 && unit[unit.size() - 1] == 0 && unit[unit.size() - 2] == 0) unit.push_back(3);
      unit.push_back(byte);
    }
    return unit;
  }

 private:
  Bytes bytes_;
  size_t bit_count_ = 0;
};

}  // namespace qva::test
