// A small TrueType font built byte by byte, for the tables that the system fonts here lack: vertical metrics,
// embedded bitmaps (with a composite bitmap), hdmx, LTSH, VDMX, GSUB substitutions and ligatures, and kerning.
//
// Glyphs: 0 .notdef, 1 and 2 empty, 3 'A', 4 'B', 5 'C' (composite of A and B), 6 'f', 7 'i', 8 the "fi"
// ligature, 9 'D', 10 the single substitute of D, 11 'E' (empty outline), 12 and 13 bitmap-only glyphs. A BASE
// baseline refers to glyph 6.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "util/byte_order.h"

namespace qva::test {

inline constexpr uint16_t kTinyGlyphCount = 12;  // maxp.numGlyphs; EBLC names glyphs up to 13

struct TinyFontOptions {
  bool bitmap_only_flag = false;  // OS/2 fsType bit 9
  bool embedded_bitmaps = true;
  bool composite_loop = false;         // glyph 5 names itself
  bool bitmap_composite_of_d = false;  // glyph 5's composite bitmap is made of glyphs 9 and 10, not 3 and 4
  bool bitmaps_of_i_to_e = false;      // glyphs 7-11 get bitmaps too (index format 2, image format 5)
  // (nameID, text): the name table's (3, 1, 0x0409) records instead of the family "Tiny" in 0x0409 and 0x0407, each
  // string stored on its own in this order.
  std::vector<std::pair<uint16_t, std::u16string>> names;
};

Bytes BuildTinyFont(const TinyFontOptions& options = {});

}  // namespace qva::test
