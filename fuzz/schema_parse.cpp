// The element-definition parser over an arbitrary schema file, the caller's replacement for the built-in text;
// when the text parses, the Matroska writer's element tree is built, sized and written from the dictionary it
// gave, the way the writer uses a schema. The whole input is the file, each byte one character.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "mkv/ebml/ebml_node.h"
#include "mkv/ebml/ebml_write_pass.h"
#include "mkv/ebml/schema_parser.h"

using namespace qva::mkv;

namespace {

// Enough trees for the coverage of every node kind without letting a long text make each run slow.
constexpr size_t kMaxTrees = 64;
constexpr int kTreeDepth = 3;

// Gives the node a child for every definition it lists, down to `depth` levels: the writer sets some children and
// leaves the rest to their defaults.
void AddChildren(const EbmlDictionary& dictionary, EbmlNode& node, int depth) {
  if (depth == 0 || node.kind() != EbmlNodeKind::kMaster) return;
  for (const EbmlElementDef* child : node.definition().children) {
    EbmlNode* added = node.AddNew(dictionary, child->id);
    if (added == nullptr) continue;
    if (added->kind() == EbmlNodeKind::kMaster) {
      AddChildren(dictionary, *added, depth - 1);
    } else if (added->SetUint(1) != 0 && added->SetSint(-1) != 0 && added->SetFloat(1) != 0) {
      (void)added->SetText(std::string_view("qvamux"));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxSchemaFileSize) return 0;  // the writer refuses a larger file before parsing it
  EbmlSchemaParser parser;
  parser.AddText(std::u16string(data, data + size));
  EbmlDictionary dictionary;
  if (parser.Parse(dictionary) != 0) return 0;
  qva::Bytes out;
  for (size_t i = 0; i < dictionary.element_count() && i < kMaxTrees; ++i) {
    std::unique_ptr<EbmlNode> node = EbmlNode::Create(dictionary, dictionary.element(i).id);
    if (node == nullptr) continue;
    AddChildren(dictionary, *node, kTreeDepth);
    uint64_t total = 0;
    if (node->ComputeTreeSize(dictionary, &total) != 0) continue;
    out.clear();
    (void)EbmlWriteNode(dictionary, *node, out, 0, nullptr);
  }
  return 0;
}
