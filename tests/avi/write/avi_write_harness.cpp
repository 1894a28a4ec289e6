/*
 * Produces AVI output for the writer tests and checks it afterwards. The two callbacks of a host
 * stream find their HostOutput through `impl` and share its position, furthest end and count of
 * accepted bytes. ModuleDriver sends calls through a module's function table with one handle,
 * which a create or open call must fill before titles, streams and blocks can follow. The finished
 * bytes are parsed into a tree of RiffNodes, and the index check uses that tree to follow entries
 * back to the chunks they name. The remaining functions supply stream records and blocks merged by
 * time.
 */
#include "tests/avi/write/avi_write_harness.h"

#include <algorithm>
#include <cstring>

#include "container/query_ids.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"

namespace qva::test {
namespace {

constexpr uint32_t kHostFailure = 0xFFFFFFFF;
// Compared with <=, so a write of exactly 524288 bytes is still kept.
constexpr size_t kSmallWrite = 512 * 1024;

HostOutput& Self(bufstream_tt* stream) { return *static_cast<HostOutput*>(stream->impl); }

uint32_t Code(std::string_view text) { return FourCc(text); }

}  // namespace

// The stream points back at this object, so a HostOutput must stay where it was constructed: a
// copy would carry an `impl` that still names the original.
HostOutput::HostOutput() {
  stream_.transfer = &HostOutput::Transfer;
  stream_.message = &HostOutput::Message;
  stream_.impl = this;
}

// Returns the number of bytes accepted, which falls short of `n` once the capacity runs out; that
// is how a test plays a full disk.
uint32_t HostOutput::Transfer(bufstream_tt* stream, uint8_t* data, uint32_t n) {
  HostOutput& self = Self(stream);
  // With a capacity of 100 and 90 taken, a write of 20 gets 10. The inner min keeps the
  // subtraction from wrapping when a test lowers `capacity` below what was already taken.
  const uint32_t take =
      static_cast<uint32_t>(std::min<uint64_t>(n, self.capacity - std::min(self.capacity, self.taken_)));
  // Counts rewrites as well, so going back to patch a header also uses up capacity.
  self.taken_ += take;
  const uint64_t at = self.position_;
  if (at < self.keep_below) {
    // A write that crosses the limit is cut there: with `keep_below` 1000, 20 bytes at 990 keep
    // 10, and the other 10 are not stored as a small write either.
    const uint64_t kept = std::min<uint64_t>(take, self.keep_below - at);
    // Only ever grows, so patching an early header leaves the later bytes in place.
    if (self.bytes_.size() < at + kept) self.bytes_.resize(at + kept);
    std::memcpy(self.bytes_.data() + at, data, kept);
  } else if (take <= kSmallWrite) {
    // A rewrite of a header keeps the bytes that followed it in the first write.
    Bytes& kept = self.small_writes_[at];
    if (kept.size() < take) kept.resize(take);
    std::memcpy(kept.data(), data, take);
  }
  // Advances by the accepted count even when the bytes were not kept, so offsets stay true for
  // outputs too large to hold in memory.
  self.position_ += take;
  self.end_ = std::max(self.end_, self.position_);
  return take;
}

// `data` is an 8-byte value used both ways: a seek reads its offset from it, and both messages
// leave the resulting position there.
uint32_t HostOutput::Message(bufstream_tt* stream, uint32_t arg, uint32_t id, void* data, uint32_t size) {
  HostOutput& self = Self(stream);
  if (size != 8 || data == nullptr) return kHostFailure;
  int64_t value = 0;
  std::memcpy(&value, data, 8);
  if (id == BSMSG_TELL) {
    value = static_cast<int64_t>(self.position_);
  } else if (id == BSMSG_SEEK) {
    if (self.refuse_seeks) return kHostFailure;
    // `arg` selects the origin: 0 the start, 1 the current position, 2 the end. Larger values also
    // land on the end here but are refused by the next check before the base is used.
    const int64_t base = arg == 0   ? 0
                         : arg == 1 ? static_cast<int64_t>(self.position_)
                                    : static_cast<int64_t>(self.end_);
    if (arg > 2 || base + value < 0) return kHostFailure;
    // May lie beyond `end_`, which moves only when bytes are written.
    self.position_ = static_cast<uint64_t>(base + value);
    value = static_cast<int64_t>(self.position_);
  } else {
    return kHostFailure;
  }
  std::memcpy(data, &value, 8);
  return 0;
}

std::optional<Bytes> HostOutput::At(uint64_t at, size_t count) const {
  // Needs the whole range in `bytes_`; a range that crosses its end falls through to the small
  // writes.
  if (at + count <= bytes_.size()) return Bytes(bytes_.begin() + at, bytes_.begin() + at + count);
  // The last write that began at or before `at`, when it covers the range.
  auto found = small_writes_.upper_bound(at);
  if (found == small_writes_.begin()) return std::nullopt;
  --found;
  // For a write of 100 bytes at 1000, a request for 20 bytes at 1040 skips 40 and fits. Only the
  // nearest start is tried, so a range that spans two writes comes back empty even when both were
  // kept.
  const uint64_t skip = at - found->first;
  if (skip + count > found->second.size()) return std::nullopt;
  return Bytes(found->second.begin() + skip, found->second.begin() + skip + count);
}

// These are the codes whose data opens with a four-byte list type and then holds chunks;
// WalkChildren descends into no others.
bool RiffNode::is_list() const { return code == Code("RIFF") || code == Code("LIST") || code == Code("MRIF"); }

// Searches direct children only, so reaching an 'indx' takes three steps: hdrl, strl, indx. The
// pointer leads into `children` and lasts no longer than the tree.
const RiffNode* RiffNode::Find(std::string_view text) const {
  for (const RiffNode& child : children)
    if (child.code == Code(text) || (child.is_list() && child.list_type == Code(text))) return &child;
  return nullptr;
}

std::vector<const RiffNode*> RiffNode::All(std::string_view text) const {
  std::vector<const RiffNode*> found;
  for (const RiffNode& child : children)
    if (child.code == Code(text) || (child.is_list() && child.list_type == Code(text))) found.push_back(&child);
  return found;
}

// `file` must be the bytes the tree was walked from, since a node stores only offsets. For a list
// the view starts with the list type.
ByteView RiffNode::Data(const Bytes& file) const { return ByteView(file).subspan(position + 8, size); }

// Takes the lowest byte first, matching the little-endian load: 0x20495641 gives "AVI ".
std::string CodeText(uint32_t code) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) text[i] = static_cast<char>(code >> (8 * i));
  return text;
}

namespace {

// Parses the chunks in [begin, end) and appends them to `out` in file order. `end` must not exceed
// the file size, because the loads are not checked against it; WalkRiff ensures this and each
// nested call stays inside its parent.
bool WalkChildren(const Bytes& file, uint64_t begin, uint64_t end, std::vector<RiffNode>& out) {
  uint64_t at = begin;
  while (at + 8 <= end) {
    RiffNode node{
        .code = LoadLe<uint32_t>(file.data() + at), .position = at, .size = LoadLe<uint32_t>(file.data() + at + 4)};
    // Added in 64 bits, so a size near 4 GiB cannot wrap around and pass the bounds check.
    const uint64_t data_end = at + 8 + node.size;
    if (data_end > end) return false;
    if (node.is_list()) {
      if (node.size < 4) return false;
      node.list_type = LoadLe<uint32_t>(file.data() + at + 8);
      if (!WalkChildren(file, at + 12, data_end, node.children)) return false;
    }
    out.push_back(std::move(node));
    // Chunks start on even offsets and the size field leaves out the pad: a 21-byte chunk is
    // followed by one extra byte.
    at = data_end + (node.size & 1);
  }
  // One past the end is accepted for a last chunk of odd size whose parent did not count the pad.
  // One to seven leftover bytes fail.
  return at == end || at == end + 1;
}

}  // namespace

RiffTree WalkRiff(const Bytes& file) {
  RiffTree tree;
  // Zero bytes after the last RIFF (the fill behind a replaced, shorter RIFF 'META') end the walk.
  size_t end = file.size();
  while (end > 0 && file[end - 1] == 0) --end;
  uint64_t walked = 0;
  for (uint64_t at = 0; at + 8 <= file.size() && at < end;) {
    walked = at + 8 + LoadLe<uint32_t>(file.data() + at + 4);
    // Without a usable size there is no next RIFF to go to, so the walk stops; a fault inside a
    // RIFF only clears `ok` and the walk goes on.
    if (walked > file.size()) {
      tree.ok = false;
      return tree;
    }
    // The range spans exactly one top-level chunk, so a successful call adds one node.
    if (!WalkChildren(file, at, walked, tree.riffs)) tree.ok = false;
    at = walked;
  }
  // Non-zero bytes too few to form another chunk header leave `walked` short of `end`. It may also
  // exceed `end`, when the trimmed zeros belonged to the last RIFF.
  tree.ok = tree.ok && walked >= end;
  return tree;
}

// Gathers faults instead of stopping at the first. An entry is counted even when its check fails,
// so a test should look at the counts too: a file without indexes gives no index faults.
IndexCheck CheckIndexes(const Bytes& file, uint64_t riff_position) {
  IndexCheck check;
  const auto fault = [&](const std::string& text) { check.faults.push_back(text); };
  const auto chunk_at = [&](uint64_t at, uint32_t id, uint32_t size, const std::string& what) {
    if (at + 8 > file.size()) return fault(what + ": chunk past the end");
    if (LoadLe<uint32_t>(file.data() + at) != id) return fault(what + ": wrong chunk id at " + std::to_string(at));
    if (LoadLe<uint32_t>(file.data() + at + 4) != size) return fault(what + ": wrong size at " + std::to_string(at));
  };
  const RiffTree tree = WalkRiff(file);
  if (!tree.ok) fault("RIFF tree does not walk");
  const RiffNode* first = nullptr;
  for (const RiffNode& riff : tree.riffs)
    if (riff.position == riff_position) first = &riff;
  if (first == nullptr) {
    fault("no RIFF at the position");
    return check;
  }
  const RiffNode* movi = first->Find("movi");
  if (movi == nullptr) fault("no movi");
  for (const char* idx1_code : {"idx1", "1idx"}) {
    const RiffNode* idx1 = first->Find(idx1_code);
    if (idx1 == nullptr || movi == nullptr) continue;
    const ByteView entries = idx1->Data(file);
    for (size_t i = 0; i + 16 <= entries.size(); i += 16, ++check.idx1_entries) {
      // Offsets count from the list type of 'movi', 8 bytes into the list: with 'movi' at 2000,
      // the first chunk at 2012 has offset 4.
      chunk_at(movi->position + 8 + LoadLe<uint32_t>(entries.data() + i + 8), LoadLe<uint32_t>(entries.data() + i),
               LoadLe<uint32_t>(entries.data() + i + 12), "idx1 entry " + std::to_string(i / 16));
    }
  }
  const RiffNode* hdrl = first->Find("hdrl");
  if (hdrl == nullptr) return check;
  // `index` begins after the chunk header: entry count at 4, chunk id at 8, 64-bit base at 12, and
  // 8-byte entries from 24.
  const auto check_std_index = [&](ByteView index, const std::string& what) {
    const uint32_t used = LoadLe<uint32_t>(index.data() + 4);
    const uint32_t id = LoadLe<uint32_t>(index.data() + 8);
    const uint64_t base = LoadLe<uint64_t>(index.data() + 12);
    // The 64-bit product keeps a huge count from wrapping past this check.
    if (index.size() < 24 + 8ull * used) return fault(what + ": entries overrun");
    for (uint32_t i = 0; i < used; ++i, ++check.odml_entries) {
      const uint32_t offset = LoadLe<uint32_t>(index.data() + 24 + 8 * i);
      // OpenDML uses the top bit of the size to mark a frame that is not a key frame, so it is
      // masked off before comparing.
      const uint32_t size = LoadLe<uint32_t>(index.data() + 28 + 8 * i) & 0x7FFFFFFF;
      // Standard index offsets point at chunk data, and the header lies 8 bytes earlier: base 4096
      // and offset 12 lead to 4100.
      chunk_at(base + offset - 8, id, size, what + " entry " + std::to_string(i));
    }
  };
  for (const RiffNode* strl : hdrl->All("strl")) {
    const RiffNode* indx = strl->Find("indx");
    if (indx == nullptr) continue;
    const ByteView data = indx->Data(file);
    // Byte 3 is the index type. 1 means that 'indx' lists chunks itself; otherwise it is read as a
    // super index of 16-byte entries that locate standard indexes.
    if (data[3] == 1) {
      check_std_index(data, "strl standard index");
      continue;
    }
    const uint32_t used = LoadLe<uint32_t>(data.data() + 4);
    for (uint32_t i = 0; i < used; ++i) {
      const uint64_t at = LoadLe<uint64_t>(data.data() + 24 + 16 * i);
      const uint32_t size = LoadLe<uint32_t>(data.data() + 32 + 16 * i);
      // 32 is the 8-byte chunk header plus the 24 fixed bytes that check_std_index reads without
      // asking.
      if (at + size > file.size() || size < 32) {
        fault("super index entry past the end");
        continue;
      }
      // A super index entry counts the chunk header in its size, while the chunk's own size field
      // does not.
      if (LoadLe<uint32_t>(file.data() + at + 4) + 8 != size) fault("super index entry size");
      check_std_index(ByteView(file).subspan(at + 8, size - 8), "standard index at " + std::to_string(at));
    }
  }
  return check;
}

std::vector<Frame> Frames(const std::string& path) {
  const Bytes file = ReadFile(path);
  std::vector<Frame> frames;
  for (const Packet& packet : ProbePackets(path)) {
    // Packets without a position, or reaching past the file, are skipped, so the result can be
    // shorter than the packet list.
    if (packet.position < 0 || packet.position + packet.size > file.size()) continue;
    frames.push_back({Bytes(file.begin() + packet.position, file.begin() + packet.position + packet.size), packet.key});
  }
  return frames;
}

// Closes the container when a failed assertion leaves a test early, dropping the result; a test
// that needs the result calls Close itself.
ModuleDriver::~ModuleDriver() {
  if (handle_ != nullptr) (void)Close();
}

int32_t ModuleDriver::CreateOnFile(const std::string& path) {
  const std::u16string name = Wide(path);
  return table_.CreateContainer(&handle_, name.c_str(), nullptr);
}

int32_t ModuleDriver::CreateOnHost(HostOutput& host) {
  return table_.CreateContainerOnStream(&handle_, host.stream(), nullptr);
}

int32_t ModuleDriver::OpenReadWrite(const std::string& path) {
  const std::u16string name = Wide(path);
  return table_.OpenContainerReadWrite(&handle_, name.c_str(), nullptr);
}

int32_t ModuleDriver::AddTitle() {
  int32_t id = -1;
  if (const int32_t result = table_.AddTitle(handle_, &id); result != 0) return result;
  return table_.SetTitle(handle_, 0);
}

int32_t ModuleDriver::AddVideo(const VideoStreamFormat& format) {
  int32_t index = -1;
  return table_.AddStream(handle_, int32_t(BlockType::kVideo), &format, &index);
}
int32_t ModuleDriver::AddAudio(const AudioStreamFormat& format) {
  int32_t index = -1;
  return table_.AddStream(handle_, int32_t(BlockType::kAudio), &format, &index);
}
int32_t ModuleDriver::AddSubtitle(const SubtitleStreamFormat& format) {
  int32_t index = -1;
  return table_.AddStream(handle_, int32_t(BlockType::kSubtitle), &format, &index);
}

// The low four bits of a query id give the type of its value, here and in the other setters.
int32_t ModuleDriver::SetU32(uint32_t qid, uint32_t value) {
  QueryValue query{.type = uint8_t(qid & 0xF), .size = 4};
  query.data.u32 = value;
  return table_.SetInfo(handle_, qid, &query, 0, nullptr);
}

int32_t ModuleDriver::SetText(uint32_t qid, const std::u16string& text) {
  // The size is in UTF-16 units without the terminator, not in bytes.
  QueryValue query{.type = uint8_t(qid & 0xF), .size = static_cast<uint32_t>(text.size())};
  query.data.text = text.c_str();
  return table_.SetInfo(handle_, qid, &query, 0, nullptr);
}

int32_t ModuleDriver::SetName(BlockType kind, int32_t index, const StreamNameProp& name) {
  const uint32_t qid = kind == BlockType::kVideo   ? QVA_QID_SET_VID_STREAMNAME_PROP
                       : kind == BlockType::kAudio ? QVA_QID_SET_AUD_STREAMNAME_PROP
                                                   : QVA_QID_SET_SUB_STREAMNAME_PROP;
  QueryValue query{.type = uint8_t(qid & 0xF), .size = sizeof name};
  query.data.pointer = const_cast<StreamNameProp*>(&name);
  return table_.SetInfo(handle_, qid, &query, index, nullptr);
}

int32_t ModuleDriver::Write(const Block& block) {
  ContainerBlock record{.data = const_cast<uint8_t*>(block.data.data()),
                        .size = static_cast<uint32_t>(block.data.size()),
                        .capacity = static_cast<uint32_t>(block.data.size()),
                        .flags = block.flags,
                        .kind = uint32_t(block.kind)};
  return table_.WriteNextBlock(handle_, int32_t(block.kind), block.index, &record);
}

int32_t ModuleDriver::WriteAll(const std::vector<Block>& blocks) {
  for (const Block& block : blocks)
    if (const int32_t result = Write(block); result != 0) return result;
  return 0;
}

int32_t ModuleDriver::FinishTitle() { return table_.FinishTitle(handle_); }

// Each step runs only while the result is 0, so the first failing code is returned.
int32_t WriteOneFrameTitle(ModuleDriver& writer, const std::string& path) {
  int32_t result = writer.CreateOnFile(path);
  if (result == 0) result = writer.AddTitle();
  if (result == 0) result = writer.AddVideo(Mpeg4Video(64, 64));
  if (result == 0) result = writer.Write({BlockType::kVideo, 0, Noise(100)});
  return result == 0 ? writer.FinishTitle() : result;
}

int32_t ModuleDriver::Close() {
  const int32_t result = table_.CloseContainer(handle_);
  // Cleared even when closing fails, so the destructor does not close a second time.
  handle_ = nullptr;
  return result;
}

VideoStreamFormat Mpeg4Video(uint32_t width, uint32_t height, uint32_t rate, uint32_t scale) {
  return VideoStreamFormat{.rate = rate,
                           .scale = scale,
                           .width = width,
                           .height = height,
                           .bit_count = 24,
                           .handler = FourCc("QV50"),
                           .compression = FourCc("QV50"),
                           .image_size = width * height * 3};
}

AudioStreamFormat Ac3Audio(uint32_t bit_rate) {
  return AudioStreamFormat{
      .format_tag = 0x2000, .channels = 2, .sample_rate = 48000, .bytes_per_second = bit_rate / 8, .block_align = 1};
}

AudioStreamFormat Mp3Audio(uint32_t sample_rate) {
  return AudioStreamFormat{
      .format_tag = 0x55, .channels = 2, .sample_rate = sample_rate, .bytes_per_second = 16000, .block_align = 1};
}

AudioStreamFormat AacAudio(uint32_t sample_rate, uint16_t channels) {
  AudioStreamFormat format{.format_tag = 0xFF,
                           .channels = channels,
                           .sample_rate = sample_rate,
                           .bytes_per_second = 48000,
                           .block_align = 1,
                           .extra_size = 2};
  // AudioSpecificConfig (ISO/IEC 14496-3 1.6.2.1): AAC LC, the frequency index, the channel configuration.
  const uint32_t rates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};
  // `sample_rate` must be in the table; another rate would give 12, one past the last entry.
  const uint32_t index = static_cast<uint32_t>(std::find(std::begin(rates), std::end(rates), sample_rate) - rates);
  // For 48000 Hz stereo: 2 << 11 | 3 << 7 | 2 << 3 = 0x1190, stored high byte first as 11 90.
  const uint16_t config = static_cast<uint16_t>((2u << 11) | (index << 7) | ((channels == 6 ? 6u : channels) << 3));
  format.extra[0] = static_cast<uint8_t>(config >> 8);
  format.extra[1] = static_cast<uint8_t>(config);
  return format;
}

AudioStreamFormat OpaqueAudio() {
  AudioStreamFormat format = Ac3Audio();
  format.format_tag = 0x7777;
  return format;
}

SubtitleStreamFormat BitmapSubtitles() {
  return SubtitleStreamFormat{
      .rate = 25, .scale = 1, .width = 640, .height = 480, .bit_count = 2, .compression = FourCc("QVSB")};
}

// `seconds` needs one entry per list, and a block's time is its position in the list times that
// entry. Steps of 0.04 and 0.032 s give the order A B B A B A for lists A and B.
std::vector<Block> Interleave(const std::vector<std::vector<Block>>& streams, const std::vector<double>& seconds) {
  std::vector<Block> out;
  std::vector<size_t> next(streams.size(), 0);
  while (true) {
    int best = -1;
    double best_time = 0;
    for (size_t s = 0; s < streams.size(); ++s) {
      if (next[s] >= streams[s].size()) continue;
      const double time = next[s] * seconds[s];
      // The margin keeps rounding errors from deciding between equal times, so the earlier list
      // wins a tie.
      if (best < 0 || time < best_time - 1e-9) {
        best = static_cast<int>(s);
        best_time = time;
      }
    }
    if (best < 0) return out;
    out.push_back(streams[best][next[best]++]);
  }
}

}  // namespace qva::test
