// Drives the Matroska writer through its module function table, with blocks cut from ffmpeg-made files.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "container/module_interface.h"
#include "container/stream_formats.h"
#include "util/byte_order.h"

namespace qva::test {

// One packet of a source file as ffprobe reports it: the payload and its times in 100-ns units.
struct SourcePacket {
  int stream = 0;
  int64_t time = 0;
  int64_t duration = 0;
  bool key = false;
  Bytes data;
};

// The packets of the selected streams ("-select_streams a:0"), in file order.
std::vector<SourcePacket> SourcePackets(const std::string& path, const std::string& select = "");
// The decoder configuration ffprobe shows for a stream ("v:0").
Bytes SourceExtradata(const std::string& path, const std::string& stream);

// The payload of every packet of a stream of the written file, in order.
std::vector<Bytes> WrittenPayloads(const std::string& path, const std::string& stream);

class MkvWriteSession {
 public:
  MkvWriteSession();
  ~MkvWriteSession();
  MkvWriteSession(const MkvWriteSession&) = delete;
  MkvWriteSession& operator=(const MkvWriteSession&) = delete;

  const ModuleFunctionTable& table() const { return table_; }
  ModuleHandle handle() const { return handle_; }

  [[nodiscard]] int32_t Create(const std::string& path);
  [[nodiscard]] int32_t CreateOnStream(bufstream_tt* stream);
  // 0-based title index on success.
  [[nodiscard]] int32_t AddTitle();
  [[nodiscard]] int32_t SetTitle(int32_t index) { return table_.SetTitle(handle_, index); }
  [[nodiscard]] int32_t AddStream(BlockType kind, const void* format);
  [[nodiscard]] int32_t Set(uint32_t qid, QueryValue value, int32_t index = 0, QueryValue* answer = nullptr);
  [[nodiscard]] int32_t SetBytes(uint32_t qid, ByteView bytes, int32_t index = 0);
  [[nodiscard]] int32_t SetText(uint32_t qid, const char16_t* text, int32_t index = 0);
  [[nodiscard]] int32_t SetFlag(uint32_t qid, uint8_t flag, int32_t index = 0);
  [[nodiscard]] int32_t Write(BlockType kind, int32_t index, const SourcePacket& packet);
  [[nodiscard]] int32_t Finish() { return table_.FinishTitle(handle_); }
  [[nodiscard]] int32_t Close();

 private:
  const ModuleFunctionTable& table_;
  ModuleHandle handle_ = nullptr;
};

VideoStreamFormat VideoFormat(const char* compression, uint32_t width = 176, uint32_t height = 144, uint32_t rate = 25,
                              uint32_t scale = 1);
AudioStreamFormat AudioFormat(uint16_t format_tag, uint32_t sample_rate, uint16_t channels, ByteView config = {});

SubtitleStreamFormat SubtitleFormat(const char* compression);

// One track of a title: its format record and, when not empty, the codec private data and the lace record
// (QVA_QID_LACEINFO: u32 lacing mode, one byte of frames per lace) set after AddStream.
struct TrackSpec {
  std::variant<VideoStreamFormat, AudioStreamFormat, SubtitleStreamFormat> format;
  Bytes codec_private;
  Bytes lacing;
};
BlockType KindOf(const TrackSpec& track);

// Adds a title with the tracks, writes every packet (packet.stream indexes `tracks`) and finishes the title.
// 0, or the first failing result.
[[nodiscard]] int32_t MuxTitle(MkvWriteSession& session, const std::vector<TrackSpec>& tracks,
                               const std::vector<SourcePacket>& packets);
// The whole file: create, one title, close.
[[nodiscard]] int32_t MuxFile(const std::string& path, const std::vector<TrackSpec>& tracks,
                              const std::vector<SourcePacket>& packets);

// Packets of several sources merged by start time; the packets of source i get stream i.
std::vector<SourcePacket> Interleaved(std::vector<std::vector<SourcePacket>> sources);
// The packets with their times moved by `offset` (100-ns units).
std::vector<SourcePacket> Shifted(std::vector<SourcePacket> packets, int64_t offset);

}  // namespace qva::test
