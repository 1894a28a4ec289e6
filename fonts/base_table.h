// The reference glyphs of a BASE table (OpenType BASE): the BaseCoord records of format 2 name a glyph whose
// contour point fixes a baseline. The subsetter keeps those glyphs; the compaction pass renumbers them.
#pragma once

#include <cstdint>
#include <functional>

#include "fonts/font_buffer_io.h"

namespace qva::fonts {

// Calls visit(position of the referenceGlyph field) for every format 2 BaseCoord of the BASE table that starts at
// `base` in `font`: the axes' BaseValues, default MinMax and each language system's MinMax with its features.
void ForEachBaseReferenceGlyph(FontBufferIo& font, uint64_t base, const std::function<void(uint64_t)>& visit);

}  // namespace qva::fonts
