// Reduces the TrueType font named for an SSA/ASS subtitle input to the characters that the subtitle file uses, so
// that the Matroska file carries a small font. The file is read through the container layer's subtitle reader in
// text mode; with a size limit, later entries are left to the next call until the font fits.
#pragma once

#include <cstdint>

extern "C" {
// (context, entry index, 0, 0, 0, 0, 0, 0, 0) after each entry collected; (context, 0, 1, font size, subset size,
// first time low, first time high, last time low, last time high) once at the end.
using SubtitleFontProgressFn = void (*)(void* context, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                        uint32_t, uint32_t);
}

// Results: 0 the subset covers every entry from *first_entry on (or no limit was given); 1 it covers fewer, and
// *first_entry was advanced past them; -1 the subtitle file could not be read; -2 an argument is missing; -3 the
// font cannot be brought under `requested_size`. *output_size is the length of the finished font in `output`, 0
// whenever no font was made (also when it does not fit the buffer). Times are 100-ns units.
int32_t SubtitleFont_CreateSubset(const char16_t* subtitle_file, uint32_t stream_index, uint32_t requested_size,
                                  uint32_t* first_entry, const uint8_t* font, uint32_t font_size, uint8_t* output,
                                  uint32_t* output_size, uint64_t* first_time, uint64_t* last_time,
                                  void* progress_context, SubtitleFontProgressFn progress);
