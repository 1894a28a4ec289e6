// The interleaver of one title: it tells the engine which stream to feed next, queues the blocks it is given (their
// bytes in a per-stream ring), decides which are due, and writes them to the module in due order. With a master (the
// title's last video stream) every other stream is written in windows measured against the master's progress: a
// stream with an own interval (AVI audio: 0.5 s) first writes that much, then follows the master frame by frame;
// sparse streams (subtitles) are written when their time comes within their lead of the master's clock. Streams that
// are not "fixed" (byte-rate audio) are cut to the byte. Without a master (or with master pacing off) the stream
// furthest behind is fed and the earliest block is written first. All times are in 100-ns units.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "container/module_interface.h"
#include "util/ring_buf.h"
#include "util/ring_queue.h"

namespace qva {

inline constexpr int32_t kMaxInterleaverStreams = 32;
inline constexpr int32_t kPriorityGroupCount = 6;
inline constexpr int64_t kAudioFirstWindow = 5'000'000;  // 0.5 s of audio ahead of the first video frame
inline constexpr int64_t kSparseLead = 5'000'000;        // how far ahead of the master a subtitle may be written
inline constexpr int64_t kIntervalUnset = -1;

enum class InterleaverMode : int32_t { kTitle = 0, kMenuMedia = 1 };

// One queued block: its bytes are the next `size` bytes of the stream's ring.
struct QueuedBlock {
  uint32_t size = 0;
  uint32_t flags = 0;
  int64_t time = 0;
  int64_t duration = 0;
  uint32_t kind = 0;
  bool rest_of_frame = false;  // the tail of a byte-rate frame whose head has been taken

  // Whether the block belongs before `end`: it starts there, or finishes a frame that did.
  bool BelongsBefore(int64_t end) const { return time < end || rest_of_frame; }
};

// A queue of blocks with running totals.
class BlockQueue {
 public:
  bool empty() const { return blocks_.empty(); }
  size_t size() const { return blocks_.size(); }
  const QueuedBlock& front() const { return blocks_.front(); }
  const QueuedBlock& operator[](size_t i) const { return blocks_[i]; }
  QueuedBlock& back() { return blocks_.back(); }
  int64_t duration() const { return duration_; }
  uint64_t bytes() const { return bytes_; }
  // The earliest start among the blocks (a walk: for the few blocks of a sparse stream, which may come out of
  // time order).
  int64_t EarliestTime() const;

  [[nodiscard]] bool PushBack(const QueuedBlock& block);
  [[nodiscard]] bool PushFront(const QueuedBlock& block);
  QueuedBlock PopFront();
  // Keeps the totals right after the back block was changed in place.
  void Amend(uint32_t added_bytes, int64_t added_duration);
  void Clear();

 private:
  void Count(const QueuedBlock& block);

  RingQueue<QueuedBlock> blocks_;
  int64_t duration_ = 0;
  uint64_t bytes_ = 0;
};

struct InterleaverStream {
  BlockType kind = BlockType::kVideo;
  int32_t index = 0;  // within its kind: the stream number towards the module
  int32_t group = 0;  // priority group 0 to 5
  bool fixed = true;  // blocks are taken whole
  bool continuous = true;
  bool follows_master = true;
  bool ended = false;
  bool written_since_master = false;
  int32_t write_passes = 0;
  int64_t carry = 0;  // window time carried to the next window (negative after an overshoot)
  int64_t interval = 0;
  int64_t written = 0;  // total duration written
  int64_t lead = 0;
  BlockQueue pending;
  BlockQueue ready;
  double byte_carry = 0;
  std::array<uint8_t, 288> format{};
  uint32_t bytes_per_second = 0;
  RingBuf ring;
  bool fed = false;
  int64_t fed_end = 0;  // the latest end time of a block given to this stream
  // Blocks dropped because they start at or after the master's end (frames, not the tails of cut ones), and the
  // duration of all that was dropped.
  int64_t dropped_blocks = 0;
  int64_t dropped_duration = 0;

  bool IsFinished() const { return ended && pending.empty(); }
  bool TakesWholeBlocks() const { return fixed || bytes_per_second == 0; }
};

class Interleaver {
 public:
  struct StreamId {
    int32_t kind;
    int32_t index;
  };

  // Kinds 1 to 4; -1 for another kind, a full table or a started interleaver; -2 without a format record.
  [[nodiscard]] int32_t AddStream(int32_t kind, const void* format);
  // Numbers the streams, picks the master, announces kind-4 streams to the module; a second start does nothing.
  [[nodiscard]] int32_t Start(ModuleHandle module, const ModuleDescriptor& descriptor, InterleaverMode mode);
  bool started() const { return started_; }

  [[nodiscard]] int32_t SetStreamInterval(int32_t kind, int32_t index, int64_t interval);
  [[nodiscard]] int32_t SetStreamGroup(int32_t kind, int32_t index, int32_t group);
  [[nodiscard]] int32_t SetStreamFixed(int32_t kind, int32_t index, int32_t fixed);
  [[nodiscard]] int32_t SetMasterPacing(int32_t value);

  // The stream to feed next, or QVA_WARN_NONFATAL when none needs data.
  [[nodiscard]] int32_t GetNextStream(int32_t* kind, int32_t* index);
  // With master pacing the block must be for the stream GetNextStream names.
  [[nodiscard]] int32_t PushBlock(int32_t kind, int32_t index, const ContainerBlock& block);
  // The same in two steps, so that the caller builds the block's bytes in the stream's own queue instead of
  // handing over a copy: room for up to `size` bytes, then the block's record, whose size says how many of them
  // it filled (its data is not read). Nothing may come between the two.
  [[nodiscard]] int32_t ReserveBlock(int32_t kind, int32_t index, uint32_t size, ByteRoom* room);
  [[nodiscard]] int32_t PushPlacedBlock(int32_t kind, int32_t index, const ContainerBlock& block);
  // Writes what is due: 0 (also when nothing was), -9 when every stream is finished, or the failure.
  [[nodiscard]] int32_t WriteDue();
  // Writes the stream's pending blocks (after the master's end: those that start before it) and ends it.
  [[nodiscard]] int32_t EndStream(int32_t kind, int32_t index);
  // At the end of a title: writes every pending block that starts before the master's end (all of them without a
  // master), then drops the rest.
  [[nodiscard]] int32_t FlushPending();
  void DiscardQueued();
  // What the master's end leaves out of a stream: the blocks dropped so far and those still pending that start at
  // or after it (the title's end drops them), with their duration. False for an unknown stream.
  bool LeftOutBlocks(int32_t kind, int32_t index, int64_t* blocks, int64_t* duration) const;

  // Every stream in BlockType order, then index order.
  std::vector<StreamId> Streams() const;
  const InterleaverStream* FindStream(int32_t kind, int32_t index) const;

 private:
  InterleaverStream* Find(int32_t kind, int32_t index);
  InterleaverStream* Master() const { return master_ >= 0 ? streams_[size_t(master_)].get() : nullptr; }
  bool Paced() const { return pacing_ != 0 && master_ >= 0; }
  void OrderByPriority();
  // The stream when it may take a block now, else null.
  InterleaverStream* Accepting(int32_t kind, int32_t index);
  [[nodiscard]] int32_t Queue(InterleaverStream& stream, const ContainerBlock& block);

  bool Window(InterleaverStream& stream, int64_t* window);
  bool HasEnough(InterleaverStream& stream);
  bool IsBehind(const InterleaverStream& stream) const;
  int64_t MasterClock() const;
  bool NeedsFeedAfterMaster(const InterleaverStream& stream) const;
  InterleaverStream* LeastWritten() const;
  InterleaverStream* ChoosePaced();
  InterleaverStream* ChooseUnpaced() const;
  bool AllFinished() const;

  [[nodiscard]] int32_t SelectDue(InterleaverStream** due);
  [[nodiscard]] int32_t TakeByDuration(InterleaverStream& stream, int64_t window);
  [[nodiscard]] int32_t TakeByBytes(InterleaverStream& stream, int64_t window);
  [[nodiscard]] int32_t TakeBefore(InterleaverStream& stream, int64_t end);
  [[nodiscard]] int32_t TakeAll(InterleaverStream& stream);
  [[nodiscard]] int32_t WriteReady(InterleaverStream& stream);
  [[nodiscard]] int32_t WriteBeforeMasterEnd();
  [[nodiscard]] int32_t WriteMerged(bool everything);
  void DropPending(InterleaverStream& stream);

  std::vector<std::unique_ptr<InterleaverStream>> streams_;  // in order of addition
  std::vector<InterleaverStream*> priority_;                 // groups 5, 1, 2, 3, 4, 0; table order within
  std::array<int32_t, 7> count_by_kind_{};
  int32_t master_ = -1;
  int32_t pacing_ = 1;
  bool started_ = false;
  ModuleHandle module_ = nullptr;
  ModuleDescriptor descriptor_{};
  InterleaverMode mode_ = InterleaverMode::kTitle;
  std::vector<uint8_t> scratch_;  // wrapped block bytes, reused
  // The stream that the last ReserveBlock gave room in, and its size; any other step takes the room back.
  InterleaverStream* room_stream_ = nullptr;
  uint32_t room_size_ = 0;
  // The master's written span: its earliest block time and the latest end of a written block.
  bool master_written_ = false;
  int64_t master_first_time_ = 0;
  int64_t master_end_time_ = 0;
};

// The byte-rate arithmetic of streams that are cut to the byte.
uint32_t InterleaverStream_BytesForTime(const InterleaverStream& stream, int64_t time);
uint32_t InterleaverStream_HasByteCarry(const InterleaverStream& stream);
void InterleaverStream_AccumulateByteCarry(InterleaverStream& stream, int64_t time);

}  // namespace qva
