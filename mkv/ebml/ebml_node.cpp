/*
 * Builds the tree of nodes for a Matroska element and estimates how many bytes it will take.
 * Create turns a dictionary definition into a master or value node, the setters fill values, and
 * Add hangs children under a master, grouping repeatable ones in a list node. ComputeTreeSize then
 * walks the definitions from the top and leaves estimates in the masters and values it visits,
 * from which SizeFieldLength picks the width of a master's size field. Run it after the last
 * change to the tree, because setters, Add and Take do not refresh the estimates.
 */
#include "mkv/ebml/ebml_node.h"

#include <algorithm>

#include "mkv/ebml/ebml_coding.h"
#include "util/status.h"
#include "util/unicode.h"

namespace qva::mkv {
namespace {

constexpr uint64_t kCuePointId = 0xBB;
constexpr uint64_t kCueTrackPositionsId = 0xB7;

// Only the base type names make value nodes: a derived type's node has no kind of its own.
std::optional<EbmlValueKind> KindOfType(const EbmlElementDef& definition) {
  const std::string& name = definition.type_name;
  if (name == "uint") return EbmlValueKind::kUnsigned;
  if (name == "int") return EbmlValueKind::kSigned;
  if (name == "float") return EbmlValueKind::kFloat;
  if (name == "date") return EbmlValueKind::kDate;
  if (name == "utf8") return EbmlValueKind::kUtf8;
  if (name == "binary") return EbmlValueKind::kBinary;
  if (name == "string") return definition.ranges.empty() ? EbmlValueKind::kUtf8 : EbmlValueKind::kAscii;
  // "container" ends here too, so Create has to test for it first.
  return std::nullopt;
}

// The kinds whose value lives in bytes_, which is why binary counts as text here.
bool IsText(EbmlValueKind kind) {
  return kind == EbmlValueKind::kUtf8 || kind == EbmlValueKind::kAscii || kind == EbmlValueKind::kBinary;
}

}  // namespace

EbmlNode::EbmlNode(const EbmlElementDef& definition, EbmlNodeKind kind, EbmlValueKind value_kind)
    : definition_(&definition), kind_(kind), value_kind_(value_kind) {}

std::unique_ptr<EbmlNode> EbmlNode::Create(const EbmlDictionary& dictionary, uint64_t id) {
  const EbmlElementDef* definition = dictionary.FindById(id);
  if (definition == nullptr) return nullptr;
  if (definition->type_name == "container") {
    // A master has no value: kUnsigned only fills the field, and the setters test the node kind
    // before it.
    return std::make_unique<EbmlNode>(*definition, EbmlNodeKind::kMaster, EbmlValueKind::kUnsigned);
  }
  const std::optional<EbmlValueKind> kind = KindOfType(*definition);
  if (!kind) return nullptr;
  return std::make_unique<EbmlNode>(*definition, EbmlNodeKind::kValue, *kind);
}

std::unique_ptr<EbmlNode> EbmlNode_FromDefault(const EbmlDictionary& dictionary, const EbmlElementDef& definition) {
  if (!definition.default_value) return nullptr;
  std::unique_ptr<EbmlNode> node = EbmlNode::Create(dictionary, definition.id);
  if (node == nullptr || node->kind() != EbmlNodeKind::kValue) return nullptr;
  const EbmlDefault& value = *definition.default_value;
  int32_t result = status::kFailure;
  switch (node->value_kind()) {
    case EbmlValueKind::kUnsigned: result = node->SetUint(value.value); break;
    case EbmlValueKind::kSigned:
    // Signed defaults are kept as two's complement in an unsigned field; the cast turns
    // 0xFFFFFFFFFFFFFFFF back into -1.
    case EbmlValueKind::kDate: result = node->SetSint(static_cast<int64_t>(value.value)); break;
    case EbmlValueKind::kFloat:
      result = node->SetFloat(
          static_cast<float>(value.type == EbmlDataType::kFloat ? value.float_value : double(value.value)));
      break;
    default: result = node->SetBinary(ByteView(value.bytes)); break;
  }
  return result == status::kOk ? std::move(node) : nullptr;
}

int32_t EbmlNode::SetUint(uint64_t value) {
  if (kind_ != EbmlNodeKind::kValue || value_kind_ != EbmlValueKind::kUnsigned) return status::kFailure;
  unsigned_ = value;
  has_content_ = true;
  return status::kOk;
}

int32_t EbmlNode::SetSint(int64_t value) {
  if (kind_ != EbmlNodeKind::kValue || (value_kind_ != EbmlValueKind::kSigned && value_kind_ != EbmlValueKind::kDate)) {
    return status::kFailure;
  }
  unsigned_ = static_cast<uint64_t>(value);
  has_content_ = true;
  return status::kOk;
}

int32_t EbmlNode::SetFloat(float value) {
  if (kind_ != EbmlNodeKind::kValue || value_kind_ != EbmlValueKind::kFloat) return status::kFailure;
  float_ = value;
  has_content_ = true;
  return status::kOk;
}

int32_t EbmlNode::SetText(std::string_view text) { return SetBinary(AsBytes(text)); }

int32_t EbmlNode::SetText(std::u16string_view text) { return SetText(ToUtf8(text)); }

// Copies the caller's bytes and hands the temporary to the overload below, so the text setters and
// this one share its kind check.
int32_t EbmlNode::SetBinary(ByteView data) { return SetBinary(Bytes(data.begin(), data.end())); }

int32_t EbmlNode::SetBinary(Bytes&& data) {
  if (kind_ != EbmlNodeKind::kValue || !IsText(value_kind_)) return status::kFailure;
  bytes_ = std::move(data);
  has_content_ = true;
  return status::kOk;
}

int32_t EbmlNode::Add(std::unique_ptr<EbmlNode> child) {
  if (child == nullptr || kind_ != EbmlNodeKind::kMaster) return status::kBadArgument;
  if (!definition_->HasChildNamed(child->definition())) return status::kBadArgument;
  const uint64_t id = child->id();
  const auto same =
      std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) { return entry->id() == id; });
  if (child->definition().Repeatable()) {
    if (same == entries_.end()) {
      // The list takes the child's own definition and so answers to the same id. Three children of
      // one repeatable id make one entry here, a list of three.
      entries_.push_back(
          std::make_unique<EbmlNode>(child->definition(), EbmlNodeKind::kList, EbmlValueKind::kUnsigned));
      entries_.back()->has_content_ = true;
      entries_.back()->entries_.push_back(std::move(child));
    } else {
      (*same)->entries_.push_back(std::move(child));
    }
  } else if (same == entries_.end()) {
    entries_.push_back(std::move(child));
  } else {
    *same = std::move(child);
  }
  has_content_ = true;
  return status::kOk;
}

EbmlNode* EbmlNode::AddNew(const EbmlDictionary& dictionary, uint64_t id) {
  std::unique_ptr<EbmlNode> child = Create(dictionary, id);
  // Kept before the move, since Add takes ownership. The result is null if no node could be made
  // or the master rejects it; otherwise the pointer is valid until the child is replaced, taken or
  // destroyed with its parent.
  EbmlNode* added = child.get();
  return Add(std::move(child)) == status::kOk ? added : nullptr;
}

EbmlNode* EbmlNode::Find(uint64_t id, size_t index) const {
  for (const auto& entry : entries_) {
    if (entry->id() != id) continue;
    if (entry->kind_ != EbmlNodeKind::kList) return entry.get();
    return index < entry->entries_.size() ? entry->entries_[index].get() : nullptr;
  }
  return nullptr;
}

std::unique_ptr<EbmlNode> EbmlNode::Take(uint64_t id, size_t index) {
  for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
    if ((*entry)->id() != id) continue;
    if ((*entry)->kind_ != EbmlNodeKind::kList) {
      std::unique_ptr<EbmlNode> taken = std::move(*entry);
      entries_.erase(entry);
      return taken;
    }
    auto& elements = (*entry)->entries_;
    if (index >= elements.size()) return nullptr;
    std::unique_ptr<EbmlNode> taken = std::move(elements[index]);
    // Later elements move down one index. A list emptied this way stays among the entries, where
    // Count gives 0 and the size and write passes add nothing for it.
    elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(index));
    return taken;
  }
  return nullptr;
}

size_t EbmlNode::Count(uint64_t id) const {
  for (const auto& entry : entries_) {
    if (entry->id() == id) return entry->kind_ == EbmlNodeKind::kList ? entry->entries_.size() : 1;
  }
  return 0;
}

uint64_t EbmlNode::ComputeValueSize() {
  const uint64_t id_length = Ebml_IdLength(id());
  switch (value_kind_) {
    // The data is at most 8 bytes, so the size field is one byte: 300 under a two-byte id gives 2
    // + 2 + 1 = 5.
    case EbmlValueKind::kUnsigned: estimate_ = Ebml_UintLength(unsigned_); return id_length + estimate_ + 1;
    case EbmlValueKind::kSigned:
      estimate_ = Ebml_SintLength(sint_value());
      return id_length + estimate_ + Ebml_VintLength(estimate_);
    case EbmlValueKind::kFloat: estimate_ = 4; return id_length + 4 + 1;
    case EbmlValueKind::kDate: estimate_ = 9; return id_length + 9 + 1;
    default:
      // Strings and binary data: an over-estimate by the length's own byte count, which only ever lengthens the
      // size field of the enclosing master.
      estimate_ = Ebml_UintLength(bytes_.size()) + bytes_.size();
      // For 200 bytes of data the estimate is 1 + 200 = 201, whose size field takes 2 bytes: 203
      // after the id, against an exact 202.
      return id_length + estimate_ + Ebml_VintLength(estimate_);
  }
}

// Adds one child's bytes to the sum by the same choices, in the same order, as Writer::Child in
// the write pass. If the two drift apart, a master can outgrow the size field reserved for it.
int32_t EbmlNode::ComputeChildSize(const EbmlDictionary& dictionary, const EbmlElementDef& child, uint64_t* sum) {
  for (const auto& entry : entries_) {
    if (entry->id() != child.id) continue;
    uint64_t total = 0;
    if (entry->kind_ == EbmlNodeKind::kList) {
      for (const auto& element : entry->entries_) {
        if (const int32_t result = element->ComputeTreeSize(dictionary, &total); result != status::kOk) return result;
        *sum += total;
      }
      return status::kOk;
    }
    if (const int32_t result = entry->ComputeTreeSize(dictionary, &total); result != status::kOk) return result;
    *sum += total;
    return status::kOk;
  }
  if (child.Repeatable()) return status::kOk;
  if (std::unique_ptr<EbmlNode> standin = EbmlNode_FromDefault(dictionary, child)) {
    *sum += standin->ComputeValueSize();
    return status::kOk;
  }
  return child.Mandatory() ? status::kFailure : status::kOk;
}

int32_t EbmlNode::ComputeTreeSize(const EbmlDictionary& dictionary, uint64_t* total) {
  if (total == nullptr) return status::kBadArgument;
  if (kind_ == EbmlNodeKind::kValue) {
    *total = ComputeValueSize();
    return status::kOk;
  }
  // A list has no id or size field of its own, so its total is the plain sum of its elements.
  if (kind_ == EbmlNodeKind::kList) {
    uint64_t sum = 0;
    for (const auto& element : entries_) {
      uint64_t each = 0;
      if (const int32_t result = element->ComputeTreeSize(dictionary, &each); result != status::kOk) return result;
      sum += each;
    }
    *total = sum;
    return status::kOk;
  }
  uint64_t sum = 0;
  for (const EbmlElementDef* child : definition_->children) {
    if (const int32_t result = ComputeChildSize(dictionary, *child, &sum); result != status::kOk) return result;
  }
  // The data bytes alone, because that is the number the size field will hold. A sum of 126 fits a
  // one-byte field and 127 needs two, as EbmlVintMax(1) is 126.
  estimate_ = sum;
  *total = sum + Ebml_VintLength(sum) + Ebml_IdLength(id());
  return status::kOk;
}

uint32_t EbmlNode::SizeFieldLength() const {
  if (estimate_ != 0) return Ebml_VintLength(estimate_);
  // A 2-byte field holds sizes up to 16382; an unsized cue node with more data than that fails in
  // the write pass.
  return id() == kCuePointId || id() == kCueTrackPositionsId ? 2 : 8;
}

}  // namespace qva::mkv
