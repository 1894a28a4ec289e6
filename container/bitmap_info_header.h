// The 40-byte BITMAPINFOHEADER of the Windows multimedia formats, built from a stream's VideoStreamFormat: the
// body of an AVI video 'strf' chunk and the codec private data of a Matroska "V_MS/VFW/FOURCC" track.
#pragma once

#include <array>
#include <cstdint>

#include "container/stream_formats.h"

struct BitmapInfoHeader {
  uint32_t size = 40;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 1;
  uint16_t bit_count = 0;
  uint32_t compression = 0;  // four-character code, first character in the lowest byte
  uint32_t size_image = 0;
  int32_t x_pels_per_meter = 0;  // carries the display width in pixels
  int32_t y_pels_per_meter = 0;  // carries the display height in pixels
  uint32_t clr_used = 0;
  uint32_t clr_important = 0;
};

inline constexpr size_t kBitmapInfoHeaderBytes = 40;

void BitmapInfoHeader_FromVideoFormat(const VideoStreamFormat* format, BitmapInfoHeader* out);

namespace qva {

// The header as it is stored: little-endian, in field order.
std::array<uint8_t, kBitmapInfoHeaderBytes> SerializeBitmapInfoHeader(const BitmapInfoHeader& header);

}  // namespace qva
