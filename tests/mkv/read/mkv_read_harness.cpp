/*
 * Reads Matroska files through the module's function table and checks the blocks against ffprobe's
 * packets. A session must be opened first; it then holds one handle until its destructor closes
 * it, and its reads share one buffer. Both sides are reduced to ReadFrame, with the payload kept
 * as size and CRC, so ExpectSameFrames can pair them by position. TopLevel uses neither path: it
 * walks the raw bytes of a file to find where its elements start.
 */
#include "tests/mkv/read/mkv_read_harness.h"

#include <bit>
#include <cmath>
#include <map>

#include <gtest/gtest.h>

#include "container/logging_module.h"
#include "container/query_ids.h"
#include "mkv/read/mkv_read_module.h"
#include "tests/support/files.h"
#include "tests/support/probe.h"
#include "util/memory.h"
#include "util/unicode.h"

namespace qva::test {

// handle_ stays null if nothing was opened. The check is EXPECT because gtest's ASSERT macros
// return from the function and cannot be used in a destructor.
MkvReadSession::~MkvReadSession() {
  if (handle_) {
    EXPECT_EQ(f().CloseContainer(handle_), 0);
  }
}

const ModuleFunctionTable& MkvReadSession::f() const { return *mkv::MkvReadModuleDescriptor()->functions; }

int32_t MkvReadSession::Open(const std::string& path, int32_t title) {
  std::u16string name = Wide(path);
  if (int32_t result = f().OpenContainer(&handle_, name.c_str(), nullptr); result != 0) return result;
  return SelectTitle(title);
}

// The stream count queries carry no title number, so the title is set before them. The first
// failure ends the activation and is returned.
int32_t MkvReadSession::SelectTitle(int32_t title) {
  if (int32_t result = f().SetTitle(handle_, title); result != 0) return result;
  for (BlockType kind : {BlockType::kVideo, BlockType::kAudio, BlockType::kSubtitle}) {
    for (int32_t i = 0, n = Count(kind); i < n; ++i) {
      if (int32_t result = f().SetTitleActiveStream(handle_, int32_t(kind), i, 1); result != 0) return result;
    }
  }
  return 0;
}

int32_t MkvReadSession::Count(BlockType kind) {
  QueryValue value;
  uint32_t qid = kind == BlockType::kVideo   ? QVA_QID_NUM_TITLEMEDIA_VIDEOMEDIA
                 : kind == BlockType::kAudio ? QVA_QID_NUM_TITLEMEDIA_AUDIOMEDIA
                                             : QVA_QID_NUM_TITLEMEDIA_SUBTITLEMEDIA;
  // A failed query counts as no streams, so SelectTitle skips that kind without reporting an
  // error.
  if (Get(qid, value) != 0) return 0;
  return value.data.count;
}

namespace {
ReadFrame FrameOf(const ContainerBlock& block) {
  return {int32_t(block.kind),
          block.stream,
          block.time,
          block.duration,
          (block.flags & kBlockKeyFrame) != 0,
          block.size,
          Crc32(block.data, block.size)};
}
}  // namespace

// A nonzero result leaves the frame untouched. The payload lands in the session's buffer, which
// the next read reuses, so its CRC is taken at once.
int32_t MkvReadSession::Next(ReadFrame& frame) {
  ContainerBlock block{.data = buffer_.data(), .capacity = uint32_t(buffer_.size())};
  int32_t kind = 0, index = 0;
  int32_t result = f().ReadNextBlock(handle_, &kind, &index, &block, 0);
  if (result == 0) frame = FrameOf(block);
  return result;
}

int32_t MkvReadSession::NextOf(BlockType kind, int32_t index, ReadFrame& frame) {
  ContainerBlock block{.data = buffer_.data(), .capacity = uint32_t(buffer_.size())};
  int32_t result = f().ReadNextBlockByStream(handle_, int32_t(kind), index, &block);
  if (result == 0) frame = FrameOf(block);
  return result;
}

// The limit is tested before Next, so no block is read and then dropped when the list is full. In
// that case `end` gets 0; otherwise it gets the nonzero result that stopped the loop.
std::vector<ReadFrame> MkvReadSession::ReadAll(int32_t* end, size_t limit) {
  std::vector<ReadFrame> frames;
  ReadFrame frame;
  int32_t result = 0;
  while (frames.size() < limit && (result = Next(frame)) == 0) frames.push_back(frame);
  if (end) *end = result;
  return frames;
}

std::vector<ReadFrame> MkvReadSession::ReadStream(BlockType kind, int32_t index, int32_t* end, size_t limit) {
  std::vector<ReadFrame> frames;
  ReadFrame frame;
  int32_t result = 0;
  while (frames.size() < limit && (result = NextOf(kind, index, frame)) == 0) frames.push_back(frame);
  if (end) *end = result;
  return frames;
}

int32_t MkvReadSession::Get(uint32_t qid, QueryValue& value, int32_t index) {
  // The low four bits of a query id give its value type, so an id ending in hex 3 sets type 3.
  value.type = uint8_t(qid & 0xF);
  return f().GetInfo(handle_, qid, &value, index);
}

int32_t MkvReadSession::Set(uint32_t qid, QueryValue value, int32_t index) {
  value.type = uint8_t(qid & 0xF);
  return f().SetInfo(handle_, qid, &value, index, nullptr);
}

std::string MkvReadSession::Text(uint32_t qid, int32_t index) {
  QueryValue value;
  if (Get(qid, value, index) != 0 || !value.data.text) return "";
  std::u16string wide(value.data.text);
  // The returned string is the caller's to free; it is copied into `wide` first because the
  // pointer is dead after this.
  utilStrFreeDefault(const_cast<char16_t*>(value.data.text));
  // One UTF-16 unit needs at most 3 bytes of UTF-8, and a surrogate pair needs 4 for its two
  // units. Five units thus get 16 bytes, with the terminator.
  std::string out(wide.size() * 3 + 1, '\0');
  if (utilUtf16ToUtf8(wide.c_str(), out.data(), out.size()) < 0) return "";
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

std::vector<ReadFrame> ProbeFrames(const std::string& path) {
  std::vector<std::pair<int32_t, int32_t>> streams;  // kind, index
  std::map<int32_t, int32_t> counts;
  // Every stream gets an entry, even of another type, because packets refer to streams by position
  // in this list. Video, audio, audio becomes (2,0), (1,0), (1,1).
  for (ProbeRow& row : Probe(path, "stream=codec_type")) {
    const std::string& type = row["codec_type"];
    int32_t kind = type == "video" ? 2 : type == "audio" ? 1 : type == "subtitle" ? 3 : 4;
    streams.push_back({kind, counts[kind]++});
  }
  std::vector<ReadFrame> frames;
  for (const Packet& packet : PacketsInFileOrder(path)) {
    auto [kind, index] = streams.at(size_t(packet.stream));
    // Seconds become 100 ns units: 0.04 s gives 400000. A packet without a pts counts as time 0.
    frames.push_back({kind, index, std::llround(packet.pts.value_or(0) * 1e7), std::llround(packet.duration * 1e7),
                      packet.key, uint32_t(packet.size), packet.crc});
  }
  return frames;
}

std::vector<ReadFrame> OfStream(const std::vector<ReadFrame>& frames, int32_t kind, int32_t index) {
  std::vector<ReadFrame> out;
  for (const ReadFrame& frame : frames) {
    if (frame.kind == kind && frame.index == index) out.push_back(frame);
  }
  return out;
}

std::vector<int64_t> ProbeKeyTimes(const std::string& path) {
  std::vector<int64_t> times;
  for (const ReadFrame& frame : OfStream(ProbeFrames(path), 2, 0)) {
    if (frame.key) times.push_back(frame.time);
  }
  // Packets come in file order, which need not be order of presentation.
  std::sort(times.begin(), times.end());
  return times;
}

void ExpectSameFrames(const std::vector<ReadFrame>& expected, const std::vector<ReadFrame>& actual, bool video_keys) {
  // Equal sizes are required before the loop, which indexes both lists with the same i.
  ASSERT_EQ(actual.size(), expected.size());
  std::map<std::pair<int32_t, int32_t>, size_t> last;  // of each stream
  // Later frames overwrite earlier ones, so each stream ends with the index of its last frame.
  // Kinds 2, 1, 2, 1, all of index 0, leave 2 for video and 3 for audio.
  for (size_t i = 0; i < expected.size(); ++i) last[{expected[i].kind, expected[i].index}] = i;
  for (size_t i = 0; i < expected.size(); ++i) {
    const ReadFrame& e = expected[i];
    const ReadFrame& a = actual[i];
    ASSERT_EQ(a.kind, e.kind) << "frame " << i;
    ASSERT_EQ(a.index, e.index) << "frame " << i;
    EXPECT_EQ(a.size, e.size) << "frame " << i;
    EXPECT_EQ(a.crc, e.crc) << "frame " << i;
    // ffprobe prints times in milliseconds here: compare at that precision.
    EXPECT_NEAR(double(a.time), double(e.time), 5000.0) << "frame " << i;
    if (video_keys || e.kind != 2) {
      EXPECT_EQ(a.key, e.key) << "frame " << i << " kind " << e.kind;
    }
    // A frame duration measured from millisecond block times may be 1 ms off ffprobe's, which cuts it to the
    // millisecond. Not compared: a packet that ffprobe gives no duration, and the last audio frame, which only its
    // codec knows to be short when the file gives it no BlockDuration.
    const bool last_audio = e.kind == 1 && last[{e.kind, e.index}] == i;
    if (e.duration > 0 && !last_audio) {
      EXPECT_NEAR(double(a.duration), double(e.duration), 10000.0) << "frame " << i << " kind " << e.kind;
    }
    // Stops at the first mismatching frame, as one missing or extra block would shift every pair
    // after it.
    if (::testing::Test::HasFailure()) return;
  }
}

std::vector<std::pair<uint64_t, size_t>> TopLevel(const Bytes& file) {
  // Decodes an EBML variable-length number; the leading zero bits of its first byte give the
  // length. Ids keep the marker bit and sizes drop it: 0x42 0x86 as an id is 0x4286, while 0x40
  // 0x02 as a size is 2.
  auto vint = [&](size_t at, size_t& length, bool strip) {
    length = size_t(std::countl_zero(file.at(at))) + 1;
    uint64_t value = strip ? file[at] & (0xFF >> length) : file[at];
    for (size_t i = 1; i < length; ++i) value = value << 8 | file.at(at + i);
    return value;
  };
  std::vector<std::pair<uint64_t, size_t>> elements;
  for (size_t at = 0; at + 8 < file.size();) {
    size_t id_length = 0, size_length = 0;
    uint64_t id = vint(at, id_length, false);
    uint64_t size = vint(at + id_length, size_length, true);
    elements.push_back({id, at});
    // The Segment's size is not skipped, so the walk goes on with its children and lists them
    // beside the outer elements. Any other element is passed over whole.
    at += id_length + size_length + (id == 0x18538067 ? 0 : size);
  }
  return elements;
}

}  // namespace qva::test
