#include "mkv/ebml/schema_parser.h"

#include <chrono>

#include <gtest/gtest.h>

#include "mkv/ebml/ebml_node.h"
#include "mkv/ebml/ebml_write_pass.h"
#include "mkv/ebml/schema_text.h"
#include "tests/support/files.h"

namespace qva::mkv {
namespace {

int32_t ParseInto(std::u16string_view text, EbmlDictionary& dictionary) {
  EbmlSchemaParser parser;
  parser.AddText(text);
  return parser.Parse(dictionary);
}

const EbmlDictionary& BuiltIn() {
  static const auto* dictionary = [] {
    auto* built = new EbmlDictionary;
    EXPECT_EQ(ParseInto(MkvSchemaText(), *built), 0);
    return built;
  }();
  return *dictionary;
}

TEST(SchemaParser, TheBuiltInTextListsTheSegmentChildrenInWritingOrder) {
  const EbmlDictionary& dictionary = BuiltIn();
  ASSERT_EQ(dictionary.element_count(), 194u);
  EXPECT_EQ(dictionary.element(0).name, "ebml");
  const EbmlElementDef* segment = dictionary.FindById(0x18538067);
  ASSERT_NE(segment, nullptr);
  std::vector<std::string> names;
  for (const EbmlElementDef* child : segment->children) names.push_back(child->name);
  EXPECT_EQ(names, (std::vector<std::string>{"seekhead", "info", "cluster", "tracks", "cues", "advancedindex",
                                             "attachments", "chapters", "tags"}));
  // Shared ids resolve to the first definition in text order.
  EXPECT_EQ(dictionary.FindById(0x4489)->type_name, "float");
  const EbmlElementDef* simple_tag = dictionary.FindById(0x67C8);
  EXPECT_EQ(simple_tag->parents, std::vector<std::string>{"tag"});
  EXPECT_TRUE(simple_tag->HasChildNamed(*simple_tag));
  const EbmlElementDef* header = dictionary.FindById(0x1A45DFA3);
  EXPECT_EQ(header->cardinality, '+');
  EXPECT_EQ(dictionary.FindById(0x4286)->default_value->value, 1u);
  EXPECT_EQ(dictionary.FindById(0x23314F)->default_value->float_value, 1.0);
}

TEST(SchemaParser, ElementsTakeTheirPropertiesAndChildren) {
  EbmlDictionary dictionary;
  ASSERT_EQ(ParseInto(uR"(// only comments /* and */ blanks
    define elements { A := 80 container { B := 81 uint [ card:1; def:7; def:8; ] %children; } C := 1A uint;
                      D := 1B uint [ def:none card:+; ] E := 1C uint [ def:8; def:none ] })",
                      dictionary),
            0);
  ASSERT_EQ(dictionary.element_count(), 5u);
  const EbmlElementDef& a = dictionary.element(0);
  EXPECT_EQ(a.id, 0x80u);
  EXPECT_TRUE(a.children_flag);
  ASSERT_EQ(a.children.size(), 1u);
  const EbmlElementDef& b = *a.children[0];
  EXPECT_EQ(b.name, "b");
  EXPECT_EQ(b.parents, std::vector<std::string>{"a"});
  EXPECT_EQ(b.cardinality, '1');
  EXPECT_EQ(b.default_value->type, EbmlDataType::kUnsigned);
  EXPECT_EQ(b.default_value->value, 8u);
  EXPECT_EQ(dictionary.element(2).id, 0x1Au);  // ids are case-insensitive
  EXPECT_TRUE(dictionary.element(2).parents.empty());
  // A default that is a name is ignored, with or without its ';'.
  EXPECT_FALSE(dictionary.element(3).default_value);
  EXPECT_EQ(dictionary.element(3).cardinality, '+');
  EXPECT_EQ(dictionary.element(4).default_value->value, 8u);
  EbmlDictionary empty;
  EXPECT_EQ(ParseInto(u"  /* nothing **/ // here\n", empty), 0);
  EXPECT_EQ(empty.element_count(), 0u);
}

TEST(SchemaParser, RangesAreRecordedAndNeverFailTheParse) {
  EbmlDictionary dictionary;
  ASSERT_EQ(ParseInto(u"define elements { F := 81 float [ range:>0.0; def:1.0; ] U := 82 uint [ range:abc; ] "
                      u"I := 83 int [ range:..5,7..; ] G := 84 float [ range: 0.0 <= .. < 1.0; ] }",
                      dictionary),
            0);
  EXPECT_EQ(dictionary.element(0).ranges.size(), 1u);
  EXPECT_TRUE(dictionary.element(1).ranges.empty());
  EXPECT_EQ(dictionary.element(2).ranges.size(), 2u);
  EXPECT_EQ(dictionary.element(3).ranges.size(), 1u);
}

TEST(SchemaParser, SyntaxFaultsFailWithTheirCodes) {
  struct Case {
    std::u16string_view text;
    int32_t result;
  };
  const Case cases[] = {
      {u"define elements { A := 80 uint / }", -6},             // a lone slash
      {u"define elements { A := 80 uint [ card:2; ] }", -6},   // no such cardinality
      {u"define elements { A := 80 uint [ color:1; ] }", -6},  // unknown keyword
      {u"define elements { A := 80 uint [ card 1; ] }", -6},   // no colon
      {u"define elements { F := 80 float [ def:1; ] }", -6},   // 1 is no float literal
      {u"define elements { A := 80 uint [ level:1; level:2; ] }", -2},
      {u"define types { x := y; y := x; } define elements { A := 80 x [ def:1; ] }", -2},  // a cycle of types
      {u"define elements { A := 80 nothing [ def:1; ] }", -2},
      {u"define elements { %children; }", -6},
      {u"declare header { DocType := \"matroska\" }", -6},
      {u"lookup elements { }", -6},
  };
  for (const Case& c : cases) {
    EbmlDictionary dictionary;
    EXPECT_EQ(ParseInto(c.text, dictionary), c.result) << std::string(c.text.begin(), c.text.end());
  }
  EbmlDictionary dictionary;
  EXPECT_EQ(ParseInto(u"define elements { " + std::u16string(200, u'a') + u" := 80 uint; }", dictionary), -6);
}

// Derived types resolve through their bases in any order of definition; a schema file of the largest size that
// chains a thousand of them and gives defaults through the chain parses at once (it took a minute and a half).
TEST(SchemaParser, DerivedTypesResolveThroughLongChainsAtOnce) {
  EbmlDictionary forward;
  ASSERT_EQ(
      ParseInto(u"define types { b := a; a := float; c := d; } define elements { C := 80 c; B := 81 b [ def:1.5; ] }",
                forward),
      0);
  EXPECT_EQ(forward.DataTypeOf("b"), EbmlDataType::kFloat);
  EXPECT_FALSE(forward.DataTypeOf("c"));
  EXPECT_EQ(forward.element(1).default_value->float_value, 1.5);
  // A derived type gives its elements a data type for their defaults, not a node in the element tree.
  EXPECT_EQ(EbmlNode::Create(forward, 0x81), nullptr);

  std::u16string text = u"define types {";
  const auto name = [](int i) {
    return std::u16string{char16_t(u'a' + i / 676), char16_t(u'a' + i / 26 % 26), char16_t(u'a' + i % 26)};
  };
  constexpr int kTypes = 1000;
  for (int i = 0; i + 1 < kTypes; ++i) text += name(i) + u":=" + name(i + 1) + u";";
  text += name(kTypes - 1) + u":=uint;} define elements {";
  while (text.size() < kMaxSchemaFileSize - 20) text += u"e:=1 aaa[def:1;]";
  text += u"}";
  EbmlDictionary chained;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(ParseInto(text, chained), 0);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2);
  EXPECT_EQ(chained.DataTypeOf("aaa"), EbmlDataType::kUnsigned);
  EXPECT_EQ(chained.element(chained.element_count() - 1).default_value->value, 1u);
}

TEST(SchemaParser, AMissingSchemaFileQueuesNothing) {
  EbmlSchemaParser parser;
  EXPECT_NE(parser.AddFile(u"/nonexistent/schema.txt"), 0);
  EbmlDictionary dictionary;
  EXPECT_EQ(parser.Parse(dictionary), 0);
  EXPECT_EQ(dictionary.element_count(), 0u);
}

TEST(ElementTree, TheEbmlHeaderIsSizedWithItsDefaults) {
  const EbmlDictionary& dictionary = BuiltIn();
  std::unique_ptr<EbmlNode> header = EbmlNode::Create(dictionary, 0x1A45DFA3);
  ASSERT_NE(header, nullptr);
  ASSERT_EQ(header->AddNew(dictionary, 0x4286)->SetUint(1), 0);
  ASSERT_EQ(header->AddNew(dictionary, 0x42F7)->SetUint(1), 0);
  ASSERT_EQ(header->AddNew(dictionary, 0x4282)->SetText(std::string_view("matroska")), 0);
  uint64_t total = 0;
  ASSERT_EQ(header->ComputeTreeSize(dictionary, &total), 0);
  EXPECT_EQ(header->estimate(), 36u);
  EXPECT_EQ(header->SizeFieldLength(), 1u);
  Bytes out;
  ASSERT_EQ(EbmlWriteNode(dictionary, *header, out, 0, nullptr), 0);
  ASSERT_EQ(out.size(), 4u + 1 + 35);
  EXPECT_EQ(out[4], 0x80 | 35);
  // Written in definition order: EBMLVersion, EBMLMaxIDLength 4, EBMLMaxSizeLength 8, DocType, ...
  EXPECT_EQ(out[5], 0x42);
  EXPECT_EQ(out[6], 0x86);
  EXPECT_EQ(out[9], 0x42);
  EXPECT_EQ(out[10], 0xF2);
  EXPECT_EQ(out[12], 4);
}

TEST(ElementTree, ChildrenFollowTheirCardinality) {
  const EbmlDictionary& dictionary = BuiltIn();
  std::unique_ptr<EbmlNode> tracks = EbmlNode::Create(dictionary, 0x1654AE6B);
  EbmlNode* first = tracks->AddNew(dictionary, 0xAE);
  EbmlNode* second = tracks->AddNew(dictionary, 0xAE);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(tracks->Count(0xAE), 2u);
  EXPECT_EQ(tracks->Find(0xAE, 1), second);
  ASSERT_EQ(first->AddNew(dictionary, 0xD7)->SetUint(1), 0);
  ASSERT_EQ(first->AddNew(dictionary, 0xD7)->SetUint(2), 0);
  EXPECT_EQ(first->Count(0xD7), 1u);
  EXPECT_EQ(first->Find(0xD7, 5)->uint_value(), 2u);
  EXPECT_EQ(tracks->Add(EbmlNode::Create(dictionary, 0x1F43B675)), -2);
  EXPECT_EQ(EbmlNode::Create(dictionary, 0x123456), nullptr);
  // A Segment without Info cannot be written.
  std::unique_ptr<EbmlNode> segment = EbmlNode::Create(dictionary, 0x18538067);
  Bytes out;
  EXPECT_EQ(EbmlWriteNode(dictionary, *segment, out, 0, nullptr), -1);
  EXPECT_TRUE(out.empty());
}

TEST(ElementTree, IndexPointsAreThinnedToAboutTen) {
  const auto written = [](size_t count) {
    std::vector<size_t> points;
    for (size_t i = 0; i < count; ++i) {
      if (EbmlIndexPointWritten(i, count)) points.push_back(i);
    }
    return points;
  };
  EXPECT_EQ(written(4), (std::vector<size_t>{0, 2}));
  EXPECT_EQ(written(25), (std::vector<size_t>{0, 12, 24}));
  EXPECT_EQ(written(100).size(), 10u);
  // Readers keep 256 points: long files are thinned further.
  EXPECT_LE(written(6000).size(), 256u);
  EXPECT_GE(written(6000).size(), 200u);
}

}  // namespace
}  // namespace qva::mkv
