// The children of a Cluster and of a BlockGroup in the order that the element dictionary gives them, worked out
// once per dictionary, so that the writer can serialise each block straight into the Cluster's buffer with the
// bytes an element tree would give: what the writer supplies in its place, and a default value standing in for an
// absent single child that has one.
#pragma once

#include <cstdint>
#include <vector>

#include "mkv/ebml/element_dictionary.h"
#include "util/byte_order.h"

namespace qva::mkv {

// What the writer may put in a place.
enum class ClusterPart : uint8_t {
  kNone,  // nothing: only the stand-in, if any
  kTimecode,
  kBlockGroups,
  kReferenceFrame,
  kBlock,
  kBlockDuration,
  kReferenceBlock,
};

struct ClusterPlace {
  ClusterPart part = ClusterPart::kNone;
  // When the writer supplies nothing here: the default's whole element and its size estimate, or a failure for a
  // mandatory child without a default.
  Bytes absent;
  uint64_t absent_estimate = 0;
  bool absent_fails = false;
};

struct ClusterLayout {
  std::vector<ClusterPlace> cluster;  // a Cluster's children
  std::vector<ClusterPlace> group;    // a BlockGroup's children
  // A master Cluster that holds a repeatable master BlockGroup; without them no block can be written.
  bool usable = false;

  // Whether the writer can supply `part`: the dictionary gives it a place, and a kind that its value is written as
  // (an unsigned Timecode and BlockDuration, binary or text Block data, a signed ReferenceBlock, a master
  // ReferenceFrame).
  bool Has(ClusterPart part) const { return (supplied_ & (1u << uint32_t(part))) != 0; }
  void Supply(ClusterPart part) { supplied_ |= 1u << uint32_t(part); }

 private:
  uint32_t supplied_ = 0;
};

[[nodiscard]] ClusterLayout ClusterLayout_From(const EbmlDictionary& dictionary);

}  // namespace qva::mkv
