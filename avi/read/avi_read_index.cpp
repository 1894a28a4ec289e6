// The index of a title: every chunk of every kept stream, from the file's idx1 or OpenDML indexes, extended on the
// fly by the walks beyond what they name; the sync points derived from it; and seeking by time. Counts read from
// the file are bounded by their chunk and by the file.
#include <algorithm>
#include <vector>

#include "avi/avi_fourcc_table.h"
#include "avi/read/avi_chunk_id.h"
#include "avi/read/avi_key_frame_test.h"
#include "avi/read/avi_odml_index.h"
#include "avi/read/avi_reader.h"
#include "container/result_codes.h"
#include "util/byte_order.h"
#include "util/status.h"

namespace qva::avi {
namespace {

constexpr size_t kEntriesPerRead = 65536;

// Appends a chunk to a stream's entries; out-of-order chunks are dropped so that the entries stay sorted.
void Append(AviStream& stream, uint64_t position, uint32_t size, bool key) {
  uint64_t ticks = 0;
  if (!stream.entries.empty()) {
    const AviIndexEntry& last = stream.entries.back();
    if (position <= last.position) return;
    ticks = last.ticks + stream.TicksOf(last.size);
  }
  stream.entries.push_back({.position = position, .size = size, .key = key, .ticks = ticks});
}

uint64_t EntryEnd(const AviIndexEntry& entry) { return entry.position + 8 + entry.size + (entry.size & 1); }

}  // namespace

int32_t AviReader::EnsureIndex(AviTitle& title, int64_t target_time) {
  if (!title.index_loaded && use_index_ && Cacheless(title)) {
    // Only the super indexes are kept; lookups read the standard index chunks they need.
    title.index_loaded = title.index_complete = title.index_from_file = title.odml_used = true;
    return status::kOk;
  }
  if (!title.index_loaded && use_index_) {
    title.index_loaded = true;
    int32_t result = status::kOk;
    if (title.has_odml) {
      result = LoadOdml(title);
    } else if (title.has_idx1) {
      result = LoadIdx1(title);
    }
    if (result != status::kOk) {
      for (AviStream* stream : title.All()) stream->entries.clear();
      title.index_from_file = false;
      use_index_ = false;
      return result;
    }
    uint64_t end = 0;
    for (AviStream* stream : title.All())
      if (!stream->entries.empty()) end = std::max(end, EntryEnd(stream->entries.back()));
    title.index_from_file = end != 0;
    title.indexed_end = end;
    // idx1 names the chunks of the first RIFF only.
    title.index_complete = title.index_from_file && (title.odml_used || title.segments.size() <= 1);
    BuildSyncPoints(title);
  }
  if (!use_index_ && title.has_idx1 && !title.has_odml) return QVA_ERR_PROCESS_INDEX_FAILED;
  if (title.index_complete || !title.video) return status::kOk;

  const AviStream& video = *title.video;
  const int64_t indexed = video.entries.empty() ? -1 : video.TimeOfTicks(video.entries.back().ticks);
  if (target_time <= indexed) return status::kOk;
  if (!title.index_from_file) return on_the_fly_ ? QVA_ERR_INDEX_INCOMPLETE : QVA_ERR_NO_INDEX_FOUND;
  // The file's index stops early (idx1 with AVIX segments): walk the chunk headers on from where it ends.
  uint64_t position = title.indexed_end;
  uint32_t segment = title.SegmentOf(position);
  AviChunk chunk;
  while (segment < title.segments.size()) {
    const Step step = ChunkAt(title, position, segment, chunk);
    if (step == Step::kEnd) {
      ++segment;
      position = 0;
      continue;
    }
    if (step == Step::kSkip) continue;
    IndexOnTheFly(title, chunk);
    if (chunk.stream == &*title.video && video.TimeOfTicks(video.entries.back().ticks) >= target_time)
      return status::kOk;
  }
  title.index_complete = true;
  return status::kOk;
}

int32_t AviReader::LoadIdx1(AviTitle& title) {
  const auto header = source_.HeaderAt(title.idx1_position);
  if (!header || (header->code != fourcc::kIdx1 && header->code != fourcc::kMenuIdx1) || title.segments.empty())
    return QVA_ERR_PROCESS_INDEX_FAILED;
  const uint64_t available = source_.size() - (title.idx1_position + 8);
  const uint64_t count = std::min<uint64_t>(header->size, available) / kIdx1EntrySize;
  const AviSegment& movi = title.segments[0];

  std::vector<uint8_t> bytes;
  std::optional<uint64_t> base;
  for (uint64_t first = 0; first < count; first += kEntriesPerRead) {
    const size_t n = size_t(std::min<uint64_t>(kEntriesPerRead, count - first));
    bytes.resize(n * kIdx1EntrySize);
    if (source_.ReadAt(title.idx1_position + 8 + first * kIdx1EntrySize, bytes) != status::kOk)
      return QVA_ERR_PROCESS_INDEX_FAILED;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t* entry = bytes.data() + i * kIdx1EntrySize;
      const uint32_t code = LoadLe<uint32_t>(entry);
      const uint32_t flags = LoadLe<uint32_t>(entry + 4);
      const uint32_t offset = LoadLe<uint32_t>(entry + 8);
      const uint32_t size = LoadLe<uint32_t>(entry + 12);
      // Offsets count from the 'movi' list type, or, in some files, from the start of the file.
      if (!base) base = offset == movi.movi_position + kListHeaderSize ? 0 : movi.movi_position + 8;
      const auto id = ParseChunkId(code);
      if (!id) continue;
      AviStream* stream = title.FindByNumber(id->kind, id->number);
      const uint64_t position = *base + offset;
      if (stream == nullptr || position < movi.movi_position + kListHeaderSize || position >= movi.movi_end) continue;
      Append(*stream, position, size, (flags & kIdx1KeyFrame) != 0);
    }
  }
  return status::kOk;
}

int32_t AviReader::LoadOdml(AviTitle& title) {
  for (AviStream* stream : title.All()) {
    if (stream->indx_size == 0) continue;
    const auto type = OdmlIndexType(source_, stream->indx_position);
    // The 'strl' holds either the stream's one standard index or a super index of 'ixNN' chunks.
    std::vector<std::pair<uint64_t, uint32_t>> chunks;
    if (type == kOdmlIndexOfChunks) {
      chunks.emplace_back(stream->indx_position, stream->indx_size);
    } else if (type == kOdmlIndexOfIndexes) {
      for (const OdmlSuperEntry& entry : ReadOdmlSuperIndex(source_, stream->indx_position, stream->indx_size))
        if (const auto chunk = source_.HeaderAt(entry.position)) chunks.emplace_back(entry.position, chunk->size);
    }
    for (const auto& [position, size] : chunks) {
      const auto entries = ReadOdmlStandardIndex(source_, position, size);
      if (!entries) continue;
      title.odml_used = true;
      for (const OdmlChunkEntry& entry : *entries) Append(*stream, entry.position, entry.size, entry.key);
    }
  }
  return status::kOk;
}

void AviReader::BuildSyncPoints(AviTitle& title) {
  title.sync_points.clear();
  if (!title.video) return;
  int64_t last = -1;
  for (const AviIndexEntry& entry : title.video->entries) {
    if (!entry.key) continue;
    if (last >= 0 && int64_t(entry.ticks) <= last + int64_t(keyframe_gap_)) continue;
    title.sync_points.push_back({.frame = uint32_t(entry.ticks), .position = entry.position});
    last = int64_t(entry.ticks);
  }
}

void AviReader::IndexOnTheFly(AviTitle& title, const AviChunk& chunk) {
  if (title.index_complete || chunk.position < title.indexed_end) return;
  AviStream& stream = *chunk.stream;
  bool key = true;
  if (stream.kind == BlockType::kVideo) {
    key = stream.entries.empty();
    if (!key && chunk.size > 0) {
      scratch_.resize(std::min(chunk.size, kKeyFrameTestBytes));
      key = source_.ReadAt(chunk.position + 8, scratch_) == status::kOk &&
            IsKeyFrameContent(stream.bitmap.compression, scratch_);
    }
  }
  Append(stream, chunk.position, chunk.size, key);
  if (stream.kind == BlockType::kVideo && key && !stream.entries.empty() &&
      stream.entries.back().position == chunk.position)
    title.sync_points.push_back({.frame = uint32_t(stream.entries.back().ticks), .position = chunk.position});
  title.indexed_end = chunk.position + 8 + chunk.size + (chunk.size & 1);
}

bool AviReader::IsKeyFrame(AviTitle& title, const AviChunk& chunk) {
  if (low_memory_ || cacheless_ || !title.video) return false;
  const auto& entries = title.video->entries;
  const auto found = std::lower_bound(entries.begin(), entries.end(), chunk.position,
                                      [](const AviIndexEntry& e, uint64_t p) { return e.position < p; });
  return found != entries.end() && found->position == chunk.position && found->key;
}

const AviSyncPoint* AviReader::SyncPointFor(const AviTitle& title, int64_t time) const {
  if (title.sync_points.empty() || !title.video) return nullptr;
  const uint64_t frame = title.video->FramesIn(time);
  const auto after = std::upper_bound(title.sync_points.begin(), title.sync_points.end(), frame,
                                      [](uint64_t f, const AviSyncPoint& p) { return f < p.frame; });
  return after == title.sync_points.begin() ? &title.sync_points.front() : &*(after - 1);
}

void AviReader::PlaceAtEntry(AviTitle& title, AviStream& stream, size_t entry) {
  const auto& entries = stream.entries;
  if (entry < entries.size()) {
    PlaceAt(title, stream, AviLocated{entries[entry].position, entry, entries[entry].ticks});
  } else if (!entries.empty()) {
    const AviIndexEntry& last = entries.back();
    PlaceAt(title, stream, AviLocated{EntryEnd(last), entry, last.ticks + stream.TicksOf(last.size)});
  } else {
    PlaceAt(title, stream, AviLocated{});
  }
}

int32_t AviReader::SetPosition(AviTitle& title, int32_t kind, int32_t index, int64_t* time) {
  if (kind < int32_t(BlockType::kAudio) || kind > int32_t(BlockType::kSubtitle)) return status::kOk;
  AviStream* stream = title.Find(BlockType(kind), index);
  if (stream == nullptr) return QVA_ERR_INVALID_STREAM;
  if (!title.video || title.video->FrameDuration() <= 0) return status::kFailure;
  const int64_t wanted = std::max<int64_t>(*time, 0);
  if (const int32_t result = EnsureIndex(title, wanted); result != status::kOk) return result;
  if (Cacheless(title)) {
    if (const int32_t result = CachelessSeek(title, *stream, time); result != status::kOk) return result;
    ResumeAtSeekPositions(title);
    CarryAlong(title, *stream);
    return status::kOk;
  }
  const AviSyncPoint* point = SyncPointFor(title, wanted);
  if (point == nullptr) return status::kFailure;
  AviStream& video = *title.video;
  const int64_t point_time = video.TimeOfTicks(point->frame);
  const auto by_position = [](const AviIndexEntry& e, uint64_t p) { return e.position < p; };
  const auto& entries = stream->entries;
  const size_t at_video =
      size_t(std::lower_bound(entries.begin(), entries.end(), point->position, by_position) - entries.begin());
  size_t entry = at_video;
  if (stream->kind == BlockType::kVideo) {
    entry = at_video;
  } else if (stream->kind == BlockType::kAudio) {
    // The first audio chunk that still sounds during the key frame, when it lies near it.
    const int64_t from = point_time - video.FrameDuration();
    const auto first = std::find_if(entries.begin(), entries.end(),
                                    [&](const AviIndexEntry& e) { return stream->TimeOfTicks(e.ticks) > from; });
    if (first != entries.end() && std::abs(stream->TimeOfTicks(first->ticks) - point_time) <= kAudioSyncWindow)
      entry = size_t(first - entries.begin());
  } else {
    // The last subtitle chunk before the key frame is still on screen.
    entry = at_video > 0 ? at_video - 1 : at_video;
  }
  PlaceAtEntry(title, *stream, entry);
  if (stream->kind == BlockType::kVideo) {
    stream->state.time = point_time;
    if (entry >= entries.size()) stream->state.next_position = stream->state.seek_position = point->position;
  }
  *time = stream->kind == BlockType::kVideo ? point_time : stream->state.time;

  ResumeAtSeekPositions(title);
  CarryAlong(title, *stream);
  return status::kOk;
}

// The walk hands a stream the chunks from where it resumes and counts them, so a stream left behind that point (one
// never read stands at the start) goes on from there, with the ticks of the chunks before it. A stream ahead of it
// keeps its place: what it has handed out is not handed out again.
void AviReader::CarryAlong(AviTitle& title, const AviStream& sought) {
  const auto by_position = [](const AviIndexEntry& e, uint64_t p) { return e.position < p; };
  for (AviStream* other : title.All()) {
    if (other == &sought) continue;
    const AviReadState& state = other->state;
    const uint64_t at = state.next_position == kNoPosition ? 0 : state.next_position;
    if (at >= title.resume) continue;
    if (Cacheless(title)) {
      const auto located = CachelessChunkFrom(*other, title.resume);
      if (!located) continue;  // its index cannot be read: it stays where it was
      PlaceAt(title, *other, *located);
    } else {
      const auto& entries = other->entries;
      PlaceAtEntry(
          title, *other,
          size_t(std::lower_bound(entries.begin(), entries.end(), title.resume, by_position) - entries.begin()));
    }
    other->state.seek_position = kNoPosition;  // it follows the walk again at the next seek
  }
}

// The file-order walk resumes at the earliest position that a stream was put at.
void AviReader::ResumeAtSeekPositions(AviTitle& title) {
  AviStream& video = *title.video;
  uint64_t resume = video.state.seek_position == kNoPosition ? 0 : video.state.seek_position;
  for (AviStream* other : title.All())
    if (other != &video && other->state.active && other->state.seek_position != kNoPosition)
      resume = std::min(resume, other->state.seek_position);
  title.resume = resume;
  title.walk_segment = title.SegmentOf(resume);
}

int32_t AviReader::SyncTime(AviTitle& title, int64_t* time, bool next) {
  if (!title.video || title.video->FrameDuration() <= 0) return status::kFailure;
  if (!next && *time <= 0) return status::kFailure;
  // The next key frame is looked for up to 10 s beyond the time (at most up to the latest time there is).
  constexpr int64_t kNextSyncReach = 100'000'000;
  const int64_t target = next && *time <= INT64_MAX - kNextSyncReach ? *time + kNextSyncReach : INT64_MAX;
  if (const int32_t result = EnsureIndex(title, target);
      result != status::kOk && !(result == QVA_ERR_INDEX_INCOMPLETE && !next))
    return result;
  const AviStream& video = *title.video;
  const uint64_t frame = video.FramesIn(*time);
  if (Cacheless(title)) {
    const auto key = next ? CachelessKeyFrame(title, frame + 1, true)
                          : CachelessKeyFrame(title, std::max<uint64_t>(frame, 1) - 1, false);
    if (!key) return QVA_ERR_END_OF_STREAM;
    *time = video.TimeOfTicks(key->ticks);
    return status::kOk;
  }
  const auto& points = title.sync_points;
  if (next) {
    const auto after = std::upper_bound(points.begin(), points.end(), frame,
                                        [](uint64_t f, const AviSyncPoint& p) { return f < p.frame; });
    if (after == points.end()) return QVA_ERR_END_OF_STREAM;
    *time = video.TimeOfTicks(after->frame);
    return status::kOk;
  }
  const uint64_t below = std::max<uint64_t>(frame, 1);
  const auto first_not_below = std::lower_bound(points.begin(), points.end(), below,
                                                [](const AviSyncPoint& p, uint64_t f) { return p.frame < f; });
  if (first_not_below == points.begin()) return QVA_ERR_END_OF_STREAM;
  *time = video.TimeOfTicks((first_not_below - 1)->frame);
  return status::kOk;
}

}  // namespace qva::avi
