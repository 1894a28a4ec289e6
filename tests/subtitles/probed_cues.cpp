/*
 * Lists a file's packets with ffprobe, one text line each, and parses them into cues; it also
 * spells text as UTF-16 bytes.
 */
#include "tests/subtitles/probed_cues.h"

#include <cmath>
#include <sstream>

#include "tests/support/tools.h"
#include "util/unicode.h"

namespace qva::test {

std::vector<ProbedCue> ProbeCues(const std::string& path) {
  // One line per packet: start, duration, payload in hexadecimal (columns 10 to 49 of ffprobe's hex dump).
  const std::string listing = JsonQuery(
      "ffprobe -v error -show_packets -show_data -of json '" + path + "'",
      "'\\n'.join(p['pts_time'] + ' ' + p['duration_time'] + ' ' + ''.join(l[10:50].replace(' ', '') for l in "
      "p['data'].split('\\n') if l) for p in d['packets'])");
  std::vector<ProbedCue> cues;
  for (const std::string& line : Split(listing)) {
    std::istringstream fields(line);
    double start = 0, duration = 0;
    std::string hex;
    fields >> start >> duration >> hex;
    // Seconds become 100-ns units, 1.5 giving 15,000,000; rounding keeps a fraction that a double
    // holds slightly low from losing a unit.
    ProbedCue cue{.start = static_cast<uint64_t>(std::llround(start * 1e7)),
                  .duration = static_cast<uint64_t>(std::llround(duration * 1e7))};
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      cue.text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    cues.push_back(std::move(cue));
  }
  return cues;
}

std::string Utf16Bytes(const std::string& utf8, bool big_endian) {
  std::string bytes;
  for (const char16_t unit : ToUtf16(utf8)) {
    // Splitting by shifts makes the result independent of the host's byte order: 'A' gives 00 41
    // big-endian and 41 00 little-endian.
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += big_endian ? high : low;
    bytes += big_endian ? low : high;
  }
  return bytes;
}

}  // namespace qva::test
