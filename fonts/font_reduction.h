// A TrueType font reduced to a set of characters: the plain subset, then compacted to dense glyph ids, with the
// OpenType layout tables removed and every name record kept.
#pragma once

#include <cstdint>
#include <span>

#include "util/byte_order.h"

namespace qva::fonts {

// Empty when the subsetter refuses the font, or when the font could draw nothing (outlines barred from use and no
// embedded bitmaps).
Bytes ReduceFont(ByteView font, std::span<const uint32_t> characters);

}  // namespace qva::fonts
