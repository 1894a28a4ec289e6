// Writes a picture as a PNG file (RFC 2083), so that rendered subtitles can be looked at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qva::test {

// 8-bit RGBA, `width` x `height`, top row first.
void WritePngRgba(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace qva::test
