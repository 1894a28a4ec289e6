// The subtitle packets that ffprobe finds in a text subtitle file: the reference for the readers' times and texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qva::test {

struct ProbedCue {
  uint64_t start = 0;     // 100-ns units
  uint64_t duration = 0;  // 100-ns units
  std::string text;       // the packet's bytes
};

std::vector<ProbedCue> ProbeCues(const std::string& path);

// A UTF-8 text as UTF-16 bytes of either byte order, after the byte-order mark.
std::string Utf16Bytes(const std::string& utf8, bool big_endian);

}  // namespace qva::test
