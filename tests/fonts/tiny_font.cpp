/*
 * Assembles a small TrueType font in memory from literal field values. BuildTinyFont fills one
 * byte vector per table in a map keyed by tag, using helpers that append big-endian fields, then
 * writes the directory and the tables in the map's order. Many offsets and counts are worked out
 * by hand, so a change to a table's layout must be carried into the offsets that point past it.
 * The glyph numbers are shared by metrics, mappings, substitutions and bitmaps, which have to
 * change together.
 */
#include "tests/fonts/tiny_font.h"

#include <algorithm>
#include <vector>

namespace qva::test {
namespace {

// Puts the first letter in the top byte, so "glyf" becomes 0x676C7966 and the numeric order of the
// map keys is the byte order of the tags, with "OS/2" before "cmap". The font directory must be
// sorted that way.
uint32_t Tag(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 | uint8_t(t[3]);
}

void U8(Bytes& b, uint8_t v) { b.push_back(v); }
// Keeps the low 16 bits, so negative numbers arrive as two's complement: -200 is stored as FF 38.
void U16(Bytes& b, uint32_t v) { AppendBe<uint16_t>(b, static_cast<uint16_t>(v)); }
void U32(Bytes& b, uint32_t v) { AppendBe<uint32_t>(b, v); }

// One contour of four on-curve points, 34 bytes long. Flag 0x01 leaves the short-vector bits
// clear, so each coordinate step takes a 16-bit word; the steps walk (0,0), (size,0), (size,size),
// (0,size).
Bytes SimpleGlyph(int16_t size) {
  Bytes g;
  U16(g, 1);
  for (int v : {0, 0, int(size), int(size)}) U16(g, uint16_t(v));
  U16(g, 3);  // endPtsOfContours
  U16(g, 0);  // instructionLength
  for (int i = 0; i < 4; ++i) U8(g, 0x01);
  for (int v : {0, int(size), 0, -int(size)}) U16(g, uint16_t(v));
  for (int v : {0, 0, int(size), 0}) U16(g, uint16_t(v));
  return g;
}

// A contour count of -1 marks a composite. Flag 0x0020 announces a further component, so it stands
// on the first and not on the second; 0x0001 and 0x0002 make the arguments 16-bit x and y offsets,
// here (0,0) and (200,0).
Bytes CompositeGlyph(uint16_t first, uint16_t second) {
  Bytes g;
  U16(g, 0xFFFF);
  for (int v : {0, 0, 400, 400}) U16(g, uint16_t(v));
  U16(g, 0x0001 | 0x0002 | 0x0020);
  U16(g, first);
  U16(g, 0);
  U16(g, 0);
  U16(g, 0x0001 | 0x0002);
  U16(g, second);
  U16(g, 200);
  U16(g, 0);
  return g;
}

}  // namespace

Bytes BuildTinyFont(const TinyFontOptions& options) {
  std::map<uint32_t, Bytes> tables;
  // Glyph outlines.
  std::vector<Bytes> glyphs(kTinyGlyphCount);
  glyphs[0] = SimpleGlyph(500);
  for (uint16_t g : {3, 4, 6, 7, 8, 9, 10}) glyphs[g] = SimpleGlyph(int16_t(100 + 10 * g));
  glyphs[5] = CompositeGlyph(3, options.composite_loop ? 5 : 4);
  // References into a std::map stay valid while later tables are inserted, which lets two tables
  // be filled side by side.
  Bytes& glyf = tables[Tag("glyf")];
  Bytes& loca = tables[Tag("loca")];
  for (const Bytes& g : glyphs) {
    // Taken before the outline is appended, so an empty glyph has the same offset as its
    // successor: 0, 34, 34, 34, 68, 102, 128 and so on.
    U32(loca, uint32_t(glyf.size()));
    Append(glyf, g);
  }
  // A glyph's length is the distance to the next offset, so twelve glyphs need this thirteenth
  // entry.
  U32(loca, uint32_t(glyf.size()));

  Bytes& head = tables[Tag("head")];
  U32(head, 0x00010000);
  U32(head, 0x00010000);
  U32(head, 0);  // checkSumAdjustment
  U32(head, 0x5F0F3CF5);
  U16(head, 0x000B);
  U16(head, 1000);
  for (int i = 0; i < 4; ++i) U32(head, 0);  // dates
  for (int v : {0, 0, 500, 500}) U16(head, uint16_t(v));
  U16(head, 0);
  U16(head, 8);
  U16(head, 2);
  // Must agree with loca, whose offsets are written as 32-bit values.
  U16(head, 1);  // indexToLocFormat: long
  U16(head, 0);

  Bytes& hhea = tables[Tag("hhea")];
  U32(hhea, 0x00010000);
  for (int v : {800, -200, 0, 600, 0, 0, 500, 1, 0, 0, 0, 0, 0, 0, 0}) U16(hhea, uint16_t(v));
  U16(hhea, 10);  // numberOfHMetrics: glyphs 10 and 11 share the last advance
  Bytes& hmtx = tables[Tag("hmtx")];
  // Advance and left bearing for glyphs 0 to 9; the count has to match numberOfHMetrics. Glyph 9's
  // advance of 390 also serves glyphs 10 and 11, for which bare bearings follow.
  for (uint16_t g = 0; g < 10; ++g) U16(hmtx, 300 + 10 * g), U16(hmtx, g);
  U16(hmtx, 10);
  U16(hmtx, 11);

  Bytes& vhea = tables[Tag("vhea")];
  U32(vhea, 0x00011000);
  for (int v : {500, -500, 0, 1000, 0, 0, 500, 1, 0, 0, 0, 0, 0, 0, 0}) U16(vhea, uint16_t(v));
  U16(vhea, kTinyGlyphCount);
  Bytes& vmtx = tables[Tag("vmtx")];
  for (uint16_t g = 0; g < kTinyGlyphCount; ++g) U16(vmtx, 1000), U16(vmtx, 20 + g);

  Bytes& maxp = tables[Tag("maxp")];
  U32(maxp, 0x00010000);
  // The limits follow from the outlines: 4 points in 1 contour for a simple glyph, 8 points in 2
  // contours for the composite, which has 2 components at depth 1.
  for (int v : {int(kTinyGlyphCount), 4, 1, 8, 2, 2, 0, 0, 0, 0, 0, 0, 2, 1}) U16(maxp, uint16_t(v));

  Bytes& os2 = tables[Tag("OS/2")];
  U16(os2, 0);
  U16(os2, 500);
  U16(os2, 400);
  U16(os2, 5);
  U16(os2, options.bitmap_only_flag ? 0x0200 : 0);  // fsType
  for (int i = 0; i < 11; ++i) U16(os2, 0);
  for (int i = 0; i < 10; ++i) U8(os2, 0);  // PANOSE
  for (int i = 0; i < 4; ++i) U32(os2, 0);
  // The std::string leaves out the literal's terminating zero, which would shift the fields behind
  // this four-byte one.
  for (char c : std::string("TEST")) U8(os2, uint8_t(c));
  U16(os2, 0x40);
  U16(os2, 0x41);  // usFirstCharIndex
  U16(os2, 0x69);  // usLastCharIndex
  for (int v : {800, -200, 0, 800, 200}) U16(os2, uint16_t(v));

  // cmap: (3,1) format 4 for A B C D E f i.
  const std::vector<std::pair<uint16_t, uint16_t>> mapping = {{'A', 3},  {'B', 4}, {'C', 5}, {'D', 9},
                                                              {'E', 11}, {'f', 6}, {'i', 7}};
  Bytes sub;
  const uint16_t segments = uint16_t(mapping.size() + 1);
  U16(sub, 4);
  U16(sub, 16 + 8 * segments);
  U16(sub, 0);
  U16(sub, 2 * segments);
  // Search range 16 and selector 3 hold for 8 to 15 segments; a mapping outside 7 to 14 characters
  // needs other values.
  U16(sub, 16);  // 8 segments
  U16(sub, 3);
  U16(sub, 2 * segments - 16);
  // One segment per character, with equal end and start codes. Format 4 wants ascending codes, so
  // the mapping must stay sorted.
  for (auto [c, g] : mapping) U16(sub, c);
  U16(sub, 0xFFFF);
  U16(sub, 0);
  for (auto [c, g] : mapping) U16(sub, c);
  U16(sub, 0xFFFF);
  // The delta is added modulo 65536: 'A' is 65 and maps to 3, so 65474 is stored, and 65 + 65474
  // wraps to 3.
  for (auto [c, g] : mapping) U16(sub, uint16_t(g - c));
  U16(sub, 1);
  for (uint16_t i = 0; i < segments; ++i) U16(sub, 0);
  Bytes& cmap = tables[Tag("cmap")];
  U16(cmap, 0);
  U16(cmap, 1);
  U16(cmap, 3);
  U16(cmap, 1);
  U32(cmap, 12);
  Append(cmap, sub);

  Bytes& name = tables[Tag("name")];
  struct NameRecord {
    uint16_t language, name_id;
    std::u16string text;
    uint16_t offset;
  };
  std::vector<NameRecord> records;
  std::u16string strings;
  if (options.names.empty()) {
    strings = u"Tiny";
    records = {{0x0409, 1, strings, 0}, {0x0407, 1, strings, 0}};
  }
  for (const auto& [name_id, text] : options.names) {
    // The offset counts bytes, two per UTF-16 unit, and is taken before the text is appended: "AB"
    // then "C" get 0 and 4.
    records.push_back({0x0409, name_id, text, uint16_t(2 * strings.size())});
    strings += text;
  }
  U16(name, 0);
  U16(name, uint16_t(records.size()));
  U16(name, uint16_t(6 + 12 * records.size()));
  for (const NameRecord& record : records) {
    for (uint32_t v : {3u, 1u, uint32_t(record.language), uint32_t(record.name_id), uint32_t(2 * record.text.size()),
                       uint32_t(record.offset)})
      U16(name, v);
  }
  for (char16_t c : strings) U16(name, c);

  Bytes& post = tables[Tag("post")];
  U32(post, 0x00030000);
  for (int i = 0; i < 7; ++i) U32(post, 0);

  // kern: two format 0 subtables; the second only names glyphs that a subset of "AB" drops.
  Bytes& kern = tables[Tag("kern")];
  U16(kern, 0);
  U16(kern, 2);
  auto pairs = [&](std::vector<std::tuple<uint16_t, uint16_t, int16_t>> list) {
    U16(kern, 0);
    // The length includes the 14 header bytes: 32 for three pairs, 20 for one.
    U16(kern, uint16_t(14 + 6 * list.size()));
    U16(kern, 0x0001);
    U16(kern, uint16_t(list.size()));
    U16(kern, 6);
    U16(kern, 0);
    U16(kern, uint16_t(6 * list.size() - 6));
    for (auto [l, r, v] : list) U16(kern, l), U16(kern, r), U16(kern, uint16_t(v));
  };
  pairs({{3, 4, -50}, {4, 3, -40}, {3, 9, -30}});
  pairs({{6, 7, -20}});

  Bytes& hdmx = tables[Tag("hdmx")];
  U16(hdmx, 0);
  U16(hdmx, 1);
  // Rounded up to a multiple of four: 2 + 12 bytes become 16, and the loop below pads the last
  // two.
  const uint32_t record = (2 + kTinyGlyphCount + 3) & ~3u;
  U32(hdmx, record);
  U8(hdmx, 12);
  U8(hdmx, 9);
  for (uint16_t g = 0; g < kTinyGlyphCount; ++g) U8(hdmx, uint8_t(4 + g / 2));
  while (hdmx.size() < 8 + record) U8(hdmx, 0);

  Bytes& ltsh = tables[Tag("LTSH")];
  U16(ltsh, 0);
  U16(ltsh, kTinyGlyphCount);
  for (uint16_t g = 0; g < kTinyGlyphCount; ++g) U8(ltsh, uint8_t(1 + g));

  // VDMX: ratios 1:1, 2:2 and 4:3 sharing one group; only the first stays.
  Bytes& vdmx = tables[Tag("VDMX")];
  U16(vdmx, 1);
  U16(vdmx, 1);
  U16(vdmx, 3);
  for (auto [x, y] : {std::pair{1, 1}, {2, 2}, {4, 3}})
    U8(vdmx, 0), U8(vdmx, uint8_t(x)), U8(vdmx, uint8_t(y)), U8(vdmx, uint8_t(y));
  // All three ratios point at offset 24, behind the 6-byte header, three 4-byte ratios and three
  // 2-byte offsets.
  for (int i = 0; i < 3; ++i) U16(vdmx, 6 + 12 + 6);
  U16(vdmx, 1);
  U8(vdmx, 8);
  U8(vdmx, 8);
  U16(vdmx, 8), U16(vdmx, 7), U16(vdmx, uint16_t(-2));

  // GSUB: D -> glyph 10 (single, format 2), f i -> glyph 8 (ligature).
  Bytes& gsub = tables[Tag("GSUB")];
  U32(gsub, 0x00010000);
  U16(gsub, 10);  // ScriptList
  U16(gsub, 12);  // FeatureList
  U16(gsub, 14);  // LookupList
  U16(gsub, 0);   // empty ScriptList
  U16(gsub, 0);   // empty FeatureList
  const size_t lookups = gsub.size();
  U16(gsub, 2);
  U16(gsub, 6);
  // Lookup 2 starts at 30: 6 bytes of list header, 8 of lookup header, 10 of subtable with padding
  // and 6 of coverage. If the bytes written do not add up to this, the check below returns an
  // empty font.
  U16(gsub, 6 + 8 + 10 + 6);
  // Lookup 1 at lookups + 6: type 1, one subtable.
  U16(gsub, 1), U16(gsub, 0), U16(gsub, 1), U16(gsub, 8);
  U16(gsub, 2), U16(gsub, 8), U16(gsub, 1), U16(gsub, 10);  // SingleSubstFormat2: coverage at 8, one substitute
  U16(gsub, 1), U16(gsub, 1), U16(gsub, 9);                 // coverage: D
  U16(gsub, 0);                                             // pad
  // Lookup 2: type 4.
  if (gsub.size() != lookups + 6 + 8 + 10 + 6) return {};
  U16(gsub, 4), U16(gsub, 0), U16(gsub, 1), U16(gsub, 8);
  U16(gsub, 1), U16(gsub, 8), U16(gsub, 1), U16(gsub, 14);  // LigatureSubst: coverage at 8, set at 14
  U16(gsub, 1), U16(gsub, 1), U16(gsub, 6);                 // coverage: f
  U16(gsub, 1), U16(gsub, 4);                               // LigatureSet: one ligature at 4
  // The component count includes the first glyph, which the coverage supplies, so just 'i' is
  // listed.
  U16(gsub, 8), U16(gsub, 2), U16(gsub, 7);                 // Ligature: fi, components f i

  // BASE: one horizontal baseline whose coordinate is fixed by a point of glyph 6 ('f').
  Bytes& base = tables[Tag("BASE")];
  U32(base, 0x00010000);
  U16(base, 8), U16(base, 0);   // horizontal axis, no vertical axis
  // Offsets in this table count from the start of the structure holding them: the script list is
  // at 10, behind two offsets and a 6-byte tag list.
  U16(base, 4), U16(base, 10);  // Axis: BaseTagList, BaseScriptList
  U16(base, 1), U32(base, Tag("romn"));
  U16(base, 1), U32(base, Tag("latn")), U16(base, 8);
  U16(base, 6), U16(base, 0), U16(base, 0);                // BaseScript: BaseValues, no MinMax, no language systems
  U16(base, 0), U16(base, 1), U16(base, 6);                // BaseValues: one BaseCoord
  U16(base, 2), U16(base, 0), U16(base, 6), U16(base, 0);  // BaseCoord format 2: glyph 6, point 0

  if (options.embedded_bitmaps) {
    // One strike at 12 ppem: glyphs 3-4 (index format 1, image format 1), 5 (format 2, composite image 9),
    // optionally 7-11, and 12-13 (format 2, image format 5): 12 and 13 exist only as bitmaps.
    Bytes& ebdt = tables[Tag("EBDT")];
    U32(ebdt, 0x00020000);
    std::vector<uint32_t> images;
    // Five metric bytes and two one-byte rows make 7 bytes per image, so the images start at 4 and
    // 11 and the composite at 18.
    for (int g = 0; g < 2; ++g) {
      images.push_back(uint32_t(ebdt.size()));
      for (int v : {2, 8, 0, 2, 9}) U8(ebdt, uint8_t(v));
      U8(ebdt, 0xC0), U8(ebdt, 0x40);
    }
    images.push_back(uint32_t(ebdt.size()));
    const uint32_t composite = uint32_t(ebdt.size());
    for (int v : {2, 8, 0, 2, 0, 0, 9, 0}) U8(ebdt, uint8_t(v));
    U16(ebdt, 2);
    U16(ebdt, options.bitmap_composite_of_d ? 9 : 3), U8(ebdt, 0), U8(ebdt, 0);
    U16(ebdt, options.bitmap_composite_of_d ? 10 : 4), U8(ebdt, 4), U8(ebdt, 0);
    const uint32_t constant = uint32_t(ebdt.size());
    for (int i = 0; i < 4; ++i) U8(ebdt, uint8_t(0xF0 + i));
    const uint32_t i_to_e = uint32_t(ebdt.size());
    if (options.bitmaps_of_i_to_e) {
      for (int i = 0; i < 10; ++i) U8(ebdt, uint8_t(0x10 + i));
    }
    Bytes& eblc = tables[Tag("EBLC")];
    U32(eblc, 0x00020000);
    U32(eblc, 1);
    const uint32_t array = 8 + 48;
    // Collected apart because their final offsets include the size of the element array, which is
    // known once the elements are counted.
    Bytes subtables;
    std::vector<std::tuple<uint16_t, uint16_t, uint32_t>> elements;
    elements.emplace_back(3, 4, uint32_t(subtables.size()));
    U16(subtables, 1), U16(subtables, 1), U32(subtables, 0);
    // Three offsets for two glyphs; the last one closes glyph 4's image.
    for (uint32_t i = 0; i < 3; ++i) U32(subtables, i < 2 ? images[i] : images[2]);
    elements.emplace_back(5, 5, uint32_t(subtables.size()));
    U16(subtables, 2), U16(subtables, 9), U32(subtables, composite);
    U32(subtables, 18);
    for (int v : {2, 8, 0, 2, 0, 0, 9, 0}) U8(subtables, uint8_t(v));
    // Index format 2 stores no offsets: glyph g lies at offset + 2 * (g - first), so glyph 13 is
    // two bytes behind glyph 12.
    const auto constant_images = [&](uint16_t first, uint16_t last, uint32_t offset) {
      elements.emplace_back(first, last, uint32_t(subtables.size()));
      U16(subtables, 2), U16(subtables, 5), U32(subtables, offset);
      U32(subtables, 2);
      for (int v : {4, 4, 0, 4, 0, 0, 9, 0}) U8(subtables, uint8_t(v));
    };
    if (options.bitmaps_of_i_to_e) constant_images(7, 11, i_to_e);
    constant_images(12, 13, constant);
    const uint32_t array_size = 8 * uint32_t(elements.size());
    U32(eblc, array);
    U32(eblc, array_size + uint32_t(subtables.size()));
    U32(eblc, uint32_t(elements.size()));
    U32(eblc, 0);
    for (int line = 0; line < 2; ++line) {
      for (int v : {8, 254, 9}) U8(eblc, uint8_t(v));
      for (int i = 0; i < 9; ++i) U8(eblc, 0);
    }
    U16(eblc, 3);
    U16(eblc, 13);
    U8(eblc, 12), U8(eblc, 12), U8(eblc, 1), U8(eblc, 1);
    for (auto [first, last, offset] : elements) U16(eblc, first), U16(eblc, last), U32(eblc, array_size + offset);
    Append(eblc, subtables);
  }

  // The offset table, the directory sorted by tag, then the tables at 4-byte boundaries.
  Bytes font;
  const uint16_t count = uint16_t(tables.size());
  U32(font, 0x00010000);
  U16(font, count);
  // Ends as the exponent of the largest power of two not above the table count: 20 tables give 4,
  // a search range of 256 and a range shift of 64.
  uint16_t selector = 0;
  while ((2u << selector) <= count) ++selector;
  U16(font, 16u << selector);
  U16(font, selector);
  U16(font, 16 * count - (16u << selector));
  uint32_t offset = 12 + 16 * count;
  std::vector<uint32_t> offsets;
  for (auto& [tag, bytes] : tables) {
    // The length is recorded before padding, while the checksum and the next offset use the padded
    // bytes. VDMX has 34 bytes, is listed as 34 and takes up 36.
    const uint32_t length = uint32_t(bytes.size());
    while (bytes.size() % 4) bytes.push_back(0);
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes.size(); i += 4) sum += LoadBe<uint32_t>(&bytes[i]);
    U32(font, tag);
    U32(font, sum);
    U32(font, offset);
    U32(font, length);
    offset += uint32_t(bytes.size());
  }
  // Same map order as the directory loop; the offsets recorded there depend on it.
  for (auto& [tag, bytes] : tables) Append(font, bytes);
  return font;
}

}  // namespace qva::test
