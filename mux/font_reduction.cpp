/*
 * Has the subtitle font code write a reduced font into the caller's buffer and turns its result
 * code and outputs into a FontReduction.
 */
#include "mux/font_reduction.h"

#include "fonts/subtitle_font.h"

namespace qva::mux {

FontReduction ReduceSubtitleFont(const char16_t* subtitle_name, const uint8_t* font, uint32_t font_size, uint8_t* out,
                                 uint32_t capacity) {
  FontReduction reduced;
  reduced.size = capacity;
  uint32_t first_entry = 0;
  const int32_t result =
      SubtitleFont_CreateSubset(subtitle_name, 0, capacity, &first_entry, font, font_size, out, &reduced.size,
                                &reduced.first_time, &reduced.last_time, nullptr, nullptr);
  reduced.partial = result == 1 && reduced.size != 0;
  reduced.covered = first_entry;
  // With a capacity of 1000, a reported size of 1200 becomes 0, meaning no font.
  if (reduced.size > capacity) reduced.size = 0;
  return reduced;
}

}  // namespace qva::mux
