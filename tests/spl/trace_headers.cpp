/*
 * Runs ffmpeg's trace_headers filter over a stream and turns its log into a list of units with
 * named values. The parser goes through the log line by line: a title is remembered until the next
 * NAL unit header opens a unit, and the fields that follow are added to the newest unit. Find and
 * All then look values up by name.
 */
#include "tests/spl/trace_headers.h"

#include <regex>

#include "tests/support/tools.h"

namespace qva::test {

std::optional<int64_t> TraceUnit::Find(const std::string& name) const {
  std::optional<int64_t> value;
  for (const auto& [field, field_value] : fields)
    if (field == name) value = field_value;
  return value;
}

std::vector<int64_t> TraceUnit::All(const std::string& name) const {
  std::vector<int64_t> values;
  for (const auto& [field, value] : fields)
    if (field == name) values.push_back(value);
  return values;
}

std::vector<TraceUnit> TraceHeaders(const std::string& path) {
  const std::string output = Shell("ffmpeg -hide_banner -i '" + path + "' -c copy -bsf:v trace_headers -f null - 2>&1");
  // Matches a field line of bit position, name, bits and value, such as "3 nal_ref_idc 11 = 3",
  // and captures the name and the value.
  static const std::regex kField(R"(^\d+\s+(\S+)\s+[01]+\s+=\s+(-?\d+)$)");
  std::vector<TraceUnit> units;
  bool in_packets = false;
  std::string title;
  for (const std::string& raw : Split(output)) {
    const size_t tag = raw.find("] ");
    // The output also holds ffmpeg's own messages, as stderr is merged in.
    if (!raw.starts_with("[trace_headers") || tag == std::string::npos) continue;
    const std::string line = raw.substr(tag + 2);
    if (line.starts_with("Packet:")) {
      in_packets = true;
      continue;
    }
    // Passes over the decoder configuration, which is logged before the first packet.
    if (!in_packets) continue;
    std::smatch match;
    if (std::regex_match(line, match, kField)) {
      // A unit begins with the NAL unit header; other titles (SEI messages) continue the unit before them.
      if (match[1] == "forbidden_zero_bit") units.push_back({title, {}});
      if (!units.empty()) units.back().fields.emplace_back(match[1], std::stoll(match[2]));
    } else if (!line.empty() && !std::isdigit(static_cast<unsigned char>(line[0])) && line[0] != ' ') {
      title = line;
    }
  }
  return units;
}

}  // namespace qva::test
