/*
 * Carries bytes from a producer to a consumer through one circular buffer and exposes it as two
 * bufstream_tt function tables. Callers either copy (Write, Read) or work in place: AcquireWrite
 * then Commit, AcquireRead then Consume. Both ways move the same two indexes, plain integers
 * without a lock, so the two sides must not run at once. Messages take no ring space; they go
 * straight from writer face to reader face.
 */
#include "mux/mux_fifo.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qva::mux {

// R is one less than the requested reserve: size 8 and reserve 5 give R = 4, E = 12. end_ is
// computed from reserve_, so reserve_ must stay declared before it.
MuxFifoRing::MuxFifoRing(uint32_t size, uint32_t reserve)
    : buffer_(size + (reserve ? reserve - 1 : 0)),
      reserve_(reserve ? reserve - 1 : 0),
      end_(size + reserve_),
      read_(reserve_),
      write_(reserve_),
      acquired_(reserve_) {}

uint32_t MuxFifoRing::Readable() const {
  return write_ >= read_ ? write_ - read_ : (end_ - read_) + (write_ - reserve_);
}

uint32_t MuxFifoRing::Writable() const {
  if (write_ < read_) return read_ - write_ - 1;
  uint32_t tail = end_ - write_;
  uint32_t head = read_ > reserve_ ? read_ - reserve_ - 1 : 0;
  // With r at R the tail's last byte must stay free, so that w never meets r from behind.
  if (read_ == reserve_ && tail > 0) --tail;
  return tail + head;
}

uint32_t MuxFifoRing::Write(const uint8_t* data, uint32_t n) {
  uint32_t k = std::min(n, Writable());
  if (write_ < read_) {
    std::memcpy(buffer_.data() + write_, data, k);
    write_ += k;
    return k;
  }
  uint32_t tail = end_ - write_;
  uint32_t first = std::min(k, tail);
  std::memcpy(buffer_.data() + write_, data, first);
  if (k > tail) {
    std::memcpy(buffer_.data() + reserve_, data + tail, k - tail);
    write_ = reserve_ + (k - tail);
  } else {
    write_ += k;
    if (write_ == end_ && read_ > reserve_) write_ = reserve_;
  }
  return k;
}

uint8_t* MuxFifoRing::AcquireWrite(uint32_t n) {
  if (write_ < read_) {
    if (read_ - write_ <= n) return nullptr;
    acquired_ = write_;
    return buffer_.data() + write_;
  }
  uint32_t tail = end_ - write_;
  // A region that ends exactly at E while r stands at R would leave w on r; keep one byte free.
  uint32_t usable_tail = read_ == reserve_ ? (tail ? tail - 1 : 0) : tail;
  if (usable_tail >= n) {
    acquired_ = write_;
    return buffer_.data() + write_;
  }
  uint32_t head = read_ - reserve_;
  // The free bytes wrap, so the region starts in the reserve area and runs on into the ring. With
  // R = 4, E = 12, r = 8, w = 10 and n = 5 it covers 2 to 6, and Commit later copies bytes 2 and 3
  // to 10 and 11. Requiring r beyond R keeps it off unread bytes that AcquireRead moved in front.
  if (tail + head > n && reserve_ > tail && read_ > reserve_) {
    acquired_ = reserve_ - tail;
    return buffer_.data() + acquired_;
  }
  return nullptr;
}

// Expects a successful AcquireWrite before it, no Write in between, and n no larger than was
// granted: comparing acquired_ with w tells which kind of region was handed out.
uint32_t MuxFifoRing::Commit(uint32_t n) {
  if (acquired_ == write_) {
    write_ += n;
    if (write_ == end_ && read_ > reserve_) write_ = reserve_;
    return n;
  }
  // The region began in the reserve area: its front belongs at the ring's end.
  uint32_t front = std::min(reserve_ - acquired_, n);
  std::memcpy(buffer_.data() + write_, buffer_.data() + acquired_, front);
  if (n > front) {
    write_ = acquired_ + n;
  } else {
    write_ += n;
    if (write_ == end_) write_ = reserve_;
  }
  acquired_ = write_;
  return n;
}

uint8_t* MuxFifoRing::AcquireRead(uint32_t n) {
  if (write_ < read_) {
    uint32_t tail = end_ - read_;
    if (tail < n) {
      // As tail < n here, a request of at most R, the value max_acquire reports, is not refused at
      // this point.
      if (tail > reserve_) return nullptr;
      // Move the tail in front of R so that the data reads as one piece.
      std::memmove(buffer_.data() + reserve_ - tail, buffer_.data() + read_, tail);
      // Now w is ahead of r and Readable is unchanged: with R = 4, E = 12, r = 10, w = 6, r
      // becomes 2 and 4 bytes remain. The move stands even if n proves too large.
      read_ = reserve_ - tail;
    }
  }
  if (write_ < read_) return end_ - read_ >= n ? buffer_.data() + read_ : nullptr;
  return write_ - read_ >= n ? buffer_.data() + read_ : nullptr;
}

uint32_t MuxFifoRing::Consume(uint32_t n) {
  uint32_t k = std::min(n, Readable());
  if (write_ < read_ && read_ >= reserve_) {
    uint32_t tail = end_ - read_;
    read_ = k >= tail ? reserve_ + (k - tail) : read_ + k;
  } else {
    read_ += k;
  }
  if (read_ == end_) read_ = reserve_;
  return k;
}

uint32_t MuxFifoRing::Read(uint8_t* data, uint32_t n) {
  uint32_t k = std::min(n, Readable());
  uint32_t done = 0;
  while (done < k) {
    // Wrapped data takes two rounds: the first stops at E, where Consume sets r to R for the
    // second.
    uint32_t piece = write_ >= read_ ? write_ - read_ : end_ - read_;
    piece = std::min(piece, k - done);
    std::memcpy(data + done, buffer_.data() + read_, piece);
    done += Consume(piece);
  }
  return done;
}

// Must not fall between AcquireWrite and Commit: acquired_ is reset too, so the commit would count
// bytes from R.
bool MuxFifoRing::RewindIfEmpty() {
  if (read_ != write_) return false;
  read_ = write_ = acquired_ = reserve_;
  return true;
}

namespace {

MuxFifoRing& RingOf(bufstream_tt* bs) { return static_cast<MuxFifo*>(bs->impl)->ring(); }

uint32_t WriterAvailable(bufstream_tt* bs) { return RingOf(bs).Writable(); }
uint8_t* WriterAcquire(bufstream_tt* bs, uint32_t n) { return RingOf(bs).AcquireWrite(n); }
uint32_t WriterCommit(bufstream_tt* bs, uint32_t n) { return RingOf(bs).Commit(n); }
uint32_t WriterTransfer(bufstream_tt* bs, uint8_t* data, uint32_t n) { return RingOf(bs).Write(data, n); }
uint32_t ReserveOf(bufstream_tt* bs) { return RingOf(bs).reserve(); }
// The slot is looked up on each call, so a hook installed later in the reader face takes effect,
// and its result returns to the producer.
uint32_t WriterMessage(bufstream_tt* bs, uint32_t arg, uint32_t id, void* data, uint32_t size) {
  bufstream_tt* reader = static_cast<MuxFifo*>(bs->impl)->reader();
  return reader->message(reader, arg, id, data, size);
}
void NoFinish(bufstream_tt*, uint32_t) {}

uint32_t ReaderAvailable(bufstream_tt* bs) { return RingOf(bs).Readable(); }
uint8_t* ReaderAcquire(bufstream_tt* bs, uint32_t n) { return RingOf(bs).AcquireRead(n); }
uint32_t ReaderCommit(bufstream_tt* bs, uint32_t n) { return RingOf(bs).Consume(n); }
uint32_t ReaderTransfer(bufstream_tt* bs, uint8_t* data, uint32_t n) { return RingOf(bs).Read(data, n); }
uint32_t ReaderMessage(bufstream_tt*, uint32_t, uint32_t, void*, uint32_t) { return 0; }

}  // namespace

// Both faces keep a pointer to this object, so it must outlive their use.
MuxFifo::MuxFifo(uint32_t size, uint32_t reserve) : ring_(size, reserve) {
  writer_.bytes_available = WriterAvailable;
  writer_.acquire = WriterAcquire;
  writer_.commit = WriterCommit;
  writer_.transfer = WriterTransfer;
  writer_.max_acquire = ReserveOf;
  writer_.message = WriterMessage;
  writer_.finish = NoFinish;
  writer_.mode = 1;
  writer_.impl = this;
  reader_.bytes_available = ReaderAvailable;
  reader_.acquire = ReaderAcquire;
  reader_.commit = ReaderCommit;
  reader_.transfer = ReaderTransfer;
  reader_.max_acquire = ReserveOf;
  reader_.message = ReaderMessage;
  reader_.finish = NoFinish;
  reader_.mode = 0;
  reader_.impl = this;
}

std::unique_ptr<MuxFifo> MuxFifo::Create(uint32_t size, uint32_t reserve) {
  if (size < reserve) return nullptr;
  try {
    // The constructor is private, which rules out std::make_unique; the catch also covers the
    // ring's vector.
    return std::unique_ptr<MuxFifo>(new MuxFifo(size, reserve));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace qva::mux
