#include "container/interleaver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "container/result_codes.h"
#include "container/stream_formats.h"
#include "util/memory.h"
#include "util/status.h"

namespace qva {
namespace {

constexpr int32_t kOk = status::kOk;
constexpr int32_t kFailure = status::kFailure;
constexpr int32_t kNothingDue = QVA_WARN_NONFATAL;
constexpr int32_t kGroupOrder[kPriorityGroupCount] = {5, 1, 2, 3, 4, 0};

// What a stream of each kind starts with.
struct KindDefaults {
  size_t format_bytes;
  int32_t group;
  bool continuous;
  bool follows_master;
  int64_t interval;
  int64_t lead;
};

KindDefaults DefaultsFor(BlockType kind) {
  switch (kind) {
    case BlockType::kVideo: return {sizeof(VideoStreamFormat), 0, true, true, 0, 0};
    case BlockType::kAudio: return {sizeof(AudioStreamFormat), 5, true, false, kAudioFirstWindow, 0};
    default: return {sizeof(SubtitleStreamFormat), 4, false, true, 0, kSparseLead};
  }
}

// A module warning (0x400000xx) says that the block was written with a remark, such as an index that could not
// list it: the pass goes on. The module tells its own caller; the engine has no use for it.
bool IsWrittenWithWarning(int32_t result) { return (uint32_t(result) & 0xFFFFFF00u) == 0x40000000u; }

// Any other answer but 0 is a failed write. A module's -9 would read as "all finished" to the engine, and a positive
// answer as a warning: both become -5.
int32_t WriteFailure(int32_t result) {
  return result == status::kEndOfData || result > 0 ? status::kWriteFailure : result;
}

double BytesProduct(const InterleaverStream& stream, int64_t time) {
  // The low 32 bits of the time, as the byte-rate arithmetic has always taken them.
  return double(uint32_t(uint64_t(time))) / 10'000'000.0 * double(stream.bytes_per_second);
}

}  // namespace

uint32_t InterleaverStream_BytesForTime(const InterleaverStream& stream, int64_t time) {
  return uint32_t(std::min(std::trunc(BytesProduct(stream, time)), double(UINT32_MAX)));
}

uint32_t InterleaverStream_HasByteCarry(const InterleaverStream& stream) { return stream.byte_carry > 1.0 ? 1 : 0; }

void InterleaverStream_AccumulateByteCarry(InterleaverStream& stream, int64_t time) {
  if (stream.byte_carry > 1.0) stream.byte_carry -= 1.0;
  double product = BytesProduct(stream, time);
  stream.byte_carry += product - std::trunc(product);
}

// Block queue.

void BlockQueue::Count(const QueuedBlock& block) {
  duration_ += block.duration;
  bytes_ += block.size;
}

int64_t BlockQueue::EarliestTime() const {
  int64_t earliest = std::numeric_limits<int64_t>::max();
  for (size_t i = 0; i < blocks_.size(); ++i) earliest = std::min(earliest, blocks_[i].time);
  return earliest;
}

bool BlockQueue::PushBack(const QueuedBlock& block) {
  try {
    blocks_.push_back(block);
  } catch (...) {
    return false;
  }
  Count(block);
  return true;
}

bool BlockQueue::PushFront(const QueuedBlock& block) {
  try {
    blocks_.push_front(block);
  } catch (...) {
    return false;
  }
  Count(block);
  return true;
}

QueuedBlock BlockQueue::PopFront() {
  QueuedBlock block = blocks_.front();
  blocks_.pop_front();
  duration_ -= block.duration;
  bytes_ -= block.size;
  return block;
}

void BlockQueue::Amend(uint32_t added_bytes, int64_t added_duration) {
  bytes_ += added_bytes;
  duration_ += added_duration;
}

void BlockQueue::Clear() {
  blocks_.clear();
  duration_ = 0;
  bytes_ = 0;
}

// Set-up.

int32_t Interleaver::AddStream(int32_t kind, const void* format) {
  if (kind < 1 || kind > 4 || started_ || streams_.size() >= size_t(kMaxInterleaverStreams)) return kFailure;
  if (!format) return status::kBadArgument;
  auto stream = TryMakeUnique<InterleaverStream>();
  if (!stream) return status::kOutOfMemory;
  stream->kind = BlockType(kind);
  KindDefaults defaults = DefaultsFor(stream->kind);
  std::memcpy(stream->format.data(), format, defaults.format_bytes);
  stream->group = defaults.group;
  stream->continuous = defaults.continuous;
  stream->follows_master = defaults.follows_master;
  stream->interval = defaults.interval;
  stream->lead = defaults.lead;
  if (stream->kind == BlockType::kAudio) {
    const auto& audio = *static_cast<const AudioStreamFormat*>(format);
    // MPEG audio frames (1152 or 576 samples) are never cut.
    stream->fixed = audio.block_align == 1152 || audio.block_align == 576;
    stream->bytes_per_second = audio.bytes_per_second;
  }
  stream->index = count_by_kind_[size_t(kind)]++;
  try {
    streams_.push_back(std::move(stream));
  } catch (...) {
    return status::kOutOfMemory;
  }
  return kOk;
}

void Interleaver::OrderByPriority() {
  priority_.clear();
  for (int32_t group : kGroupOrder)
    for (auto& stream : streams_)
      if (stream->group == group) priority_.push_back(stream.get());
}

int32_t Interleaver::Start(ModuleHandle module, const ModuleDescriptor& descriptor, InterleaverMode mode) {
  if (started_) return kOk;
  mode_ = mode;
  module_ = module;
  descriptor_ = descriptor;
  if (streams_.empty()) return kFailure;
  std::array<int32_t, 7> numbers{};
  for (size_t i = 0; i < streams_.size(); ++i) {
    InterleaverStream& stream = *streams_[i];
    if (stream.kind == BlockType::kOther) {
      auto add =
          mode == InterleaverMode::kTitle ? descriptor.functions->AddStream : descriptor.functions->AddMenuMediaStream;
      if (!add || add(module, int32_t(BlockType::kOther), stream.format.data(), &stream.index) < 0) return kFailure;
      continue;
    }
    stream.index = numbers[size_t(stream.kind)]++;
    if (stream.kind == BlockType::kVideo) master_ = int32_t(i);
  }
  try {
    priority_.reserve(streams_.size());
    scratch_.reserve(1 << 16);
  } catch (...) {
    return status::kOutOfMemory;
  }
  OrderByPriority();
  started_ = true;
  return kOk;
}

InterleaverStream* Interleaver::Find(int32_t kind, int32_t index) {
  for (auto& stream : streams_)
    if (int32_t(stream->kind) == kind && stream->index == index) return stream.get();
  return nullptr;
}

const InterleaverStream* Interleaver::FindStream(int32_t kind, int32_t index) const {
  return const_cast<Interleaver*>(this)->Find(kind, index);
}

std::vector<Interleaver::StreamId> Interleaver::Streams() const {
  std::vector<StreamId> ids;
  for (int32_t kind = 0; kind <= 6; ++kind)
    for (auto& stream : streams_)
      if (int32_t(stream->kind) == kind) ids.push_back({kind, stream->index});
  std::ranges::sort(ids, [](StreamId a, StreamId b) { return a.kind != b.kind ? a.kind < b.kind : a.index < b.index; });
  return ids;
}

int32_t Interleaver::SetStreamInterval(int32_t kind, int32_t index, int64_t interval) {
  InterleaverStream* stream = Find(kind, index);
  if (!stream) return kFailure;
  stream->interval = interval;
  stream->follows_master = interval <= 0;
  return kOk;
}

int32_t Interleaver::SetStreamGroup(int32_t kind, int32_t index, int32_t group) {
  InterleaverStream* stream = Find(kind, index);
  if (!stream) return kFailure;
  stream->group = group;
  if (started_) OrderByPriority();
  return kOk;
}

int32_t Interleaver::SetStreamFixed(int32_t kind, int32_t index, int32_t fixed) {
  InterleaverStream* stream = Find(kind, index);
  if (!stream) return kFailure;
  stream->fixed = fixed != 0;
  return kOk;
}

int32_t Interleaver::SetMasterPacing(int32_t value) {
  if (value < 0) return status::kBadArgument;
  pacing_ = value;
  return kOk;
}

// Windows and readiness.

bool Interleaver::Window(InterleaverStream& stream, int64_t* window) {
  InterleaverStream* master = Master();
  if (!master) return false;
  if (!stream.follows_master) {
    if (stream.interval > 0) {
      *window = stream.interval;
      return true;
    }
    if (stream.interval != kIntervalUnset) stream.follows_master = true;
  }
  int64_t step = 0;
  if (pacing_) {
    if (master->pending.empty()) return false;
    step = master->pending.front().duration;
  }
  *window = stream.carry + step;
  return true;
}

bool Interleaver::HasEnough(InterleaverStream& stream) {
  int64_t window = 0;
  if (!Window(stream, &window)) return false;
  if (stream.pending.duration() < window) return false;
  if (!stream.TakesWholeBlocks() && stream.pending.bytes() < uint64_t(InterleaverStream_BytesForTime(stream, window)) +
                                                                 InterleaverStream_HasByteCarry(stream))
    return false;
  // A window of zero still needs a block to write, or the stream would never be fed.
  return !stream.pending.empty() && (window > 0 || stream.carry == 0 || stream.pending.duration() != 0);
}

// The master's clock: where its written span ends, counted from its first block, so that streams whose times start
// late are compared on the same scale.
int64_t Interleaver::MasterClock() const {
  InterleaverStream* master = Master();
  if (master_written_) return master_first_time_ + master->written;
  if (master && !master->pending.empty()) return master->pending.front().time;
  return std::numeric_limits<int64_t>::min();
}

bool Interleaver::IsBehind(const InterleaverStream& stream) const {
  if (stream.continuous || stream.pending.empty()) return false;
  if (stream.interval == kIntervalUnset) return true;
  // A block that came late, after a later one of the stream, is due by its own time: the blocks before it go
  // with it, since the queue keeps its order.
  return stream.pending.EarliestTime() - std::max<int64_t>(stream.lead, 0) < MasterClock() &&
         !stream.written_since_master;
}

// After the master has ended, a stream is fed until its blocks reach the master's end.
bool Interleaver::NeedsFeedAfterMaster(const InterleaverStream& stream) const {
  return !stream.ended && master_written_ && (!stream.fed || stream.fed_end < master_end_time_);
}

InterleaverStream* Interleaver::LeastWritten() const {
  InterleaverStream* least = nullptr;
  for (InterleaverStream* stream : priority_)
    if (stream->continuous && !stream->ended && (!least || stream->write_passes < least->write_passes)) least = stream;
  return least;
}

InterleaverStream* Interleaver::ChoosePaced() {
  InterleaverStream* master = Master();
  for (auto& stream : streams_)
    if (!stream->continuous && stream->pending.empty() && !stream->ended &&
        (!master->ended || NeedsFeedAfterMaster(*stream)))
      return stream.get();
  if (master->ended) {
    for (InterleaverStream* stream : priority_)
      if (stream->continuous && NeedsFeedAfterMaster(*stream)) return stream;
    return nullptr;
  }
  if (!HasEnough(*master)) return master;
  for (InterleaverStream* stream : priority_)
    if (!stream->ended && !stream->follows_master) return stream;
  InterleaverStream* least = LeastWritten();
  return least && !HasEnough(*least) ? least : nullptr;
}

// Without pacing: a starving sparse stream first, then the continuous stream whose blocks reach least far.
InterleaverStream* Interleaver::ChooseUnpaced() const {
  for (auto& stream : streams_)
    if (!stream->continuous && stream->pending.empty() && !stream->ended) return stream.get();
  InterleaverStream* behind = nullptr;
  for (InterleaverStream* stream : priority_) {
    if (!stream->continuous || stream->ended) continue;
    if (!stream->fed) return stream;
    if (!behind || stream->fed_end < behind->fed_end) behind = stream;
  }
  return behind;
}

int32_t Interleaver::GetNextStream(int32_t* kind, int32_t* index) {
  if (!kind || !index) return status::kBadArgument;
  *kind = 0;
  *index = -1;
  if (!started_) return kFailure;
  InterleaverStream* next = Paced() ? ChoosePaced() : ChooseUnpaced();
  if (!next) return kNothingDue;
  *kind = int32_t(next->kind);
  *index = next->index;
  return kOk;
}

// Accepting blocks.

InterleaverStream* Interleaver::Accepting(int32_t kind, int32_t index) {
  if (!started_) return nullptr;
  InterleaverStream* stream = Find(kind, index);
  if (!stream || stream->ended) return nullptr;
  // A sparse stream's block may also come unasked: one that came late, after a later one of the stream.
  if (Paced() && stream->continuous) {
    int32_t named_kind = 0, named_index = -1;
    if (GetNextStream(&named_kind, &named_index) != kOk || named_kind != kind || named_index != index) return nullptr;
  }
  return stream;
}

int32_t Interleaver::PushBlock(int32_t kind, int32_t index, const ContainerBlock& block) {
  room_stream_ = nullptr;
  InterleaverStream* stream = Accepting(kind, index);
  if (!stream) return kFailure;
  if (block.size && !block.data) return status::kBadArgument;
  if (!stream->ring.Write(block.data, block.size)) return status::kOutOfMemory;
  return Queue(*stream, block);
}

int32_t Interleaver::ReserveBlock(int32_t kind, int32_t index, uint32_t size, ByteRoom* room) {
  *room = {};
  room_stream_ = nullptr;
  InterleaverStream* stream = Accepting(kind, index);
  if (!stream) return kFailure;
  if (!stream->ring.Reserve(size, room)) return status::kOutOfMemory;
  room_stream_ = stream;
  room_size_ = size;
  return kOk;
}

int32_t Interleaver::PushPlacedBlock(int32_t kind, int32_t index, const ContainerBlock& block) {
  // The room was given for this stream with nothing in between, so it still may take the block.
  InterleaverStream* stream = Find(kind, index);
  if (!stream || stream != room_stream_) return kFailure;
  room_stream_ = nullptr;
  if (block.size > room_size_) return status::kBadArgument;
  stream->ring.Commit(block.size);
  return Queue(*stream, block);
}

// Queues the record of a block whose bytes are the last ones in the stream's ring.
int32_t Interleaver::Queue(InterleaverStream& stream, const ContainerBlock& block) {
  bool extend = !stream.TakesWholeBlocks() && !stream.pending.empty();
  if (extend) {
    // A byte-rate stream keeps one pending node; it keeps the time of its first block.
    QueuedBlock& node = stream.pending.back();
    node.size += block.size;
    node.duration += block.duration;
    node.flags = block.flags;
    node.kind = block.kind;
    stream.pending.Amend(block.size, block.duration);
  } else if (!stream.pending.PushBack({block.size, block.flags, block.time, block.duration, block.kind})) {
    return status::kOutOfMemory;
  }
  int64_t end = block.time + std::max<int64_t>(block.duration, 0);
  stream.fed_end = stream.fed ? std::max(stream.fed_end, end) : end;
  stream.fed = true;
  return kOk;
}

// Choosing what is due.

int32_t Interleaver::TakeAll(InterleaverStream& stream) {
  while (!stream.pending.empty())
    if (!stream.ready.PushBack(stream.pending.PopFront())) return status::kOutOfMemory;
  return kOk;
}

int32_t Interleaver::TakeByDuration(InterleaverStream& stream, int64_t window) {
  int64_t moved = 0;
  // At least one block moves, so that a due stream always makes progress.
  do {
    QueuedBlock block = stream.pending.PopFront();
    moved += block.duration;
    if (!stream.ready.PushBack(block)) return status::kOutOfMemory;
  } while (!stream.pending.empty() && moved < window);
  stream.carry = window - moved;
  return kOk;
}

int32_t Interleaver::TakeByBytes(InterleaverStream& stream, int64_t window) {
  uint32_t n = window > 0 ? InterleaverStream_BytesForTime(stream, window) + InterleaverStream_HasByteCarry(stream) : 0;
  QueuedBlock node = stream.pending.PopFront();
  // Without a byte count to cut at, the node goes whole.
  if (n == 0 || node.size <= n) return stream.ready.PushBack(node) ? kOk : status::kOutOfMemory;
  QueuedBlock rest = node;
  node.size = n;
  node.duration = window;
  rest.size -= n;
  rest.time += window;
  rest.duration = std::max<int64_t>(rest.duration - window, 0);
  rest.rest_of_frame = true;
  if (!stream.ready.PushBack(node) || !stream.pending.PushFront(rest)) return status::kOutOfMemory;
  return kOk;
}

// Moves the blocks that start before `end`. A byte-rate frame that runs past it still goes whole, also when its head
// went out earlier: cut there, the file would end in a frame that no decoder can use.
int32_t Interleaver::TakeBefore(InterleaverStream& stream, int64_t end) {
  while (!stream.pending.empty() && stream.pending.front().BelongsBefore(end))
    if (!stream.ready.PushBack(stream.pending.PopFront())) return status::kOutOfMemory;
  return kOk;
}

int32_t Interleaver::SelectDue(InterleaverStream** due) {
  InterleaverStream* master = Master();
  if (!HasEnough(*master)) return kNothingDue;
  InterleaverStream* chosen = nullptr;
  for (InterleaverStream* stream : priority_) {
    if (stream->IsFinished()) continue;
    if (IsBehind(*stream) || (!stream->follows_master && (stream->continuous || !stream->pending.empty()))) {
      chosen = stream;
      break;
    }
  }
  if (!chosen) chosen = LeastWritten();
  if (!chosen) return kFailure;
  *due = chosen;
  if (!chosen->continuous) {
    if (chosen->pending.empty()) return kNothingDue;
    // Every block that has come due goes now, so that dense subtitles do not fall behind.
    do {
      if (!chosen->ready.PushBack(chosen->pending.PopFront())) return status::kOutOfMemory;
    } while (IsBehind(*chosen));
    return kOk;
  }
  int64_t window = 0;
  if (!HasEnough(*chosen) || !Window(*chosen, &window) || chosen->pending.empty()) return kNothingDue;
  return chosen->TakesWholeBlocks() ? TakeByDuration(*chosen, window) : TakeByBytes(*chosen, window);
}

// Writing.

int32_t Interleaver::WriteReady(InterleaverStream& stream) {
  if (stream.ready.empty()) return kFailure;
  auto write = mode_ == InterleaverMode::kTitle ? descriptor_.functions->WriteNextBlock
                                                : descriptor_.functions->WriteNextMenuMediaBlock;
  bool is_master = Master() == &stream;
  int64_t total = 0;
  while (!stream.ready.empty()) {
    QueuedBlock node = stream.ready.PopFront();
    std::span<const uint8_t> bytes = stream.ring.Peek(node.size, scratch_);
    ContainerBlock block{.data = const_cast<uint8_t*>(bytes.data()),
                         .size = node.size,
                         .capacity = node.size,
                         .flags = node.flags,
                         .time = node.time,
                         .duration = node.duration,
                         .kind = node.kind,
                         .stream = stream.index};
    int32_t result = write ? write(module_, int32_t(stream.kind), stream.index, &block) : kFailure;
    stream.ring.Skip(node.size);
    if (result != kOk && !IsWrittenWithWarning(result)) return WriteFailure(result);
    total += node.duration;
    stream.written += node.duration;
    if (is_master) {
      master_first_time_ = master_written_ ? std::min(master_first_time_, node.time) : node.time;
      int64_t end = node.time + std::max<int64_t>(node.duration, 0);
      master_end_time_ = master_written_ ? std::max(master_end_time_, end) : end;
      master_written_ = true;
    }
  }
  if (!stream.follows_master && stream.interval != kIntervalUnset && total >= stream.interval) {
    stream.follows_master = true;
    stream.interval = 0;
  }
  if (!stream.TakesWholeBlocks()) InterleaverStream_AccumulateByteCarry(stream, total);
  if (!stream.continuous) stream.written_since_master = true;
  if (is_master)
    for (auto& other : streams_) other->written_since_master = false;
  ++stream.write_passes;
  if (is_master) {
    // A stream that overshot by more than two master steps sits out a turn.
    for (InterleaverStream* other : priority_) {
      if (other != &stream && other->carry < -(2 * total + 1)) {
        other->carry += total;
        ++other->write_passes;
      }
    }
  }
  return kOk;
}

// After the master: every stream's blocks that start before the master's end, earliest first.
int32_t Interleaver::WriteBeforeMasterEnd() {
  for (;;) {
    InterleaverStream* earliest = nullptr;
    for (InterleaverStream* stream : priority_)
      if (!stream->pending.empty() && stream->pending.front().BelongsBefore(master_end_time_) &&
          (!earliest || stream->pending.front().time < earliest->pending.front().time))
        earliest = stream;
    if (!earliest) return kOk;
    if (int32_t result = TakeBefore(*earliest, master_end_time_)) return result;
    if (int32_t result = WriteReady(*earliest)) return result;
  }
}

// Without pacing: the earliest pending block goes first, once no stream that may still deliver an earlier one is
// waiting for data (`everything` writes regardless).
int32_t Interleaver::WriteMerged(bool everything) {
  for (;;) {
    InterleaverStream* earliest = nullptr;
    for (InterleaverStream* stream : priority_)
      if (!stream->pending.empty() && (!earliest || stream->pending.front().time < earliest->pending.front().time))
        earliest = stream;
    if (!earliest) return kOk;
    int64_t time = earliest->pending.front().time;
    if (!everything)
      for (InterleaverStream* stream : priority_)
        if (stream != earliest && !stream->ended && stream->pending.empty() &&
            (!stream->fed || stream->fed_end <= time))
          return kOk;
    if (!earliest->ready.PushBack(earliest->pending.PopFront())) return status::kOutOfMemory;
    if (int32_t result = WriteReady(*earliest)) return result;
  }
}

bool Interleaver::AllFinished() const {
  if (!Paced()) return std::ranges::all_of(streams_, [](auto& stream) { return stream->IsFinished(); });
  InterleaverStream* master = Master();
  if (!master->IsFinished()) return false;
  for (auto& stream : streams_) {
    if (NeedsFeedAfterMaster(*stream)) return false;
    if (master_written_ && !stream->pending.empty() && stream->pending.front().time < master_end_time_) return false;
  }
  return true;
}

int32_t Interleaver::WriteDue() {
  room_stream_ = nullptr;
  if (!started_) return kFailure;
  if (AllFinished()) return status::kEndOfData;
  if (!Paced()) return WriteMerged(false);
  InterleaverStream* master = Master();
  if (master->ended) {
    if (!master->pending.empty()) {
      if (int32_t result = TakeAll(*master)) return result;
      if (int32_t result = WriteReady(*master)) return result;
    }
    return master_written_ ? WriteBeforeMasterEnd() : kOk;
  }
  InterleaverStream* due = nullptr;
  int32_t result = SelectDue(&due);
  if (result == kNothingDue) return kOk;
  if (result != kOk) return result;
  return WriteReady(*due);
}

namespace {

// The frames among a queue's blocks: a tail of a frame cut to the byte is part of a frame counted before it.
int64_t FramesIn(const BlockQueue& blocks) {
  int64_t frames = 0;
  for (size_t i = 0; i < blocks.size(); ++i) frames += !blocks[i].rest_of_frame;
  return frames;
}

}  // namespace

bool Interleaver::LeftOutBlocks(int32_t kind, int32_t index, int64_t* blocks, int64_t* duration) const {
  const InterleaverStream* stream = FindStream(kind, index);
  if (!stream) return false;
  *blocks = stream->dropped_blocks;
  *duration = stream->dropped_duration;
  const InterleaverStream* master = Master();
  if (!master || stream == master || !master->ended || !master_written_) return true;
  for (size_t i = 0; i < stream->pending.size(); ++i) {
    const QueuedBlock& block = stream->pending[i];
    if (block.BelongsBefore(master_end_time_)) continue;
    *blocks += !block.rest_of_frame;
    *duration += block.duration;
  }
  return true;
}

// Only blocks from the master's end on are dropped: everything before it has been written by then.
void Interleaver::DropPending(InterleaverStream& stream) {
  stream.dropped_blocks += FramesIn(stream.pending) + FramesIn(stream.ready);
  stream.dropped_duration += stream.pending.duration() + stream.ready.duration();
  stream.pending.Clear();
  stream.ready.Clear();
  stream.ring.Clear();
}

int32_t Interleaver::EndStream(int32_t kind, int32_t index) {
  room_stream_ = nullptr;
  InterleaverStream* stream = Find(kind, index);
  if (!stream) return kFailure;
  int32_t result = kOk;
  if (!started_) {
    stream->ended = true;
    return kOk;
  }
  if (!Paced()) {
    stream->ended = true;
    return WriteMerged(false);
  }
  InterleaverStream* master = Master();
  if (stream != master && master->ended) {
    // Nothing of this stream beyond the master's end is written.
    if (master_written_) result = TakeBefore(*stream, master_end_time_);
    if (result == kOk && !stream->ready.empty()) result = WriteReady(*stream);
    if (result == kOk) DropPending(*stream);
  } else {
    while (result == kOk && !stream->pending.empty()) {
      if (!stream->ready.PushBack(stream->pending.PopFront())) {
        result = status::kOutOfMemory;
        break;
      }
      result = WriteReady(*stream);
    }
  }
  stream->ended = true;
  return result;
}

int32_t Interleaver::FlushPending() {
  room_stream_ = nullptr;
  if (!started_) return kOk;
  int32_t result = kOk;
  if (Paced()) {
    InterleaverStream* master = Master();
    if (!master->pending.empty()) {
      result = TakeAll(*master);
      if (result == kOk) result = WriteReady(*master);
    }
    if (result == kOk && master_written_) result = WriteBeforeMasterEnd();
  } else {
    result = WriteMerged(true);
  }
  DiscardQueued();
  return result;
}

void Interleaver::DiscardQueued() {
  room_stream_ = nullptr;
  for (auto& stream : streams_) DropPending(*stream);
}

}  // namespace qva
