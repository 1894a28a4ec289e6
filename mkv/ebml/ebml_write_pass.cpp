/*
 * Writes an element tree in one recursive walk that appends to a single buffer. Writer::Node
 * dispatches on the node kind; a master reserves its size field, writes its children through
 * Child, and then patches the real size in. The width of that field comes from the earlier size
 * pass, and the observer is called along the way with file positions. If any step fails,
 * EbmlWriteNode cuts the buffer back to where it started.
 */
#include "mkv/ebml/ebml_write_pass.h"

#include <algorithm>

#include "mkv/ebml/ebml_coding.h"
#include "mkv/element_ids.h"
#include "util/status.h"

namespace qva::mkv {
namespace {

// The elements a Seek entry may name.
constexpr uint64_t kSeekTargets[] = {id::kInfo,        id::kTracks,   id::kCues, id::kHierarchicalIndex,
                                     id::kAttachments, id::kChapters, id::kTags};
// Readers keep at most this many hierarchical index points.
constexpr size_t kMaxIndexPointsRead = 256;

class Writer {
 public:
  Writer(const EbmlDictionary& dictionary, Bytes& out, uint64_t base, EbmlWriteObserver* observer)
      : dictionary_(dictionary), out_(out), base_(base), observer_(observer) {}

  int32_t Node(EbmlNode& node) {
    switch (node.kind()) {
      case EbmlNodeKind::kValue: return Value(node);
      case EbmlNodeKind::kList: return List(node);
      case EbmlNodeKind::kMaster: return Master(node);
    }
    return status::kFailure;
  }

 private:
  // Bytes already in the buffer count: with a base of 1000 and 24 bytes present, the next byte
  // lands at 1024.
  uint64_t Position() const { return base_ + out_.size(); }

  int32_t Value(EbmlNode& node) {
    switch (node.value_kind()) {
      case EbmlValueKind::kUnsigned:
      case EbmlValueKind::kFloat: {
        EbmlWriter_WriteId(out_, node.id());
        EbmlCodedValue coded;
        if (node.value_kind() == EbmlValueKind::kFloat)
          (void)Ebml_EncodeFloat(node.float_value(), &coded, 4);
        else
          (void)Ebml_EncodeUint(node.uint_value(), &coded, 0);
        EbmlWriter_WriteSize(out_, coded.length);
        // Called between size field and data, so the position is that of the first data byte. The
        // value is already encoded, so a change to the node here does not reach the output, and
        // bytes patched in later must keep this length.
        if (node.wants_data_position && observer_ != nullptr) observer_->OnValueData(node, Position());
        EbmlWriter_WriteCoded(out_, coded);
        return status::kOk;
      }
      case EbmlValueKind::kSigned:
        return EbmlWriter_WriteElement(out_, node.id(), EbmlDataType::kSigned, node.sint_value());
      case EbmlValueKind::kDate:
        return EbmlWriter_WriteElement(out_, node.id(), EbmlDataType::kDate, node.sint_value());
      default:
        if (node.id() == id::kSeekId && !NamesSeekTarget(node.bytes())) return status::kFailure;
        return EbmlWriter_WriteElement(out_, node.id(), EbmlDataType::kBinary, ByteView(node.bytes()));
    }
  }

  static bool NamesSeekTarget(const Bytes& bytes) {
    if (bytes.size() != 3 && bytes.size() != 4) return false;
    uint64_t id = 0;
    // Joins the bytes big-endian, so 16 54 AE 6B becomes 0x1654AE6B, the form in which ids are
    // compared.
    for (uint8_t byte : bytes) id = id << 8 | byte;
    return std::find(std::begin(kSeekTargets), std::end(kSeekTargets), id) != std::end(kSeekTargets);
  }

  int32_t List(EbmlNode& list) {
    const size_t count = list.entries().size();
    size_t point = 0;
    for (const auto& element : list.entries()) {
      // The counter advances for skipped points too, since the choice goes by place in the whole
      // list. The size pass counts every point, so skipping only makes the estimate larger than
      // needed.
      if (element->id() == id::kHierIndexPoint && !EbmlIndexPointWritten(point++, count)) continue;
      if (const int32_t result = Node(*element); result != status::kOk) return result;
    }
    return status::kOk;
  }

  int32_t Master(EbmlNode& node) {
    const uint64_t position = Position();
    if (observer_ != nullptr) {
      if (const int32_t result = observer_->BeforeMaster(node, position); result != status::kOk) return result;
    }
    EbmlWriter_WriteId(out_, node.id());
    const uint32_t length = node.SizeFieldLength();
    // An offset, not a pointer, because writing the children can reallocate the buffer.
    const size_t size_at = out_.size();
    if (EbmlWriter_WriteSizeFixed(out_, 0, length) != status::kOk) return status::kFailure;
    const size_t data_at = out_.size();
    for (const EbmlElementDef* child : node.definition().children) {
      if (const int32_t result = Child(node, *child); result != status::kOk) return result;
    }
    const uint64_t size = out_.size() - data_at;
    // The requested length below is only a minimum, so this check is what keeps the coded size at
    // exactly the reserved width. A size of 5 in a 2-byte field becomes 40 05.
    if (size > EbmlVintMax(length)) return status::kFailure;
    EbmlCodedValue coded;
    (void)Ebml_EncodeVint(size, &coded, length);
    Ebml_StoreUint(out_.data() + size_at, coded.value, length);
    if (observer_ != nullptr) observer_->AfterMaster(node, position, Position() - position);
    return status::kOk;
  }

  int32_t Child(EbmlNode& node, const EbmlElementDef& child) {
    for (const auto& entry : node.entries()) {
      if (entry->id() == child.id) return Node(*entry);
    }
    if (child.Repeatable()) return status::kOk;
    if (std::unique_ptr<EbmlNode> standin = EbmlNode_FromDefault(dictionary_, child)) return Node(*standin);
    return child.Mandatory() ? status::kFailure : status::kOk;
  }

  const EbmlDictionary& dictionary_;
  Bytes& out_;
  uint64_t base_;
  EbmlWriteObserver* observer_;
};

}  // namespace

bool EbmlIndexPointWritten(size_t point, size_t count) {
  if (count == 0) return true;
  if (count < 10) return point % 2 == 0;
  // The second term is the count divided by 256, rounded up, and takes over for long lists: 5000
  // points give max(10, 20) = 20, so 250 are written.
  const size_t step = std::max(count / (count / 10), (count + kMaxIndexPointsRead - 1) / kMaxIndexPointsRead);
  return point % step == 0;
}

int32_t EbmlWriteNode(const EbmlDictionary& dictionary, EbmlNode& node, Bytes& out, uint64_t base,
                      EbmlWriteObserver* observer) {
  const size_t start = out.size();
  const int32_t result = Writer(dictionary, out, base, observer).Node(node);
  // Drops the partial output but keeps what the buffer held before; observer calls already made
  // are not undone.
  if (result != status::kOk) out.resize(start);
  return result;
}

}  // namespace qva::mkv
