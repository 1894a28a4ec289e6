// The glyph compaction pass: a format 0 subset keeps every glyph id of its source, the dropped ones empty; this
// pass renumbers the kept glyphs densely from 0 and packs every glyph-indexed table, so the font loses the empty
// slots. The result is assembled in a fixed table order; tables outside that order are not carried over.
#pragma once

#include <cstdint>
#include <span>

#include "fonts/font_error.h"
#include "util/byte_order.h"

namespace qva::fonts {

// `font` is replaced by the compacted font on success and left as it was on failure. `keep` holds one flag per
// glyph of the subset (0 dropped).
FontCompactError FontCompact_Run(Bytes& font, std::span<const uint8_t> keep, uint16_t glyph_count);

}  // namespace qva::fonts
