// Serialises element trees into a byte buffer that stands at a known file position. A master is its id, a size
// field of the length its estimate reserves, its children in dictionary order (defaults standing in for missing
// children), and then its real size patched into the field. An observer learns where nodes and the data bytes of
// marked values land, so that the writer can fill in values that point at other elements.
#pragma once

#include <cstdint>

#include "mkv/ebml/ebml_node.h"

namespace qva::mkv {

class EbmlWriteObserver {
 public:
  virtual ~EbmlWriteObserver() = default;
  // Just before a master's id is written at `position`; it may still change the node. Non-zero fails the write.
  [[nodiscard]] virtual int32_t BeforeMaster(EbmlNode& node, uint64_t position) = 0;
  // Where the data bytes of a value node with `wants_data_position` land.
  virtual void OnValueData(EbmlNode& node, uint64_t position) = 0;
  // Once a master is written: its `length` bytes, id and size field included, stand from `position`.
  virtual void AfterMaster(EbmlNode& node, uint64_t position, uint64_t length) = 0;
};

// Appends the node (master, child list or value) to `out`, whose first byte stands at file position `base`.
// 0; -1 for a missing mandatory child, a size that outgrows its reserved field or a SeekID that names no
// indexable element; the observer's failure.
[[nodiscard]] int32_t EbmlWriteNode(const EbmlDictionary& dictionary, EbmlNode& node, Bytes& out, uint64_t base,
                                    EbmlWriteObserver* observer);

// Which of n hierarchical index points are written: all when n is 0, the even ones below 10, else every
// (n / (n / 10))-th, and never more than about 256.
bool EbmlIndexPointWritten(size_t point, size_t count);

}  // namespace qva::mkv
