#include "mux/parse/ring_buffer.h"

#include <cstring>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "mux/parse/locked_queue.h"

namespace qva {
namespace {

// Writes `n` bytes whose values are their stream positions (mod 256), in as many regions as it takes.
void WriteCounting(CRingBufferBase& ring, int32_t n) {
  while (n > 0) {
    RingSpan span;
    ASSERT_FALSE(ring.GetWriteRegion(&span));
    ASSERT_GT(span.length, 0);
    const int32_t piece = std::min(n, span.length);
    for (int32_t i = 0; i < piece; ++i) span.data[i] = static_cast<uint8_t>(span.position + i);
    ASSERT_FALSE(ring.CommitWrite(piece));
    n -= piece;
  }
}

void ExpectCounting(const uint8_t* data, int32_t n, int64_t position) {
  for (int32_t i = 0; i < n; ++i) ASSERT_EQ(data[i], static_cast<uint8_t>(position + i)) << "at " << position + i;
}

TEST(RingBuffer, HoldsItsUsableSizeAndRefusesMore) {
  CRingBufferBase ring;
  ring.Init(1128, 128);
  EXPECT_EQ(ring.GetFreeSize(), 1000u);
  WriteCounting(ring, 1000);
  EXPECT_EQ(ring.GetFreeSize(), 0u);
  RingSpan span;
  ASSERT_FALSE(ring.GetWriteRegion(&span));
  EXPECT_EQ(span.length, 0);
  EXPECT_TRUE(ring.CommitWrite(1));
  EXPECT_EQ(ring.Release(5000), 1000u);
  EXPECT_EQ(ring.GetFreeSize(), 1000u);
}

TEST(RingBuffer, ScanRegionRunsOnAcrossTheWrap) {
  CRingBufferBase ring;
  ring.Init(1128, 128);  // usable 1000, mirror 250
  WriteCounting(ring, 900);
  ASSERT_FALSE(ring.AdvanceScan(850));
  EXPECT_EQ(ring.Release(850), 850u);
  WriteCounting(ring, 400);  // 100 bytes up to the end, 300 from the start
  RingSpan span;
  bool wrapped = true;
  ASSERT_FALSE(ring.GetScanRegion(&span, &wrapped));
  EXPECT_EQ(span.position, 850);
  // 150 bytes to the end, then the 250 bytes the mirror holds; 100 more follow.
  ASSERT_EQ(span.length, 400);
  EXPECT_TRUE(wrapped);
  ExpectCounting(span.data, span.length, 850);
  ASSERT_FALSE(ring.AdvanceScan(400));
  ASSERT_FALSE(ring.GetScanRegion(&span, &wrapped));
  EXPECT_EQ(span.position, 1250);
  EXPECT_EQ(span.length, 50);
  EXPECT_FALSE(wrapped);
  ExpectCounting(span.data, span.length, 1250);
  EXPECT_TRUE(ring.AdvanceScan(51));
  // A unit is read in place as far as the mirror reaches, and not one byte further.
  const uint8_t* unit = ring.ViewAt(850, 400);
  ASSERT_NE(unit, nullptr);
  ExpectCounting(unit, 400, 850);
  WriteCounting(ring, 1);
  EXPECT_EQ(ring.ViewAt(850, 401), nullptr);
  EXPECT_NE(ring.ViewAt(1000, 251), nullptr);
}

// Zero bytes at the write side are found across the wrap and can be taken back; the next bytes take their places.
TEST(RingBuffer, ZerosAtTheWriteSideAreFoundAcrossTheWrapAndTakenBack) {
  CRingBufferBase ring;
  ring.Init(1128, 128);  // usable 1000: position 1000 is the first after the wrap
  WriteCounting(ring, 850);
  EXPECT_EQ(ring.Release(850), 850u);
  WriteCounting(ring, 100);  // 850 to 949, none of them zero
  for (int32_t left = 100; left > 0;) {
    RingSpan span;
    ASSERT_FALSE(ring.GetWriteRegion(&span));
    const int32_t piece = std::min(left, span.length);
    std::memset(span.data, 0, static_cast<size_t>(piece));
    ASSERT_FALSE(ring.CommitWrite(piece));
    left -= piece;
  }
  struct Case {
    int64_t start, end, answer;
  };
  const Case cases[] = {
      {850, 1050, 950},    // the zeros run on across the wrap
      {960, 1050, 960},    // all zero
      {900, 940, 940},     // no zero at all
      {800, 1100, 950},    // cut to the held bytes
      {1000, 1000, 1000},  // nothing asked
  };
  for (const Case& c : cases) EXPECT_EQ(ring.EndOfNonZero(c.start, c.end), c.answer) << c.start << " to " << c.end;
  ASSERT_FALSE(ring.AdvanceScan(190));
  EXPECT_TRUE(ring.Unwrite(201));
  EXPECT_EQ(ring.WritePosition(), 1050);
  ASSERT_FALSE(ring.Unwrite(97));
  EXPECT_EQ(ring.WritePosition(), 953);
  EXPECT_EQ(ring.ScanPosition(), 953);
  WriteCounting(ring, 2);
  EXPECT_EQ(ring.EndOfNonZero(850, 955), 955);
  uint8_t bytes[5] = {};
  ASSERT_FALSE(ring.CopyAt(bytes, 5, 950));
  EXPECT_EQ(bytes[2], 0);
  EXPECT_EQ(bytes[3], static_cast<uint8_t>(953));
}

TEST(RingBuffer, CopyAtChecksTheHeldBytes) {
  CRingBufferBase ring;
  ring.Init(356, 100);
  WriteCounting(ring, 200);
  EXPECT_EQ(ring.Release(150), 150u);
  WriteCounting(ring, 150);  // wraps
  std::vector<uint8_t> out(200);
  EXPECT_TRUE(ring.CopyAt(out.data(), 1, 149));   // released already
  EXPECT_FALSE(ring.CopyAt(out.data(), 1, 349));  // the last byte held
  ExpectCounting(out.data(), 1, 349);
  EXPECT_TRUE(ring.CopyAt(out.data(), 2, 349));
  EXPECT_TRUE(ring.CopyAt(out.data(), 0, 150));
  EXPECT_TRUE(ring.CopyAt(nullptr, 1, 150));
  EXPECT_EQ(ring.ViewAt(149, 1), nullptr);
  EXPECT_EQ(ring.ViewAt(349, 2), nullptr);
  EXPECT_EQ(ring.ViewAt(150, 0), nullptr);
  ASSERT_FALSE(ring.CopyAt(out.data(), 200, 150));
  ExpectCounting(out.data(), 200, 150);
  ASSERT_FALSE(ring.Read(out.data(), 120));
  ExpectCounting(out.data(), 120, 150);
  EXPECT_EQ(ring.ReadPosition(), 270);
  EXPECT_EQ(ring.ScanPosition(), 270);  // the scan side never falls behind the read side
  // A unit taken in place is released with the bytes before it, unless any of it is gone or not yet written.
  EXPECT_TRUE(ring.ReleaseUpTo(269, 280));
  EXPECT_TRUE(ring.ReleaseUpTo(275, 351));
  ASSERT_FALSE(ring.ReleaseUpTo(275, 290));
  EXPECT_EQ(ring.ReadPosition(), 290);
  EXPECT_EQ(ring.GetFreeSize(), 256u - 60u);
}

TEST(RingBuffer, GrowKeepsBytesAndPositions) {
  CRingBufferBase ring;
  ring.Init(1128, 128);
  WriteCounting(ring, 900);
  ASSERT_FALSE(ring.AdvanceScan(870));
  EXPECT_EQ(ring.Release(800), 800u);
  WriteCounting(ring, 800);             // wraps
  EXPECT_FALSE(ring.Grow(1000, 2000));  // past the limit
  ASSERT_TRUE(ring.Grow(1000, 2128));
  EXPECT_EQ(ring.GetFreeSize(), 1100u);
  EXPECT_EQ(ring.ScanPosition(), 870);
  std::vector<uint8_t> out(900);
  ASSERT_FALSE(ring.CopyAt(out.data(), 900, 800));
  ExpectCounting(out.data(), 900, 800);
  WriteCounting(ring, 1100);
  RingSpan span;
  bool wrapped = false;
  ASSERT_FALSE(ring.GetScanRegion(&span, &wrapped));
  EXPECT_EQ(span.position, 870);
  ExpectCounting(span.data, span.length, 870);
}

TEST(RingBuffer, ShrinkKeepsBytesAndPositionsWhenTheyFit) {
  CRingBufferBase ring;
  ring.Init(4096 + 128, 128);
  WriteCounting(ring, 3000);
  EXPECT_EQ(ring.Release(2500), 2500u);
  ASSERT_FALSE(ring.AdvanceScan(100));
  EXPECT_FALSE(ring.ShrinkTo(128 + 499));  // 500 bytes are held
  EXPECT_FALSE(ring.ShrinkTo(5000));       // not smaller
  ASSERT_TRUE(ring.ShrinkTo(1128));
  EXPECT_EQ(ring.GetFreeSize(), 500u);
  EXPECT_EQ(ring.ScanPosition(), 2600);
  std::vector<uint8_t> out(500);
  ASSERT_FALSE(ring.CopyAt(out.data(), 500, 2500));
  ExpectCounting(out.data(), 500, 2500);
  WriteCounting(ring, 500);  // wraps in the smaller storage
  RingSpan span;
  bool wrapped = false;
  ASSERT_FALSE(ring.GetScanRegion(&span, &wrapped));
  EXPECT_EQ(span.position, 2600);
  ExpectCounting(span.data, span.length, 2600);
  EXPECT_EQ(ring.GetFreeSize(), 0u);
}

TEST(RingBuffer, ManyLapsStayConsistent) {
  CRingBufferBase ring;
  ring.Init(4096 + 128, 128);
  std::vector<uint8_t> out(4096);
  int64_t read = 0;
  for (int lap = 0; lap < 200; ++lap) {
    const int32_t n = 1 + (lap * 977) % 3000;
    if (static_cast<int32_t>(ring.GetFreeSize()) < n) {
      const int32_t take = static_cast<int32_t>(ring.WritePosition() - read);
      ASSERT_FALSE(ring.Read(out.data(), take));
      ExpectCounting(out.data(), take, read);
      read += take;
    }
    WriteCounting(ring, n);
    RingSpan span;
    bool wrapped = false;
    ASSERT_FALSE(ring.GetScanRegion(&span, &wrapped));
    ExpectCounting(span.data, span.length, span.position);
    ASSERT_FALSE(ring.AdvanceScan(span.length));
  }
}

TEST(LockedQueue, HoldsOneLessThanItsCapacity) {
  CLockedQueue<int> queue(500);
  for (int i = 0; i < 499; ++i) ASSERT_TRUE(queue.Push(i));
  EXPECT_FALSE(queue.Push(499));
  EXPECT_TRUE(queue.Full());
  int value = -1;
  ASSERT_TRUE(queue.Peek(498, &value));
  EXPECT_EQ(value, 498);
  EXPECT_FALSE(queue.Peek(499, &value));
  for (int i = 0; i < 499; ++i) queue.Pop();
  queue.Pop();  // empty: nothing happens
  EXPECT_EQ(queue.Count(), 0u);
  ASSERT_TRUE(queue.Push(7));
  ASSERT_TRUE(queue.Peek(0, &value));
  EXPECT_EQ(value, 7);
}

}  // namespace
}  // namespace qva
