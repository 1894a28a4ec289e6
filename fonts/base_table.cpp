/*
 * Walks the offset tree of a BASE table from both axes down to its coordinate records and hands
 * the visitor the position of each format 2 glyph field. A null offset ends a branch; a failed
 * read gives 0 and does the same, while the sticky error stops the loops.
 */
#include "fonts/base_table.h"

namespace qva::fonts {

void ForEachBaseReferenceGlyph(FontBufferIo& font, uint64_t base, const std::function<void(uint64_t)>& visit) {
  auto coord = [&](uint64_t at) {
    if (font.U16(at) == 2) visit(at + 4);
  };
  // Both offsets count from the MinMax table itself, as do those inside its 8-byte feature
  // records, where a 4-byte tag comes first.
  auto min_max = [&](uint64_t at) {
    if (uint16_t min = font.U16(at)) coord(at + min);
    if (uint16_t max = font.U16(at + 2)) coord(at + max);
    uint16_t features = font.U16(at + 4);
    for (uint32_t f = 0; f < features && !font.error(); ++f) {
      uint64_t record = at + 6 + 8 * uint64_t{f};
      if (uint16_t min = font.U16(record + 4)) coord(at + min);
      if (uint16_t max = font.U16(record + 6)) coord(at + max);
    }
  };
  for (uint64_t axis_field : {4, 6}) {
    uint16_t axis_offset = font.U16(base + axis_field);
    if (axis_offset == 0) continue;
    uint64_t axis = base + axis_offset;
    uint16_t list_offset = font.U16(axis + 2);
    if (list_offset == 0) continue;
    uint64_t list = axis + list_offset;
    uint16_t scripts = font.U16(list);
    for (uint32_t s = 0; s < scripts && !font.error(); ++s) {
      uint64_t script = list + font.U16(list + 2 + 6 * uint64_t{s} + 4);
      if (uint16_t values = font.U16(script)) {
        uint64_t base_values = script + values;
        uint16_t coords = font.U16(base_values + 2);
        for (uint32_t c = 0; c < coords && !font.error(); ++c) coord(base_values + font.U16(base_values + 4 + 2 * c));
      }
      if (uint16_t default_min_max = font.U16(script + 2)) min_max(script + default_min_max);
      uint16_t lang_systems = font.U16(script + 4);
      for (uint32_t l = 0; l < lang_systems && !font.error(); ++l)
        if (uint16_t offset = font.U16(script + 6 + 6 * uint64_t{l} + 4)) min_max(script + offset);
    }
  }
  // Clears the error, so a damaged table just yields fewer visits; an error pending from before
  // the call is dropped too.
  font.TakeError();
}

}  // namespace qva::fonts
