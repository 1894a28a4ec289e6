// Reads a bitmap subtitle packet back into a picture, written from the packet layout alone, so that tests judge
// the packet builder by what a player would see.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/byte_order.h"

namespace qva::test {

struct DecodedPacket {
  std::string time_text;
  int width = 0, height = 0, left = 0, top = 0, right = 0, bottom = 0;
  uint32_t second_field_offset = 0;
  std::array<std::array<uint8_t, 3>, 4> palette{};
  std::optional<std::array<uint8_t, 4>> transparency;
  std::vector<uint8_t> pixels;  // colour indices, top row first
  // Every row's code ended on a byte boundary and filled its row exactly; the first field ended at the offset.
  bool well_formed = false;

  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  int Count(uint8_t colour) const;
};

// `with_transparency`: the packet carries the four transparency bytes (the 960 x 720 and 1440 x 1080 canvases).
DecodedPacket DecodePacket(ByteView packet, bool with_transparency);

}  // namespace qva::test
