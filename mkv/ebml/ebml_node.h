// The element tree that the Matroska writer builds before writing: master nodes holding their children, child
// lists holding the several children of one repeatable id, and value nodes. The element dictionary decides what a
// node of an id is and which children a master may hold; the size pass estimates encoded sizes so that the write
// pass can reserve each master's size field before writing its children.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "mkv/ebml/element_dictionary.h"
#include "mkv/element_table.h"
#include "util/byte_order.h"

namespace qva::mkv {

enum class EbmlNodeKind : uint8_t { kMaster, kList, kValue };

class EbmlNode {
 public:
  // A node for an id with a definition whose type is usable; null otherwise.
  static std::unique_ptr<EbmlNode> Create(const EbmlDictionary& dictionary, uint64_t id);

  EbmlNode(const EbmlElementDef& definition, EbmlNodeKind kind, EbmlValueKind value_kind);
  EbmlNode(const EbmlNode&) = delete;
  EbmlNode& operator=(const EbmlNode&) = delete;

  uint64_t id() const { return definition_->id; }
  const EbmlElementDef& definition() const { return *definition_; }
  EbmlNodeKind kind() const { return kind_; }
  EbmlValueKind value_kind() const { return value_kind_; }
  bool has_content() const { return has_content_; }

  // Values. Each setter fits the node's value kind and fails (-1) on another kind or on a master; strings take
  // UTF-8 or ASCII bytes, or UTF-16 text that is stored as UTF-8.
  [[nodiscard]] int32_t SetUint(uint64_t value);
  [[nodiscard]] int32_t SetSint(int64_t value);
  [[nodiscard]] int32_t SetFloat(float value);
  [[nodiscard]] int32_t SetText(std::string_view text);
  [[nodiscard]] int32_t SetText(std::u16string_view text);
  [[nodiscard]] int32_t SetBinary(ByteView data);
  [[nodiscard]] int32_t SetBinary(Bytes&& data);
  uint64_t uint_value() const { return unsigned_; }
  int64_t sint_value() const { return static_cast<int64_t>(unsigned_); }
  float float_value() const { return float_; }
  const Bytes& bytes() const { return bytes_; }

  // Children. Add: -2 when the master's definition does not list the child; a single child replaces an earlier one
  // of its id, a repeatable one is appended to the child list of its id.
  [[nodiscard]] int32_t Add(std::unique_ptr<EbmlNode> child);
  // Adds and returns the child, or null.
  EbmlNode* AddNew(const EbmlDictionary& dictionary, uint64_t id);
  // A single child whatever the index, or element `index` of the child list of a repeatable id; null when absent.
  EbmlNode* Find(uint64_t id, size_t index = 0) const;
  std::unique_ptr<EbmlNode> Take(uint64_t id, size_t index = 0);
  // Elements of the child list of `id` (1 for a present single child, 0 when absent).
  size_t Count(uint64_t id) const;
  // The entries of a master or the elements of a child list, in insertion order.
  const std::vector<std::unique_ptr<EbmlNode>>& entries() const { return entries_; }

  // The size pass: estimates for this node and every master and value below it. The total is the estimated bytes
  // of the whole element. -1 when a mandatory child without a default is missing.
  [[nodiscard]] int32_t ComputeTreeSize(const EbmlDictionary& dictionary, uint64_t* total);
  uint64_t estimate() const { return estimate_; }
  // The length of a master's size field: the vint length of its estimate; 8 for an estimate of 0 (never sized),
  // except 2 for CuePoint and CueTrackPositions.
  uint32_t SizeFieldLength() const;

  // Writer annotations, read by the write observer. `mark` is the writer's own code; `slot` its argument.
  uint32_t mark = 0;
  uint32_t slot = 0;
  bool wants_data_position = false;

 private:
  // Value estimate: fills estimate_ (the data term) and returns the element total.
  uint64_t ComputeValueSize();
  int32_t ComputeChildSize(const EbmlDictionary& dictionary, const EbmlElementDef& child, uint64_t* sum);

  const EbmlElementDef* definition_;
  EbmlNodeKind kind_;
  EbmlValueKind value_kind_;
  bool has_content_ = false;
  uint64_t unsigned_ = 0;
  float float_ = 0;
  Bytes bytes_;
  std::vector<std::unique_ptr<EbmlNode>> entries_;
  uint64_t estimate_ = 0;
};

// A node holding a definition's default value, or null when it has none.
std::unique_ptr<EbmlNode> EbmlNode_FromDefault(const EbmlDictionary& dictionary, const EbmlElementDef& definition);

}  // namespace qva::mkv
