// The presentation order of a video stream two ways: from the picture order counts that a parser finds, and
// from the order in which ffmpeg presents the frames of ffprobe's packets.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/probe.h"

namespace qva::test {

// The decoding-order indexes of `pictures` sorted by period (which each IDR picture begins) and order count.
template <class Picture>
std::vector<size_t> PresentationOrder(const std::vector<Picture>& pictures) {
  std::vector<size_t> order(pictures.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return std::pair(pictures[a].period, pictures[a].order) < std::pair(pictures[b].period, pictures[b].order);
  });
  return order;
}

// The decoding-order indexes of `packets`, ffprobe's packets of `path`, in the order ffmpeg presents their frames.
inline std::vector<size_t> PresentedPackets(const std::string& path, const std::vector<Packet>& packets) {
  std::map<int64_t, size_t> packet_at;  // packet position -> index in decoding order
  for (size_t i = 0; i < packets.size(); ++i) packet_at[packets[i].position] = i;
  std::vector<size_t> shown;
  for (ProbeRow& row : Probe(path, "frame=pkt_pos")) shown.push_back(packet_at.at(std::stoll(row["pkt_pos"])));
  return shown;
}

}  // namespace qva::test
