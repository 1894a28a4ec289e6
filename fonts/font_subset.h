// The TrueType subsetter: a font reduced to the glyphs of a list of characters or glyph ids. Format 0 keeps glyph
// ids and empties the glyphs that are dropped; format 1 packs the kept glyphs and adds the "dttf" table that lists
// their source ids; format 2 is a delta font with only the glyph tables, packed, and "dttf". The source is only
// read; the result is built in a buffer of the subsetter's own.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "fonts/font_error.h"
#include "fonts/glyph_selection.h"
#include "util/byte_order.h"

namespace qva::fonts {

// The layout option that removes the OpenType layout tables GPOS, GSUB, GDEF and JSTF.
inline constexpr int kRemoveLayoutTables = 3;

struct SubsetRequest {
  ByteView font;
  uint32_t font_offset = 0;    // position of the offset table (0 for a plain font file)
  int format = 0;              // 0, 1 or 2
  uint16_t language = 0;       // platform 3 name records of other languages are removed; 0 keeps every record
  uint16_t platform = 3;       // the cmap subtable that maps characters
  uint16_t encoding = 0xFFFF;  // 0xFFFF: any
  KeepListKind kind = KeepListKind::kCharacters;
  std::span<const uint16_t> keep;  // UTF-16 units, or glyph ids
  int layout_option = kRemoveLayoutTables;
};

struct SubsetResult {
  Bytes font;
  std::vector<uint8_t> keep_flags;  // per source glyph: 0 dropped, else the selection pass that kept it
  uint16_t glyph_count = 0;
};

// The UTF-16 keep list is combined into code points (a lone surrogate passes as it is).
FontSubsetError FontSubset_CreateSubset(const SubsetRequest& request, SubsetResult& result);
FontSubsetError FontSubset_Run(const SubsetRequest& request, std::span<const uint32_t> keep, SubsetResult& result);

}  // namespace qva::fonts
