/*
 * Turns packet bytes back into rows of colour indices. DecodePacket reads the little-endian
 * fields, then decodes the even rows from the start of the run data and the odd rows from the
 * second field's offset. DecodeRow expands one row at a time from a NibbleReader that keeps its
 * place from row to row. The first bad row stops the work and leaves well_formed false.
 */
#include "tests/subtitles/packet_decoder.h"

#include <algorithm>

namespace qva::test {
namespace {

class NibbleReader {
 public:
  NibbleReader(ByteView data, size_t byte_offset) : data_(data), position_(2 * byte_offset) {}
  bool Next(uint32_t* nibble) {
    if (position_ / 2 >= data_.size()) return false;
    const uint8_t byte = data_[position_ / 2];
    *nibble = position_ % 2 == 0 ? byte >> 4 : byte & 0xF;
    ++position_;
    return true;
  }
  bool aligned() const { return position_ % 2 == 0; }
  size_t byte_position() const { return position_ / 2; }

 private:
  ByteView data_;
  size_t position_;
};

// One row: runs of (n, colour), n = 0 meaning the rest of the row.
bool DecodeRow(NibbleReader& in, int width, uint8_t* row) {
  int x = 0;
  while (x < width) {
    uint32_t value = 0, nibble = 0;
    int nibbles = 0;
    // A run takes 1 to 4 nibbles: the code's leading zero bits tell how many.
    do {
      if (!in.Next(&nibble)) return false;
      value = (value << 4) | nibble;
      ++nibbles;
    } while (nibbles < 4 && value < (1u << (2 * nibbles)));
    // The low two bits are the colour, the rest the length. Nibbles 0, 4, 3 give 0, 4 and 67
    // against limits 4, 16 and 64, so the third ends the run: 16 pixels of colour 3.
    const int n = static_cast<int>(value >> 2);
    const uint8_t colour = value & 3;
    const int count = n == 0 ? width - x : n;
    // A run that would cross the row's end is refused before anything is written.
    if (x + count > width) return false;
    std::fill_n(row + x, count, colour);
    x += count;
  }
  // A row ends on a byte boundary, padded with a zero nibble.
  if (!in.aligned()) {
    uint32_t pad = 0;
    if (!in.Next(&pad) || pad != 0) return false;
  }
  return true;
}

}  // namespace

int DecodedPacket::Count(uint8_t colour) const {
  return static_cast<int>(std::count(pixels.begin(), pixels.end(), colour));
}

DecodedPacket DecodePacket(ByteView packet, bool with_transparency) {
  DecodedPacket out;
  if (packet.size() < 57) return out;
  out.time_text.assign(reinterpret_cast<const char*>(packet.data()), 27);
  const uint8_t* p = packet.data();
  out.width = LoadLe<uint16_t>(p + 27);
  out.height = LoadLe<uint16_t>(p + 29);
  out.left = LoadLe<uint16_t>(p + 31);
  out.top = LoadLe<uint16_t>(p + 33);
  out.right = LoadLe<uint16_t>(p + 35);
  out.bottom = LoadLe<uint16_t>(p + 37);
  out.second_field_offset = LoadLe<uint16_t>(p + 39);
  for (int i = 0; i < 4; ++i) std::copy_n(p + 41 + 3 * i, 3, out.palette[i].begin());
  size_t data_start = 53;
  // Without transparency the packet's last four bytes are not run data, so they are cut off here.
  size_t data_end = packet.size() - 4;
  if (with_transparency) {
    out.transparency.emplace();
    std::copy_n(p + 53, 4, out.transparency->begin());
    data_start = 57;
    data_end = packet.size();
  }
  const ByteView data = packet.subspan(data_start, data_end - data_start);
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
  bool good = true;
  for (int field = 0; field < 2 && good; ++field) {
    NibbleReader in(data, field == 0 ? 0 : out.second_field_offset);
    for (int y = field; y < out.height && good; y += 2) {
      good = DecodeRow(in, out.width, &out.pixels[static_cast<size_t>(y) * out.width]);
    }
    // Each field must use up its bytes exactly: the first stops where the second begins, the
    // second at the end of the data.
    if (field == 0 && out.height > 1) good = good && in.byte_position() == out.second_field_offset;
    if (field == 1) good = good && in.byte_position() == data.size();
  }
  out.well_formed = good;
  return out;
}

}  // namespace qva::test
