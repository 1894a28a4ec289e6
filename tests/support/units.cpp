/*
 * Cuts a file's bytes into frames or packets, as views into the caller's buffer, which must
 * outlive them.
 */
#include "tests/support/units.h"

#include <stdexcept>

#include "tests/support/probe.h"

namespace qva::test {

std::vector<ByteView> AdtsFrames(const Bytes& file) {
  std::vector<ByteView> frames;
  for (size_t at = 0; at + 7 <= file.size();) {
    // The 13-bit length spans three bytes: low bits 1, then 0x02 and 0x60, give 2048 + 16 + 3 =
    // 2067.
    const size_t length = (size_t(file[at + 3] & 3) << 11) | (size_t(file[at + 4]) << 3) | (file[at + 5] >> 5);
    // Stopping below 7, the header size, also rules out an endless loop on length 0.
    if (length < 7 || at + length > file.size()) break;
    frames.push_back(ByteView(file).subspan(at, length));
    at += length;
  }
  return frames;
}

std::vector<ByteView> ProbedUnits(const std::string& path, const Bytes& file) {
  std::vector<ByteView> units;
  for (const Packet& packet : ProbePackets(path)) {
    if (packet.position < 0 || size_t(packet.position) + packet.size > file.size())
      throw std::runtime_error("ffprobe gave a packet outside " + path);
    units.push_back(ByteView(file).subspan(size_t(packet.position), packet.size));
  }
  return units;
}

}  // namespace qva::test
