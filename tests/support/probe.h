// What ffprobe and ffmpeg find in a file: the independent reference for packets, times and decoded frames.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qva::test {

using ProbeRow = std::map<std::string, std::string>;

// One row per record of "ffprobe <options> -show_entries <entries>", for example entries "stream=width,height".
std::vector<ProbeRow> Probe(const std::string& path, const std::string& entries, const std::string& options = "");

struct Packet {
  int stream = 0;
  std::optional<double> pts;  // seconds, as are the next two
  std::optional<double> dts;
  double duration = 0;
  int64_t position = -1;
  size_t size = 0;
  bool key = false;
  uint32_t crc = 0;  // CRC-32 of the payload; compare with Crc32() of util/crc32.h
};

// The packets in file order. `options` go before the input, for example "-select_streams a:0".
std::vector<Packet> ProbePackets(const std::string& path, const std::string& options = "");

// The packets in the order of their positions in the file. ffprobe hands them out as its demuxer queues them,
// which for an indexed or interleaved file may be by time; packets at one position (the frames of a lace) keep
// their order.
std::vector<Packet> PacketsInFileOrder(const std::string& path);

// One checksum per decoded frame of a stream ("v:0", "a:1"), in presentation order.
std::vector<std::string> DecodedFrames(const std::string& path, const std::string& stream,
                                       const std::string& input_options = "");

// The presentation time (seconds) of each decoded frame of a stream, in presentation order.
std::vector<double> DecodedFrameTimes(const std::string& path, const std::string& stream,
                                      const std::string& input_options = "");

}  // namespace qva::test
