// What the video openers share: the aspect-ratio code of the VUI sample aspect ratio, buffer and rate from HRD
// parameters, and the frame duration to use when the stream carries no timing.
#pragma once

#include <cstdint>

#include "mux/parse/parser_manager.h"
#include "spl/core/event_records.h"

namespace qva {

// 100-ns units: the host's frame duration, else 25 frames per second.
int64_t HostOrDefaultFrameDuration(const ParserSettingsHead& settings);

// The aspect-ratio code (2 for 4:3, 3 for 16:9, 0 unknown) of an aspect_ratio_idc (H.264 Table E-1, HEVC the
// same) for a picture `width` pixels wide.
uint32_t AspectRatioCode(uint32_t aspect_ratio_idc, uint32_t sar_width, uint32_t sar_height, uint32_t width);

// Byte rate and buffer size of the first HRD entry (H.264 E.2.2, HEVC E.3.3).
void SetHrdRates(SPL::init_struct& init, uint32_t bit_rate_value_minus1, uint32_t bit_rate_scale,
                 uint32_t cpb_size_value_minus1, uint32_t cpb_size_scale);

}  // namespace qva
