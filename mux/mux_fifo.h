// An in-memory byte fifo with the stream interface of a host stream on two faces. A producer writes into the
// writer face and announces what it wrote through the writer face's `message` slot; the announcement reaches the
// reader face's `message` slot, where the engine's input hook sits. File inputs and the text taken from subtitle
// inputs travel to the parser this way, on the same road as host streams.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "util/bufstream.h"

namespace qva::mux {

// The ring behind a fifo. Indexes run from R (the reserve length) to E (the end index); the R bytes in front of
// the ring let a region that wraps be handed out as one contiguous piece. r == w means empty; a writer always
// leaves one byte free.
class MuxFifoRing {
 public:
  // size bytes of ring and reserve - 1 bytes of reserve area in front (none when reserve is 0).
  MuxFifoRing(uint32_t size, uint32_t reserve);

  uint32_t Readable() const;
  uint32_t Writable() const;
  uint32_t Write(const uint8_t* data, uint32_t n);
  uint8_t* AcquireWrite(uint32_t n);
  uint32_t Commit(uint32_t n);
  uint8_t* AcquireRead(uint32_t n);
  uint32_t Consume(uint32_t n);
  // Copies up to n readable bytes out and consumes them.
  uint32_t Read(uint8_t* data, uint32_t n);
  // An empty ring starts again at R, so that a writer can acquire all of it in one piece; false when not empty.
  bool RewindIfEmpty();
  uint32_t reserve() const { return reserve_; }

  // For tests: the indexes as they stand.
  uint32_t read_index() const { return read_; }
  uint32_t write_index() const { return write_; }
  const uint8_t* at(uint32_t index) const { return buffer_.data() + index; }

 private:
  std::vector<uint8_t> buffer_;
  uint32_t reserve_;  // R
  uint32_t end_;      // E = ring size + R
  uint32_t read_;
  uint32_t write_;
  uint32_t acquired_;  // index handed out by the last AcquireWrite
};

class MuxFifo {
 public:
  // Null when memory runs out or size is below reserve.
  static std::unique_ptr<MuxFifo> Create(uint32_t size, uint32_t reserve);
  MuxFifo(const MuxFifo&) = delete;
  MuxFifo& operator=(const MuxFifo&) = delete;

  bufstream_tt* writer() { return &writer_; }
  bufstream_tt* reader() { return &reader_; }
  MuxFifoRing& ring() { return ring_; }

 private:
  MuxFifo(uint32_t size, uint32_t reserve);

  bufstream_tt writer_{};
  bufstream_tt reader_{};
  MuxFifoRing ring_;
};

// The size and reserve of the engine's file and subtitle fifos.
inline constexpr uint32_t kFifoSize = 256 * 1024;
inline constexpr uint32_t kFifoReserve = 64 * 1024;

}  // namespace qva::mux
