#include "mkv/write/cluster_layout.h"

#include <memory>

#include "mkv/ebml/ebml_node.h"
#include "mkv/ebml/ebml_write_pass.h"
#include "mkv/write/mkv_writer.h"
#include "util/status.h"

namespace qva::mkv {
namespace {

struct PartElement {
  ClusterPart part;
  uint64_t id;
  EbmlNodeKind node_kind;
  EbmlValueKind value_kind;  // for a value node
};

constexpr PartElement kClusterParts[] = {
    {ClusterPart::kTimecode, id::kTimecode, EbmlNodeKind::kValue, EbmlValueKind::kUnsigned},
    {ClusterPart::kBlockGroups, id::kBlockGroup, EbmlNodeKind::kMaster, EbmlValueKind::kUnsigned},
};
constexpr PartElement kGroupParts[] = {
    {ClusterPart::kReferenceFrame, id::kReferenceFrame, EbmlNodeKind::kMaster, EbmlValueKind::kUnsigned},
    {ClusterPart::kBlock, id::kBlock, EbmlNodeKind::kValue, EbmlValueKind::kBinary},
    {ClusterPart::kBlockDuration, id::kBlockDuration, EbmlNodeKind::kValue, EbmlValueKind::kUnsigned},
    {ClusterPart::kReferenceBlock, id::kReferenceBlock, EbmlNodeKind::kValue, EbmlValueKind::kSigned},
};

bool IsText(EbmlValueKind kind) {
  return kind == EbmlValueKind::kUtf8 || kind == EbmlValueKind::kAscii || kind == EbmlValueKind::kBinary;
}

// Whether the node that the dictionary makes for the part's id takes the part's value.
bool KindFits(const EbmlDictionary& dictionary, const PartElement& part) {
  const std::unique_ptr<EbmlNode> node = EbmlNode::Create(dictionary, part.id);
  if (node == nullptr || node->kind() != part.node_kind) return false;
  if (part.node_kind == EbmlNodeKind::kMaster) return true;
  return part.value_kind == EbmlValueKind::kBinary ? IsText(node->value_kind()) : node->value_kind() == part.value_kind;
}

// A master's children in its definition's order; with `repeatable_only` for the BlockGroups, which must be a
// list for every block to be kept.
std::vector<ClusterPlace> PlacesOf(const EbmlDictionary& dictionary, const EbmlElementDef& master,
                                   std::span<const PartElement> parts, ClusterLayout& layout) {
  std::vector<ClusterPlace> places;
  for (const EbmlElementDef* child : master.children) {
    ClusterPlace& place = places.emplace_back();
    for (const PartElement& part : parts) {
      if (part.id != child->id) continue;
      place.part = part.part;
      const EbmlElementDef* definition = dictionary.FindById(part.id);
      const bool list_kept = part.part != ClusterPart::kBlockGroups || (definition && definition->Repeatable());
      if (list_kept && KindFits(dictionary, part)) layout.Supply(part.part);
    }
    // An absent child: nothing when repeatable, else its default, else a failure when it is mandatory.
    if (child->Repeatable()) continue;
    if (std::unique_ptr<EbmlNode> standin = EbmlNode_FromDefault(dictionary, *child)) {
      if (standin->ComputeTreeSize(dictionary, &place.absent_estimate) != status::kOk ||
          EbmlWriteNode(dictionary, *standin, place.absent, 0, nullptr) != status::kOk) {
        place.absent_fails = true;
      }
      continue;
    }
    place.absent_fails = child->Mandatory();
  }
  return places;
}

}  // namespace

ClusterLayout ClusterLayout_From(const EbmlDictionary& dictionary) {
  ClusterLayout layout;
  const EbmlElementDef* cluster = dictionary.FindById(id::kCluster);
  const EbmlElementDef* group = dictionary.FindById(id::kBlockGroup);
  if (cluster == nullptr || group == nullptr || cluster->type_name != "container" || group->type_name != "container") {
    return layout;
  }
  layout.cluster = PlacesOf(dictionary, *cluster, kClusterParts, layout);
  layout.group = PlacesOf(dictionary, *group, kGroupParts, layout);
  layout.usable = layout.Has(ClusterPart::kBlockGroups);
  return layout;
}

}  // namespace qva::mkv
