// A small EBML reader for checking written files: elements, their children, values, and whether the positions
// a file stores (Seek entries, cue points, index points) land on the elements they name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/byte_order.h"

namespace qva::test {

struct EbmlElement {
  uint64_t id = 0;
  uint64_t offset = 0;  // of the id
  uint64_t data = 0;    // of the first data byte
  uint64_t size = 0;
  uint64_t end() const { return data + size; }
};

std::optional<EbmlElement> ReadEbmlElement(ByteView file, uint64_t at);
std::vector<EbmlElement> EbmlChildren(ByteView file, const EbmlElement& parent);
std::vector<EbmlElement> EbmlTopLevel(ByteView file);
std::optional<EbmlElement> EbmlChild(ByteView file, const EbmlElement& parent, uint64_t id);
uint64_t EbmlUint(ByteView file, const EbmlElement& element);

// Empty when every SeekPosition, CueClusterPosition (with a block of the CueTrack at the CueTime in that
// Cluster), CueBlockGroupPosition, ReferenceFrame (on the key frame it names, at its time) and hierarchical index
// position of every Segment lands on its element; else what did not.
std::string CheckStoredPositions(ByteView file);

// Blocks and block groups per Cluster of the first Segment, and the Cluster timecodes.
struct ClusterSummary {
  uint64_t timecode = 0;
  size_t blocks = 0;
};
std::vector<ClusterSummary> Clusters(ByteView file);

}  // namespace qva::test
