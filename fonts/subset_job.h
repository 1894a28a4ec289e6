// The state that the subsetter's table steps share: the source, the output being written with its write position,
// the kept glyphs, and the table steps themselves. Each step writes its table at the next 4-byte boundary, fills in
// its directory entry and advances the position.
#pragma once

#include <cstdint>

#include "fonts/font_buffer_io.h"
#include "fonts/font_subset.h"
#include "fonts/glyph_selection.h"

namespace qva::fonts {

struct SubsetJob {
  FontBufferIo& source;
  FontBufferIo& out;
  const GlyphSelection& selection;
  uint32_t glyph_count = 0;
  uint32_t delta_count = 0;  // kept glyphs for formats 1 and 2, else 0: then ids stay and tables are rewritten in place
  int format = 0;
  uint32_t position = 0;  // write position in the output

  bool Kept(uint32_t glyph) const { return glyph < glyph_count && selection.Kept(glyph); }
  // Copies a source table to the write position.
  FontSubsetError Copy(uint32_t tag) { return CopyFromSource(out, source, tag, position); }
  // The output's table, or nothing.
  std::optional<TableEntry> Out(uint32_t tag) {
    std::optional<TableEntry> entry = out.Entry(tag);
    if (entry && entry->offset == 0 && entry->length == 0) return std::nullopt;
    return entry;
  }
};

// Outline, metric and kerning tables.
FontSubsetError FontSubset_RewriteGlyfLoca(SubsetJob& job, bool bitmap_only, uint32_t& checksum_adjustment);
FontSubsetError FontSubset_RewriteMaxp(SubsetJob& job);
FontSubsetError FontSubset_RewriteMetrics(SubsetJob& job, bool vertical);
FontSubsetError FontSubset_RewriteHdmx(SubsetJob& job);
FontSubsetError FontSubset_RewriteLtsh(SubsetJob& job);
FontSubsetError FontSubset_RewriteVdmx(SubsetJob& job);
FontSubsetError FontSubset_RewriteKern(SubsetJob& job);
// Character map, naming and header tables. The cmap step yields the first and last character kept.
FontSubsetError FontSubset_RewriteCmap(SubsetJob& job, uint32_t& first, uint32_t& last);
FontSubsetError FontSubset_RewriteOs2(SubsetJob& job, uint32_t first, uint32_t last);
FontSubsetError FontSubset_RewriteName(SubsetJob& job, uint16_t language);
FontSubsetError FontSubset_RewritePost(SubsetJob& job);
// Embedded bitmaps: EBLC, EBDT, EBSC, then bloc, bdat, bsca.
FontSubsetError FontSubset_RewriteSbit(SubsetJob& job);

}  // namespace qva::fonts
