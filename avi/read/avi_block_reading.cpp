// Hands out the chunks of a title's 'movi' lists as blocks, in file order or one stream at a time, keeping each
// stream's read state. A failed read leaves every position and counter as it was.
#include <algorithm>
#include <array>
#include <tuple>
#include <vector>

#include "avi/avi_fourcc_table.h"
#include "avi/read/avi_chunk_id.h"
#include "avi/read/avi_reader.h"
#include "container/result_codes.h"
#include "util/byte_order.h"
#include "util/status.h"

namespace qva::avi {
namespace {

constexpr int32_t kPayloadReadFailure = -4;
constexpr size_t kSubtitleTimeText = 27;
// The piece in which the bytes after a damaged chunk are searched for the next header.
constexpr size_t kDamageScanPiece = 4096;

// The walk state that a failed read puts back; taken for every block, so it allocates nothing.
struct WalkSnapshot {
  uint64_t resume;
  uint32_t walk_segment;
  std::array<AviReadState, 1 + kMaxKeptAudio + kMaxKeptSubtitles> states;

  explicit WalkSnapshot(AviTitle& title) : resume(title.resume), walk_segment(title.walk_segment) {
    size_t i = 0;
    title.ForEach([&](AviStream& stream) { states[i++] = stream.state; });
  }
  void Restore(AviTitle& title) const {
    title.resume = resume;
    title.walk_segment = walk_segment;
    size_t i = 0;
    title.ForEach([&](AviStream& stream) { stream.state = states[i++]; });
  }
};

// The leading decimal digits of `count` characters.
int64_t Digits(const uint8_t* text, size_t count) {
  int64_t value = 0;
  for (size_t i = 0; i < count && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

int64_t TimeText(const uint8_t* text) {
  return Digits(text, 2) * 36'000'000'000 + Digits(text + 3, 2) * 600'000'000 + Digits(text + 6, 2) * 10'000'000 +
         Digits(text + 9, 3) * 10'000;
}

// "[hh:mm:ss.mmm-hh:mm:ss.mmm]" at the start of a subtitle payload gives its start and duration; a payload that
// cannot hold it has both 0.
std::pair<int64_t, int64_t> SubtitleTimes(const uint8_t* payload, uint32_t size) {
  if (size <= kSubtitleTimeText) return {0, 0};
  const int64_t start = TimeText(payload + 1);
  const int64_t end = TimeText(payload + 14);
  return {start, end - start};
}

}  // namespace

// A header that a chunk of a 'movi' list may have: a data chunk id, an OpenDML standard index, a list or padding,
// whose data ends inside the list.
bool AviReader::FitsInList(uint32_t code, uint32_t size, uint64_t position, uint64_t end) {
  const bool known = ParseChunkId(code) || code == fourcc::kList || code == fourcc::kJunk ||
                     (code & 0xFFFF) == (fourcc::kIx00 & 0xFFFF);
  return known && position + kChunkHeaderSize + uint64_t(size) <= end;
}

uint64_t AviReader::ChunkAfterDamage(AviTitle& title, const AviSegment& seg, uint64_t position) {
  // The index knows where the chunks of the kept streams lie.
  uint64_t next = seg.movi_end;
  for (const AviStream* stream : title.All()) {
    const auto after = std::upper_bound(stream->entries.begin(), stream->entries.end(), position,
                                        [](uint64_t p, const AviIndexEntry& e) { return p < e.position; });
    if (after != stream->entries.end()) next = std::min(next, after->position);
  }
  if (next < seg.movi_end) return next;
  // Else the next header that fits, at the damaged chunk's word alignment.
  std::array<uint8_t, kDamageScanPiece + kChunkHeaderSize> piece{};
  for (uint64_t from = position + kChunkHeaderSize; from + kChunkHeaderSize <= seg.movi_end; from += kDamageScanPiece) {
    const size_t count = size_t(std::min<uint64_t>(piece.size(), seg.movi_end - from));
    if (source_.ReadAt(from, std::span(piece.data(), count)) != status::kOk) break;
    for (size_t at = 0; at + kChunkHeaderSize <= count && at < kDamageScanPiece; at += 2)
      if (FitsInList(LoadLe<uint32_t>(&piece[at]), LoadLe<uint32_t>(&piece[at + 4]), from + at, seg.movi_end))
        return from + at;
  }
  return seg.movi_end;
}

AviReader::Step AviReader::ChunkAt(AviTitle& title, uint64_t& position, uint32_t segment, AviChunk& chunk) {
  const AviSegment& seg = title.segments[segment];
  if (position < seg.movi_position + kListHeaderSize) position = seg.movi_position + kListHeaderSize;
  if (position >= seg.movi_end || seg.movi_end - position < kChunkHeaderSize) return Step::kEnd;
  const auto header = source_.HeaderAt(position);
  if (!header) return Step::kEnd;  // a truncated file ends here
  if (header->code == fourcc::kList && header->list_type == fourcc::kRec) {
    position += kListHeaderSize;
    return Step::kSkip;
  }
  // A chunk cannot end past its list (which ends within the file): its size is damaged, and the walk goes on at
  // the next chunk.
  const bool damaged = position + kChunkHeaderSize + uint64_t(header->size) > seg.movi_end;
  chunk = AviChunk{.position = position, .size = header->size, .stream = nullptr, .segment = segment};
  position = damaged ? ChunkAfterDamage(title, seg, position) : header->End();
  if (header->code == fourcc::kList) return Step::kSkip;
  const auto id = ParseChunkId(header->code);
  if (!id) return Step::kSkip;
  chunk.stream = title.FindByNumber(id->kind, id->number);
  if (chunk.stream == nullptr) return Step::kSkip;
  if (!damaged) return Step::kChunk;
  // Its stream still counts it, so that the chunks behind it keep their times: with the size that the index gives
  // it, else with the room up to the next chunk.
  const auto& entries = chunk.stream->entries;
  const auto own = std::lower_bound(entries.begin(), entries.end(), chunk.position,
                                    [](const AviIndexEntry& e, uint64_t p) { return e.position < p; });
  const uint64_t room = position - chunk.position - kChunkHeaderSize;
  chunk.size = own != entries.end() && own->position == chunk.position && own->size <= room
                   ? own->size
                   : uint32_t(room & ~uint64_t(1));
  return Step::kDamaged;
}

int32_t AviReader::NextChunk(AviTitle& title, AviChunk& chunk) {
  while (true) {
    if (title.walk_segment >= title.segments.size()) return QVA_ERR_END_OF_STREAM;
    const Step step = ChunkAt(title, title.resume, title.walk_segment, chunk);
    if (step == Step::kEnd) {
      if (title.walk_segment + 1 >= title.segments.size()) {
        if (!title.index_complete && title.indexed_end <= title.resume) title.index_complete = true;
        return QVA_ERR_END_OF_STREAM;
      }
      ++title.walk_segment;
      title.resume = 0;
      continue;
    }
    if (step == Step::kSkip) continue;
    IndexOnTheFly(title, chunk);
    AviReadState& state = chunk.stream->state;
    // Chunks before a stream's position were handed out before a seek, or lie before where it was put.
    if (state.next_position != kNoPosition && chunk.position < state.next_position) continue;
    if (!state.active || step == Step::kDamaged) {
      Account(title, *chunk.stream, chunk, nullptr, nullptr);
      continue;
    }
    return status::kOk;
  }
}

int32_t AviReader::NextChunkOfStream(AviTitle& title, AviStream& stream, AviChunk& chunk) {
  uint32_t segment = stream.state.segment;
  uint64_t position = stream.state.next_position == kNoPosition ? 0 : stream.state.next_position;
  while (true) {
    if (segment >= title.segments.size()) return QVA_ERR_END_OF_STREAM;
    const Step step = ChunkAt(title, position, segment, chunk);
    if (step == Step::kEnd) {
      if (segment + 1 >= title.segments.size()) return QVA_ERR_END_OF_STREAM;
      ++segment;
      continue;
    }
    title.resume = position;
    title.walk_segment = segment;
    if (step == Step::kSkip) continue;
    IndexOnTheFly(title, chunk);
    if (chunk.stream == &stream && step == Step::kDamaged) {
      Account(title, stream, chunk, nullptr, nullptr);
      continue;
    }
    if (chunk.stream == &stream) return status::kOk;
    if (title.menu_media && stream.kind == BlockType::kSubtitle) return QVA_ERR_END_OF_STREAM;
  }
}

void AviReader::Account(AviTitle&, AviStream& stream, const AviChunk& chunk, ContainerBlock* block,
                        const uint8_t* payload) {
  AviReadState& state = stream.state;
  int64_t start = stream.TimeOfTicks(state.ticks);
  int64_t duration = stream.DurationOf(chunk.size);
  if (stream.kind == BlockType::kSubtitle) {
    std::tie(start, duration) = payload != nullptr ? SubtitleTimes(payload, chunk.size) : std::pair<int64_t, int64_t>{};
  }
  if (block != nullptr) {
    block->time = start;
    block->duration = duration;
  }
  ++state.chunks;
  state.ticks += stream.TicksOf(chunk.size);
  state.time = start;
  state.total_duration += duration;
  state.next_position = chunk.position + kChunkHeaderSize + chunk.size + (chunk.size & 1);
  state.segment = chunk.segment;
}

int32_t AviReader::Deliver(AviTitle& title, AviChunk& chunk, ContainerBlock* block) {
  if (block->data == nullptr) return QVA_ERR_BLOCK_BUFFER_NULL;
  const uint64_t needed = uint64_t(block->payload_offset) + chunk.size;
  if (needed > UINT32_MAX) return QVA_ERR_BLOCK_BUFFER_TOO_SMALL;
  if (needed > block->capacity &&
      (block->grow == nullptr || block->grow(block->grow_context, block, uint32_t(needed)) != 0 ||
       block->capacity < needed || block->data == nullptr)) {
    return QVA_ERR_BLOCK_BUFFER_TOO_SMALL;
  }
  uint8_t* payload = block->data + block->payload_offset;
  if (source_.ReadAt(chunk.position + kChunkHeaderSize, std::span(payload, chunk.size), 0) != status::kOk)
    return QVA_ERR_BLOCK_READ_FAILURE;
  AviStream& stream = *chunk.stream;
  block->size = uint32_t(needed);
  block->kind = uint32_t(stream.kind);
  block->flags = stream.kind == BlockType::kVideo ? (IsKeyFrame(title, chunk) ? kBlockKeyFrame : 0u) : kBlockKeyFrame;
  Account(title, stream, chunk, block, payload);
  return status::kOk;
}

int32_t AviReader::ReadNext(AviTitle& title, int32_t* kind, int32_t* index, ContainerBlock* block) {
  if (title.selected < 0) return QVA_ERR_END_OF_STREAM;
  const WalkSnapshot saved(title);
  block->size = 0;
  AviChunk chunk;
  int32_t result = NextChunk(title, chunk);
  if (result == status::kOk) result = Deliver(title, chunk, block);
  if (result != status::kOk) {
    saved.Restore(title);
    return result;
  }
  const AviStream& stream = *chunk.stream;
  const auto& list = stream.kind == BlockType::kAudio ? title.audio : title.subtitles;
  *kind = int32_t(stream.kind);
  *index = stream.kind == BlockType::kVideo ? 0 : int32_t(&stream - list.data());
  block->stream = *index;
  return status::kOk;
}

int32_t AviReader::ReadNextOfStream(AviTitle& title, int32_t kind, int32_t index, ContainerBlock* block) {
  AviStream* stream = title.Find(BlockType(kind), index);
  if (stream == nullptr) return QVA_ERR_INVALID_STREAM;
  const WalkSnapshot saved(title);
  AviChunk chunk;
  int32_t result = NextChunkOfStream(title, *stream, chunk);
  if (result == status::kOk) {
    result = Deliver(title, chunk, block);
    if (result == QVA_ERR_BLOCK_READ_FAILURE) result = kPayloadReadFailure;
  }
  if (result != status::kOk) {
    saved.Restore(title);
    if (title.menu_media && result != QVA_ERR_END_OF_STREAM && result != QVA_ERR_BLOCK_BUFFER_TOO_SMALL)
      return QVA_ERR_BLOCK_READ_FAILURE;
    return result;
  }
  block->stream = index;
  return status::kOk;
}

}  // namespace qva::avi
