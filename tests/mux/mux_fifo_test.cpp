/*
 * Exercises the byte FIFO at two levels: the ring's index arithmetic where a write wraps, and the
 * paired writer and reader faces built on it. A pseudo-random mix of acquire/commit and transfer
 * calls is compared with a deque that models the content. The last test covers messages passing
 * from the writer to the reader, and the limits set at creation.
 */
#include "mux/mux_fifo.h"

#include <deque>

#include <gtest/gtest.h>

#include "tests/support/media.h"

namespace qva::mux {
namespace {

TEST(MuxFifo, WrappedWriteRegionRunsThroughTheReserveArea) {
  // Reserve length 4, end index 14: read index 10 and write index 12 leave a 2-byte tail.
  MuxFifoRing ring(10, 5);
  uint8_t fill[10] = {};
  ASSERT_EQ(ring.Write(fill, 8), 8u);  // w = 12
  ASSERT_EQ(ring.Consume(6), 6u);      // r = 10
  ASSERT_EQ(ring.write_index(), 12u);
  // Four bytes do not fit in the tail at 12 and 13, so the region starts 2 bytes before index 4,
  // where the data begins, and stays contiguous over 2 to 5.
  uint8_t* region = ring.AcquireWrite(4);
  ASSERT_EQ(region, ring.at(2));
  const uint8_t bytes[4] = {1, 2, 3, 4};
  std::copy(bytes, bytes + 4, region);
  // Commit moves the part lying in the reserve, indices 2 and 3, to the tail at 12 and 13; the
  // rest is already in place, leaving the write index at 4 + 2 = 6.
  ring.Commit(4);
  EXPECT_EQ(ring.write_index(), 6u);
  EXPECT_EQ(ring.at(12)[0], 1);
  EXPECT_EQ(ring.at(13)[0], 2);
  EXPECT_EQ(ring.at(4)[0], 3);
  EXPECT_EQ(ring.at(5)[0], 4);
  // The four bytes read back in order behind the two that were left.
  uint8_t out[6];
  ASSERT_EQ(ring.Read(out, 6), 6u);
  EXPECT_EQ(out[2], 1);
  EXPECT_EQ(out[5], 4);
}

TEST(MuxFifo, BytesComeOutAsTheyWentInThroughEveryFace) {
  auto fifo = MuxFifo::Create(1000, 100);
  ASSERT_TRUE(fifo);
  bufstream_tt* writer = fifo->writer();
  bufstream_tt* reader = fifo->reader();
  std::deque<uint8_t> expected;
  Bytes source = test::Noise(200000, 7);
  size_t written = 0;
  uint32_t seed = 1;
  for (int round = 0; round < 4000 && written < source.size(); ++round) {
    // The fixed seed repeats the same sequence on each run. Bit 16 upwards gives a size of 1 to
    // 90, within the reserve of 100; bit 8 picks writing or reading, bit 9 the kind of call.
    seed = seed * 1103515245 + 12345;
    const uint32_t n = 1 + (seed >> 16) % 90;
    if ((seed >> 8) & 1) {
      // Write through acquire and commit, or transfer.
      uint32_t take = std::min<uint32_t>(n, uint32_t(source.size() - written));
      if ((seed >> 9) & 1) {
        if (uint8_t* at = writer->acquire(writer, take)) {
          std::copy_n(source.begin() + written, take, at);
          ASSERT_EQ(writer->commit(writer, take), take);
        } else {
          take = 0;
        }
      } else {
        // A transfer may accept fewer bytes than offered, so the model grows by the returned
        // count.
        take = writer->transfer(writer, source.data() + written, take);
      }
      expected.insert(expected.end(), source.begin() + written, source.begin() + written + take);
      written += take;
      ASSERT_LT(expected.size(), 1000u);
    } else {
      uint8_t out[100];
      uint32_t got;
      if ((seed >> 9) & 1) {
        // The request is capped at what the model holds, so the reader does not ask for bytes that
        // were never written.
        const uint8_t* at = reader->acquire(reader, std::min<uint32_t>(n, uint32_t(expected.size())));
        got = at ? std::min<uint32_t>(n, uint32_t(expected.size())) : 0;
        if (at) std::copy_n(at, got, out);
        reader->commit(reader, got);
      } else {
        got = reader->transfer(reader, out, n);
      }
      ASSERT_LE(got, expected.size());
      for (uint32_t i = 0; i < got; ++i, expected.pop_front()) ASSERT_EQ(out[i], expected.front()) << round;
    }
    ASSERT_EQ(reader->bytes_available(reader), expected.size());
  }
  // Guards against a run in which most writes were refused and little was compared.
  EXPECT_GT(written, 50000u);
}

// Stores its five arguments in the vector that owner points to, so owner must be set before a
// message is sent. The 7 it returns shows that the result travels back to the writer.
uint32_t Record(bufstream_tt* bs, uint32_t arg, uint32_t id, void* data, uint32_t size) {
  auto* seen = static_cast<std::vector<uint64_t>*>(bs->owner);
  seen->insert(seen->end(),
               {uint64_t(reinterpret_cast<uintptr_t>(bs)), arg, id, uint64_t(reinterpret_cast<uintptr_t>(data)), size});
  return 7;
}

TEST(MuxFifo, WriterMessagesReachTheReaderFaceUnchanged) {
  auto fifo = MuxFifo::Create(kFifoSize, kFifoReserve);
  std::vector<uint64_t> seen;
  fifo->reader()->owner = &seen;
  fifo->reader()->message = Record;
  int record = 0;
  // Just the address of record is compared and nothing reads through it, so the size of 72 need
  // not match an int.
  EXPECT_EQ(fifo->writer()->message(fifo->writer(), 3, BSMSG_AU_INFO, &record, 72), 7u);
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0], uint64_t(reinterpret_cast<uintptr_t>(fifo->reader())));
  EXPECT_EQ(seen[1], 3u);
  EXPECT_EQ(seen[2], uint64_t(BSMSG_AU_INFO));
  EXPECT_EQ(seen[3], uint64_t(reinterpret_cast<uintptr_t>(&record)));
  EXPECT_EQ(seen[4], 72u);
  EXPECT_EQ(fifo->reader()->max_acquire(fifo->reader()), kFifoReserve - 1);
  EXPECT_FALSE(MuxFifo::Create(100, 200));
}

}  // namespace
}  // namespace qva::mux
