// Most-significant-bit-first readers over a byte buffer, optionally removing the emulation-prevention byte
// (the 03 that H.264 and HEVC insert after two zero bytes, ISO/IEC 14496-10 7.4.1) while they load.
// Errors are sticky: a read past the end answers 1 and sets the error flag, so a header parses without a
// check per field and asks the reader at the end whether it ran dry.
#pragma once

#include <cstdint>

namespace SPL {

class BitstreamReader {
 public:
  explicit BitstreamReader(bool remove_emulation_prevention = true) : remove_ep_(remove_emulation_prevention) {}
  virtual ~BitstreamReader() = default;

  // Loads the input and clears the error; null or size <= 0 leaves nothing to read.
  void SetData(const uint8_t* data, int64_t size);

  // n from 0 to 32; 0 answers 0. With fewer than n bits left: the error flag is set and the answer is 1.
  uint32_t PeekBits(unsigned n);
  // Any n. With fewer than n bits left: nothing is left and the error flag is set.
  void SkipBits(unsigned n);
  uint32_t ReadBits(unsigned n);
  uint32_t ReadBit() { return ReadBits(1); }
  // Exp-Golomb codes, ISO/IEC 14496-10 9.1. More than 31 leading zeros is out of range: the reader stops
  // with the error and the malformed flag set.
  uint32_t ReadUE();
  int32_t ReadSE();
  // Skips to the next byte boundary of the payload (removed bytes do not count).
  void ByteAlign() { SkipBits(window_bits_ % 8); }
  bool IsByteAligned() const { return window_bits_ % 8 == 0; }

  // Bits not yet read; a removed emulation-prevention byte no longer counts once it has been loaded.
  int64_t GetBitsLeft() const;
  // Input bytes loaded so far (up to eight ahead of the bits read).
  uint32_t GetBytePosition() const { return static_cast<uint32_t>(pos_ - start_); }

  // A read or skip asked for more than was left, or a code was out of range.
  bool error() const { return error_; }
  // A code was out of range: more input cannot mend this.
  bool malformed() const { return malformed_; }
  // Ran dry: more input may complete what was being read.
  bool exhausted() const { return error_ && !malformed_; }

 private:
  void Refill();
  void Fail();

  const uint8_t* start_ = nullptr;
  const uint8_t* pos_ = nullptr;
  const uint8_t* end_ = nullptr;
  uint64_t window_ = 0;  // the next bits, first bit in the most significant position
  unsigned window_bits_ = 0;
  unsigned zeros_ = 0;  // zero input bytes just loaded, for the emulation-prevention rule
  bool error_ = false;
  bool malformed_ = false;
  bool remove_ep_;
};

// Byte-level reader with the same removal, for SEI payload walks.
class RbspByteReader {
 public:
  RbspByteReader() = default;
  RbspByteReader(const uint8_t* data, uint32_t size) { Set(data, size); }
  void Set(const uint8_t* data, uint32_t size);

  // Takes the next byte into CurrentByte(); 0 when no byte is left.
  void NextByte();
  // Takes n bytes, or all that are left.
  void SkipBytes(uint32_t n);
  uint32_t BytesLeft() const { return remaining_; }
  uint8_t CurrentByte() const { return current_; }
  const uint8_t* ReadPointer() const { return read_; }

 private:
  const uint8_t* read_ = nullptr;
  uint32_t remaining_ = 0;
  uint32_t history_ = 0xFFFFFF00;
  uint8_t current_ = 0;
};

}  // namespace SPL
