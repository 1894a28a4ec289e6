// Bitmap subtitle packets: one subtitle as a four-colour picture with its display times and position, in the packet
// layout of the format family's bitmap subtitle streams ("QVSB"). A rendered bitmap is cropped to its visible
// pixels, shrunk when it does not fit the canvas's safe area, placed centred near the bottom of that area and coded
// with a 2-bit run-length code in two interlaced fields.
//
// Packet layout (16-bit fields little-endian):
//   0  27 bytes  "[HH:MM:SS.mmm-HH:MM:SS.mmm]", no terminator
//   27 width, 29 height, 31 left, 33 top, 35 right, 37 bottom (each 16 bits, inclusive edges)
//   39 byte offset of the second field's run-length data within the data (0 when above 65,535)
//   41 palette: four colours of red, green, blue
//   53 transparency of colours 0 to 3 (only for canvases that carry it)
//   53 or 57: run-length data, first field (rows 0, 2, 4 ... from the top), then the second field
// A packet without transparency bytes ends with four zero bytes, so every packet is 57 + n bytes long.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "util/byte_order.h"

namespace qva {

// One colour index (0 to 3, 0 background) per pixel. Rows are kept from the bottom of the picture up: row 0 is the
// bottom row, as the renderer hands them over.
struct IndexedBitmap {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width x height, row by row

  IndexedBitmap() = default;
  IndexedBitmap(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h)) {}
  uint8_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
};

// The area of a canvas in which a subtitle may lie (inclusive limits).
struct SafeAreaPreset {
  int x_min;
  int y_min;
  int x_max;
  int y_max;
};

struct BitmapSubtitleCanvas {
  int width;
  int height;
  SafeAreaPreset area;
  bool transparency;  // whether packets carry the four transparency bytes
};
inline constexpr BitmapSubtitleCanvas kCanvas640x480 = {640, 480, {44, 24, 595, 455}, false};
inline constexpr BitmapSubtitleCanvas kCanvas960x720 = {960, 720, {64, 48, 895, 671}, true};
inline constexpr BitmapSubtitleCanvas kCanvas1440x1080 = {1440, 1080, {0, 64, 1439, 1023}, true};

inline constexpr size_t kBitmapSubtitleTimeTextSize = 27;
inline constexpr size_t kBitmapSubtitleFixedSize = 57;

struct BitmapSubtitleHeader {
  std::array<char, kBitmapSubtitleTimeTextSize> time_text{};
  std::array<std::array<uint8_t, 3>, 4> palette{};  // red, green, blue of colours 0 to 3
  std::array<uint8_t, 4> transparency{};            // used on canvases that carry it
};

// A finished packet's bytes, laid out as above; its length is a u32 (it may exceed 65,535 bytes).
using BitmapSubtitlePacket = Bytes;

// The packet for `bitmap` on `canvas`; none when the run-length data would be larger than the picture's nibbles.
// Throws std::bad_alloc.
[[nodiscard]] std::optional<BitmapSubtitlePacket> BuildBitmapSubtitlePacket(const IndexedBitmap& bitmap,
                                                                            const BitmapSubtitleHeader& header,
                                                                            const BitmapSubtitleCanvas& canvas);

// The steps, for tests.
[[nodiscard]] IndexedBitmap CropToVisible(const IndexedBitmap& bitmap);
// Run scaling: a run of n pixels at r becomes the pixels from r x new / old up to (r + n) x new / old, so that
// neighbouring runs still meet; background is not copied (the target starts as background).
[[nodiscard]] IndexedBitmap ScaleBitmap(const IndexedBitmap& bitmap, int new_width, int new_height);

struct RunLengthData {
  Bytes bytes;
  uint32_t second_field_offset = 0;
};
// None when the data would need more than `capacity_nibbles` (checked with room for one more run).
[[nodiscard]] std::optional<RunLengthData> EncodeRunLength(const IndexedBitmap& bitmap, size_t capacity_nibbles);

}  // namespace qva
