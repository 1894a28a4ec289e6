// The byte ring of one input: bytes stay here from the moment they are pulled from the host stream until the writer
// has copied them into the container. Three stream positions run over it: the read side (oldest byte held), the scan
// side (first byte not yet handed to the parser) and the write side. Positions count every byte ever written and
// never restart, except through Reset.
//
// A parser must see a header whole even when it straddles the end of the storage, so the first bytes of the storage
// are mirrored behind its end: a scan region that starts in the upper piece runs on across the wrap into the mirror.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace qva {

// A contiguous region of held bytes and the stream position of its first byte.
struct RingSpan {
  uint8_t* data = nullptr;
  int32_t length = 0;
  int64_t position = 0;
};

class CRingBufferBase {
 public:
  CRingBufferBase() = default;
  CRingBufferBase(const CRingBufferBase&) = delete;
  CRingBufferBase& operator=(const CRingBufferBase&) = delete;

  // Sizes the storage: `capacity` bytes of which the first `reserve` are not used for data. The mirror behind the
  // end is at least `reserve` bytes and a quarter of the usable size. Throws std::bad_alloc.
  void Init(uint32_t capacity, uint32_t reserve);
  void Destroy();
  // Empties the ring and restarts positions at 0, keeping the storage.
  void Reset();

  // Bytes that can still be written.
  [[nodiscard]] uint32_t GetFreeSize() const;
  // The longest contiguous piece that can be written now, starting at the write side.
  [[nodiscard]] uint32_t GetContiguousFree() const;
  // Where the next bytes go (length may be 0 when the ring is full). Never fails.
  bool GetWriteRegion(RingSpan* span);
  // Takes `n` bytes written into the write region. True (failure) when they do not fit.
  [[nodiscard]] bool CommitWrite(int32_t n);

  // The unscanned bytes from the scan side: contiguous, across the wrap as far as the mirror reaches. `wrapped` is
  // set when more unscanned bytes follow the region. True (failure) only without storage.
  [[nodiscard]] bool GetScanRegion(RingSpan* span, bool* wrapped);
  [[nodiscard]] int32_t GetUnscannedSize() const;
  // Moves the scan side on; true (failure) when that passes the written bytes.
  [[nodiscard]] bool AdvanceScan(int32_t n);
  // Moves the scan side back to `position` among the held bytes; true on failure.
  bool RewindScan(int64_t position);
  // Puts the scan side at `position`, or at the read side when that has passed it; true when `position` lies
  // beyond the written bytes.
  [[nodiscard]] bool SetScanPosition(int64_t position);

  // Copies `n` held bytes from stream position `position` without releasing them; true on failure (nothing asked,
  // more than held, outside the held bytes, null destination).
  [[nodiscard]] bool CopyAt(uint8_t* dst, int32_t n, int64_t position);
  // The `n` held bytes at stream position `position` where they lie in one run of the storage (the mirror carries a
  // run on across the wrap), so that they can be read in place; null when they do not or are not all held.
  [[nodiscard]] const uint8_t* ViewAt(int64_t position, int32_t n) const;
  // Copies the next `n` bytes at the read side and releases them; true on failure.
  [[nodiscard]] bool Read(uint8_t* dst, int32_t n);
  // Releases up to `n` bytes at the read side without copying; answers the bytes released. The scan side never
  // falls behind the read side.
  uint32_t Release(uint32_t n);
  // Releases every held byte before stream position `end`, which must not pass the written bytes, when
  // `position` has not been released yet; true (and nothing released) otherwise.
  [[nodiscard]] bool ReleaseUpTo(int64_t position, int64_t end);
  // Takes back the last `n` bytes written, which nothing may refer to: the next bytes written take their positions,
  // and the scan side stays among the held bytes. True (and nothing changed) when fewer are held.
  [[nodiscard]] bool Unwrite(uint32_t n);
  // The position after the last byte in [`start`, `end`) that is not zero, `start` when all are; the range is cut to
  // the held bytes.
  [[nodiscard]] int64_t EndOfNonZero(int64_t start, int64_t end) const;
  // Adds `extra` bytes of storage unless the capacity would pass `limit` or memory runs out; true when grown.
  [[nodiscard]] bool Grow(uint32_t extra, uint32_t limit);
  // Moves the held bytes into smaller storage of `capacity` bytes; true when they fitted and it was done.
  [[nodiscard]] bool ShrinkTo(uint32_t capacity);

  [[nodiscard]] int64_t ReadPosition() const;
  [[nodiscard]] int64_t ScanPosition() const;
  [[nodiscard]] int64_t WritePosition() const;
  [[nodiscard]] uint32_t Capacity() const { return capacity_; }

 private:
  uint32_t Usable() const { return capacity_ - reserve_; }
  // The storage index of stream position `position`.
  uint32_t IndexOf(int64_t position) const;
  void CopyOut(int64_t position, uint8_t* dst, uint32_t n) const;
  // Stores `n` bytes at `position`'s index and refreshes the mirror; the bytes must fit without wrapping.
  void RefreshMirror(uint32_t index, uint32_t n);
  // Moves the held bytes into new storage of `capacity` bytes (which must hold them); false when memory runs out.
  bool Relayout(uint32_t capacity);

  // Storage that is not cleared when made.
  class Storage {
   public:
    Storage() = default;
    explicit Storage(size_t size) : bytes_(std::make_unique_for_overwrite<uint8_t[]>(size)), size_(size) {}
    uint8_t* data() const { return bytes_.get(); }
    bool empty() const { return size_ == 0; }

   private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_ = 0;
  };

  mutable std::mutex lock_;
  Storage buffer_;  // capacity_ + mirror_ bytes
  uint32_t capacity_ = 0;
  uint32_t reserve_ = 0;
  uint32_t mirror_ = 0;
  int64_t released_ = 0;  // stream position of the oldest byte held
  int64_t scanned_ = 0;   // stream position of the first byte not handed to the parser
  uint32_t fill_ = 0;     // bytes held
};

}  // namespace qva
