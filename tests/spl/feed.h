// Feeds a byte stream to a parser processor the way the parser manager does: unconsumed bytes are offered
// again with the next piece, pending skips are passed over, and every call gets an exact-size heap copy so
// that a read beyond the buffer trips the address sanitizer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "spl/core/parser_processor.h"
#include "util/byte_order.h"

namespace qva::test {

// Feeds `stream` in pieces that end at each of `cuts` (ascending offsets) and at its end. With `flush`, the
// processor is told that the input has ended and offered the held bytes once more, as at the end of an input.
inline void FeedInPieces(SPL::ParserProcessorBase& processor, ByteView stream, const std::vector<size_t>& cuts,
                         bool flush = false) {
  Bytes held;              // bytes offered again with the next piece
  int64_t held_at = 0;     // stream position of held[0]
  uint64_t skip_left = 0;  // bytes to pass over that had not arrived yet
  size_t from = 0;
  std::vector<size_t> ends = cuts;
  ends.push_back(stream.size());
  for (const size_t end : ends) {
    if (end <= from) continue;
    ByteView piece = stream.subspan(from, end - from);
    from = end;
    const size_t skipped = std::min<uint64_t>(skip_left, piece.size());
    skip_left -= skipped;
    if (held.empty()) held_at = static_cast<int64_t>(end - piece.size() + skipped);
    held.insert(held.end(), piece.begin() + static_cast<ptrdiff_t>(skipped), piece.end());
    if (held.empty()) continue;
    auto exact = std::make_unique<uint8_t[]>(held.size());
    std::copy(held.begin(), held.end(), exact.get());
    processor.Process(held_at, exact.get(), static_cast<uint32_t>(held.size()), false);
    const uint64_t consumed = static_cast<uint64_t>(processor.GetConsumedBytes());
    const uint64_t pending = static_cast<uint64_t>(processor.GetPendingSkip());
    held.erase(held.begin(), held.begin() + static_cast<ptrdiff_t>(consumed));
    held_at += static_cast<int64_t>(consumed);
    const uint64_t drop = std::min<uint64_t>(pending, held.size());
    held.erase(held.begin(), held.begin() + static_cast<ptrdiff_t>(drop));
    held_at += static_cast<int64_t>(drop);
    skip_left = pending - drop;
  }
  if (!flush) return;
  processor.Flush();
  if (held.empty()) return;
  auto exact = std::make_unique<uint8_t[]>(held.size());
  std::copy(held.begin(), held.end(), exact.get());
  processor.Process(held_at, exact.get(), static_cast<uint32_t>(held.size()), false);
}

inline void FeedWhole(SPL::ParserProcessorBase& processor, ByteView stream) { FeedInPieces(processor, stream, {}); }

}  // namespace qva::test
