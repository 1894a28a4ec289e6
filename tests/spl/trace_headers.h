// What ffmpeg's trace_headers bitstream filter reads from each NAL unit of an H.264 or HEVC stream: the
// independent reference for parsed header fields.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qva::test {

struct TraceUnit {
  std::string title;  // "Sequence Parameter Set", "Slice Header", ...
  // Syntax elements in stream order, with those of the unit's messages (SEI payloads) after their headers.
  std::vector<std::pair<std::string, int64_t>> fields;

  // The last value of an element, if the unit carries it.
  std::optional<int64_t> Find(const std::string& name) const;
  std::vector<int64_t> All(const std::string& name) const;
};

// The NAL units of every packet of the stream at `path`, in stream order (the decoder configuration that
// ffmpeg shows first is left out).
std::vector<TraceUnit> TraceHeaders(const std::string& path);

}  // namespace qva::test
