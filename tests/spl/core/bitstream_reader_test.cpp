/*
 * Checks the bit and byte readers against hand-worked inputs and against a plain model, Unescape
 * followed by BitsAt, that handles one byte or bit at a time. The flag given to BitstreamReader
 * decides whether emulation prevention bytes are dropped. SetData starts an input and clears
 * earlier errors; the reads, skips and peeks that follow share one position. Running past the end
 * sets a lasting exhausted state, which is kept apart from malformed, a code that more bytes could
 * not repair.
 */
#include "spl/core/bitstream_reader.h"

#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/bit_writer.h"

namespace {

using qva::Bytes;

// Relies on GetBitsLeft leaving out the removed bytes: if it counted them, the loop would read
// past the end, add a byte and set the error. A tail of fewer than 8 bits stays unread.
Bytes ReadAllBytes(SPL::BitstreamReader& reader) {
  Bytes out;
  while (reader.GetBitsLeft() >= 8) out.push_back(static_cast<uint8_t>(reader.ReadBits(8)));
  return out;
}

TEST(BitstreamReader, RemovesOnlyTheZeroZeroThreePatternOfTheInput) {
  struct Case {
    Bytes input;
    Bytes expected;
  };
  // Between them the cases cover a single removal, a zero count that starts afresh after one,
  // zeros that are not adjacent, and an 03 as the very last byte, which is dropped although
  // nothing follows it.
  const std::vector<Case> cases = {
      {{0x00, 0x00, 0x03, 0x01}, {0x00, 0x00, 0x01}},
      // The 03 after a removed one follows a single zero: it is data.
      {{0x55, 0x00, 0x00, 0x03, 0x00, 0x03}, {0x55, 0x00, 0x00, 0x00, 0x03}},
      {{0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x00}},
      {{0x00, 0x03, 0x00, 0x03}, {0x00, 0x03, 0x00, 0x03}},
      {{0x11, 0x22, 0x00, 0x00, 0x03}, {0x11, 0x22, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SPL::BitstreamReader reader(true);
    reader.SetData(c.input.data(), static_cast<int64_t>(c.input.size()));
    EXPECT_EQ(ReadAllBytes(reader), c.expected);
    EXPECT_FALSE(reader.error());
  }
  // Without removal the same pattern must come through untouched.
  SPL::BitstreamReader raw(false);
  const Bytes input = {0x00, 0x00, 0x03, 0x01};
  raw.SetData(input.data(), 4);
  EXPECT_EQ(ReadAllBytes(raw), input);
}

TEST(BitstreamReader, ReadingPastTheRealDataIsAStickyError) {
  // Three bytes of data after removal, although four were given.
  const Bytes input = {0x00, 0x00, 0x03, 0xFF};
  SPL::BitstreamReader reader(true);
  reader.SetData(input.data(), 4);
  // The bytes left are 00 00 FF, so these 24 bits use up the data exactly, and reaching the end is
  // not yet an error.
  EXPECT_EQ(reader.ReadBits(24), 0xFFu);
  EXPECT_FALSE(reader.error());
  EXPECT_EQ(reader.GetBitsLeft(), 0);
  // Even a peek past the end sets the state. From then on a read gives the value 1 whatever its
  // width, so ReadBits(8) is 1 and not 0xFF, and skipping zero bits does not clear anything.
  EXPECT_EQ(reader.PeekBits(1), 1u);
  EXPECT_TRUE(reader.exhausted());
  reader.SkipBits(0);
  EXPECT_EQ(reader.ReadBits(8), 1u);
  EXPECT_EQ(reader.ReadUE(), 0u);  // the first bit reads as 1
  reader.SetData(input.data(), 4);
  EXPECT_FALSE(reader.error());
}

TEST(BitstreamReader, ShortInputsAndWideReads) {
  const Bytes input = {0xA5, 0x5A, 0xF0};
  SPL::BitstreamReader reader(false);
  reader.SetData(input.data(), 3);
  EXPECT_EQ(reader.GetBitsLeft(), 24);
  EXPECT_EQ(reader.ReadBits(0), 0u);
  EXPECT_EQ(reader.PeekBits(24), 0xA55AF0u);
  EXPECT_EQ(reader.ReadBits(4), 0xAu);
  EXPECT_EQ(reader.ReadBits(20), 0x55AF0u);
  // A null pointer with a positive size, and a negative size, both count as empty input.
  reader.SetData(nullptr, 5);
  EXPECT_EQ(reader.GetBitsLeft(), 0);
  reader.SetData(input.data(), -1);
  EXPECT_EQ(reader.GetBitsLeft(), 0);

  const Bytes wide = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11};
  reader.SetData(wide.data(), 9);
  // Starting 4 bits in makes each 32-bit read span five bytes. The two reads take 64 of the 68
  // bits left, leaving the last 4.
  reader.SkipBits(4);
  EXPECT_EQ(reader.ReadBits(32), 0x23456789u);
  EXPECT_EQ(reader.ReadBits(32), 0xABCDEF01u);
  EXPECT_EQ(reader.GetBitsLeft(), 4);
  reader.SetData(wide.data(), 9);
  // 44 bits are 11 hex digits, so the next two are C and D. That leaves 20 bits, and the skip of
  // 40 must report the overrun just as a read would.
  reader.SkipBits(44);
  EXPECT_EQ(reader.ReadBits(8), 0xCDu);
  reader.SkipBits(40);
  EXPECT_TRUE(reader.exhausted());
}

// The RBSP of a NAL unit payload, by H.264 7.4.1: an 03 that follows two zero bytes of the input is dropped, and
// the zero count starts again after it.
Bytes Unescape(const Bytes& input) {
  Bytes out;
  int zeros = 0;
  for (uint8_t byte : input) {
    // The count may exceed two, so an 03 after three or more zeros is dropped as well. The reset
    // keeps the second 03 of 00 00 03 00 03, which has only one zero since the removal.
    if (zeros >= 2 && byte == 3) {
      zeros = 0;
      continue;
    }
    out.push_back(byte);
    zeros = byte == 0 ? zeros + 1 : 0;
  }
  return out;
}

// Bit 0 is the top bit of the first byte: in A5, four bits at 4 give 5. There is no bounds check,
// so at + width must stay within the bytes, and width within 32.
uint32_t BitsAt(const Bytes& bytes, uint64_t at, uint32_t width) {
  uint32_t value = 0;
  for (uint64_t bit = at; bit < at + width; ++bit) value = value << 1 | ((bytes[bit / 8] >> (7 - bit % 8)) & 1);
  return value;
}

// Inputs rich in 00 and 03 bytes, read in reads of random width: every read gives the bits of the plain
// unescaped bytes, and reading one bit past them is an error.
TEST(BitstreamReader, ReadsOfAnyWidthGiveTheUnescapedBits) {
  // The seed is fixed and the standard defines the output of mt19937, so the round in a failure
  // message leads to the same input on each run.
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    Bytes input(random() % 40);
    for (uint8_t& byte : input) {
      const uint32_t pick = random() % 6;
      // Half of the bytes are 0 and at least one in six is 03, so the pattern to remove turns up
      // often even in inputs of at most 39 bytes.
      byte = pick < 3 ? 0 : pick == 3 ? 3 : pick == 4 ? 1 : static_cast<uint8_t>(random());
    }
    const bool remove = random() % 2 != 0;
    const Bytes expected = remove ? Unescape(input) : input;
    SPL::BitstreamReader reader(remove);
    reader.SetData(input.data(), static_cast<int64_t>(input.size()));
    const uint64_t total = expected.size() * 8;
    for (uint64_t at = 0; at < total;) {
      // Cutting the width to what is left makes the loop end exactly at total, so the one-bit read
      // after it is the first past the data. For an empty input that is the very first read.
      const uint32_t width = static_cast<uint32_t>(std::min<uint64_t>(1 + random() % 32, total - at));
      ASSERT_EQ(reader.ReadBits(width), BitsAt(expected, at, width)) << "round " << round << " bit " << at;
      ASSERT_FALSE(reader.error()) << "round " << round;
      at += width;
    }
    reader.ReadBits(1);
    EXPECT_TRUE(reader.error()) << "round " << round;
  }
}

TEST(BitstreamReader, ExpGolombCodesRoundTrip) {
  // 0xFFFFFFFE is the largest value here: plus one it fills 32 bits, behind 31 zeros. Signed
  // values map to 2v - 1 when positive and -2v otherwise, so -0x7FFFFFFF uses that same longest
  // code.
  const std::vector<uint32_t> values = {0, 1, 2, 3, 7, 254, 255, 65535, 0x7FFFFFFF, 0xFFFFFFFEu};
  qva::test::BitWriter writer;
  for (const uint32_t v : values) writer.Ue(v);
  for (const int32_t v : {0, 1, -1, 2, -2, 1000, -1000, 0x7FFFFFFF, -0x7FFFFFFF}) writer.Se(v);
  writer.Bits(1, 1).Align();
  SPL::BitstreamReader reader(false);
  reader.SetData(writer.bytes().data(), static_cast<int64_t>(writer.bytes().size()));
  for (const uint32_t v : values) EXPECT_EQ(reader.ReadUE(), v);
  for (const int32_t v : {0, 1, -1, 2, -2, 1000, -1000, 0x7FFFFFFF, -0x7FFFFFFF}) EXPECT_EQ(reader.ReadSE(), v);
  EXPECT_FALSE(reader.error());
}

TEST(BitstreamReader, OverlongExpGolombCodeIsMalformedNotExhausted) {
  // 32 zero bits come before the first 1, one more than a 32-bit value allows. The 72 bits would
  // hold the whole 65-bit code, so its length is at fault and not a lack of data.
  const Bytes zeros = {0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00};
  SPL::BitstreamReader reader(false);
  reader.SetData(zeros.data(), 9);
  reader.ReadUE();
  EXPECT_TRUE(reader.malformed());
  EXPECT_FALSE(reader.exhausted());
  // Zeros up to the end of the data could still be completed by more bytes.
  reader.SetData(zeros.data(), 3);
  reader.ReadUE();
  EXPECT_TRUE(reader.exhausted());
}

TEST(RbspByteReader, TakesBytesWithoutEmulationPrevention) {
  const Bytes input = {0x55, 0x00, 0x00, 0x03, 0x00, 0x03, 0x07};
  SPL::RbspByteReader reader(input.data(), static_cast<uint32_t>(input.size()));
  Bytes out;
  // NextByte comes before CurrentByte, as the reader has to step onto the first byte too.
  while (reader.BytesLeft() != 0) {
    reader.NextByte();
    out.push_back(reader.CurrentByte());
  }
  EXPECT_EQ(out, (Bytes{0x55, 0x00, 0x00, 0x00, 0x03, 0x07}));
  // The last data byte is 07, so the 0 expected here cannot be a leftover of it.
  reader.NextByte();
  EXPECT_EQ(reader.CurrentByte(), 0);
}

}  // namespace
