#include "mkv/read/cluster_cursor.h"

#include <algorithm>

#include "container/result_codes.h"
#include "mkv/element_ids.h"

namespace qva::mkv {
namespace {

// How far past damage the next Cluster is looked for.
constexpr uint64_t kResyncReach = uint64_t(16) << 20;
// A block header is at most an 8-byte track number, the timecode and the flags.
// with the lace count byte.
constexpr size_t kBlockHeaderBytes = 12;
// A larger block is taken for damage: no codec here has frames of that size.
constexpr uint64_t kMaxBlockBytes = uint64_t(256) << 20;

// Stream errors pass on; what the EBML primitives report of damage or a cut file ends the stream.
int32_t EndOrError(int32_t result) {
  return result == kEbmlTruncated || result == kEbmlBadValue ? kEndOfStream : result;
}

// Both values, and a distance that points back, or nothing.
std::optional<FrameReference> ReadFrameReference(EbmlSource& source, const ElementHeader& frame) {
  std::optional<uint64_t> offset, ticks;
  (void)EbmlForEachChild(source, frame.data_position, frame.end(), [&](const ElementHeader& child) {
    uint64_t value = 0;
    if (child.id == id::kReferenceOffset && source.ReadUint(child.size, value) == 0) offset = value;
    if (child.id == id::kReferenceTimeCode && source.ReadUint(child.size, value) == 0) ticks = value;
    return 0;
  });
  if (!offset || !ticks || *offset == 0) return std::nullopt;
  return FrameReference{*offset, *ticks};
}

}  // namespace

int32_t ReadDeferredPayload(EbmlSource& source, RawBlock& block) {
  if (!block.payload_deferred) return 0;
  const size_t have = block.data.size();
  try {
    block.data.resize(size_t(block.data_size));
  } catch (...) {
    return kOutOfMemory;
  }
  source.Seek(block.data_position + have);
  if (int32_t result = source.Read(block.data.data() + have, block.data.size() - have); result != 0) {
    return EndOrError(result);
  }
  block.payload_deferred = false;
  return 0;
}

int32_t ClusterCursor::ReadBlockData(EbmlSource& source, const ElementHeader& element, RawBlock& block,
                                     BlockRead read) {
  if (element.end() > source.file_size()) return kEndOfStream;  // cut inside the block
  block.header = BlockHeader{};
  if (element.size > kMaxBlockBytes) return int32_t(QVA_ERR_FILE_CORRUPT);
  block.data_position = element.data_position;
  block.data_size = element.size;
  block.payload_deferred = false;
  // The header first: whether the block is laced decides how much more is read.
  const size_t head = size_t(std::min<uint64_t>(element.size, kBlockHeaderBytes));
  block.data.resize(head);
  source.Seek(element.data_position);
  if (int32_t result = source.Read(block.data.data(), head); result != 0) return EndOrError(result);
  if (ParseBlockHeader(block.data, block.header) != 0) return int32_t(QVA_ERR_FILE_CORRUPT);
  if (read == BlockRead::kHeaderOnly) return 0;
  block.payload_deferred = true;
  if (read == BlockRead::kDeferUnlaced && block.header.lacing() == 0) return 0;
  return ReadDeferredPayload(source, block);
}

int32_t ClusterCursor::ReadGroup(EbmlSource& source, const ElementHeader& group, RawBlock& block, BlockRead read) {
  bool have_block = false;
  int32_t block_result = 0;
  int32_t walk = EbmlForEachChild(source, group.data_position, group.end(), [&](const ElementHeader& child) {
    switch (child.id) {
      case id::kBlock:
        if (!have_block) {
          have_block = true;
          // Children after the Block (a BlockDuration, say) are read behind its payload, in file order: a
          // payload left for later would make the reads jump back and forth.
          const bool last = child.end() >= group.end();
          block_result =
              ReadBlockData(source, child, block, read == BlockRead::kDeferUnlaced && !last ? BlockRead::kWhole : read);
        }
        break;
      case id::kBlockDuration: {
        uint64_t value = 0;
        if (source.ReadUint(child.size, value) == 0) block.duration_ticks = value;
        break;
      }
      case id::kReferenceBlock: block.has_reference = true; break;
      case id::kReferenceFrame: block.frame_reference = ReadFrameReference(source, child); break;
      default: break;
    }
    return 0;
  });
  if (!have_block) return walk != 0 ? EndOrError(walk) : 1;  // 1: a group without a Block
  return block_result;
}

int32_t ClusterCursor::Next(EbmlSource& source, const SegmentRecord& segment, RawBlock& block, BlockRead read,
                            Damage damage) {
  for (;;) {
    if (position_ >= segment.end) return kEndOfStream;
    source.Seek(position_);
    ElementHeader header;
    if (int32_t result = source.ReadHeader(header); result != 0) {
      if (result != kEbmlBadValue) return EndOrError(result);
      // Damage: reading goes on at the next Cluster.
      uint64_t next = FindCluster(source, position_ + 1, segment.end);
      if (next == 0) return kEndOfStream;
      position_ = next;
      continue;
    }
    if (header.data_position > segment.end || id::IsFileLevel(header.id)) return kEndOfStream;
    if (header.id == id::kCluster) {
      // Entered: its children follow.
      cluster_position_ = header.position;
      cluster_timecode_ = 0;
      anchor_.reset();  // this Cluster's own Timecode follows
      position_ = header.data_position;
      continue;
    }
    if (header.unknown()) {
      if (!id::IsSegmentChild(header.id)) return kEndOfStream;  // nothing inside a Cluster may have an unknown size
      return kEndOfStream;  // a level-1 element of unknown size after the Clusters: nothing more to read
    }
    if (header.size > segment.end - header.data_position) {
      if (header.id != id::kSimpleBlock && header.id != id::kBlockGroup) return kEndOfStream;
      header.size = segment.end - header.data_position;
    }
    position_ = header.end();
    switch (header.id) {
      case id::kTimecode: {
        uint64_t value = 0;
        if (int32_t result = source.ReadUint(header.size, value); result != 0) {
          if (result != kEbmlTruncated && result != kEbmlBadValue) position_ = header.position;
          return EndOrError(result);
        }
        cluster_timecode_ = value;
        break;
      }
      case id::kSimpleBlock:
      case id::kBlockGroup: {
        block.simple = header.id == id::kSimpleBlock;
        block.position = header.position;
        block.cluster_position = cluster_position_;
        block.cluster_timecode = cluster_timecode_;
        block.duration_ticks.reset();
        block.has_reference = false;
        block.frame_reference.reset();
        int32_t result =
            block.simple ? ReadBlockData(source, header, block, read) : ReadGroup(source, header, block, read);
        if (result == 1) break;  // an empty group
        if (result == int32_t(QVA_ERR_FILE_CORRUPT)) {
          if (damage == Damage::kReport) return result;
          break;
        }
        if (result == 0 && anchor_) {
          cluster_timecode_ = uint64_t(std::max<int64_t>(*anchor_ - block.header.relative_timecode, 0));
          block.cluster_timecode = cluster_timecode_;
          anchor_.reset();
        }
        // A stream that has no data yet leaves the block to be read again by the next call.
        if (result != 0 && result != kEndOfStream) position_ = header.position;
        return result;
      }
      default: break;  // Position, PrevSize, CRC-32, Void, level-1 elements between Clusters
    }
  }
}

// How far past damage the next Cluster is looked for.
uint64_t FindCluster(EbmlSource& source, uint64_t from, uint64_t end) {
  constexpr uint8_t kId[4] = {0x1F, 0x43, 0xB6, 0x75};
  uint64_t limit = std::min(end, from + kResyncReach);
  uint8_t chunk[4096 + 3];
  for (uint64_t at = from; at + 4 <= limit;) {
    size_t count = size_t(std::min<uint64_t>(sizeof chunk, limit - at));
    source.Seek(at);
    if (source.Read(chunk, count) != 0) return 0;
    for (size_t i = 0; i + 4 <= count; ++i) {
      if (chunk[i] == kId[0] && std::equal(kId, kId + 4, chunk + i)) return at + i;
    }
    at += count - 3;
  }
  return 0;
}

}  // namespace qva::mkv
