/*
 * Turns ffprobe's text output into packets and feeds them to the Matroska writer through its
 * module function table. A session owns one container handle, which creation fills in and every
 * later call passes on. The order is create, add a title, add streams with their private data,
 * write packets, finish the title, close. MuxTitle and MuxFile run that order and stop at the
 * first failure, while tests that need something in between drive the session themselves.
 */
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
  // The hex part starts after the eight-digit offset, colon and space, and fills 40 columns: eight
  // groups of four digits, each with a space. Cutting there keeps the ASCII column from being read
  // as hex. IsDumpLine must hold first, or substr could throw on a short line.
  const std::string hex = line.substr(10, 40);
  for (size_t i = 0; i + 1 < hex.size();) {
    // Spaces part the groups and also pad a short last line, so "02ac " gives 0x02 and 0xac and
    // the rest is skipped.
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
}

bool IsDumpLine(const std::string& line) { return line.size() > 10 && line[8] == ':' && line[9] == ' '; }

// Rounds instead of truncating, so a product just under a whole number does not lose a unit:
// "0.040000" becomes 400'000.
int64_t To100ns(const std::string& seconds) { return std::llround(std::stod(seconds) * 1e7); }

}  // namespace

// Reads the output line by line; [PACKET] opens a new entry and the lines after it fill the last
// one. Fields that ffprobe leaves out keep their defaults.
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
      // N/A is filtered out above because stod would throw on it; such a packet keeps time 0.
      packets.back().time = To100ns(line.substr(9));
    } else if (line.starts_with("duration_time=") && line != "duration_time=N/A") {
      packets.back().duration = To100ns(line.substr(14));
    } else if (line.starts_with("flags=")) {
      packets.back().key = line[6] == 'K';
    }
  }
  return packets;
}

// Stops at the first line after the dump that is not part of it. A stream without extradata gives
// empty bytes.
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

// Closes the container when a test leaves early. After an explicit Close the handle is null and
// this does nothing.
MkvWriteSession::~MkvWriteSession() { (void)Close(); }

int32_t MkvWriteSession::Create(const std::string& path) {
  return table_.CreateContainer(&handle_, Wide(path).c_str(), nullptr);
}

int32_t MkvWriteSession::CreateOnStream(bufstream_tt* stream) {
  return table_.CreateContainerOnStream(&handle_, stream, nullptr);
}

// The table reports a count, so the first title gives 1 and becomes index 0. The new title is also
// selected; -100 is the harness's own code for a failure to do so.
int32_t MkvWriteSession::AddTitle() {
  int32_t count = 0;
  const int32_t result = table_.AddTitle(handle_, &count);
  if (result != 0) return result;
  return table_.SetTitle(handle_, count - 1) == 0 ? count - 1 : -100;
}

// The index the writer answers is dropped, so callers count the streams of each kind themselves.
int32_t MkvWriteSession::AddStream(BlockType kind, const void* format) {
  int32_t index = -1;
  return table_.AddStream(handle_, static_cast<int32_t>(kind), format, &index);
}

int32_t MkvWriteSession::Set(uint32_t qid, QueryValue value, int32_t index, QueryValue* answer) {
  // The low four bits of a query id give its value type, so callers fill in just the data. The
  // value is a copy and the caller's record stays as it was.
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

// The index counts within the kind, not over all tracks. The block points at the packet's own
// bytes, so the packet must outlive the call.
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
  // Cleared even when closing failed, so that the handle is never closed twice; a second Close
  // answers 0.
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
  // A config longer than the record's extra field is cut to fit, and extra_size gives the length
  // kept.
  format.extra_size = static_cast<uint16_t>(std::min(config.size(), sizeof format.extra));
  std::copy_n(config.begin(), format.extra_size, format.extra);
  return format;
}

SubtitleStreamFormat SubtitleFormat(const char* compression) {
  return {.scale = 10'000'000, .compression = FourCc(compression)};
}

BlockType KindOf(const TrackSpec& track) {
  // Relies on the order of the alternatives in TrackSpec::format; reordering them would still
  // compile but give the wrong kinds.
  switch (track.format.index()) {
    case 0: return BlockType::kVideo;
    case 1: return BlockType::kAudio;
    default: return BlockType::kSubtitle;
  }
}

int32_t MuxTitle(MkvWriteSession& session, const std::vector<TrackSpec>& tracks,
                 const std::vector<SourcePacket>& packets) {
  // A later title has an index above 0, so only negative results count as failure here.
  if (const int32_t title = session.AddTitle(); title < 0) return title;
  std::vector<int32_t> index_in_kind;
  int32_t counts[4] = {};
  for (const TrackSpec& track : tracks) {
    const BlockType kind = KindOf(track);
    // Yields the address of the record inside the track, not of a copy, so it stays valid for
    // AddStream.
    const void* format = std::visit([](const auto& record) -> const void* { return &record; }, track.format);
    if (const int32_t result = session.AddStream(kind, format); result != 0) return result;
    // Maps a track's position to its index within its kind: video, audio, audio gives 0, 0, 1, so
    // a packet of stream 2 goes to audio 1.
    index_in_kind.push_back(counts[int(kind)]++);
    if (!track.lacing.empty()) {
      if (const int32_t result = session.SetBytes(QVA_QID_LACEINFO, track.lacing, index_in_kind.back())) return result;
    }
    if (track.codec_private.empty()) continue;
    const uint32_t qid = kind == BlockType::kVideo   ? QVA_QID_VIDEO_CODEC_PRIVATE_DATA
                         : kind == BlockType::kAudio ? QVA_QID_AUDIO_CODEC_PRIVATE_DATA
                                                     : QVA_QID_SUBTITLE_CODEC_PRIVATE_DATA;
    if (const int32_t result = session.SetBytes(qid, track.codec_private, index_in_kind.back()); result != 0) {
      return result;
    }
  }
  for (const SourcePacket& packet : packets) {
    // Checked before either vector is indexed. Packets ahead of the bad one have already been
    // written.
    if (packet.stream < 0 || size_t(packet.stream) >= tracks.size()) return -100;
    const size_t stream = size_t(packet.stream);
    if (const int32_t result = session.Write(KindOf(tracks[stream]), index_in_kind[stream], packet); result != 0) {
      return result;
    }
  }
  return session.Finish();
}

int32_t MuxFile(const std::string& path, const std::vector<TrackSpec>& tracks,
                const std::vector<SourcePacket>& packets) {
  // On an early return the destructor closes the container, and the caller still gets the first
  // failure.
  MkvWriteSession session;
  if (const int32_t result = session.Create(path); result != 0) return result;
  if (const int32_t result = MuxTitle(session, tracks, packets); result != 0) return result;
  return session.Close();
}

std::vector<SourcePacket> Interleaved(std::vector<std::vector<SourcePacket>> sources) {
  // Decode order within a stream is kept: each packet is sorted by the latest start time of its stream so far,
  // which never decreases.
  std::vector<std::pair<int64_t, SourcePacket>> keyed;
  for (size_t i = 0; i < sources.size(); ++i) {
    int64_t latest = INT64_MIN;
    for (SourcePacket& packet : sources[i]) {
      packet.stream = static_cast<int>(i);
      // With reordered frames at 0, 120, 40 and 80 ms the keys become 0, 120, 120, 120, so sorting
      // cannot pull the third packet ahead of the second.
      latest = std::max(latest, packet.time);
      keyed.emplace_back(latest, std::move(packet));
    }
  }
  // The sort must be stable: equal keys within a stream keep decode order, and between sources the
  // lower index goes first.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<SourcePacket> all;
  for (auto& [key, packet] : keyed) all.push_back(std::move(packet));
  return all;
}

std::vector<SourcePacket> Shifted(std::vector<SourcePacket> packets, int64_t offset) {
  for (SourcePacket& packet : packets) packet.time += offset;
  return packets;
}

}  // namespace qva::test
