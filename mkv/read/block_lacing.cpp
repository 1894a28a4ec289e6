/*
 * Takes a block's data apart into frames and undoes their compression, keeping no state between
 * calls. ParseBlockHeader must come first, since SplitBlockFrames starts at its header_size and
 * picks the size coding from its flags. The ranges that come out are offsets into that same data,
 * ready to be cut out for DecodeFrame. DecodeFrame appends, so its limit counts what the buffer
 * already holds.
 */
#include "mkv/read/block_lacing.h"

#include <algorithm>

#include <zlib.h>

#include "container/result_codes.h"
#include "mkv/ebml/ebml_coding.h"

namespace qva::mkv {
namespace {

constexpr int32_t kCorrupt = int32_t(QVA_ERR_FILE_CORRUPT);

}  // namespace

int32_t ParseBlockHeader(ByteView data, BlockHeader& header) {
  header = BlockHeader{};  // track number 0 (none) until it is read
  const size_t at = Ebml_DecodeVint(data, header.track_number, false);
  if (at == 0 || data.size() - at < 3) return kCorrupt;
  // Big-endian and signed: bytes FF FE give -2, a frame two ticks before its Cluster's timecode.
  header.relative_timecode = int16_t(uint16_t(data[at] << 8 | data[at + 1]));
  header.flags = data[at + 2];
  header.header_size = at + 3;
  return 0;
}

// After a failure the list may still hold sizes with offset 0, so it is usable only when the
// result is 0.
int32_t SplitBlockFrames(ByteView data, const BlockHeader& header, std::vector<LaceFrame>& frames) {
  frames.clear();
  size_t at = header.header_size;
  if (header.lacing() == 0) {
    frames.push_back({at, data.size() - at});
    return 0;
  }
  if (at >= data.size()) return kCorrupt;
  // The byte stores the frame count less one: 2 means three frames, with two sizes coded and the
  // third implied.
  size_t count = size_t(data[at++]) + 1;
  // The sizes of all frames but the last are gathered first; the offsets follow once the lace header has ended.
  uint64_t total = 0;
  switch (header.lacing()) {
    case 0x02:  // Xiph: each size is a run of 255 bytes and a final byte below 255
      for (size_t i = 0; i + 1 < count; ++i) {
        uint64_t size = 0;
        // Starting at 255 forces the first read. Bytes 255, 45 give 300, and a size of exactly 255
        // needs a closing 0.
        uint8_t byte = 255;
        while (byte == 255) {
          if (at >= data.size()) return kCorrupt;
          byte = data[at++];
          size += byte;
        }
        frames.push_back({0, size_t(size)});
        total += size;
      }
      break;
    case 0x06: {  // EBML: the first size, then signed differences
      uint64_t size = 0;
      for (size_t i = 0; i + 1 < count; ++i) {
        uint64_t raw = 0;
        const uint32_t length = Ebml_DecodeVint(data.subspan(at), raw, false);
        if (length == 0) return kCorrupt;
        at += length;
        if (i == 0) {
          size = raw;
        } else {
          int64_t difference = int64_t(raw) - EbmlSignedVintBias(length);
          if (difference < 0 && uint64_t(-difference) > size) return kCorrupt;
          size = uint64_t(int64_t(size) + difference);
        }
        // Bounding each size by the data keeps the sum of at most 255 of them from overflowing.
        if (size > data.size()) return kCorrupt;
        frames.push_back({0, size_t(size)});
        total += size;
      }
      break;
    }
    default: {  // fixed: equal frames; bytes that do not make a whole frame are left over
      size_t each = (data.size() - at) / count;
      for (size_t i = 0; i < count; ++i) frames.push_back({at + i * each, each});
      return 0;
    }
  }
  // Must precede the subtraction below, which would wrap around; the last frame takes whatever
  // remains, possibly nothing.
  if (total > data.size() - at) return kCorrupt;
  frames.push_back({0, size_t(data.size() - at - total)});
  for (LaceFrame& frame : frames) {
    frame.offset = at;
    at += frame.size;
  }
  return 0;
}

namespace {

int32_t Inflate(ByteView frame, Bytes& out, size_t limit) {
  if (frame.empty()) return kContentUndecodable;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return kOutOfMemory;
  z.next_in = const_cast<Bytef*>(frame.data());
  z.avail_in = uInt(std::min<size_t>(frame.size(), UINT32_MAX));
  size_t start = out.size();
  int code = Z_OK;
  int32_t result = 0;
  while (code == Z_OK) {
    if (out.size() >= limit) {
      result = int32_t(QVA_ERR_BUFFER_TOO_SMALL);
      break;
    }
    size_t used = out.size();
    // Four times the input, but at least 64 KiB and at most 64 MiB a pass, and never past the
    // limit: a 10,000-byte frame gets 65,536 bytes.
    size_t room = std::min<size_t>({limit - used, std::max<size_t>(frame.size() * 4, 65536), 1u << 26});
    out.resize(used + room);
    z.next_out = out.data() + used;
    z.avail_out = uInt(room);
    code = inflate(&z, Z_NO_FLUSH);
    // Trims to what was really produced, because the next pass appends at the buffer's size.
    out.resize(used + room - z.avail_out);
    if (code == Z_BUF_ERROR && z.avail_in == 0) break;  // the data ended before the stream did
  }
  inflateEnd(&z);
  if (result != 0) {
    out.resize(start);
    return result;
  }
  // Partial output is dropped, so earlier frames in the buffer stay intact.
  if (code != Z_STREAM_END) {
    out.resize(start);
    return kContentUndecodable;
  }
  return 0;
}

}  // namespace

int32_t DecodeFrame(const ContentCoding& coding, ByteView frame, Bytes& out, size_t limit) {
  if (!coding.compressed) {
    // The inner minimum makes the room 0, not a wrapped huge number, when the buffer is already
    // past the limit.
    if (frame.size() > limit - std::min(limit, out.size())) return int32_t(QVA_ERR_BUFFER_TOO_SMALL);
    out.insert(out.end(), frame.begin(), frame.end());
    return 0;
  }
  switch (coding.algo) {
    case CompAlgo::kZlib: return Inflate(frame, out, limit);
    case CompAlgo::kHeaderStripping:
      if (frame.size() + coding.settings.size() > limit - std::min(limit, out.size())) {
        return int32_t(QVA_ERR_BUFFER_TOO_SMALL);
      }
      out.insert(out.end(), coding.settings.begin(), coding.settings.end());
      out.insert(out.end(), frame.begin(), frame.end());
      return 0;
    default: return kContentUndecodable;
  }
}

}  // namespace qva::mkv
