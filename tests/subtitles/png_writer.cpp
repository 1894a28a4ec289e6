/*
 * Builds a whole PNG in memory, the signature and then the IHDR, IDAT and IEND chunks, and writes
 * it to disk in one call.
 */
#include "tests/subtitles/png_writer.h"

#include <stdexcept>

#include <zlib.h>

#include "tests/support/files.h"
#include "util/byte_order.h"

namespace qva::test {
namespace {

void AppendChunk(Bytes& png, const char* type, const Bytes& data) {
  AppendBe<uint32_t>(png, static_cast<uint32_t>(data.size()));
  // The checksum covers the type and the data but not the length, so its start is noted after the
  // length is appended.
  const size_t type_at = png.size();
  Append(png, AsBytes(std::string_view(type, 4)));
  Append(png, data);
  const uLong crc = crc32(0, png.data() + type_at, static_cast<uInt>(png.size() - type_at));
  AppendBe<uint32_t>(png, static_cast<uint32_t>(crc));
}

}  // namespace

void WritePngRgba(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
  Bytes header;
  AppendBe<uint32_t>(header, width);
  AppendBe<uint32_t>(header, height);
  Append(header, Bytes{8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
  Bytes raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter type None
    // The caller must supply at least width * height * 4 bytes.
    const auto row = rgba.begin() + static_cast<ptrdiff_t>(y) * width * 4;
    raw.insert(raw.end(), row, row + width * 4);
  }
  // compress takes the buffer's capacity in packed_size and replaces it with the length used,
  // hence the resize afterwards.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(packed_size);
  if (compress(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) {
    throw std::runtime_error("zlib failed");
  }
  packed.resize(packed_size);
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "IDAT", packed);
  AppendChunk(png, "IEND", {});
  WriteFile(path, png);
}

}  // namespace qva::test
