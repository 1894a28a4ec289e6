/*
 * Fills a bitmap header from a video stream format and lays such a header out as little-endian
 * bytes, the two steps being independent of each other.
 */
#include "container/bitmap_info_header.h"

#include "util/byte_order.h"

// With either pointer null, the output stays untouched. Otherwise the whole header is replaced,
// and fields not named here take their defaults. The display size travels in the two
// pels-per-meter fields.
void BitmapInfoHeader_FromVideoFormat(const VideoStreamFormat* format, BitmapInfoHeader* out) {
  if (!format || !out) return;
  *out = {.width = int32_t(format->width),
          .height = int32_t(format->height),
          .bit_count = format->bit_count,
          .compression = format->compression,
          .size_image = format->image_size,
          .x_pels_per_meter = int32_t(format->display_width),
          .y_pels_per_meter = int32_t(format->display_height)};
}

namespace qva {

// Each field goes to a fixed offset, so the struct's padding and the host's byte order do not
// matter. The size field is written as the header holds it, not computed here.
std::array<uint8_t, kBitmapInfoHeaderBytes> SerializeBitmapInfoHeader(const BitmapInfoHeader& header) {
  std::array<uint8_t, kBitmapInfoHeaderBytes> bytes{};
  uint8_t* at = bytes.data();
  StoreLe<uint32_t>(at, header.size);
  StoreLe<int32_t>(at + 4, header.width);
  StoreLe<int32_t>(at + 8, header.height);
  StoreLe<uint16_t>(at + 12, header.planes);
  StoreLe<uint16_t>(at + 14, header.bit_count);
  StoreLe<uint32_t>(at + 16, header.compression);
  StoreLe<uint32_t>(at + 20, header.size_image);
  StoreLe<int32_t>(at + 24, header.x_pels_per_meter);
  StoreLe<int32_t>(at + 28, header.y_pels_per_meter);
  StoreLe<uint32_t>(at + 32, header.clr_used);
  StoreLe<uint32_t>(at + 36, header.clr_important);
  return bytes;
}

}  // namespace qva
