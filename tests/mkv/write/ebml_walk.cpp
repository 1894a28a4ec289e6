/*
 * Reads EBML elements by their absolute offset in the file and checks that the positions a
 * Matroska file stores land on the right elements. Vint decodes one variable-length number,
 * ReadEbmlElement joins two of them into an element header, and EbmlChildren repeats that across a
 * parent's data; the other functions are built on these. An element holds offsets and no bytes, so
 * the calls that follow need the same file view. Unreadable data shows up as nullopt or a shorter
 * child list, not as an exception.
 */
#include "tests/mkv/write/ebml_walk.h"

#include <map>

namespace qva::test {
namespace {

// The ids keep their length marker bits, the form in which ReadEbmlElement stores an id, so the
// two compare directly. The first byte tells the length: 0xE7 is a one-byte id, 0x4DBB has two
// bytes, 0x2AD1D3 three and 0x1F43B675 four.
constexpr uint64_t kSegment = 0x18538067, kSeekHead = 0x114D9B74, kSeek = 0x4DBB, kSeekId = 0x53AB,
                   kSeekPosition = 0x53AC, kCluster = 0x1F43B675, kTimecode = 0xE7, kBlockGroup = 0xA0, kBlock = 0xA1,
                   kCues = 0x1C53BB6B, kCuePoint = 0xBB, kCueTime = 0xB3, kCueTrackPositions = 0xB7, kCueTrack = 0xF7,
                   kCueClusterPosition = 0xF1, kIndex = 0x2AD1D3, kIndexPoint = 0x30A1D9, kIndexPositions = 0x4A11,
                   kIndexCuePos = 0x4A13, kCueBlockGroupPositions = 0xF8, kReferenceFrame = 0xC8,
                   kReferenceOffset = 0xC9, kReferenceTimeCode = 0xCA;

// Returns the value and the number of bytes it took. Ids are read with the marker bit kept, sizes
// with it cleared: the bytes 40 02 give 0x4002 as an id but 2 as a size.
std::optional<std::pair<uint64_t, uint32_t>> Vint(ByteView file, uint64_t at, bool keep_marker) {
  // A zero first byte has no marker bit, and the loop below would find nothing to stop at. With it
  // ruled out, length ends between 1 and 8.
  if (at >= file.size() || file[at] == 0) return std::nullopt;
  uint32_t length = 1;
  while (!(file[at] & (0x80 >> (length - 1)))) ++length;
  if (at + length > file.size()) return std::nullopt;
  // The mask keeps the bits below the marker: for length 2 it is 0x40 - 1 = 0x3F, for length 1 it
  // is 0x7F, so 0x81 gives 1.
  uint64_t value = keep_marker ? file[at] : file[at] & ((0x80 >> (length - 1)) - 1);
  for (uint32_t i = 1; i < length; ++i) value = value << 8 | file[at + i];
  return std::pair{value, length};
}

}  // namespace

std::optional<EbmlElement> ReadEbmlElement(ByteView file, uint64_t at) {
  const auto id = Vint(file, at, true);
  if (!id) return std::nullopt;
  const auto size = Vint(file, at + id->second, false);
  if (!size) return std::nullopt;
  EbmlElement element{.id = id->first, .offset = at, .data = at + id->second + size->second, .size = size->first};
  // An element must lie wholly in the file, so a returned element's data can be read up to end()
  // without another check against the file size.
  if (element.end() > file.size()) return std::nullopt;
  return element;
}

std::vector<EbmlElement> EbmlChildren(ByteView file, const EbmlElement& parent) {
  std::vector<EbmlElement> children;
  for (uint64_t at = parent.data; at < parent.end();) {
    const auto child = ReadEbmlElement(file, at);
    // A child that can't be read or that runs past its parent ends the walk, and the children
    // found so far are still returned. A header takes at least two bytes, so each round moves
    // forward even over empty elements.
    if (!child || child->end() > parent.end()) break;
    children.push_back(*child);
    at = child->end();
  }
  return children;
}

std::vector<EbmlElement> EbmlTopLevel(ByteView file) {
  // The whole file serves as the data of a made-up parent, which puts the top level under the same
  // bounds rule as any other level.
  return EbmlChildren(file, EbmlElement{.data = 0, .size = file.size()});
}

// Looks at direct children only and returns the first match in file order, so later duplicates are
// ignored.
std::optional<EbmlElement> EbmlChild(ByteView file, const EbmlElement& parent, uint64_t id) {
  for (const EbmlElement& child : EbmlChildren(file, parent)) {
    if (child.id == id) return child;
  }
  return std::nullopt;
}

// Big-endian: 02 62 5A 00 gives 40000000. An empty element gives 0, and of more than eight bytes
// only the last eight remain in the value.
uint64_t EbmlUint(ByteView file, const EbmlElement& element) {
  uint64_t value = 0;
  for (uint64_t i = 0; i < element.size; ++i) value = value << 8 | file[element.data + i];
  return value;
}

// Problems are gathered in one string, each ending in "; ", so one run reports them all. A file
// without a Segment adds none.
std::string CheckStoredPositions(ByteView file) {
  std::string problems;
  for (const EbmlElement& segment : EbmlTopLevel(file)) {
    if (segment.id != kSegment) continue;
    // Seek and cue positions count from the Segment's first data byte, not from the start of the
    // file or the Segment's id.
    const auto landed = [&](uint64_t position) { return ReadEbmlElement(file, segment.data + position); };
    std::optional<EbmlElement> cues;
    for (const EbmlElement& child : EbmlChildren(file, segment)) {
      if (child.id == kCues) cues = child;
      if (child.id != kSeekHead) continue;
      for (const EbmlElement& seek : EbmlChildren(file, child)) {
        if (seek.id != kSeek) continue;
        const auto id = EbmlChild(file, seek, kSeekId);
        const auto position = EbmlChild(file, seek, kSeekPosition);
        if (!id || !position) continue;
        const auto target = landed(EbmlUint(file, *position));
        // The payload of a SeekID is itself an id with its marker bits, so it can be compared with
        // target->id as it is. The message prints it in decimal: Cues appears as 475249515.
        if (!target || target->id != EbmlUint(file, *id)) {
          problems += "Seek entry for " + std::to_string(EbmlUint(file, *id)) + " misses; ";
        }
      }
    }
    // The index check further down dereferences cues, so a Segment without Cues must leave the
    // loop here. Its ReferenceFrame checks are skipped as well.
    if (!cues) {
      problems += "no Cues; ";
      continue;
    }
    for (const EbmlElement& point : EbmlChildren(file, *cues)) {
      const auto time = EbmlChild(file, point, kCueTime);
      const auto positions = EbmlChild(file, point, kCueTrackPositions);
      const auto track = positions ? EbmlChild(file, *positions, kCueTrack) : std::nullopt;
      const auto position = positions ? EbmlChild(file, *positions, kCueClusterPosition) : std::nullopt;
      if (!time || !track || !position) {
        problems += "incomplete CuePoint; ";
        continue;
      }
      const auto cluster = landed(EbmlUint(file, *position));
      if (!cluster || cluster->id != kCluster) {
        problems += "CuePoint misses its Cluster; ";
        continue;
      }
      const uint64_t cluster_time = EbmlUint(file, *EbmlChild(file, *cluster, kTimecode));
      bool found = false;
      for (const EbmlElement& group : EbmlChildren(file, *cluster)) {
        const auto block = group.id == kBlockGroup ? EbmlChild(file, group, kBlock) : std::nullopt;
        if (!block) continue;
        // The Block is read as a one-byte track number with its marker bit, two bytes of time and
        // a flags byte: 0x81 masked with 0x7F is track 1.
        const uint64_t number = file[block->data] & 0x7F;
        // The time is signed and relative to the Cluster. FF FE is -2, so in a Cluster at 1000 the
        // block is at 998; the cast to int16_t is what keeps the sign.
        const auto relative = static_cast<int16_t>(file[block->data + 1] << 8 | file[block->data + 2]);
        if (number == EbmlUint(file, *track) && int64_t(cluster_time) + relative == int64_t(EbmlUint(file, *time))) {
          found = true;
        }
      }
      if (!found) problems += "no block at CueTime " + std::to_string(EbmlUint(file, *time)) + "; ";
      if (const auto groups = EbmlChild(file, *positions, kCueBlockGroupPositions)) {
        for (const EbmlElement& entry : EbmlChildren(file, *groups)) {
          // These positions count from the Cluster's id, unlike the cue's own Cluster position,
          // which counts from the Segment's data.
          const auto group = ReadEbmlElement(file, cluster->offset + EbmlUint(file, entry));
          if (!group || group->id != kBlockGroup) problems += "CueBlockGroupPosition misses its BlockGroup; ";
        }
      }
    }
    // A ReferenceFrame points back at the previous key frame's BlockGroup and gives its time.
    for (const EbmlElement& cluster : EbmlChildren(file, segment)) {
      if (cluster.id != kCluster) continue;
      for (const EbmlElement& group : EbmlChildren(file, cluster)) {
        const auto frame = group.id == kBlockGroup ? EbmlChild(file, group, kReferenceFrame) : std::nullopt;
        const auto offset = frame ? EbmlChild(file, *frame, kReferenceOffset) : std::nullopt;
        const auto time = frame ? EbmlChild(file, *frame, kReferenceTimeCode) : std::nullopt;
        if (!frame) continue;
        // The offset counts backwards from the id of the group that holds the reference: a group
        // at 5000 with offset 1200 leads to 3800. The comparison keeps the unsigned subtraction
        // from wrapping around.
        const auto target = offset && EbmlUint(file, *offset) <= group.offset
                                ? ReadEbmlElement(file, group.offset - EbmlUint(file, *offset))
                                : std::nullopt;
        const auto block = target && target->id == kBlockGroup ? EbmlChild(file, *target, kBlock) : std::nullopt;
        // Byte 3 holds the flags, and its top bit must be set for the target to count as a key
        // frame.
        if (!block || !time || !(file[block->data + 3] & 0x80)) {
          problems += "ReferenceFrame misses its key frame; ";
          continue;
        }
        // The key frame's own Cluster: the one that holds it.
        uint64_t cluster_time = 0;
        // The key frame may sit in an earlier Cluster than the group that refers to it, so its
        // time must be built on that Cluster's timecode and not on the current one.
        for (const EbmlElement& each : EbmlChildren(file, segment)) {
          if (each.id == kCluster && each.data <= target->offset && target->offset < each.end()) {
            cluster_time = EbmlUint(file, *EbmlChild(file, each, kTimecode));
          }
        }
        const auto relative = static_cast<int16_t>(file[block->data + 1] << 8 | file[block->data + 2]);
        if (int64_t(cluster_time) + relative != int64_t(EbmlUint(file, *time))) {
          problems += "ReferenceTimeCode is not its key frame's time; ";
        }
      }
    }
    for (const EbmlElement& child : EbmlChildren(file, segment)) {
      if (child.id != kIndex) continue;
      for (const EbmlElement& point : EbmlChildren(file, child)) {
        if (point.id != kIndexPoint) continue;
        const auto positions = EbmlChild(file, point, kIndexPositions);
        const auto cue_position = positions ? EbmlChild(file, *positions, kIndexCuePos) : std::nullopt;
        // Index positions count from the id of the Cues element, a third base besides the
        // Segment's data and the Cluster's id.
        const auto target =
            cue_position ? ReadEbmlElement(file, cues->offset + EbmlUint(file, *cue_position)) : std::nullopt;
        if (!target || target->id != kCuePoint) problems += "index point misses its CuePoint; ";
      }
    }
  }
  return problems;
}

std::vector<ClusterSummary> Clusters(ByteView file) {
  std::vector<ClusterSummary> clusters;
  for (const EbmlElement& segment : EbmlTopLevel(file)) {
    if (segment.id != kSegment) continue;
    for (const EbmlElement& child : EbmlChildren(file, segment)) {
      if (child.id != kCluster) continue;
      ClusterSummary summary;
      for (const EbmlElement& entry : EbmlChildren(file, child)) {
        if (entry.id == kTimecode) summary.timecode = EbmlUint(file, entry);
        if (entry.id == kBlockGroup) ++summary.blocks;
      }
      clusters.push_back(summary);
    }
    // Stops after the first Segment; elements ahead of it, such as the EBML header, were passed
    // over by the continue above.
    break;
  }
  return clusters;
}

}  // namespace qva::test
