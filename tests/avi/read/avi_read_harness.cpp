/*
 * Drives the read module's function table the way a host does and turns what it delivers into
 * records that can be set against ffprobe's packets. Open stores the handle that every later call
 * passes on, Select picks a title and activates its streams, and the two read methods then run
 * Collect over the driver's one buffer. Payloads survive only as checksums, because the next block
 * overwrites them. ExpectedBlocks builds the same records from the packets, and Compare pairs both
 * lists by position.
 */
#include "tests/avi/read/avi_read_harness.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "avi/read/avi_read_module.h"
#include "container/logging_module.h"
#include "container/query_ids.h"
#include "tests/support/files.h"

namespace qva::test {
namespace {

// ExpectedBlocks leaves this value at 0 and Compare judges payloads by CRC, so hashes are
// meaningful only between two reads made by the driver.
uint64_t Hash(const uint8_t* data, uint32_t size) {
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (uint32_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
  return hash;
}

// A 32-bit request can reach 4 GiB; the cap keeps a wild size from making the test allocate that
// much.
constexpr uint32_t kLargestGrowth = 256u << 20;

// The host buffer behind the blocks, which grows to what the reader asks for.
struct GrowingBuffer {
  // Both refer to members of the driver, so growth and the peak outlast a single read call.
  std::vector<uint8_t>& bytes;
  uint64_t& peak_request;
};

int32_t Grow(void* context, ContainerBlock* block, uint32_t needed) {
  auto& buffer = *static_cast<GrowingBuffer*>(context);
  // Recorded before the refusal below, so that a refused size still shows up in the peak.
  buffer.peak_request = std::max<uint64_t>(buffer.peak_request, needed);
  if (needed > kLargestGrowth) return -1;
  // Never shrinks: after a request for 5000 bytes, one for 300 leaves 5000. Resizing may move the
  // storage, so the block needs the new pointer as well as the new capacity.
  buffer.bytes.resize(std::max<size_t>(buffer.bytes.size(), needed));
  block->data = buffer.bytes.data();
  block->capacity = uint32_t(buffer.bytes.size());
  return 0;
}

// The non-empty blocks that `read` puts into `buffer`, until it answers non-zero (kept in `last`) or `limit`
// blocks are kept. With `growth`, the block asks it for more room.
template <class Read>
std::vector<ReadBlock> Collect(std::vector<uint8_t>& buffer, GrowingBuffer* growth, size_t limit, int32_t& last,
                               Read read) {
  std::vector<ReadBlock> blocks;
  while (blocks.size() < limit) {
    // Built anew for each read, since Grow may have moved or enlarged the buffer during the one
    // before.
    ContainerBlock block{.data = buffer.data(),
                         .capacity = uint32_t(buffer.size()),
                         .grow = growth != nullptr ? Grow : nullptr,
                         .grow_context = growth};
    int32_t kind = 0, index = 0;
    last = read(block, kind, index);
    if (last != 0) break;
    // Empty blocks do not count towards the limit, just as ExpectedBlocks drops empty packets.
    // When the limit ends the loop, `last` holds the 0 of the last successful read.
    if (block.size > 0)
      blocks.push_back({kind, index, block.size, block.time, (block.flags & kBlockKeyFrame) != 0,
                        Hash(block.data, block.size), Crc32(block.data, block.size)});
  }
  return blocks;
}

}  // namespace

// 4 MiB holds the largest frames of the ffmpeg tests without growing: 1024x768 in yuv420p takes
// 1,179,648 bytes.
AviReadDriver::AviReadDriver() : table_(*AviReadModuleDescriptor()->functions), buffer_(4 << 20) {}

AviReadDriver::~AviReadDriver() {
  if (handle_ != nullptr) table_.CloseContainer(handle_);
}

int32_t AviReadDriver::Open(const std::string& path) {
  const std::u16string name = Wide(path);
  return table_.OpenContainer(&handle_, name.c_str(), nullptr);
}

// A failed query gives -1, which makes the loops in Select run zero times.
int32_t AviReadDriver::Count(uint32_t qid) {
  QueryValue value;
  const int32_t result = table_.GetInfo(handle_, qid, &value, 0);
  return result != 0 ? -1 : value.data.count;
}

int32_t AviReadDriver::Set(uint32_t qid, uint32_t value) {
  QueryValue v;
  v.data.u32 = value;
  return table_.SetInfo(handle_, qid, &v, 0, nullptr);
}

int32_t AviReadDriver::Select(int32_t title) {
  const int32_t result = table_.SetTitle(handle_, title);
  // Only negative codes are failures. A positive one such as 0x40000002, for a file with no index,
  // still activates the streams and is returned to the caller.
  if (result < 0) return result;
  if (Count(QVA_QID_NUM_TITLEMEDIA_VIDEOMEDIA) > 0) table_.SetTitleActiveStream(handle_, 2, 0, 1);
  for (int32_t i = 0; i < Count(QVA_QID_NUM_TITLEMEDIA_AUDIOMEDIA); ++i) table_.SetTitleActiveStream(handle_, 1, i, 1);
  for (int32_t i = 0; i < Count(QVA_QID_NUM_TITLEMEDIA_SUBTITLEMEDIA); ++i)
    table_.SetTitleActiveStream(handle_, 3, i, 1);
  return result;
}

void AviReadDriver::GrowOnRequest() {
  grows_ = true;
  // With 16 bytes to start from, almost any real block has to go through Grow.
  buffer_.assign(16, 0);
}

// Continues from the handle's current position, so a limited read followed by an unlimited one
// yields the rest.
std::vector<ReadBlock> AviReadDriver::ReadAll(size_t limit) {
  GrowingBuffer growth{buffer_, peak_request};
  return Collect(buffer_, grows_ ? &growth : nullptr, limit, last,
                 [&](ContainerBlock& block, int32_t& kind, int32_t& index) {
                   return table_.ReadNextBlock(handle_, &kind, &index, &block, 0);
                 });
}

std::vector<ReadBlock> AviReadDriver::ReadStream(int32_t kind, int32_t index, size_t limit) {
  GrowingBuffer growth{buffer_, peak_request};
  return Collect(buffer_, grows_ ? &growth : nullptr, limit, last,
                 [&](ContainerBlock& block, int32_t& block_kind, int32_t& block_index) {
                   // This call does not report a stream, so the requested one is filled in for the
                   // record.
                   block_kind = kind;
                   block_index = index;
                   return table_.ReadNextBlockByStream(handle_, kind, index, &block);
                 });
}

// `time` goes in as the wanted position and comes back as the one reached, in units of 100 ns:
// 15'000'000 is 1.5 s.
int32_t AviReadDriver::Seek(int32_t kind, int32_t index, int64_t& time) {
  return table_.SetPosition(handle_, kind, index, &time);
}

std::vector<ReadBlock> ExpectedBlocks(const std::string& path, const std::vector<int32_t>& kinds) {
  std::vector<ReadBlock> blocks;
  for (const Packet& packet : PacketsInFileOrder(path)) {
    if (packet.size == 0) continue;
    // `kinds` needs an entry for each stream that has non-empty packets; at() throws otherwise.
    const int32_t kind = kinds.at(size_t(packet.stream));
    int32_t index = 0;
    // Counts earlier streams of the same kind: with kinds {2, 2, 1, 1}, stream 3 becomes audio
    // index 1.
    for (int s = 0; s < packet.stream; ++s) index += kinds[size_t(s)] == kind ? 1 : 0;
    // Decoding time comes first because it follows the file order even where B-frames are shown
    // out of order.
    const double seconds = packet.dts ? *packet.dts : packet.pts.value_or(0);
    // Audio packets are all sync points; ffprobe marks them so as well.
    blocks.push_back(
        {kind, index, uint32_t(packet.size), int64_t(std::llround(seconds * 1e7)), packet.key, 0, packet.crc});
  }
  return blocks;
}

std::vector<std::string> Compare(const std::vector<ReadBlock>& got, const std::vector<ReadBlock>& expected) {
  std::vector<std::string> faults;
  if (got.size() != expected.size())
    faults.push_back("count " + std::to_string(got.size()) + " != " + std::to_string(expected.size()));
  // A missing block shifts all later pairs, so the first fault tells the most and the list stops
  // at ten.
  for (size_t i = 0; i < std::min(got.size(), expected.size()) && faults.size() < 10; ++i) {
    const ReadBlock& a = got[i];
    const ReadBlock& b = expected[i];
    if (a.kind != b.kind || a.index != b.index || a.size != b.size || std::llabs(a.time - b.time) > 1000 ||
        a.key != b.key || (a.crc && b.crc && *a.crc != *b.crc)) {
      faults.push_back("block " + std::to_string(i) + ": kind " + std::to_string(a.kind) + "/" +
                       std::to_string(b.kind) + " size " + std::to_string(a.size) + "/" + std::to_string(b.size) +
                       " time " + std::to_string(a.time) + "/" + std::to_string(b.time) + " key " +
                       std::to_string(a.key) + "/" + std::to_string(b.key) + " crc " +
                       std::to_string(a.crc.value_or(0)) + "/" + std::to_string(b.crc.value_or(0)));
    }
  }
  return faults;
}

std::vector<ReadBlock> OfStream(const std::vector<ReadBlock>& blocks, int32_t kind, int32_t index) {
  std::vector<ReadBlock> out;
  for (const ReadBlock& b : blocks)
    if (b.kind == kind && b.index == index) out.push_back(b);
  return out;
}

}  // namespace qva::test
