/*
 * Pins the byte-level coding of EBML values by comparing encoder output and decoder results with
 * hand-written octets. Sizes, signed vints and whole elements are checked on the writing side, ids
 * and sizes on the reading side. The tests also fix the failure contract: which code is returned
 * and that outputs stay as they were.
 */
#include "mkv/ebml/ebml_coding.h"

#include <gtest/gtest.h>

namespace qva::mkv {
namespace {

Bytes Hex(std::initializer_list<int> bytes) { return Bytes(bytes.begin(), bytes.end()); }

TEST(EbmlCoding, SizesTakeTheShortestVintThatHoldsThem) {
  struct Case {
    uint64_t size;
    Bytes bytes;
  };
  // Each octet adds seven value bits, but the all-ones pattern is reserved for an unknown size. So
  // 126 is the last size in one octet, and 127 and 16383 move on to two and three.
  const Case cases[] = {{0, Hex({0x80})},
                        {126, Hex({0xFE})},
                        {127, Hex({0x40, 0x7F})},
                        {16382, Hex({0x7F, 0xFE})},
                        {16383, Hex({0x20, 0x3F, 0xFF})}};
  for (const Case& c : cases) {
    Bytes out;
    EbmlWriter_WriteSize(out, c.size);
    EXPECT_EQ(out, c.bytes) << c.size;
  }
}

TEST(EbmlCoding, VintsDecodeWhateverTheirLength) {
  // RFC 8794 4.4: the value 2 in one to four octets; ids keep their marker bit; an all-ones eight-byte value is
  // the unknown-size pattern, returned as its bits.
  struct Case {
    Bytes bytes;
    bool keep_marker;
    uint64_t value;
    uint32_t length;
  };
  const Case cases[] = {
      {Hex({0x82}), false, 2, 1},
      {Hex({0x40, 0x02}), false, 2, 2},
      {Hex({0x20, 0x00, 0x02}), false, 2, 3},
      {Hex({0x10, 0x00, 0x00, 0x02, 0xFF}), false, 2, 4},  // what follows is not read
      {Hex({0x1A, 0x45, 0xDF, 0xA3}), true, 0x1A45DFA3, 4},
      {Hex({0xEC}), true, 0xEC, 1},
      {Hex({0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), false, (uint64_t{1} << 56) - 1, 8},
      {Hex({0x01, 0, 0, 0, 0, 0, 0x03, 0xE8}), true, 0x01000000000003E8, 8},
  };
  for (const Case& c : cases) {
    uint64_t value = 0;
    EXPECT_EQ(Ebml_DecodeVint(c.bytes, value, c.keep_marker), c.length) << c.value;
    EXPECT_EQ(value, c.value);
  }
  // No vint: nothing at all, a first byte of zero (a length above 8), or fewer bytes than the first one says.
  for (const Bytes& bytes : {Bytes{}, Hex({0x00, 0x81}), Hex({0x40}), Hex({0x01, 0, 0, 0, 0, 0, 0})}) {
    // The preset 7 shows that a failed decode returns length 0 and leaves the caller's value
    // alone.
    uint64_t value = 7;
    EXPECT_EQ(Ebml_DecodeVint(bytes, value, false), 0u) << bytes.size();
    EXPECT_EQ(value, 7u);
  }
}

TEST(EbmlCoding, AReservedSizeFieldKeepsItsLength) {
  Bytes out;
  ASSERT_EQ(EbmlWriter_WriteSizeFixed(out, 0, 8), 0);
  EXPECT_EQ(out, Hex({0x01, 0, 0, 0, 0, 0, 0, 0}));
  out.clear();
  ASSERT_EQ(EbmlWriter_WriteSizeFixed(out, 1000, 8), 0);
  EXPECT_EQ(out, Hex({0x01, 0, 0, 0, 0, 0, 0x03, 0xE8}));
  // 127 in one octet would be FF, the reserved pattern; a width of 9 exceeds the eight-octet
  // limit.
  EXPECT_EQ(EbmlWriter_WriteSizeFixed(out, 127, 1), -2);  // does not fit
  EXPECT_EQ(EbmlWriter_WriteSizeFixed(out, 1, 9), -2);
}

TEST(EbmlCoding, SignedVintsAreBiasedByHalfTheirRange) {
  struct Case {
    int64_t value;
    Bytes bytes;
  };
  // One octet adds a bias of 63, so -63 to 63 become 0 to 126. 64 needs two octets with bias 8191:
  // 8255 is 0x203F, and the marker makes it 60 3F.
  const Case cases[] = {{0, Hex({0xBF})}, {63, Hex({0xFE})}, {-63, Hex({0x80})}, {64, Hex({0x60, 0x3F})}};
  for (const Case& c : cases) {
    EbmlCodedValue coded;
    ASSERT_EQ(Ebml_EncodeSignedVint(c.value, &coded, 0), 0);
    Bytes out;
    EbmlWriter_WriteCoded(out, coded);
    EXPECT_EQ(out, c.bytes) << c.value;
  }
}

TEST(EbmlCoding, IntegerDataTakesItsMinimalTwosComplementBytes) {
  struct Case {
    EbmlData value;
    EbmlDataType type;
    Bytes data;
  };
  // The data starts with its size octet. Negative values mirror the positive limits: -127 fits one
  // byte, but -128 takes two, just as 128 does. A false flag is an element with no payload.
  const Case cases[] = {
      {uint64_t{0}, EbmlDataType::kUnsigned, Hex({0x81, 0x00})},
      {uint64_t{256}, EbmlDataType::kUnsigned, Hex({0x82, 0x01, 0x00})},
      {int64_t{-1}, EbmlDataType::kSigned, Hex({0x81, 0xFF})},
      {int64_t{-127}, EbmlDataType::kSigned, Hex({0x81, 0x81})},
      {int64_t{-128}, EbmlDataType::kSigned, Hex({0x82, 0xFF, 0x80})},
      {int64_t{127}, EbmlDataType::kSigned, Hex({0x81, 0x7F})},
      {int64_t{128}, EbmlDataType::kSigned, Hex({0x82, 0x00, 0x80})},
      {1.0, EbmlDataType::kFloat, Hex({0x84, 0x3F, 0x80, 0x00, 0x00})},
      {false, EbmlDataType::kFlag, Hex({0x80})},
      {true, EbmlDataType::kFlag, Hex({0x81, 0x01})},
      {std::string_view("matroska"), EbmlDataType::kAscii, Hex({0x88, 'm', 'a', 't', 'r', 'o', 's', 'k', 'a'})},
  };
  for (const Case& c : cases) {
    Bytes out;
    ASSERT_EQ(EbmlWriter_WriteElement(out, 0x4286, c.type, c.value), 0);
    Bytes expected = Hex({0x42, 0x86});
    Append(expected, c.data);
    EXPECT_EQ(out, expected) << static_cast<int>(c.type);
  }
  EXPECT_EQ(Ebml_SintLength(std::numeric_limits<int64_t>::min()), 8u);
}

TEST(EbmlCoding, RefusesWhatItCannotCode) {
  EbmlCodedValue coded;
  EXPECT_EQ(Ebml_EncodeFloat(1.0, &coded, 2), -2);
  EXPECT_EQ(Ebml_EncodeVint(1, &coded, 9), -2);
  EXPECT_EQ(Ebml_EncodeUint(1, nullptr, 0), -2);
  Bytes out;
  // Type errors give -1, where bad widths and a null target above give -2. Nothing may be written
  // on failure, not even the id, as the final check on the buffer shows.
  EXPECT_EQ(EbmlWriter_WriteElement(out, 0x18538067, EbmlDataType::kMaster, uint64_t{0}), -1);
  EXPECT_EQ(EbmlWriter_WriteElement(out, 0x4286, EbmlDataType::kUnsigned, 1.0), -1);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace qva::mkv
