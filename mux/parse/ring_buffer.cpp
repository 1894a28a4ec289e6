/*
 * Keeps bytes in circular storage addressed by growing stream positions, with released_ <=
 * scanned_ <= released_ + fill_ holding after each call. Bytes come in through GetWriteRegion
 * followed by CommitWrite, are walked with GetScanRegion and AdvanceScan, and leave through Read
 * or one of the release calls. The private helpers take no lock and expect the caller to hold
 * lock_, which is not recursive. Pointers handed out outlive the lock, so none may be used after
 * Init, Destroy, Grow or ShrinkTo has replaced the storage.
 */
#include "mux/parse/ring_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qva {

using Guard = std::lock_guard<std::mutex>;

void CRingBufferBase::Init(uint32_t capacity, uint32_t reserve) {
  Guard guard(lock_);
  // A reserve that leaves no usable byte is dropped, otherwise Usable() would be zero or wrap
  // around.
  if (reserve >= capacity) reserve = 0;
  capacity_ = capacity;
  reserve_ = reserve;
  // With capacity 1000 and reserve 128, 872 bytes are usable and the mirror takes max(128, 218) =
  // 218, so the storage is 1218 bytes long.
  mirror_ = std::min(Usable(), std::max(reserve, Usable() / 4));
  // Bytes are only ever read where they were written, so the storage starts as it is: its pages are taken as the
  // ring first fills them.
  buffer_ = Storage(size_t{capacity_} + mirror_);
  released_ = scanned_ = 0;
  fill_ = 0;
}

void CRingBufferBase::Destroy() {
  Guard guard(lock_);
  buffer_ = {};
  capacity_ = reserve_ = mirror_ = 0;
  released_ = scanned_ = 0;
  fill_ = 0;
}

void CRingBufferBase::Reset() {
  Guard guard(lock_);
  released_ = scanned_ = 0;
  fill_ = 0;
}

// Usable() must not be zero here, so callers first make sure that there is storage or that bytes
// are held. With capacity 1000 and reserve 128, position 900 maps to 128 + 900 % 872 = 156.
uint32_t CRingBufferBase::IndexOf(int64_t position) const {
  return reserve_ + static_cast<uint32_t>(static_cast<uint64_t>(position) % Usable());
}

uint32_t CRingBufferBase::GetFreeSize() const { return buffer_.empty() ? 0 : Usable() - fill_; }

// Takes no lock because GetWriteRegion calls it with lock_ held. With capacity 1000, a write side
// at index 900 and 300 bytes free it answers 100; the other 200 are offered once those are
// committed.
uint32_t CRingBufferBase::GetContiguousFree() const {
  if (buffer_.empty()) return 0;
  const uint32_t index = IndexOf(released_ + fill_);
  return std::min(Usable() - fill_, capacity_ - index);
}

bool CRingBufferBase::GetWriteRegion(RingSpan* span) {
  Guard guard(lock_);
  *span = {};
  span->position = released_ + fill_;
  if (buffer_.empty()) return false;
  span->data = buffer_.data() + IndexOf(span->position);
  span->length = static_cast<int32_t>(GetContiguousFree());
  return false;
}

void CRingBufferBase::RefreshMirror(uint32_t index, uint32_t n) {
  // Bytes written at the start of the usable storage are copied behind its end.
  const uint32_t mirror_end = reserve_ + mirror_;
  // Bytes past the mirrored range have no copy to keep in step.
  if (index >= mirror_end) return;
  const uint32_t count = std::min(n, mirror_end - index);
  std::memcpy(buffer_.data() + capacity_ + (index - reserve_), buffer_.data() + index, count);
}

bool CRingBufferBase::CommitWrite(int32_t n) {
  Guard guard(lock_);
  if (n < 0 || buffer_.empty()) return true;
  const uint32_t count = static_cast<uint32_t>(n);
  // The bytes already lie in the storage; committing counts them and updates the mirror. The index
  // is worked out anew from the write side, so no other write, Unwrite or Reset may come between
  // GetWriteRegion and this call.
  if (count > Usable() - fill_) return true;
  // Bytes are written into one write region at a time, so they may reach the end but not wrap.
  const uint32_t index = IndexOf(released_ + fill_);
  if (count > capacity_ - index) return true;
  RefreshMirror(index, count);
  fill_ += count;
  return false;
}

bool CRingBufferBase::GetScanRegion(RingSpan* span, bool* wrapped) {
  Guard guard(lock_);
  *span = {};
  if (wrapped) *wrapped = false;
  if (buffer_.empty()) return true;
  const int64_t written = released_ + fill_;
  const uint32_t unscanned = static_cast<uint32_t>(written - scanned_);
  const uint32_t index = IndexOf(scanned_);
  // With capacity 1000, mirror 218, a scan side at index 900 and 400 unscanned bytes, 100 lie
  // before the end and 218 follow in the mirror: length is 318, and wrapped is set for the
  // remaining 82.
  uint32_t length = std::min(unscanned, capacity_ - index);
  // Across the wrap the bytes go on in the mirror.
  if (length < unscanned) length += std::min(unscanned - length, mirror_);
  span->data = buffer_.data() + index;
  span->length = static_cast<int32_t>(length);
  span->position = scanned_;
  if (wrapped) *wrapped = length < unscanned;
  return false;
}

int32_t CRingBufferBase::GetUnscannedSize() const {
  Guard guard(lock_);
  return static_cast<int32_t>(released_ + fill_ - scanned_);
}

bool CRingBufferBase::AdvanceScan(int32_t n) {
  Guard guard(lock_);
  if (n < 0 || scanned_ + n > released_ + fill_) return true;
  scanned_ += n;
  return false;
}

bool CRingBufferBase::SetScanPosition(int64_t position) {
  Guard guard(lock_);
  if (position > released_ + fill_) return true;
  // A position already released is moved up to the read side, where RewindScan refuses it.
  scanned_ = std::max(position, released_);
  return false;
}

bool CRingBufferBase::RewindScan(int64_t position) {
  Guard guard(lock_);
  if (position < released_ || position > scanned_) return true;
  scanned_ = position;
  return false;
}

void CRingBufferBase::CopyOut(int64_t position, uint8_t* dst, uint32_t n) const {
  const uint32_t index = IndexOf(position);
  const uint32_t first = std::min(n, capacity_ - index);
  std::memcpy(dst, buffer_.data() + index, first);
  // The rest comes from the start of the usable storage, not from the mirror, which may be shorter
  // than the rest.
  if (first < n) std::memcpy(dst + first, buffer_.data() + reserve_, n - first);
}

bool CRingBufferBase::CopyAt(uint8_t* dst, int32_t n, int64_t position) {
  Guard guard(lock_);
  if (n <= 0 || !dst || static_cast<uint32_t>(n) > fill_) return true;
  const int64_t offset = position - released_;
  if (offset < 0 || offset + n > fill_) return true;
  CopyOut(position, dst, static_cast<uint32_t>(n));
  return false;
}

const uint8_t* CRingBufferBase::ViewAt(int64_t position, int32_t n) const {
  Guard guard(lock_);
  const int64_t offset = position - released_;
  if (n <= 0 || offset < 0 || offset + n > fill_) return nullptr;
  const uint32_t index = IndexOf(position);
  // The sum is taken in 64 bits so that it cannot wrap.
  if (static_cast<uint64_t>(index) + static_cast<uint32_t>(n) > capacity_ + uint64_t{mirror_}) return nullptr;
  return buffer_.data() + index;
}

bool CRingBufferBase::Read(uint8_t* dst, int32_t n) {
  Guard guard(lock_);
  if (n <= 0 || !dst || static_cast<uint32_t>(n) > fill_) return true;
  CopyOut(released_, dst, static_cast<uint32_t>(n));
  released_ += n;
  fill_ -= static_cast<uint32_t>(n);
  // Bytes can be released before they were scanned; the scan side then moves along, since it must
  // not point at storage open to new writes.
  scanned_ = std::max(scanned_, released_);
  return false;
}

uint32_t CRingBufferBase::Release(uint32_t n) {
  Guard guard(lock_);
  n = std::min(n, fill_);
  released_ += n;
  fill_ -= n;
  scanned_ = std::max(scanned_, released_);
  return n;
}

bool CRingBufferBase::ReleaseUpTo(int64_t position, int64_t end) {
  Guard guard(lock_);
  if (position < released_ || end < position || end > released_ + fill_) return true;
  fill_ -= static_cast<uint32_t>(end - released_);
  released_ = end;
  scanned_ = std::max(scanned_, released_);
  return false;
}

bool CRingBufferBase::Unwrite(uint32_t n) {
  Guard guard(lock_);
  if (n > fill_) return true;
  fill_ -= n;
  // Positions taken back will name different bytes later, so a scan side beyond the new end is
  // pulled back to it.
  scanned_ = std::min(scanned_, released_ + fill_);
  return false;
}

int64_t CRingBufferBase::EndOfNonZero(int64_t start, int64_t end) const {
  Guard guard(lock_);
  start = std::max(start, released_);
  end = std::min(end, released_ + fill_);
  // Backwards, one run of the storage at a time.
  while (end > start) {
    const uint32_t index = IndexOf(end - 1);
    // The run goes down from index to the first usable byte at reserve_, and the next round
    // continues at the top of the storage.
    const uint32_t run = static_cast<uint32_t>(std::min<int64_t>(end - start, index - reserve_ + 1));
    const uint8_t* last = buffer_.data() + index;
    for (uint32_t i = 0; i < run; ++i)
      if (last[-static_cast<int64_t>(i)] != 0) return end - i;
    end -= run;
  }
  return start;
}

bool CRingBufferBase::Grow(uint32_t extra, uint32_t limit) {
  Guard guard(lock_);
  // Comparing extra with limit - capacity_ avoids an overflow of capacity_ + extra; the test
  // before it keeps that subtraction from wrapping.
  if (buffer_.empty() || extra == 0 || capacity_ > limit || extra > limit - capacity_) return false;
  return Relayout(capacity_ + extra);
}

bool CRingBufferBase::ShrinkTo(uint32_t capacity) {
  Guard guard(lock_);
  // The test against reserve_ must precede the subtraction, which would wrap for a smaller
  // capacity.
  if (buffer_.empty() || capacity >= capacity_ || capacity <= reserve_ || fill_ > capacity - reserve_) return false;
  return Relayout(capacity);
}

bool CRingBufferBase::Relayout(uint32_t new_capacity) {
  const uint32_t new_usable = new_capacity - reserve_;
  const uint32_t new_mirror = std::min(new_usable, std::max(reserve_, new_usable / 4));
  std::vector<uint8_t> held;
  Storage storage;
  try {
    // Both allocations come before any member changes, so running out of memory leaves the ring as
    // it was.
    held.resize(fill_);
    storage = Storage(size_t{new_capacity} + new_mirror);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Must run before capacity_ changes, because CopyOut finds the bytes through the old layout.
  if (fill_) CopyOut(released_, held.data(), fill_);
  std::swap(buffer_, storage);
  capacity_ = new_capacity;
  mirror_ = new_mirror;
  // The held bytes move to the indices that their positions map to in the new storage.
  uint32_t done = 0;
  while (done < fill_) {
    const uint32_t index = IndexOf(released_ + done);
    // Held bytes may wrap in the new storage too, so they go in pieces that each end at capacity_
    // at the latest.
    const uint32_t piece = std::min(fill_ - done, capacity_ - index);
    std::memcpy(buffer_.data() + index, held.data() + done, piece);
    RefreshMirror(index, piece);
    done += piece;
  }
  return true;
}

int64_t CRingBufferBase::ReadPosition() const {
  Guard guard(lock_);
  return released_;
}

int64_t CRingBufferBase::ScanPosition() const {
  Guard guard(lock_);
  return scanned_;
}

int64_t CRingBufferBase::WritePosition() const {
  Guard guard(lock_);
  return released_ + fill_;
}

}  // namespace qva
