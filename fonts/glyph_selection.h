// Which glyphs of a font a subset keeps: the glyphs of the requested characters (or ids), glyphs 0 to 2, and
// everything they need: composite components, composite embedded bitmaps, substitutions (GSUB, mort), JSTF
// extenders and BASE reference glyphs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "fonts/font_buffer_io.h"

namespace qva::fonts {

struct GlyphSelection {
  // One byte per glyph: 0 dropped, n kept, added in pass n (saturating at 255).
  std::vector<uint8_t> keep;
  uint32_t kept = 0;
  uint32_t largest = 0;

  bool Kept(uint32_t glyph) const { return glyph < keep.size() && keep[glyph] != 0; }
};

enum class KeepListKind { kCharacters, kGlyphIds };

// `keep` must hold one zero byte per glyph on entry.
FontSubsetError FontSubset_BuildGlyphList(FontBufferIo& font, KeepListKind kind, uint16_t platform, uint16_t encoding,
                                          std::span<const uint32_t> list, bool closure, bool bitmap_closure,
                                          GlyphSelection& selection);

}  // namespace qva::fonts
