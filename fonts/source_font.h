// What the subsetter and the compaction pass read of a font once: its glyph count, the glyph outlines located by
// loca, and the walk over a composite glyph's component records.
#pragma once

#include <cstdint>
#include <vector>

#include "fonts/font_buffer_io.h"

namespace qva::fonts {

// Composite glyph flags, TrueType glyf table.
inline constexpr uint16_t kArg1And2AreWords = 0x0001;
inline constexpr uint16_t kWeHaveAScale = 0x0008;
inline constexpr uint16_t kMoreComponents = 0x0020;
inline constexpr uint16_t kWeHaveAnXAndYScale = 0x0040;
inline constexpr uint16_t kWeHaveATwoByTwo = 0x0080;
inline constexpr uint16_t kWeHaveInstructions = 0x0100;

inline constexpr uint32_t kGlyphHeaderSize = 10;

struct GlyphOutlines {
  uint16_t num_glyphs = 0;     // maxp.numGlyphs: glyphs from here on have no outline
  std::vector<uint32_t> loca;  // num_glyphs + 1 offsets into glyf, each within glyf
  uint32_t glyf_offset = 0;
  uint32_t glyf_length = 0;

  // The glyph's bytes (empty for an empty glyph or one without an outline).
  ByteView Glyph(FontBufferIo& font, uint32_t glyph) const;
};

// Reads loca (short or long by head.indexToLocFormat) and checks it against glyf. SUBSET_ERR_NO_HEAD, _NO_MAXP,
// _NO_LOCA, _NO_GLYF when a table is missing, SUBSET_ERR_BAD_LOCA when loca cannot be read.
FontSubsetError ReadGlyphOutlines(FontBufferIo& font, GlyphOutlines& out);

// The glyph count that the keep flags cover: maxp.numGlyphs, or more when embedded bitmaps name later glyphs.
uint32_t SubsetGlyphCount(FontBufferIo& font);

// Calls visit(position of the glyphIndex field within `glyph`, glyphIndex) for each component of a composite glyph,
// in order. False when the component records run past the glyph. Simple and empty glyphs have none.
template <typename Visit>
bool ForEachComponent(ByteView glyph, Visit&& visit) {
  if (glyph.size() < kGlyphHeaderSize || static_cast<int16_t>(LoadBe<uint16_t>(glyph.data())) >= 0) return true;
  size_t at = kGlyphHeaderSize;
  for (;;) {
    if (at + 4 > glyph.size()) return false;
    uint16_t flags = LoadBe<uint16_t>(&glyph[at]);
    visit(at + 2, LoadBe<uint16_t>(&glyph[at + 2]));
    at += 4 + ((flags & kArg1And2AreWords) ? 4 : 2);
    if (flags & kWeHaveAScale)
      at += 2;
    else if (flags & kWeHaveAnXAndYScale)
      at += 4;
    else if (flags & kWeHaveATwoByTwo)
      at += 8;
    if (!(flags & kMoreComponents)) return at <= glyph.size();
  }
}

}  // namespace qva::fonts
