#include "spl/core/parser.h"

#include <algorithm>

namespace SPL {

void BaseParserSimple::SetBuffer(const uint8_t* data, uint32_t size) {
  data_ = data;
  size_ = data ? size : 0;
  position_ = 0;
  sync_found_ = false;
}

void BaseParserSimple::Reset() { SetBuffer(nullptr, 0); }

const uint8_t* BaseParserSimple::ScanForSync(const uint8_t* from, const uint8_t* last) const {
  for (const uint8_t* p = from; p <= last; ++p)
    if (IsSyncAt(p)) return p;
  return nullptr;
}

const uint8_t* BaseParserSimple::FindNextSync() {
  const uint32_t left = size_ - position_;
  if (left >= sync_size_) {
    const uint8_t* from = data_ + position_;
    if (const uint8_t* found = ScanForSync(from, data_ + size_ - sync_size_)) {
      position_ = static_cast<uint32_t>(found - data_) + sync_size_;
      sync_found_ = true;
      return found;
    }
  }
  // The last SyncSize bytes (or fewer) may begin a sync word that the next buffer completes.
  position_ = size_ - std::min(left, sync_size_);
  return nullptr;
}

uint32_t BaseParserSimple::GetAvailable() const { return GetBytesLeft() + (position_ != 0 ? sync_size_ : 0); }

uint32_t BaseParserSimple::Skip(int32_t n) {
  if (sync_found_ && position_ != 0) position_ -= sync_size_;
  const uint32_t left = GetBytesLeft();
  position_ += std::min(static_cast<uint32_t>(std::max(n, 0)), left);
  sync_found_ = false;
  return left;
}

std::span<const uint8_t> BaseParserSimple::GetRemaining() const {
  const uint32_t remaining = std::min(GetRemainingSize(), size_);
  return {data_ + size_ - remaining, remaining};
}

}  // namespace SPL
