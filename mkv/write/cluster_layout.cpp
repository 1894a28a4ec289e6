#include "mkv/write/cluster_layout.h"

#include <memory>
#include <span>

#include "mkv/ebml/ebml_node.h"
#include "mkv/ebml/ebml_write_pass.h"
#include "mkv/write/mkv_writer.h"
#include "util/status.h"

namespace qva::mkv {
namespace {

struct PartElement {
  ClusterPart part;
  uint64_t id;
};

constexpr PartElement kClusterParts[] = {
    {ClusterPart::kTimecode, id::kTimecode},
    {ClusterPart::kBlockGroups, id::kBlockGroup},
};
constexpr PartElement kGroupParts[] = {
    {ClusterPart::kReferenceFrame, id::kReferenceFrame},
    {ClusterPart::kBlock, id::kBlock},
    {ClusterPart::kBlockDuration, id::kBlockDuration},
    {ClusterPart::kReferenceBlock, id::kReferenceBlock},
};

// Whether the node that the dictionary makes for the part's id takes the value that the writer puts there.
bool KindFits(const EbmlDictionary& dictionary, ClusterPart part, uint64_t element_id) {
  const std::unique_ptr<EbmlNode> node = EbmlNode::Create(dictionary, element_id);
  if (node == nullptr) return false;
  switch (part) {
    case ClusterPart::kBlockGroups:
    case ClusterPart::kReferenceFrame: return node->kind() == EbmlNodeKind::kMaster;
    case ClusterPart::kBlock: return node->SetBinary(ByteView()) == status::kOk;
    case ClusterPart::kTimecode:
    case ClusterPart::kBlockDuration: return node->SetUint(0) == status::kOk;
    // Written as a signed integer: a date (which the setter would also take) is coded otherwise.
    case ClusterPart::kReferenceBlock:
      return node->kind() == EbmlNodeKind::kValue && node->value_kind() == EbmlValueKind::kSigned;
    case ClusterPart::kNone: break;
  }
  return false;
}

// A master's children in its definition's order. BlockGroups must be repeatable, or each would replace the one
// before it.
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
      if (list_kept && KindFits(dictionary, part.part, part.id)) layout.Supply(part.part);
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
  // A place that the writer never fills and that adds nothing when empty is left out.
  std::erase_if(places, [](const ClusterPlace& place) {
    return place.part == ClusterPart::kNone && place.absent.empty() && !place.absent_fails;
  });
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
