/*
 * Checks the way from schema text to dictionary to written elements. The parser tests feed short
 * texts, or the built-in one, through ParseInto and look at the definitions, links and result
 * codes that come out. The element tree tests then build nodes from the shared built-in dictionary
 * and check sizes, order, cardinality and index thinning. The built-in dictionary is parsed once
 * and shared as a constant, so a fault in that text shows up in several tests at once.
 */
#include "mkv/ebml/schema_parser.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>

#include <gtest/gtest.h>

#include "mkv/ebml/ebml_node.h"
#include "mkv/ebml/ebml_write_pass.h"
#include "mkv/ebml/schema_text.h"
#include "tests/support/files.h"

namespace qva::mkv {
namespace {

// Uses a new parser for each call, so text queued by one test cannot reach another. The dictionary
// belongs to the caller and is read after the parser is gone. The result is the code of Parse; a
// caller that goes on to look at elements has to check it first.
int32_t ParseInto(std::u16string_view text, EbmlDictionary& dictionary) {
  EbmlSchemaParser parser;
  parser.AddText(text);
  return parser.Parse(dictionary);
}

// The lambda runs on the first call, and later calls return the same object. It is deliberately
// not deleted, so references and node definitions taken from it hold until the program ends. It
// uses EXPECT and not ASSERT because a fatal assertion returns without a value, which a function
// with a result cannot do; a failed parse is reported in whichever test calls first.
const EbmlDictionary& BuiltIn() {
  static const auto* dictionary = [] {
    auto* built = new EbmlDictionary;
    EXPECT_EQ(ParseInto(MkvSchemaText(), *built), 0);
    return built;
  }();
  return *dictionary;
}

// One element definition as the element-definition text gives it: name, id, type, the enclosing element,
// cardinality, default and range, level and size, each as written.
struct DefinitionRow {
  std::string name;
  uint64_t id;
  std::string type;
  std::string parent;
  // The schema's own sign: '1' exactly one, '?' at most one, '*' any number, '+' at least one.
  char cardinality;
  std::string default_value;
  // Ranges, level and sizes run together in that order without a separator, and the text is empty
  // when the definition has none of them.
  std::string limits;
  // Compares every field, so a row matches only if the name, id, type, parent, cardinality,
  // default and limits all agree.
  bool operator==(const DefinitionRow&) const = default;
};

// GoogleTest finds this operator through the row's namespace and prints both rows when they
// differ, instead of raw bytes. The id is shown in hexadecimal as in the table; std::dec then
// restores the stream for whatever is printed next.
std::ostream& operator<<(std::ostream& out, const DefinitionRow& row) {
  return out << row.name << " := " << std::hex << row.id << std::dec << " " << row.type << " (in '" << row.parent
             << "') card " << row.cardinality << " def '" << row.default_value << "' '" << row.limits << "'";
}

// An interval without an upper end can mean two things. With open_alone it is open, so a level
// from 1 reads "1.."; without it the low end stands by itself, so a size of 4 reads "4". An
// interval with both ends reads the same either way.
std::string IntervalText(const EbmlInterval& interval, bool open_alone) {
  std::string text = std::to_string(interval.low);
  if (interval.high) return text + ".." + std::to_string(*interval.high);
  return open_alone ? text + ".." : text;
}

// Flattens a parsed definition into the form of the expected table. Just the first parent is
// taken, and an element at the top gets an empty one. Children and the children flag have no
// column here; the test checks them separately.
DefinitionRow RowOf(const EbmlElementDef& element) {
  DefinitionRow row{.name = element.name,
                    .id = element.id,
                    .type = element.type_name,
                    .parent = element.parents.empty() ? "" : element.parents[0],
                    .cardinality = element.cardinality};
  // An absent default leaves the text empty, which differs from a default of zero, written "0".
  // Floats get one decimal place, so 8000 reads "8000.0". Text and binary defaults are put in
  // quotes: the language default reads "eng" with its quotes and cannot be confused with a number.
  if (const auto& value = element.default_value) {
    if (value->type == EbmlDataType::kFloat) {
      char text[32];
      std::snprintf(text, sizeof text, "%.1f", value->float_value);
      row.default_value = text;
    } else if (value->type == EbmlDataType::kUtf8 || value->type == EbmlDataType::kBinary) {
      row.default_value = '"' + std::string(value->bytes.begin(), value->bytes.end()) + '"';
    } else {
      row.default_value = std::to_string(value->value);
    }
  }
  // Each item is rebuilt from the bounds stored as text: a comparison gives ">0.0", an open range
  // "1.." or "..5", a closed one "1..254", and a single value stands alone.
  for (const EbmlRangeItem& item : element.ranges) {
    using Kind = EbmlRangeItem::Kind;
    row.limits += "range " + (item.kind == Kind::kCompare ? item.comparison + item.low
                              : item.kind == Kind::kFrom  ? item.low + ".."
                              : item.kind == Kind::kTo    ? ".." + item.high
                                                          : item.low + (item.high.empty() ? "" : ".." + item.high));
  }
  // The flag differs on purpose: a level without an upper end is open, a size without one is
  // exact.
  if (element.level) row.limits += "level " + IntervalText(*element.level, true);
  for (const EbmlInterval& size : element.sizes) row.limits += "size " + IntervalText(size, false);
  return row;
}

// The built-in element definitions, row by row in text order. The ranges of string elements are skipped by the
// parser, not recorded.
TEST(SchemaParser, TheBuiltInTextDefinesEveryElementAsDocumented) {
  const DefinitionRow expected[] = {
      {"ebml", 0x1A45DFA3, "container", "", '+', "", ""},
      {"ebmlversion", 0x4286, "uint", "ebml", '1', "1", ""},
      {"ebmlmaxidlength", 0x42F2, "uint", "ebml", '?', "4", ""},
      {"ebmlmaxsizelength", 0x42F3, "uint", "ebml", '?', "8", ""},
      {"doctype", 0x4282, "string", "ebml", '?', "", ""},
      {"doctypeversion", 0x4287, "uint", "ebml", '?', "1", ""},
      {"doctypereadversion", 0x4285, "uint", "ebml", '?', "1", ""},
      {"ebmlreadversion", 0x42F7, "uint", "ebml", '?', "1", ""},
      {"crc32", 0xC3, "container", "", '*', "", "level 1.."},
      {"crc32value", 0x42FE, "binary", "crc32", '?', "", "size 4"},
      {"void", 0xEC, "binary", "", '*', "", "level 1.."},
      {"segment", 0x18538067, "container", "", '*', "", ""},
      {"seekhead", 0x114D9B74, "container", "segment", '*', "", ""},
      {"seek", 0x4DBB, "container", "seekhead", '*', "", ""},
      {"seekid", 0x53AB, "binary", "seek", '?', "", ""},
      {"seekposition", 0x53AC, "uint", "seek", '?', "", ""},
      {"info", 0x1549A966, "container", "segment", '1', "", ""},
      {"segmentuid", 0x73A4, "binary", "info", '?', "", ""},
      {"segmentfilename", 0x7384, "string", "info", '?', "", ""},
      {"prevuid", 0x3CB923, "binary", "info", '?', "", ""},
      {"prevfilename", 0x3C83AB, "string", "info", '?', "", ""},
      {"nextuid", 0x3EB923, "binary", "info", '?', "", ""},
      {"nextfilename", 0x3E83BB, "string", "info", '?', "", ""},
      {"timecodescale", 0x2AD7B1, "uint", "info", '?', "1000000", ""},
      {"duration", 0x4489, "float", "info", '?', "", "range >0.0"},
      {"dateutc", 0x4461, "date", "info", '?', "", ""},
      {"title", 0x7BA9, "string", "info", '?', "", ""},
      {"muxingapp", 0x4D80, "string", "info", '?', "", ""},
      {"writingapp", 0x5741, "string", "info", '?', "", ""},
      {"cluster", 0x1F43B675, "container", "segment", '*', "", ""},
      {"timecode", 0xE7, "uint", "cluster", '?', "", ""},
      {"position", 0xA7, "uint", "cluster", '?', "", ""},
      {"prevsize", 0xAB, "uint", "cluster", '?', "", ""},
      {"blockgroup", 0xA0, "container", "cluster", '*', "", ""},
      {"referenceframe", 0xC8, "container", "blockgroup", '?', "", ""},
      {"referenceoffset", 0xC9, "uint", "referenceframe", '?', "", ""},
      {"referencetimecode", 0xCA, "uint", "referenceframe", '?', "", ""},
      {"block", 0xA1, "binary", "blockgroup", '?', "", ""},
      {"blockvirtual", 0xA2, "binary", "blockgroup", '?', "", ""},
      {"blockadditions", 0x75A1, "container", "blockgroup", '?', "", ""},
      {"blockmore", 0xA6, "container", "blockadditions", '*', "", ""},
      {"blockaddid", 0xEE, "uint", "blockmore", '?', "", "range 1.."},
      {"blockadditional", 0xA5, "binary", "blockmore", '?', "", ""},
      {"blockduration", 0x9B, "uint", "blockgroup", '?', "", ""},
      {"referencepriority", 0xFA, "uint", "blockgroup", '?', "", ""},
      {"referenceblock", 0xFB, "int", "blockgroup", '*', "", ""},
      {"referencevirtual", 0xFD, "int", "blockgroup", '?', "", ""},
      {"codecstate", 0xA4, "binary", "blockgroup", '?', "", ""},
      {"slices", 0x8E, "container", "blockgroup", '*', "", ""},
      {"timeslice", 0xE8, "container", "slices", '*', "", ""},
      {"lacenumber", 0xCC, "uint", "timeslice", '?', "0", ""},
      {"framenumber", 0xCD, "uint", "timeslice", '?', "0", ""},
      {"blockadditionid", 0xCB, "uint", "timeslice", '?', "0", ""},
      {"delay", 0xCE, "uint", "timeslice", '?', "0", ""},
      {"duration", 0xCF, "uint", "timeslice", '?', "", ""},
      {"tracks", 0x1654AE6B, "container", "segment", '*', "", ""},
      {"trackentry", 0xAE, "container", "tracks", '*', "", ""},
      {"tracknumber", 0xD7, "uint", "trackentry", '?', "", "range 1.."},
      {"trackuid", 0x73C5, "uint", "trackentry", '?', "", "range 1.."},
      {"tracktype", 0x83, "uint", "trackentry", '?', "", "range 1..254"},
      {"mastertrackuid", 0xC7, "uint", "trackentry", '?', "", "range 1.."},
      {"mastertrackseguid", 0xC4, "binary", "trackentry", '?', "", ""},
      {"mastertrackfilename", 0xC5, "string", "trackentry", '?', "", ""},
      {"enhancedtrackuid", 0xC0, "uint", "trackentry", '?', "", "range 1.."},
      {"enhancedtrackseguid", 0xC1, "binary", "trackentry", '?', "", ""},
      {"enhancedtrackfilename", 0xC2, "string", "trackentry", '?', "", ""},
      {"enhancedtrackflag", 0xC6, "uint", "trackentry", '?', "0", "range 0..1"},
      {"flagenabled", 0xB9, "uint", "trackentry", '?', "1", "range 0..1"},
      {"flagdefault", 0x88, "uint", "trackentry", '?', "1", "range 0..1"},
      {"flagforced", 0x55AA, "uint", "trackentry", '?', "1", "range 0..1"},
      {"flaglacing", 0x9C, "uint", "trackentry", '?', "1", "range 0..1"},
      {"mincache", 0x6DE7, "uint", "trackentry", '?', "0", ""},
      {"maxcache", 0x6DF8, "uint", "trackentry", '?', "", ""},
      {"defaultduration", 0x23E383, "uint", "trackentry", '?', "", "range 1.."},
      {"tracktimecodescale", 0x23314F, "float", "trackentry", '?', "1.0", "range >0.0"},
      {"name", 0x536E, "string", "trackentry", '?', "", ""},
      {"language", 0x22B59C, "string", "trackentry", '?', "\"eng\"", ""},
      {"codecid", 0x86, "string", "trackentry", '?', "", ""},
      {"codecprivate", 0x63A2, "binary", "trackentry", '?', "", ""},
      {"codecname", 0x258688, "string", "trackentry", '?', "", ""},
      {"attachmentlink", 0x7446, "uint", "trackentry", '*', "", ""},
      {"codecsettings", 0x3A9697, "string", "trackentry", '?', "", ""},
      {"codecinfourl", 0x3B4040, "string", "trackentry", '*', "", ""},
      {"codecdownloadurl", 0x26B240, "string", "trackentry", '*', "", ""},
      {"codecdecodeall", 0xAA, "uint", "trackentry", '?', "1", "range 0..1"},
      {"trackoverlay", 0x6FAB, "uint", "trackentry", '?', "", ""},
      {"maxblockadditionid", 0xE9, "uint", "trackentry", '?', "", ""},
      {"video", 0xE0, "container", "trackentry", '?', "", ""},
      {"flaginterlaced", 0x9A, "uint", "video", '?', "0", "range 0..1"},
      {"pixelwidth", 0xB0, "uint", "video", '?', "", "range 1.."},
      {"pixelheight", 0xBA, "uint", "video", '?', "", "range 1.."},
      {"pixelcropbottom", 0x54AA, "uint", "video", '?', "", "range 0.."},
      {"pixelcroptop", 0x54BB, "uint", "video", '?', "", "range 0.."},
      {"pixelcropleft", 0x54CC, "uint", "video", '?', "", "range 0.."},
      {"pixelcropright", 0x54DD, "uint", "video", '?', "", "range 0.."},
      {"displaywidth", 0x54B0, "uint", "video", '?', "", ""},
      {"displayheight", 0x54BA, "uint", "video", '?', "", ""},
      {"displayunit", 0x54B2, "uint", "video", '?', "0", ""},
      {"aspectratiotype", 0x54B3, "uint", "video", '*', "", ""},
      {"colourspace", 0x2EB524, "binary", "video", '?', "", ""},
      {"gammavalue", 0x2FB523, "float", "video", '?', "", "range >0.0"},
      {"audio", 0xE1, "container", "trackentry", '?', "", ""},
      {"samplingfrequency", 0xB5, "float", "audio", '?', "8000.0", "range >0.0"},
      {"outputsamplingfrequency", 0x78B5, "float", "audio", '?', "8000.0", "range >0.0"},
      {"channels", 0x9F, "uint", "audio", '?', "1", "range 1.."},
      {"channelpositions", 0x7D7B, "binary", "audio", '?', "", ""},
      {"bitdepth", 0x6264, "uint", "audio", '?', "", "range 1.."},
      {"contentencodings", 0x6D80, "container", "trackentry", '?', "", ""},
      {"contentencoding", 0x6240, "container", "contentencodings", '*', "", ""},
      {"contentencodingorder", 0x5031, "uint", "contentencoding", '?', "0", ""},
      {"contentencodingscope", 0x5032, "uint", "contentencoding", '?', "1", "range 1.."},
      {"contentencodingtype", 0x5033, "uint", "contentencoding", '?', "", ""},
      {"contentcompression", 0x5034, "container", "contentencoding", '?', "", ""},
      {"contentcompalgo", 0x4254, "uint", "contentcompression", '?', "0", ""},
      {"contentcompsettings", 0x4255, "binary", "contentcompression", '?', "", ""},
      {"contentencryption", 0x5035, "container", "contentencoding", '?', "", ""},
      {"contentencalgo", 0x47E1, "uint", "contentencryption", '?', "0", ""},
      {"contentenckeyid", 0x47E2, "binary", "contentencryption", '?', "", ""},
      {"contentsignature", 0x47E3, "binary", "contentencryption", '?', "", ""},
      {"contentsigkeyid", 0x47E4, "binary", "contentencryption", '?', "", ""},
      {"contentsigalgo", 0x47E5, "uint", "contentencryption", '?', "", ""},
      {"contentsighashalgo", 0x47E6, "uint", "contentencryption", '?', "", ""},
      {"cues", 0x1C53BB6B, "container", "segment", '?', "", ""},
      {"cuepoint", 0xBB, "container", "cues", '*', "", ""},
      {"cuetime", 0xB3, "uint", "cuepoint", '?', "", ""},
      {"cuetrackpositions", 0xB7, "container", "cuepoint", '*', "", ""},
      {"cueblockgrouppositions", 0xF8, "container", "cuetrackpositions", '?', "", ""},
      {"cueblockgroupposition", 0xF9, "uint", "cueblockgrouppositions", '*', "", "range 1.."},
      {"cuetrack", 0xF7, "uint", "cuetrackpositions", '?', "", "range 1.."},
      {"cueclusterposition", 0xF1, "uint", "cuetrackpositions", '?', "", ""},
      {"cueblocknumber", 0x5378, "uint", "cuetrackpositions", '?', "", "range 1.."},
      {"cuecodecstate", 0xEA, "uint", "cuetrackpositions", '?', "", ""},
      {"cuereference", 0xDB, "container", "cuetrackpositions", '*', "", ""},
      {"cuereftime", 0x96, "uint", "cuereference", '?', "", ""},
      {"cuerefcluster", 0x97, "uint", "cuereference", '?', "", ""},
      {"cuerefnumber", 0x535F, "uint", "cuereference", '?', "", "range 1.."},
      {"cuerefcodecstate", 0xEB, "uint", "cuereference", '?', "", ""},
      {"advancedindex", 0x2AD1D3, "container", "segment", '?', "", ""},
      {"advancedindexpoint", 0x30A1D9, "container", "advancedindex", '*', "", ""},
      {"advancedindextime", 0x4A10, "uint", "advancedindexpoint", '?', "", ""},
      {"advancedindextrackpositions", 0x4A11, "container", "advancedindexpoint", '*', "", ""},
      {"advancedindextrack", 0x4A12, "uint", "advancedindextrackpositions", '?', "", "range 1.."},
      {"advancedindexcuepos", 0x4A13, "uint", "advancedindextrackpositions", '?', "", ""},
      {"attachments", 0x1941A469, "container", "segment", '?', "", ""},
      {"attachedfile", 0x61A7, "container", "attachments", '*', "", ""},
      {"filedescription", 0x467E, "string", "attachedfile", '?', "", ""},
      {"filename", 0x466E, "string", "attachedfile", '?', "", ""},
      {"filemimetype", 0x4660, "string", "attachedfile", '?', "", ""},
      {"filedata", 0x465C, "binary", "attachedfile", '?', "", ""},
      {"fileuid", 0x46AE, "uint", "attachedfile", '?', "", ""},
      {"attachmentstarttime", 0x4661, "uint", "attachedfile", '?', "", ""},
      {"attachmentendtime", 0x4662, "uint", "attachedfile", '?', "", ""},
      {"chapters", 0x1043A770, "container", "segment", '?', "", ""},
      {"editionentry", 0x45B9, "container", "chapters", '*', "", ""},
      {"editionuid", 0x45BC, "uint", "editionentry", '?', "", ""},
      {"editionflaghidden", 0x45BD, "uint", "editionentry", '?', "0", "range 0..1"},
      {"editionflagordered", 0x45DD, "uint", "editionentry", '?', "0", "range 0..1"},
      {"chapteratom", 0xB6, "container", "editionentry", '*', "", ""},
      {"chapteruid", 0x73C4, "uint", "chapteratom", '?', "", "range 1.."},
      {"chaptertimestart", 0x91, "uint", "chapteratom", '?', "", ""},
      {"chaptertimeend", 0x92, "uint", "chapteratom", '?', "", ""},
      {"chapterflaghidden", 0x98, "uint", "chapteratom", '?', "0", "range 0..1"},
      {"chapterflagenabled", 0x4598, "uint", "chapteratom", '?', "1", "range 0..1"},
      {"chaptertrack", 0x8F, "container", "chapteratom", '?', "", ""},
      {"chaptertracknumber", 0x89, "uint", "chaptertrack", '*', "", "range 0..1"},
      {"chapterdisplay", 0x80, "container", "chapteratom", '*', "", ""},
      {"chapstring", 0x85, "string", "chapterdisplay", '?', "", ""},
      {"chaplanguage", 0x437C, "string", "chapterdisplay", '*', "\"eng\"", ""},
      {"chapcountry", 0x437E, "string", "chapterdisplay", '*', "", ""},
      {"tags", 0x1254C367, "container", "segment", '*', "", ""},
      {"tag", 0x7373, "container", "tags", '*', "", ""},
      {"targets", 0x63C0, "container", "tag", '?', "", ""},
      {"trackuid", 0x63C5, "uint", "targets", '*', "0", ""},
      {"chapteruid", 0x63C4, "uint", "targets", '*', "0", ""},
      {"attachmentuid", 0x63C6, "uint", "targets", '*', "0", ""},
      {"editionuid", 0x63C9, "uint", "targets", '*', "0", ""},
      {"simpletag", 0x67C8, "container", "tag", '*', "", ""},
      {"tagname", 0x45A3, "string", "simpletag", '?', "", ""},
      {"tagbinary", 0x4485, "binary", "simpletag", '?', "", ""},
      {"tagstring", 0x4487, "string", "simpletag", '?', "", ""},
      {"taglanguage", 0x447A, "string", "simpletag", '?', "", ""},
      {"tagtitle", 0x4488, "string", "simpletag", '?', "", ""},
      {"tagcopyright", 0x4489, "string", "simpletag", '?', "", ""},
      {"tagdescription", 0x4490, "string", "simpletag", '?', "", ""},
      {"tagurl", 0x4491, "string", "simpletag", '?', "", ""},
      {"tagjpeg", 0x4492, "string", "simpletag", '?', "", ""},
      {"tagdisplaysetting", 0x4493, "binary", "simpletag", '?', "", ""},
      {"tagdisplayorigin", 0x4494, "binary", "simpletag", '?', "", ""},
      {"tagquvouid", 0x4495, "binary", "simpletag", '?', "", ""},
      {"tagglobalreference", 0x4496, "binary", "simpletag", '?', "", ""},
      {"tagrecordersettings", 0x4497, "binary", "simpletag", '?', "", ""},
      {"tagsignificance", 0x4498, "binary", "simpletag", '?', "", ""},
      {"tagviewedsegments", 0x4499, "binary", "simpletag", '?', "", ""},
      {"simpletag", 0x67C8, "container", "simpletag", '*', "", ""},
  };
  const EbmlDictionary& dictionary = BuiltIn();
  // Fatal, because the loop below indexes the expected table with the dictionary's count and would
  // run past its end if there were more definitions than rows.
  ASSERT_EQ(dictionary.element_count(), std::size(expected));
  size_t child_links = 0;
  for (size_t i = 0; i < dictionary.element_count(); ++i) {
    const EbmlElementDef& element = dictionary.element(i);
    EXPECT_EQ(RowOf(element), expected[i]) << "definition " << i;
    // Every child stands after its parent, which it names first; the child lists hold every element that has an
    // enclosing one.
    for (const EbmlElementDef* child : element.children) {
      // at() throws if a linked child names no parent, so the fault surfaces as a test failure and
      // not as a read past an empty vector.
      EXPECT_EQ(child->parents.at(0), element.name);
      // Compares addresses, and so relies on the dictionary keeping its definitions in memory in
      // text order. A child at or before its parent, including an element linked to itself, fails
      // here.
      EXPECT_GT(child, &element);
    }
    child_links += element.children.size();
    // The flag comes from a %children entry in the element's body. In the built-in text crc32 has
    // one, which lets it enclose elements that do not name it as their parent.
    EXPECT_EQ(element.children_flag, element.name == "crc32") << element.name;
  }
  // Each row with a parent stands for one link. A child that is missing from its parent's list, or
  // linked a second time, changes the sum; this is what catches names used twice, such as
  // simpletag and trackuid.
  EXPECT_EQ(child_links, std::count_if(std::begin(expected), std::end(expected),
                                       [](const DefinitionRow& row) { return !row.parent.empty(); }));
  EXPECT_EQ(dictionary.type_count(), 2u);  // bool and ascii, which no element uses
  EXPECT_EQ(dictionary.DataTypeOf("bool"), EbmlDataType::kUnsigned);
  EXPECT_EQ(dictionary.DataTypeOf("ascii"), EbmlDataType::kUtf8);

  const EbmlElementDef* segment = dictionary.FindById(0x18538067);
  ASSERT_NE(segment, nullptr);
  std::vector<std::string> names;
  for (const EbmlElementDef* child : segment->children) names.push_back(child->name);
  // The children appear in the order of their definitions, which is also the order in which a
  // writer puts them out. Cluster therefore comes before tracks here.
  EXPECT_EQ(names, (std::vector<std::string>{"seekhead", "info", "cluster", "tracks", "cues", "advancedindex",
                                             "attachments", "chapters", "tags"}));
  // Shared ids resolve to the first definition in text order.
  EXPECT_EQ(dictionary.FindById(0x4489)->type_name, "float");
  // Two definitions have this id and name: one inside tag and one inside simpletag. The lookup
  // finds the first, whose one parent is tag.
  const EbmlElementDef* simple_tag = dictionary.FindById(0x67C8);
  EXPECT_EQ(simple_tag->parents, std::vector<std::string>{"tag"});
  // The nested definition is a different object, so the match has to go by name. This is what
  // allows a simpletag inside a simpletag.
  EXPECT_TRUE(simple_tag->HasChildNamed(*simple_tag));
}

TEST(SchemaParser, ElementsTakeTheirPropertiesAndChildren) {
  // The text packs several rules together. The opening of a block comment inside a line comment
  // does not count, ids are hexadecimal without a prefix, and an element with a body or a property
  // list needs no semicolon after it.
  EbmlDictionary dictionary;
  ASSERT_EQ(ParseInto(uR"(// only comments /* and */ blanks
    define elements { A := 80 container { B := 81 uint [ card:1; def:7; def:8; ] %children; } C := 1A uint;
                      D := 1B uint [ def:none card:+; ] E := 1C uint [ def:8; def:none ] })",
                      dictionary),
            0);
  // B is counted right after the A that encloses it, so the indexes run A 0, B 1, C 2, D 3, E 4.
  // The count is fatal because the lines below use them.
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
  // B gives two defaults, 7 and then 8; the later one wins.
  EXPECT_EQ(b.default_value->value, 8u);
  EXPECT_EQ(dictionary.element(2).id, 0x1Au);  // ids are case-insensitive
  // C follows the closing brace of A, so it is back at the top level and has no parent.
  EXPECT_TRUE(dictionary.element(2).parents.empty());
  // A default that is a name is ignored, with or without its ';'.
  EXPECT_FALSE(dictionary.element(3).default_value);
  // Shows that reading went on correctly after D's default, which has no semicolon: the
  // cardinality behind it still arrived.
  EXPECT_EQ(dictionary.element(3).cardinality, '+');
  // E has a numeric default followed by a name. The name is skipped and does not clear the 8 set
  // before it.
  EXPECT_EQ(dictionary.element(4).default_value->value, 8u);
  EbmlDictionary empty;
  // A text with nothing but blanks and comments is valid and defines nothing. The block comment
  // ends in two asterisks, so the scanner has to treat the second one as the possible start of the
  // end mark.
  EXPECT_EQ(ParseInto(u"  /* nothing **/ // here\n", empty), 0);
  EXPECT_EQ(empty.element_count(), 0u);
}

TEST(SchemaParser, RangesAreRecordedAndNeverFailTheParse) {
  EbmlDictionary dictionary;
  ASSERT_EQ(ParseInto(u"define elements { F := 81 float [ range:>0.0; def:1.0; ] U := 82 uint [ range:abc; ] "
                      u"I := 83 int [ range:..5,7..; ] G := 84 float [ range: 0.0 <= .. < 1.0; ] }",
                      dictionary),
            0);
  // The counts show how ranges are split. F has one comparison. U's range is a word, so it yields
  // no item, yet the parse succeeds. I's list is cut at the comma into "..5" and "7..". G has a
  // comparison on both sides of the dots, which still makes one item.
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
  // Two codes are told apart. Text that breaks the grammar gives -6. Text that reads well but
  // makes no sense gives -2: a level given twice, a type that leads back to itself, or a default
  // for a type that cannot be resolved.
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
    // A new dictionary for each case keeps definitions left by an earlier text from changing the
    // result of the next.
    EbmlDictionary dictionary;
    // The message narrows each UTF-16 unit to a char, which is enough for these ASCII texts.
    EXPECT_EQ(ParseInto(c.text, dictionary), c.result) << std::string(c.text.begin(), c.text.end());
  }
  EbmlDictionary dictionary;
  // A name of 200 letters is refused as a syntax fault. The exact limit is not tested, just that
  // it lies below 200.
  EXPECT_EQ(ParseInto(u"define elements { " + std::u16string(200, u'a') + u" := 80 uint; }", dictionary), -6);
}

// Derived types resolve through their bases in any order of definition; a schema file of the largest size that
// chains a thousand of them and gives defaults through the chain parses at once (it took a minute and a half).
TEST(SchemaParser, DerivedTypesResolveThroughLongChainsAtOnce) {
  EbmlDictionary forward;
  // Type b is defined before its base a, so bases cannot be looked up while the types are being
  // read in order. Type c refers to d, which is not defined, and the parse still succeeds because
  // element C gives no default that would need the type. With a default, an unknown type is a
  // fault, as the case with "nothing" above shows.
  ASSERT_EQ(
      ParseInto(u"define types { b := a; a := float; c := d; } define elements { C := 80 c; B := 81 b [ def:1.5; ] }",
                forward),
      0);
  EXPECT_EQ(forward.DataTypeOf("b"), EbmlDataType::kFloat);
  // An unresolved type yields an empty result and not some fallback type.
  EXPECT_FALSE(forward.DataTypeOf("c"));
  EXPECT_EQ(forward.element(1).default_value->float_value, 1.5);
  // A derived type gives its elements a data type for their defaults, not a node in the element tree.
  EXPECT_EQ(EbmlNode::Create(forward, 0x81), nullptr);

  std::u16string text = u"define types {";
  // Writes the number as three letters in base 26: 0 is "aaa", 27 is "abb" and 999 is "bml". Names
  // stay distinct up to 17575, well above the number of types used.
  const auto name = [](int i) {
    return std::u16string{char16_t(u'a' + i / 676), char16_t(u'a' + i / 26 % 26), char16_t(u'a' + i % 26)};
  };
  constexpr int kTypes = 1000;
  // Each type refers to the one defined after it, so "aaa" reaches uint only through the whole
  // chain of 1000 types. This is the costliest order for a resolver that walks the chain anew for
  // each default.
  for (int i = 0; i + 1 < kTypes; ++i) text += name(i) + u":=" + name(i + 1) + u";";
  text += name(kTypes - 1) + u":=uint;} define elements {";
  while (text.size() < kMaxSchemaFileSize - 20) text += u"e:=1 aaa[def:1;]";
  // The loop above adds 16 characters at a time and stops once fewer than 21 remain, so the text
  // ends at least four characters below the limit with this brace included.
  text += u"}";
  EbmlDictionary chained;
  // Started after the text is built, so the bound covers the parse alone. The steady clock is not
  // affected by changes to the system time.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(ParseInto(text, chained), 0);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2);
  EXPECT_EQ(chained.DataTypeOf("aaa"), EbmlDataType::kUnsigned);
  // The last element is checked because its default has to be resolved through the chain just like
  // the first one's. The elements all share one name and one id, and such repeats are accepted.
  EXPECT_EQ(chained.element(chained.element_count() - 1).default_value->value, 1u);
}

TEST(SchemaParser, AMissingSchemaFileQueuesNothing) {
  EbmlSchemaParser parser;
  EXPECT_NE(parser.AddFile(u"/nonexistent/schema.txt"), 0);
  EbmlDictionary dictionary;
  // The failure is reported by AddFile alone. Parse then finds an empty queue and returns 0, so a
  // caller that ignores the first result ends up with an empty dictionary and no error.
  EXPECT_EQ(parser.Parse(dictionary), 0);
  EXPECT_EQ(dictionary.element_count(), 0u);
}

TEST(ElementTree, TheEbmlHeaderIsSizedWithItsDefaults) {
  const EbmlDictionary& dictionary = BuiltIn();
  std::unique_ptr<EbmlNode> header = EbmlNode::Create(dictionary, 0x1A45DFA3);
  ASSERT_NE(header, nullptr);
  // Three of the seven children are set, and not in definition order: the read version goes in
  // before the document type. The other four come from the schema's defaults when the header is
  // sized and written.
  ASSERT_EQ(header->AddNew(dictionary, 0x4286)->SetUint(1), 0);
  ASSERT_EQ(header->AddNew(dictionary, 0x42F7)->SetUint(1), 0);
  ASSERT_EQ(header->AddNew(dictionary, 0x4282)->SetText(std::string_view("matroska")), 0);
  uint64_t total = 0;
  ASSERT_EQ(header->ComputeTreeSize(dictionary, &total), 0);
  EXPECT_EQ(header->estimate(), 36u);
  EXPECT_EQ(header->SizeFieldLength(), 1u);
  Bytes out;
  ASSERT_EQ(EbmlWriteNode(dictionary, *header, out, 0, nullptr), 0);
  // Four id bytes, one size byte and 35 bytes of content: six one-byte integers take 4 bytes each
  // with id and size, and "matroska" takes 2 + 1 + 8 = 11, so 24 + 11 = 35.
  ASSERT_EQ(out.size(), 4u + 1 + 35);
  EXPECT_EQ(out[4], 0x80 | 35);
  // Written in definition order: EBMLVersion, EBMLMaxIDLength 4, EBMLMaxSizeLength 8, DocType, ...
  EXPECT_EQ(out[5], 0x42);
  // The first child fills bytes 5 to 8 as 42 86 81 01, so the second starts at 9 and its value is
  // at 12. That second child was not added above; its 4 is the schema's default.
  EXPECT_EQ(out[6], 0x86);
  EXPECT_EQ(out[9], 0x42);
  EXPECT_EQ(out[10], 0xF2);
  EXPECT_EQ(out[12], 4);
}

TEST(ElementTree, ChildrenFollowTheirCardinality) {
  const EbmlDictionary& dictionary = BuiltIn();
  std::unique_ptr<EbmlNode> tracks = EbmlNode::Create(dictionary, 0x1654AE6B);
  // This pointer is used again after a second entry has been added, so adding a child must not
  // move the nodes already there.
  EbmlNode* first = tracks->AddNew(dictionary, 0xAE);
  EbmlNode* second = tracks->AddNew(dictionary, 0xAE);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(tracks->Count(0xAE), 2u);
  // Positions count from zero, so 1 is the second entry.
  EXPECT_EQ(tracks->Find(0xAE, 1), second);
  ASSERT_EQ(first->AddNew(dictionary, 0xD7)->SetUint(1), 0);
  // A track number may occur once, so adding it again does not make a second child: the count
  // stays 1 and the value set last, 2, is the one kept. Track entries may repeat, and there each
  // call adds a node.
  ASSERT_EQ(first->AddNew(dictionary, 0xD7)->SetUint(2), 0);
  EXPECT_EQ(first->Count(0xD7), 1u);
  // For an element that may occur once, the position is not used: asking for 5 still finds the one
  // child.
  EXPECT_EQ(first->Find(0xD7, 5)->uint_value(), 2u);
  // A cluster belongs in a segment, so tracks refuses it with -2. An id that the schema does not
  // define gives no node at all, as the next line checks.
  EXPECT_EQ(tracks->Add(EbmlNode::Create(dictionary, 0x1F43B675)), -2);
  EXPECT_EQ(EbmlNode::Create(dictionary, 0x123456), nullptr);
  // A Segment without Info cannot be written.
  std::unique_ptr<EbmlNode> segment = EbmlNode::Create(dictionary, 0x18538067);
  Bytes out;
  // Info has cardinality '1' and no default that could stand in for it. The write fails with -1,
  // and nothing may reach the buffer, not even the segment's id.
  EXPECT_EQ(EbmlWriteNode(dictionary, *segment, out, 0, nullptr), -1);
  EXPECT_TRUE(out.empty());
}

TEST(ElementTree, IndexPointsAreThinnedToAboutTen) {
  // Collects the indexes that are kept out of a given count. The function under test is asked
  // about one index at a time and gets the total with it, so the total must be known before the
  // first point is written.
  const auto written = [](size_t count) {
    std::vector<size_t> points;
    for (size_t i = 0; i < count; ++i) {
      if (EbmlIndexPointWritten(i, count)) points.push_back(i);
    }
    return points;
  };
  // The spacing depends on the count: of 4 points every second is kept, of 25 every twelfth. Short
  // lists can thus end up with far fewer than ten, while 100 points give exactly ten.
  EXPECT_EQ(written(4), (std::vector<size_t>{0, 2}));
  EXPECT_EQ(written(25), (std::vector<size_t>{0, 12, 24}));
  EXPECT_EQ(written(100).size(), 10u);
  // Readers keep 256 points: long files are thinned further.
  EXPECT_LE(written(6000).size(), 256u);
  // The lower bound keeps the thinning from going too far: 6000 points must still leave at least
  // 200 of the 256 that are allowed.
  EXPECT_GE(written(6000).size(), 200u);
}

}  // namespace
}  // namespace qva::mkv
