// The subsetter and the compaction pass on a small font built for the tables that system fonts lack, and on
// damaged fonts. fontTools reads every table of each result back.
#include "fonts/font_subset.h"

#include <string>

#include <gtest/gtest.h>

#include "fonts/font_buffer_io.h"
#include "fonts/font_compact.h"
#include "fonts/font_reduction.h"
#include "tests/fonts/tiny_font.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/tools.h"

namespace qva::fonts {
namespace {

using test::BuildTinyFont;
using test::Shell;
using test::TempDir;
using test::TinyFontOptions;

// Reads every table, then prints the facts the tests look at.
constexpr char kDescribeScript[] = R"(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
for tag in f.keys():
    f[tag]
order = f.getGlyphOrder()
print('glyphs', len(order))
print('tables', ' '.join(sorted(t for t in f.keys() if t != 'GlyphOrder')))
print('cmap', ' '.join('%s=%d' % (chr(c), order.index(g)) for c, g in sorted(f.getBestCmap().items())))
if 'kern' in f:
    for t in f['kern'].kernTables:
        print('kern', ' '.join('%d,%d:%d' % (order.index(l), order.index(r), v) for (l, r), v in sorted(t.kernTable.items())))
if 'hdmx' in f:
    print('hdmx', ' '.join(str(f['hdmx'].hdmx[12][g]) for g in order))
if 'LTSH' in f:
    print('LTSH', ' '.join(str(f['LTSH'].yPels[g]) for g in order))
if 'VDMX' in f:
    print('VDMX', len(f['VDMX'].ratRanges), len(f['VDMX'].groups))
if 'vmtx' in f:
    print('vmtx', ' '.join(str(f['vmtx'][g][1]) for g in order))
if 'EBLC' in f:
    for strike in f['EBLC'].strikes:
        for sub in strike.indexSubTables:
            print('EBLC', sub.indexFormat, sub.imageFormat, ' '.join(str(order.index(n)) for n in sub.names))
    for name, glyph in f['EBDT'].strikeData[0].items():
        if hasattr(glyph, 'componentArray'):
            print('EBDT', order.index(name), ' '.join(str(order.index(c.name)) for c in glyph.componentArray))
print('hmtx', ' '.join(str(f['hmtx'][g][0]) for g in order))
if 'BASE' in f:
    coord = f['BASE'].table.HorizAxis.BaseScriptList.BaseScriptRecord[0].BaseScript.BaseValues.BaseCoord[0]
    print('BASE', order.index(coord.ReferenceGlyph))
)";

std::string Describe(const TempDir& dir, ByteView font) {
  const std::string path = dir.Write("font.ttf", font);
  return Shell("/usr/bin/python3 " + dir.Write("describe.py", kDescribeScript) + " " + path);
}

std::vector<uint16_t> Units(std::u16string_view text) { return {text.begin(), text.end()}; }

SubsetResult Subset(ByteView font, std::u16string_view text, int format = 0) {
  std::vector<uint16_t> keep = Units(text);
  SubsetResult result;
  SubsetRequest request{.font = font, .format = format, .keep = keep};
  EXPECT_EQ(FontSubset_CreateSubset(request, result), SUBSET_OK);
  return result;
}

TEST(FontSubset, PlainSubsetEmptiesDroppedGlyphsInEveryGlyphTable) {
  TempDir dir;
  Bytes font = BuildTinyFont();
  SubsetResult result = Subset(font, u"C");
  // C is a composite of A and B: both stay, with their bitmaps; everything else but glyph 6 is emptied in place.
  EXPECT_EQ(result.glyph_count, 14);
  std::string facts = Describe(dir, result.font);
  EXPECT_NE(facts.find("glyphs 12\n"), std::string::npos) << facts;
  EXPECT_NE(facts.find("kern 3,4:-50 4,3:-40\n"), std::string::npos) << facts;
  EXPECT_EQ(facts.find("kern 6,7"), std::string::npos) << facts;
  EXPECT_NE(facts.find("hdmx 4 4 5 5 6 6 7 0 0 0 0 0\n"), std::string::npos) << facts;
  EXPECT_NE(facts.find("LTSH 1 2 3 4 5 6 7 0 0 0 0 0\n"), std::string::npos) << facts;
  EXPECT_NE(facts.find("VDMX 1 1\n"), std::string::npos) << facts;
  EXPECT_NE(facts.find("EBLC 3 1 3 4\nEBLC 2 9 5\n"), std::string::npos) << facts;
  // Glyphs 0 to 2 always stay, and the BASE reference glyph 6. Metrics end behind the last kept glyph; later
  // advances are 0.
  EXPECT_NE(facts.find("hmtx 300 310 320 330 340 350 360 0 0 0 0 0\n"), std::string::npos) << facts;
  EXPECT_EQ(facts.find("GSUB"), std::string::npos) << facts;
}

TEST(FontSubset, CompactionRenumbersAndPacksAndTheSanitizerAcceptsIt) {
  TempDir dir;
  Bytes font = BuildTinyFont();
  SubsetResult result = Subset(font, u"CD");
  ASSERT_EQ(FontCompact_Run(result.font, result.keep_flags, result.glyph_count), COMPACT_OK);
  std::string facts = Describe(dir, result.font);
  // Kept: 0 1 2, A B C, the BASE reference glyph f, D and its substitute: nine glyphs, renumbered 0 to 8.
  EXPECT_NE(facts.find("glyphs 9\n"), std::string::npos) << facts;
  EXPECT_NE(facts.find("cmap A=3 B=4 C=5 D=7 f=6\n"), std::string::npos) << facts;
  EXPECT_NE(facts.find("BASE 6\n"), std::string::npos) << facts;
  EXPECT_NE(facts.find("kern 3,4:-50 3,7:-30 4,3:-40\n"), std::string::npos) << facts;
  EXPECT_NE(facts.find("vmtx 20 21 22 23 24 25 26 29 30\n"), std::string::npos) << facts;
  // Glyph 10 lies beyond the source's long metrics and takes the last advance.
  EXPECT_NE(facts.find("hmtx 300 310 320 330 340 350 360 390 390\n"), std::string::npos) << facts;
  EXPECT_NE(facts.find("EBLC 4 1 3 4\nEBLC 2 9 5\n"), std::string::npos) << facts;
  const std::string path = dir.Write("compact.ttf", result.font);
  EXPECT_EQ(test::TryShell("ots-sanitize " + path + " " + dir.Path("out.ttf") + " 2>&1").exit_code, 0)
      << test::TryShell("ots-sanitize " + path + " 2>&1").output;
}

// A composite bitmap names its components by glyph id: renumbered glyphs are renumbered there too, also in an index
// subtable of format 2 (one image size for a range), where the offsets of the images are implied.
TEST(FontSubset, CompactionRenumbersTheComponentsOfCompositeBitmaps) {
  TempDir dir;
  SubsetResult result = Subset(BuildTinyFont({.bitmap_composite_of_d = true}), u"C");
  ASSERT_EQ(FontCompact_Run(result.font, result.keep_flags, result.glyph_count), COMPACT_OK);
  const std::string facts = Describe(dir, result.font);
  // Kept: 0 1 2, A B C, f for BASE, and D and its substitute for C's bitmap, which become glyphs 7 and 8.
  EXPECT_NE(facts.find("glyphs 9\n"), std::string::npos) << facts;
  EXPECT_NE(facts.find("EBDT 5 7 8\n"), std::string::npos) << facts;
}

// An index subtable of one image size (format 2) is narrowed to its own first and last kept glyph: it stays format 2
// when every glyph between them is kept, else it lists the kept ones (format 5). Glyph ids stay in a plain subset.
TEST(FontSubset, AnIndexOfOneImageSizeStaysWholeWhenItsOwnNarrowedRangeIsKept) {
  TempDir dir;
  const Bytes font = BuildTinyFont({.bitmaps_of_i_to_e = true});
  const std::pair<std::u16string, std::string> cases[] = {
      {u"AE", "EBLC 2 5 11\n"},  // 'i' and the ligature, 'D' and its substitute dropped
      {u"ADE", "EBLC 2 5 9 10 11\n"},
      {u"AiDE", "EBLC 2 5 7 8 9 10 11\n"},
      {u"AiE", "EBLC 5 5 7 8 11\n"},
  };
  for (const auto& [text, line] : cases) {
    const std::string facts = Describe(dir, Subset(font, text).font);
    EXPECT_NE(facts.find(line), std::string::npos) << std::string(text.begin(), text.end()) << "\n" << facts;
  }
}

// Prints the name table's records as nameID:offset:text, in table order, and the length of its strings.
constexpr char kNameRecordsScript[] = R"(
import struct, sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1])
data = font.reader['name']
count, strings = struct.unpack('>HH', data[2:6])
for i in range(count):
    platform, encoding, language, name_id, length, offset = struct.unpack('>6H', data[6 + 12 * i:18 + 12 * i])
    print('%d:%d:%s' % (name_id, offset, font['name'].getName(name_id, platform, encoding, language)))
print('strings', len(data) - strings)
)";

// Which strings share bytes is settled longest first: "z" lies inside "xyz" and "ab" repeats. Each string is then
// written behind the ones before it where a record first uses it, in record order.
TEST(FontSubset, NameStringsAreWrittenInRecordOrderAndShared) {
  TempDir dir;
  const Bytes font = BuildTinyFont({.names = {{3, u"xyz"}, {1, u"ab"}, {4, u"ab"}, {2, u"z"}}});
  const std::string path = dir.Write("names.ttf", Subset(font, u"A").font);
  EXPECT_EQ(Shell("/usr/bin/python3 " + dir.Write("names.py", kNameRecordsScript) + " " + path),
            "1:0:ab\n2:8:z\n3:4:xyz\n4:0:ab\nstrings 10\n");
}

TEST(FontSubset, SubstitutionsAndLigaturesFollowWhatIsKept) {
  Bytes font = BuildTinyFont();
  struct Case {
    std::u16string text;
    std::vector<uint16_t> kept;
  } cases[] = {
      {u"i", {0, 1, 2, 6, 7, 8}},  // f stays for BASE, so the ligature of f and i does too
      {u"A", {0, 1, 2, 3, 6}},
      {u"D", {0, 1, 2, 6, 9, 10}},
      {u"", {0, 1, 2, 6}},
  };
  for (const Case& c : cases) {
    SubsetResult result = Subset(font, c.text);
    std::vector<uint16_t> kept;
    for (uint16_t g = 0; g < result.keep_flags.size(); ++g)
      if (result.keep_flags[g]) kept.push_back(g);
    EXPECT_EQ(kept, c.kept) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(FontSubset, DeltaFormatsListTheKeptGlyphs) {
  TempDir dir;
  Bytes font = BuildTinyFont({.embedded_bitmaps = false});
  for (int format : {1, 2}) {
    SubsetResult result = Subset(font, u"AB", format);
    FontBufferIo io(result.font);
    std::optional<TableEntry> dttf = io.Entry(Tag("dttf"));
    ASSERT_TRUE(dttf) << format;
    EXPECT_EQ(io.U16(dttf->offset + 8), 12);  // source glyph count
    EXPECT_EQ(io.U16(dttf->offset + 10), 6);  // largest kept id
    EXPECT_EQ(io.U16(dttf->offset + 12), format);
    ASSERT_EQ(io.U16(dttf->offset + 16), 6);
    const uint16_t kept[] = {0, 1, 2, 3, 4, 6};
    for (uint16_t i = 0; i < 6; ++i) EXPECT_EQ(io.U16(dttf->offset + 18 + 2 * i), kept[i]);
    EXPECT_EQ(io.U16(io.Offset(Tag("maxp")) + 4), 6);
    EXPECT_EQ(io.Length(Tag("loca")), 7u * (io.U16(io.Offset(Tag("head")) + 50) ? 4 : 2));
    EXPECT_EQ(io.Length(Tag("hmtx")), 6u * 4);
    // A delta font carries only the glyph tables.
    EXPECT_EQ(io.Has(Tag("name")), format == 1);
    EXPECT_EQ(io.Has(Tag("post")), format == 1);
  }
}

TEST(FontSubset, RefusalsAreReportedByCode) {
  SubsetResult result;
  std::vector<uint16_t> keep = Units(u"C");
  EXPECT_EQ(FontSubset_CreateSubset({.font = BuildTinyFont({.composite_loop = true}), .keep = keep}, result),
            SUBSET_ERR_BAD_MAXP);
  EXPECT_EQ(FontSubset_CreateSubset({.font = BuildTinyFont(), .format = 3, .keep = keep}, result),
            SUBSET_ERR_BAD_ARG_5);
  EXPECT_EQ(FontSubset_CreateSubset({.font = ByteView(), .keep = keep}, result), SUBSET_ERR_BAD_ARG_1);
  // Outlines that may not be used and no bitmaps to draw instead: no font is made.
  const uint32_t text[] = {'A'};
  EXPECT_TRUE(ReduceFont(BuildTinyFont({.bitmap_only_flag = true, .embedded_bitmaps = false}), text).empty());
  EXPECT_FALSE(ReduceFont(BuildTinyFont({.bitmap_only_flag = true}), text).empty());
}

// Collections, CFF outlines, truncated and damaged fonts end in a refusal or a font, never in a fault.
TEST(FontSubset, DamagedFontsFailCleanly) {
  const uint32_t text[] = {'A', 'B', 'C', 'D', 'f', 'i', 0xE9};
  Bytes tiny = BuildTinyFont();
  for (size_t size = 0; size < tiny.size(); size += 7) static_cast<void>(ReduceFont(ByteView(tiny).first(size), text));
  for (uint32_t seed = 1; seed <= 300; ++seed) static_cast<void>(ReduceFont(test::Damaged(tiny, 4, seed), text));
  Bytes dejavu = test::ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  for (uint32_t seed = 1; seed <= 20; ++seed) static_cast<void>(ReduceFont(test::Damaged(dejavu, 64, seed), text));
  for (size_t size : {12u, 200u, 5000u, 300000u}) static_cast<void>(ReduceFont(ByteView(dejavu).first(size), text));
  Bytes collection = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 16};
  Append(collection, tiny);
  EXPECT_TRUE(ReduceFont(collection, text).empty());
  Bytes cff = tiny;
  StoreBe<uint32_t>(cff.data(), 0x4F54544F);  // "OTTO"
  for (uint32_t i = 0; i < LoadBe<uint16_t>(&cff[4]); ++i)
    if (LoadBe<uint32_t>(&cff[12 + 16 * i]) == Tag("glyf")) StoreBe<uint32_t>(&cff[12 + 16 * i], Tag("CFF "));
  EXPECT_TRUE(ReduceFont(cff, text).empty());
}

}  // namespace
}  // namespace qva::fonts
