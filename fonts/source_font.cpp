/*
 * Locates glyph outlines through loca and counts the glyphs a subset has to cover.
 * ReadGlyphOutlines loads loca once into clamped 32-bit offsets, which Glyph later turns into
 * views of the font's bytes. SubsetGlyphCount works apart from them and also looks at embedded
 * bitmaps, so its count can exceed num_glyphs.
 */
#include "fonts/source_font.h"

#include <algorithm>

namespace qva::fonts {

ByteView GlyphOutlines::Glyph(FontBufferIo& font, uint32_t glyph) const {
  if (glyph >= num_glyphs) return {};
  uint32_t start = loca[glyph], end = loca[glyph + 1];
  if (end <= start) return {};
  return font.bytes().subspan(glyf_offset + start, end - start);
}

FontSubsetError ReadGlyphOutlines(FontBufferIo& font, GlyphOutlines& out) {
  std::optional<TableEntry> head = font.Entry(Tag("head"));
  if (!head || head->length < 54) return SUBSET_ERR_NO_HEAD;
  std::optional<TableEntry> maxp = font.Entry(Tag("maxp"));
  if (!maxp || maxp->length < 6) return SUBSET_ERR_NO_MAXP;
  std::optional<TableEntry> loca = font.Entry(Tag("loca"));
  if (!loca) return SUBSET_ERR_NO_LOCA;
  std::optional<TableEntry> glyf = font.Entry(Tag("glyf"));
  if (!glyf) return SUBSET_ERR_NO_GLYF;
  bool long_offsets = font.S16(head->offset + 50) != 0;
  out.num_glyphs = font.U16(maxp->offset + 4);
  out.glyf_offset = glyf->offset;
  out.glyf_length = glyf->length;
  uint64_t entry_size = long_offsets ? 4 : 2;
  // The extra entry gives the last glyph its end: 100 glyphs with short offsets need 101 entries,
  // or 202 bytes.
  if ((uint64_t{out.num_glyphs} + 1) * entry_size > loca->length) return SUBSET_ERR_BAD_LOCA;
  out.loca.resize(size_t{out.num_glyphs} + 1);
  for (uint32_t g = 0; g <= out.num_glyphs; ++g) {
    uint64_t at = loca->offset + g * entry_size;
    uint32_t offset = long_offsets ? font.U32(at) : uint32_t{font.U16(at)} * 2;
    // An offset past glyf, or one that goes back, gives the glyphs around it no outline.
    out.loca[g] = std::min(offset, glyf->length);
  }
  // The running maximum turns 0, 50, 20, 80 into 0, 50, 50, 80, so glyph 1 becomes empty and glyph
  // 2 starts at 50.
  for (uint32_t g = 1; g <= out.num_glyphs; ++g) out.loca[g] = std::max(out.loca[g], out.loca[g - 1]);
  return font.TakeError() ? SUBSET_ERR_BAD_LOCA : SUBSET_OK;
}

uint32_t SubsetGlyphCount(FontBufferIo& font) {
  uint32_t count = font.Has(Tag("maxp")) ? font.U16(font.Offset(Tag("maxp")) + 4) : 0;
  if (std::optional<TableEntry> eblc = font.Entry(Tag("EBLC")); eblc && eblc->length >= 8) {
    uint32_t sizes = font.U32(eblc->offset + 4);
    for (uint32_t i = 0; i < sizes && 8 + 48 * uint64_t{i + 1} <= eblc->length; ++i) {
      // endGlyphIndex is inclusive.
      uint32_t end = font.U16(eblc->offset + 8 + 48 * uint64_t{i} + 42);
      // An end of 0xFFFF would give 65536; the cap keeps the count within 16 bits.
      count = std::max(count, std::min<uint32_t>(end + 1, 0xFFFF));
    }
  }
  font.TakeError();
  return count;
}

}  // namespace qva::fonts
