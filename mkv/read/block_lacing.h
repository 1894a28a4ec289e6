// A Block or SimpleBlock payload (Matroska 10.2): its header fields and the byte ranges of its frames after
// Xiph, fixed-size or EBML lacing, and the content decoding of one frame (zlib, header stripping).
#pragma once

#include <cstdint>
#include <vector>

#include "mkv/read/read_results.h"
#include "util/byte_order.h"

namespace qva::mkv {

struct BlockHeader {
  uint64_t track_number = 0;
  int16_t relative_timecode = 0;
  uint8_t flags = 0;
  size_t header_size = 0;  // bytes before the lace header or the frame
  bool keyframe() const { return (flags & 0x80) != 0; }
  uint8_t lacing() const { return flags & 0x06; }
};

struct LaceFrame {
  size_t offset = 0;  // in the block element's data
  size_t size = 0;
};

// The header at the start of a block element's data; QVA_ERR_FILE_CORRUPT when the data is shorter.
[[nodiscard]] int32_t ParseBlockHeader(ByteView data, BlockHeader& header);
// The frames of the block (one when it is not laced); QVA_ERR_FILE_CORRUPT when the sizes do not fit the data.
[[nodiscard]] int32_t SplitBlockFrames(ByteView data, const BlockHeader& header, std::vector<LaceFrame>& frames);

// ContentCompAlgo values.
enum class CompAlgo : uint32_t { kZlib = 0, kBzlib = 1, kLzo = 2, kHeaderStripping = 3 };

struct ContentCoding {
  bool compressed = false;
  CompAlgo algo = CompAlgo::kZlib;  // the format's default
  Bytes settings;                   // the stripped header bytes
  bool plain() const { return !compressed; }
};

// Appends the decoded frame to `out`, at most `limit` bytes in all; QVA_ERR_BUFFER_TOO_SMALL beyond that,
// kContentUndecodable for data that cannot be decoded.
[[nodiscard]] int32_t DecodeFrame(const ContentCoding& coding, ByteView frame, Bytes& out, size_t limit);

}  // namespace qva::mkv
