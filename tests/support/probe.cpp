/*
 * Runs ffprobe and ffmpeg through Shell and turns their text output into rows, packets, checksums
 * and times. Probe parses ffprobe's bracketed records, ProbePackets converts those rows to typed
 * packets, and PacketsInFileOrder sorts the result. The two decoded-frame functions read the same
 * framemd5 text from FrameLines, one for its checksums and the other for its times. A tool that
 * fails surfaces as Shell's exception, so an empty result means that the tool succeeded and listed
 * nothing.
 */
#include "tests/support/probe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tests/support/tools.h"

namespace qva::test {
namespace {

// Absent values and ffprobe's "N/A" both become nullopt. Other text has to start with a number,
// because std::stod throws when it does not.
std::optional<double> Number(const std::string& text) {
  if (text.empty() || text == "N/A") return std::nullopt;
  return std::stod(text);
}

// ffmpeg's framemd5 lines of one decoded stream: "#tb 0: num/den" gives the time base of the lines after it,
// "0, dts, pts, duration, size, checksum".
std::vector<std::string> FrameLines(const std::string& path, const std::string& stream,
                                    const std::string& input_options) {
  // Passthrough keeps each decoded frame with its own timestamp; a constant-rate mode could repeat
  // or drop frames and so change the count.
  return Split(Shell("ffmpeg -v error " + input_options + " -i '" + path + "' -map 0:" + stream +
                     " -fps_mode passthrough -f framemd5 -"));
}

}  // namespace

std::vector<ProbeRow> Probe(const std::string& path, const std::string& entries, const std::string& options) {
  const std::string output = Shell("ffprobe -v error " + options + " -show_entries " + entries + " '" + path + "'");
  std::vector<ProbeRow> rows;
  int depth = 0;  // side data nests inside its record
  for (const std::string& line : Split(output)) {
    // The closing form is tested first because "[/" also starts with '['.
    if (line.starts_with("[/")) {
      --depth;
    } else if (line.starts_with('[')) {
      // Only a section opened at depth 0 starts a row. A nested one raises the depth to 2, so its
      // key=value lines are skipped.
      if (depth++ == 0) rows.emplace_back();
    } else if (const size_t equals = line.find('='); equals != std::string::npos && depth == 1) {
      // The split is at the first '=', so a value may itself contain that sign.
      rows.back()[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  return rows;
}

std::vector<Packet> ProbePackets(const std::string& path, const std::string& options) {
  std::vector<Packet> packets;
  for (ProbeRow& row : Probe(path, "packet=stream_index,pts_time,dts_time,duration_time,pos,size,flags,data_hash",
                             options + " -show_data_hash crc32")) {
    // operator[] adds an empty string for a field that ffprobe left out, which reads as no hash. A
    // hash such as "CRC32:0000002a" is parsed from after the colon as hexadecimal, here 42.
    const std::string& hash = row["data_hash"];
    packets.push_back({
        .stream = std::stoi(row["stream_index"]),
        .pts = Number(row["pts_time"]),
        .dts = Number(row["dts_time"]),
        .duration = Number(row["duration_time"]).value_or(0),
        .position = static_cast<int64_t>(Number(row["pos"]).value_or(-1)),
        .size = std::stoul(row["size"]),
        .key = row["flags"].starts_with('K'),
        .crc = hash.empty() ? 0 : static_cast<uint32_t>(std::stoul(hash.substr(hash.find(':') + 1), nullptr, 16)),
    });
  }
  return packets;
}

std::vector<Packet> PacketsInFileOrder(const std::string& path) {
  std::vector<Packet> packets = ProbePackets(path);
  // The sort is stable so that packets with equal positions keep ffprobe's order. Packets without
  // a position carry -1 and come first.
  std::stable_sort(packets.begin(), packets.end(),
                   [](const Packet& a, const Packet& b) { return a.position < b.position; });
  return packets;
}

std::vector<std::string> DecodedFrames(const std::string& path, const std::string& stream,
                                       const std::string& input_options) {
  std::vector<std::string> checksums;
  for (const std::string& line : FrameLines(path, stream, input_options)) {
    if (!line.starts_with('#')) checksums.push_back(line.substr(line.rfind(' ') + 1));
  }
  return checksums;
}

std::vector<double> DecodedFrameTimes(const std::string& path, const std::string& stream,
                                      const std::string& input_options) {
  std::vector<double> times;
  double tick = 0;
  for (const std::string& line : FrameLines(path, stream, input_options)) {
    long long numerator = 0, denominator = 0, dts = 0, pts = 0;
    // The time base line comes before the frames, so the tick is known by then: "#tb 0: 1/25"
    // followed by a pts of 3 gives 0.12 seconds.
    if (std::sscanf(line.c_str(), "#tb 0: %lld/%lld", &numerator, &denominator) == 2 && denominator > 0)
      tick = double(numerator) / double(denominator);
    else if (!line.starts_with('#') && std::sscanf(line.c_str(), "0, %lld, %lld,", &dts, &pts) == 2)
      times.push_back(std::round(double(pts) * tick * 1e6) / 1e6);  // to the microsecond
  }
  return times;
}

}  // namespace qva::test
