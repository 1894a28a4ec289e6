#include "spl/core/bitstream_reader.h"

namespace SPL {

void BitstreamReader::SetData(const uint8_t* data, int64_t size) {
  if (!data || size <= 0) size = 0;
  start_ = pos_ = data;
  end_ = data + size;
  window_ = 0;
  window_bits_ = 0;
  zeros_ = 0;
  error_ = false;
  malformed_ = false;
  Refill();
}

void BitstreamReader::Refill() {
  while (window_bits_ <= 56 && pos_ < end_) {
    const uint8_t byte = *pos_++;
    // 00 00 03: the 03 is not part of the payload; the zero count starts again after it.
    if (remove_ep_ && zeros_ >= 2 && byte == 3) {
      zeros_ = 0;
      continue;
    }
    zeros_ = byte == 0 ? zeros_ + 1 : 0;
    window_ |= uint64_t{byte} << (56 - window_bits_);
    window_bits_ += 8;
  }
}

void BitstreamReader::Fail() {
  error_ = true;
  window_ = 0;
  window_bits_ = 0;
  pos_ = end_;
}

uint32_t BitstreamReader::PeekBits(unsigned n) {
  if (n == 0) return 0;
  if (n > 32) n = 32;
  if (window_bits_ < n) Refill();
  if (window_bits_ < n) {
    Fail();
    return 1;
  }
  return static_cast<uint32_t>(window_ >> (64 - n));
}

void BitstreamReader::SkipBits(unsigned n) {
  for (; n > 32 && !error_; n -= 32) SkipBits(32);
  if (error_ || n == 0) return;
  if (window_bits_ < n) Refill();
  if (window_bits_ < n) {
    Fail();
    return;
  }
  window_ <<= n;
  window_bits_ -= n;
}

uint32_t BitstreamReader::ReadBits(unsigned n) {
  const uint32_t value = PeekBits(n);
  SkipBits(n);
  return value;
}

uint32_t BitstreamReader::ReadUE() {
  unsigned zeros = 0;
  while (ReadBit() == 0) {
    if (++zeros > 31) {
      Fail();
      malformed_ = true;
      return 0;
    }
  }
  if (zeros == 0) return 0;
  return static_cast<uint32_t>(ReadBits(zeros) + ((uint64_t{1} << zeros) - 1));
}

int32_t BitstreamReader::ReadSE() {
  const int64_t k = ReadUE();
  return static_cast<int32_t>(k & 1 ? (k + 1) / 2 : -(k / 2));
}

int64_t BitstreamReader::GetBitsLeft() const { return window_bits_ + 8 * static_cast<int64_t>(end_ - pos_); }

void RbspByteReader::Set(const uint8_t* data, uint32_t size) {
  read_ = data;
  remaining_ = data ? size : 0;
  history_ = 0xFFFFFF00;
  current_ = 0;
}

void RbspByteReader::NextByte() {
  while (remaining_ != 0) {
    const uint8_t byte = *read_++;
    --remaining_;
    current_ = byte;
    history_ = (history_ | byte) << 8;
    if (history_ != 0x300) return;
    history_ = 0xFFFFFF00;  // 00 00 03: take the byte after it instead
  }
  current_ = 0;
}

void RbspByteReader::SkipBytes(uint32_t n) {
  for (; n != 0 && remaining_ != 0; --n) NextByte();
}

}  // namespace SPL
