// What the AVI writer tests share: host output streams that keep, drop or refuse bytes, a walker over the RIFF tree
// of an output, elementary frames cut from encoder output, and a driver for a write module's function table.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "container/module_interface.h"
#include "container/stream_formats.h"
#include "util/bufstream.h"
#include "util/byte_order.h"

namespace qva::test {

// A seekable host output stream. It keeps the bytes below `keep_below` and, of the rest, every write below 512 KiB
// (headers, sizes, indexes, but not large blocks); it takes only `capacity` bytes in all and refuses seeks once
// `refuse_seeks` is set.
class HostOutput {
 public:
  HostOutput();
  bufstream_tt* stream() { return &stream_; }
  const Bytes& bytes() const { return bytes_; }
  uint64_t end() const { return end_; }
  // The bytes at `at` whether kept whole or as a small write; empty when not kept.
  std::optional<Bytes> At(uint64_t at, size_t count) const;

  uint64_t keep_below = UINT64_MAX;
  uint64_t capacity = UINT64_MAX;
  bool refuse_seeks = false;

 private:
  static uint32_t Transfer(bufstream_tt* stream, uint8_t* data, uint32_t n);
  static uint32_t Message(bufstream_tt* stream, uint32_t arg, uint32_t id, void* data, uint32_t size);

  bufstream_tt stream_{};
  Bytes bytes_;
  std::map<uint64_t, Bytes> small_writes_;
  uint64_t position_ = 0;
  uint64_t end_ = 0;
  uint64_t taken_ = 0;
};

struct RiffNode {
  uint32_t code = 0;
  uint32_t list_type = 0;  // lists only
  uint64_t position = 0;
  uint32_t size = 0;
  std::vector<RiffNode> children;
  bool is_list() const;
  const RiffNode* Find(std::string_view code_or_type) const;  // first child with that code or list type
  std::vector<const RiffNode*> All(std::string_view code_or_type) const;
  ByteView Data(const Bytes& file) const;  // the data after the chunk header
};

// The top-level RIFFs of an output, walked by their sizes; false in `ok` when a size overruns its parent.
struct RiffTree {
  std::vector<RiffNode> riffs;
  bool ok = true;
};
RiffTree WalkRiff(const Bytes& file);
std::string CodeText(uint32_t code);

// Checks every idx1 entry and every OpenDML index entry of the title whose RIFF 'AVI ' starts at `riff_position`,
// against the chunk it names. Returns a text per fault and counts the entries checked.
struct IndexCheck {
  std::vector<std::string> faults;
  size_t idx1_entries = 0;
  size_t odml_entries = 0;
};
IndexCheck CheckIndexes(const Bytes& file, uint64_t riff_position = 0);

// The packets that ffprobe finds in an elementary-stream file, as separate frames.
struct Frame {
  Bytes data;
  bool key = true;
};
std::vector<Frame> Frames(const std::string& path);

struct Block {
  BlockType kind;
  int32_t index;
  Bytes data;
  uint32_t flags = kBlockKeyFrame;
};

// Drives one module: create on a file or on a host stream, add streams, write blocks, finish, close.
class ModuleDriver {
 public:
  explicit ModuleDriver(const ModuleDescriptor* module) : table_(*module->functions) {}
  ~ModuleDriver();
  const ModuleFunctionTable& table() const { return table_; }
  ModuleHandle handle() const { return handle_; }

  int32_t CreateOnFile(const std::string& path);
  int32_t CreateOnHost(HostOutput& host);
  int32_t OpenReadWrite(const std::string& path);
  int32_t AddTitle();
  int32_t AddVideo(const VideoStreamFormat& format);
  int32_t AddAudio(const AudioStreamFormat& format);
  int32_t AddSubtitle(const SubtitleStreamFormat& format);
  int32_t SetU32(uint32_t qid, uint32_t value);
  int32_t SetText(uint32_t qid, const std::u16string& text);
  int32_t SetName(BlockType kind, int32_t index, const StreamNameProp& name);
  int32_t Write(const Block& block);
  // Writes the blocks in order and stops at the first failure.
  int32_t WriteAll(const std::vector<Block>& blocks);
  int32_t FinishTitle();
  int32_t Close();

 private:
  const ModuleFunctionTable& table_;
  ModuleHandle handle_ = nullptr;
};

// Creates `path` and writes one finished title of a single 64x64 video frame; the container stays open.
int32_t WriteOneFrameTitle(ModuleDriver& writer, const std::string& path);

// Stream records as the engine builds them.
VideoStreamFormat Mpeg4Video(uint32_t width, uint32_t height, uint32_t rate = 25, uint32_t scale = 1);
AudioStreamFormat Ac3Audio(uint32_t bit_rate = 192000);
AudioStreamFormat Mp3Audio(uint32_t sample_rate);
AudioStreamFormat AacAudio(uint32_t sample_rate, uint16_t channels);
SubtitleStreamFormat BitmapSubtitles();
// Constant-rate audio of a tag that ffmpeg does not know, so that it hands out every chunk as a packet of its own.
AudioStreamFormat OpaqueAudio();

// Interleaves per-stream block lists by time, video first at equal times. `seconds_per_block` per list.
std::vector<Block> Interleave(const std::vector<std::vector<Block>>& streams,
                              const std::vector<double>& seconds_per_block);

}  // namespace qva::test
