#include "mux/nal_units.h"

#include <gtest/gtest.h>

#include "util/byte_order.h"

namespace qva::mux {
namespace {

Bytes Prefixed(const Bytes& annex_b, bool drop_parameter_sets) {
  auto keep = [&](std::span<const uint8_t> nal) {
    const int type = AvcNalType(nal[0]);
    return !drop_parameter_sets || (type != 7 && type != 8);
  };
  std::vector<std::span<const uint8_t>> units;
  Bytes out(CollectNalUnits(annex_b, keep, units));
  RoomWriter writer(ByteRoom{out, {}});
  EXPECT_EQ(WriteLengthPrefixed(units, writer), out.size());
  return out;
}

TEST(NalUnits, ParameterSetsLeaveTheSampleAndUnitsGetLengths) {
  // ISO/IEC 14496-10 Annex B: delimiter, SPS, PPS and one IDR slice behind 4-byte start codes.
  const Bytes annex_b = {0, 0, 0, 1, 0x09, 0xF0,             //
                         0, 0, 0, 1, 0x67, 0x64, 0,   0x1E,  //
                         0, 0, 0, 1, 0x68, 0xEE,             //
                         0, 0, 0, 1, 0x65, 0x88, 0x80};
  EXPECT_EQ(Prefixed(annex_b, true), (Bytes{0, 0, 0, 2, 0x09, 0xF0, 0, 0, 0, 3, 0x65, 0x88, 0x80}));
  EXPECT_EQ(Prefixed(annex_b, false).size(), 4u * 4 + 2 + 4 + 2 + 3);
}

TEST(NalUnits, ThreeByteStartCodesGrowTheSampleAndZerosBeforeAStartCodeAreDropped) {
  // Many short units behind 3-byte start codes: each grows by one byte, beyond any fixed share of the size.
  Bytes annex_b;
  for (int i = 0; i < 100; ++i) annex_b.insert(annex_b.end(), {0, 0, 1, 0x41, uint8_t(i | 1)});
  annex_b.insert(annex_b.end(), {0, 0, 0, 0, 1, 0x41, 0x80, 0});  // trailing_zero_8bits, then a unit ending in 0
  Bytes out = Prefixed(annex_b, false);
  ASSERT_EQ(out.size(), 100u * 6 + 4 + 3);
  EXPECT_EQ(LoadBe<uint32_t>(out.data() + 99 * 6), 2u);
  EXPECT_EQ(LoadBe<uint32_t>(out.data() + 100 * 6), 3u);  // the last unit keeps its final byte
}

TEST(NalUnits, BytesBeforeTheFirstStartCodeAreNoUnit) {
  const Bytes annex_b = {0x12, 0x34, 0, 0, 1, 0x41, 0x9A};
  EXPECT_EQ(Prefixed(annex_b, false), (Bytes{0, 0, 0, 2, 0x41, 0x9A}));
  EXPECT_TRUE(Prefixed(Bytes{0x12, 0, 0}, false).empty());
}

TEST(NalUnits, FindsTheFirstUnitOfAType) {
  const Bytes annex_b = {0, 0, 1, 0x40, 1, 0, 0, 1, 0x42, 1, 2, 0, 0, 0, 1, 0x44, 1};  // HEVC VPS, SPS, PPS
  auto sps = FindNalUnit(annex_b, 33, HevcNalType, false);
  EXPECT_EQ(Bytes(sps.begin(), sps.end()), (Bytes{0x42, 1, 2}));
  // The last unit is found only when the bytes are known to end with it.
  EXPECT_TRUE(FindNalUnit(annex_b, 34, HevcNalType, false).empty());
  EXPECT_EQ(FindNalUnit(annex_b, 34, HevcNalType, true).size(), 2u);
  EXPECT_TRUE(FindNalUnit(annex_b, 39, HevcNalType, true).empty());
}

}  // namespace
}  // namespace qva::mux
