#include "tests/mkv/write/mkv_write_harness.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "container/query_ids.h"
#include "mkv/write/mkv_write_module.h"
#include "tests/support/files.h"
#include "tests/support/tools.h"

namespace qva::test {
namespace {

// The bytes of an ffprobe hex dump line "00000000: 0000 02ac ...  ascii".
void AppendDumpLine(const std::string& line, Bytes& out) {
  const std::string hex = line.substr(10, 40);
  for (size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
}

bool IsDumpLine(const std::string& line) { return line.size() > 10 && line[8] == ':' && line[9] == ' '; }

int64_t To100ns(const std::string& seconds) { return std::llround(std::stod(seconds) * 1e7); }

}  // namespace

std::vector<SourcePacket> SourcePackets(const std::string& path, const std::string& select) {
  const std::string output = Shell("ffprobe -v error " + select + " -show_packets -show_data '" + path + "'");
  std::vector<SourcePacket> packets;
  bool in_data = false;
  for (const std::string& line : Split(output)) {
    if (line == "[PACKET]") {
      packets.emplace_back();
      in_data = false;
    } else if (line == "data=") {
      in_data = true;
    } else if (in_data && IsDumpLine(line)) {
      AppendDumpLine(line, packets.back().data);
    } else if (line.starts_with("stream_index=")) {
      packets.back().stream = std::stoi(line.substr(13));
    } else if (line.starts_with("pts_time=") && line != "pts_time=N/A") {
      packets.back().time = To100ns(line.substr(9));
    } else if (line.starts_with("duration_time=") && line != "duration_time=N/A") {
      packets.back().duration = To100ns(line.substr(14));
    } else if (line.starts_with("flags=")) {
      packets.back().key = line[6] == 'K';
    }
  }
  return packets;
}

Bytes SourceExtradata(const std::string& path, const std::string& stream) {
  const std::string output =
      Shell("ffprobe -v error -select_streams " + stream + " -show_streams -show_data '" + path + "'");
  Bytes bytes;
  bool in_data = false;
  for (const std::string& line : Split(output)) {
    if (line == "extradata=")
      in_data = true;
    else if (in_data && IsDumpLine(line))
      AppendDumpLine(line, bytes);
    else if (in_data)
      break;
  }
  return bytes;
}

std::vector<Bytes> WrittenPayloads(const std::string& path, const std::string& stream) {
  std::vector<Bytes> payloads;
  for (SourcePacket& packet : SourcePackets(path, "-select_streams " + stream))
    payloads.push_back(std::move(packet.data));
  return payloads;
}

MkvWriteSession::MkvWriteSession() : table_(*mkv::MkvWriteModuleDescriptor()->functions) {}

MkvWriteSession::~MkvWriteSession() { (void)Close(); }

int32_t MkvWriteSession::Create(const std::string& path) {
  return table_.CreateContainer(&handle_, Wide(path).c_str(), nullptr);
}

int32_t MkvWriteSession::CreateOnStream(bufstream_tt* stream) {
  return table_.CreateContainerOnStream(&handle_, stream, nullptr);
}

int32_t MkvWriteSession::AddTitle() {
  int32_t count = 0;
  const int32_t result = table_.AddTitle(handle_, &count);
  if (result != 0) return result;
  return table_.SetTitle(handle_, count - 1) == 0 ? count - 1 : -100;
}

int32_t MkvWriteSession::AddStream(BlockType kind, const void* format) {
  int32_t index = -1;
  return table_.AddStream(handle_, static_cast<int32_t>(kind), format, &index);
}

int32_t MkvWriteSession::Set(uint32_t qid, QueryValue value, int32_t index, QueryValue* answer) {
  value.type = qid & 0xF;
  return table_.SetInfo(handle_, qid, &value, index, answer);
}

int32_t MkvWriteSession::SetBytes(uint32_t qid, ByteView bytes, int32_t index) {
  QueryValue value{.size = static_cast<uint32_t>(bytes.size())};
  value.data.pointer = const_cast<uint8_t*>(bytes.data());
  return Set(qid, value, index);
}

int32_t MkvWriteSession::SetText(uint32_t qid, const char16_t* text, int32_t index) {
  QueryValue value{};
  value.data.text = text;
  return Set(qid, value, index);
}

int32_t MkvWriteSession::SetFlag(uint32_t qid, uint8_t flag, int32_t index) {
  QueryValue value{};
  value.data.flag = flag;
  return Set(qid, value, index);
}

int32_t MkvWriteSession::Write(BlockType kind, int32_t index, const SourcePacket& packet) {
  ContainerBlock block{.data = const_cast<uint8_t*>(packet.data.data()),
                       .size = static_cast<uint32_t>(packet.data.size()),
                       .capacity = static_cast<uint32_t>(packet.data.size()),
                       .flags = packet.key ? kBlockKeyFrame : 0u,
                       .time = packet.time,
                       .duration = packet.duration};
  return table_.WriteNextBlock(handle_, static_cast<int32_t>(kind), index, &block);
}

int32_t MkvWriteSession::Close() {
  if (handle_ == nullptr) return 0;
  const int32_t result = table_.CloseContainer(handle_);
  handle_ = nullptr;
  return result;
}

VideoStreamFormat VideoFormat(const char* compression, uint32_t width, uint32_t height, uint32_t rate, uint32_t scale) {
  return {.rate = rate,
          .scale = scale,
          .width = width,
          .height = height,
          .bit_count = 24,
          .compression = FourCc(compression),
          .image_size = width * height * 3};
}

AudioStreamFormat AudioFormat(uint16_t format_tag, uint32_t sample_rate, uint16_t channels, ByteView config) {
  AudioStreamFormat format{.format_tag = format_tag,
                           .channels = channels,
                           .sample_rate = sample_rate,
                           .block_align = 1,
                           .bits_per_sample = 16};
  format.extra_size = static_cast<uint16_t>(std::min(config.size(), sizeof format.extra));
  std::copy_n(config.begin(), format.extra_size, format.extra);
  return format;
}

}  // namespace qva::test
