#include "mux/font_reduction.h"

namespace qva::mux {

// The font subsetter is not part of this build yet: no reduced font is made, so the input is muxed without its
// font and the host is warned.
FontReduction ReduceSubtitleFont(const char16_t*, const uint8_t*, uint32_t, uint8_t*, uint32_t) { return {}; }

}  // namespace qva::mux
