#include "subtitles/bitmap_subtitle_packet.h"

#include <algorithm>
#include <cstring>

namespace qva {
namespace {

constexpr int kMargin = 2;            // background columns on either side of the picture
constexpr int kEmptyBoxSize = 4;      // the picture of a subtitle that draws nothing
constexpr size_t kNibblesPerRun = 5;  // the room checked before each run
constexpr int kLongestRun = 255;

IndexedBitmap WithMargins(const IndexedBitmap& picture) {
  IndexedBitmap out(picture.width + 2 * kMargin, picture.height);
  for (int y = 0; y < picture.height; ++y) {
    std::copy_n(&picture.pixels[static_cast<size_t>(y) * picture.width], picture.width, &out.at(kMargin, y));
  }
  return out;
}

// One pass of run scaling along columns (`vertical`) or rows.
IndexedBitmap ScalePass(const IndexedBitmap& source, int new_width, int new_height, bool vertical) {
  IndexedBitmap target(new_width, new_height);
  const int lines = vertical ? source.width : source.height;
  const int old_length = vertical ? source.height : source.width;
  const int new_length = vertical ? new_height : new_width;
  const auto pixel = [&](int line, int i) { return vertical ? source.at(line, i) : source.at(i, line); };
  for (int line = 0; line < lines; ++line) {
    for (int r = 0; r < old_length;) {
      const uint8_t colour = pixel(line, r);
      int n = 1;
      while (r + n < old_length && pixel(line, r + n) == colour) ++n;
      if (colour != 0) {
        const int64_t from = int64_t{r} * new_length / old_length;
        const int64_t to = int64_t{r + n} * new_length / old_length;
        for (int64_t i = from; i < to; ++i) {
          (vertical ? target.at(line, static_cast<int>(i)) : target.at(static_cast<int>(i), line)) = colour;
        }
      }
      r += n;
    }
  }
  return target;
}

class NibbleWriter {
 public:
  void Put(uint32_t value, int nibbles) {
    for (int i = nibbles - 1; i >= 0; --i) PutNibble((value >> (4 * i)) & 0xF);
  }
  void AlignToByte() {
    if (count_ % 2 != 0) PutNibble(0);
  }
  size_t count() const { return count_; }
  Bytes& bytes() { return bytes_; }

 private:
  void PutNibble(uint32_t nibble) {
    if (count_ % 2 == 0) {
      bytes_.push_back(static_cast<uint8_t>(nibble << 4));
    } else {
      bytes_.back() |= static_cast<uint8_t>(nibble);
    }
    ++count_;
  }
  Bytes bytes_;
  size_t count_ = 0;
};

// One run of `n` pixels of colour `k` (n at most 255), or with `to_row_end` the rest of the row.
void PutRun(NibbleWriter& out, int n, uint8_t k, bool to_row_end) {
  const uint32_t code = to_row_end ? k : (static_cast<uint32_t>(n) << 2) | k;
  if (to_row_end || n >= 64) {
    out.Put(code, 4);
  } else if (n >= 16) {
    out.Put(code, 3);
  } else if (n >= 4) {
    out.Put(code, 2);
  } else {
    out.Put(code, 1);
  }
}

bool EncodeRow(const IndexedBitmap& bitmap, int row, NibbleWriter& out, size_t capacity) {
  for (int x = 0; x < bitmap.width;) {
    const uint8_t colour = bitmap.at(x, row) & 3;
    int n = 1;
    while (x + n < bitmap.width && (bitmap.at(x + n, row) & 3) == colour) ++n;
    const bool reaches_end = x + n == bitmap.width;
    x += n;
    while (n > 0) {
      if (capacity < out.count() + kNibblesPerRun) return false;
      if (n > kLongestRun && reaches_end) {
        PutRun(out, n, colour, true);
        break;
      }
      const int piece = std::min(n, kLongestRun);
      PutRun(out, piece, colour, false);
      n -= piece;
    }
  }
  out.AlignToByte();
  return true;
}

// The fitted picture: scaled to the safe area when it does not fit, with its margins added back.
IndexedBitmap FitToArea(IndexedBitmap picture, int x0, int y0, int x1, int y1) {
  const int w = picture.width;
  const int h = picture.height;
  if (x0 + w <= x1 && y0 + h <= y1) return picture;
  float s = 0;
  if (y0 + h <= y1) {
    s = static_cast<float>(x1 - x0) / static_cast<float>(w);
  } else {
    s = static_cast<float>(y1 - y0) / static_cast<float>(h);
    if (static_cast<int>(static_cast<float>(w) * s) + x0 > x1) s = static_cast<float>(x1 - x0) / static_cast<float>(w);
  }
  int new_height = std::max(0, static_cast<int>(static_cast<float>(h) * s));
  const int new_width = std::max(0, static_cast<int>(static_cast<float>(w) * s));
  if (new_height % 2 != 0) --new_height;
  int inner_width = new_width - 2 * kMargin;
  if (new_width % 2 != 0) --inner_width;
  inner_width = std::max(0, inner_width);
  if (inner_width == 0 || new_height == 0) return WithMargins(IndexedBitmap(inner_width, new_height));
  return WithMargins(ScaleBitmap(picture, inner_width, new_height));
}

}  // namespace

IndexedBitmap CropToVisible(const IndexedBitmap& bitmap) {
  int x_min = bitmap.width, x_max = -1, y_min = bitmap.height, y_max = -1;
  for (int y = 0; y < bitmap.height; ++y) {
    for (int x = 0; x < bitmap.width; ++x) {
      if (bitmap.at(x, y) == 0) continue;
      x_min = std::min(x_min, x), x_max = std::max(x_max, x);
      y_min = std::min(y_min, y), y_max = std::max(y_max, y);
    }
  }
  if (x_max < 0) return IndexedBitmap(kEmptyBoxSize, kEmptyBoxSize);
  int width = x_max - x_min + 1;
  int height = y_max - y_min + 1;
  width -= width % 2;    // an odd last column is dropped
  height -= height % 2;  // and an odd highest row (the top of the picture)
  IndexedBitmap box(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) box.at(x, y) = bitmap.at(x_min + x, y_min + y);
  }
  return box;
}

IndexedBitmap ScaleBitmap(const IndexedBitmap& bitmap, int new_width, int new_height) {
  const bool height_changes = new_height != bitmap.height;
  const bool width_changes = new_width != bitmap.width;
  if (bitmap.width == 0 || bitmap.height == 0) return IndexedBitmap(new_width, new_height);
  if (height_changes && width_changes) {
    return ScalePass(ScalePass(bitmap, bitmap.width, new_height, true), new_width, new_height, false);
  }
  if (height_changes) return ScalePass(bitmap, new_width, new_height, true);
  if (width_changes) return ScalePass(bitmap, new_width, new_height, false);
  return bitmap;
}

std::optional<RunLengthData> EncodeRunLength(const IndexedBitmap& bitmap, size_t capacity_nibbles) {
  NibbleWriter out;
  RunLengthData data;
  // Rows are stored bottom up, so the picture's row 0 is the last stored row.
  for (int field = 0; field < 2; ++field) {
    if (field == 1) data.second_field_offset = static_cast<uint32_t>(out.bytes().size());
    for (int row = bitmap.height - 1 - field; row >= 0; row -= 2) {
      if (!EncodeRow(bitmap, row, out, capacity_nibbles)) return std::nullopt;
    }
  }
  data.bytes = std::move(out.bytes());
  return data;
}

std::optional<BitmapSubtitlePacket> BuildBitmapSubtitlePacket(const IndexedBitmap& bitmap,
                                                              const BitmapSubtitleHeader& header,
                                                              const BitmapSubtitleCanvas& canvas) {
  const SafeAreaPreset& area = canvas.area;
  const int x0 = area.x_min + area.x_min % 2;
  const int y0 = area.y_min;
  const int x1 = area.x_max;
  const int y1 = area.y_max;
  const IndexedBitmap picture = FitToArea(WithMargins(CropToVisible(bitmap)), x0, y0, x1, y1);
  const int w = picture.width;
  const int h = picture.height;

  std::optional<RunLengthData> data = EncodeRunLength(picture, static_cast<size_t>(w) * static_cast<size_t>(h));
  if (!data) return std::nullopt;

  int left = (area.x_max - w + area.x_min) / 2;
  left -= left % 2;
  if (left < x0 && x0 + w < x1) left = x0;
  if (left + w > x1 && x1 - w > x0) left = (x1 - w) - (x1 - w) % 2;
  int top = y1 < h ? 0 : y1 - h;
  top -= top % 2;

  BitmapSubtitlePacket packet;
  packet.reserve(kBitmapSubtitleFixedSize + data->bytes.size());
  Append(packet, AsBytes(std::string_view(header.time_text.data(), header.time_text.size())));
  packet[0] = '[';
  packet[13] = '-';
  packet[26] = ']';
  for (const int value : {w, h, left, top, left + w - 1, top + h - 1}) AppendLe<uint16_t>(packet, value);
  AppendLe<uint16_t>(packet, data->second_field_offset > 0xFFFF ? 0 : data->second_field_offset);
  for (const auto& colour : header.palette) Append(packet, colour);
  if (canvas.transparency) Append(packet, header.transparency);
  Append(packet, data->bytes);
  if (!canvas.transparency) packet.resize(packet.size() + 4, 0);
  return packet;
}

}  // namespace qva
