// Reduction of a subtitle input's font to the characters its subtitle file uses, for the Matroska attachment.
#pragma once

#include <cstdint>

namespace qva::mux {

struct FontReduction {
  uint32_t size = 0;        // bytes of the reduced font in the output buffer; 0 when none was made
  uint64_t first_time = 0;  // start of the first entry read (0 from the file's start), 100-ns units
  uint64_t last_time = 0;   // start of the last entry read
  // The font had to leave out the characters of later entries to fit the buffer; `covered` entries are in it.
  bool partial = false;
  uint32_t covered = 0;
};

// Reads the subtitle file `subtitle_name`, reduces `font` to what it uses and writes the result into `out`
// (at most `capacity` bytes).
FontReduction ReduceSubtitleFont(const char16_t* subtitle_name, const uint8_t* font, uint32_t font_size, uint8_t* out,
                                 uint32_t capacity);

}  // namespace qva::mux
