#include "mkv/read/mkv_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "container/result_codes.h"
#include "mkv/element_ids.h"
#include "mkv/read/field_pictures.h"
#include "mkv/read/frame_durations.h"
#include "util/text.h"

namespace qva::mkv {
namespace {

// Decoded frames may grow to this many bytes through a block's grow operation.
constexpr size_t kMaxFrameBytes = size_t(1) << 28;

}  // namespace

MkvReader::~MkvReader() {
  if (stream_) {
    IoStream_Close(stream_);
    IoStream_Free(stream_);
  }
}

int32_t MkvReader::Open(const char16_t* name, PoolHandle pool, uintptr_t a, uintptr_t b) {
  if (!name) return kBadArgument;
  pool_ = pool;
  file_name_ = name;
  if (int32_t result = IoStream_Create(&stream_, int32_t(IoStreamKind::kFileStream), pool, a, b); result != 0) {
    stream_ = nullptr;
    return result;
  }
  if (int32_t result = IoStream_Open(stream_, name); result != 0) return result;
  if (int32_t result = source_.Attach(stream_); result != 0) return result;
  return ScanFileSegments(source_, segments_);
}

void MkvReader::ResetReading() {
  file_order_ = ReadState{};
  SegmentRecord* seg = segment();
  by_track_.assign(seg ? seg->tracks.size() : 0, ReadState{});
  uint64_t start = seg ? seg->first_cluster() : 0;
  file_order_.Reset(start);
  for (ReadState& state : by_track_) state.Reset(start);
  key_indexes_.clear();
  chain_.Clear();
  BuildPlaylist();
}

void MkvReader::set_allow_ordered(bool allow) {
  allow_ordered_ = allow;
  ResetReading();
}

int32_t MkvReader::SelectEdition(size_t edition) {
  SegmentRecord* seg = segment();
  if (!seg || edition >= seg->editions.size()) return kNoChapter;
  edition_ = edition;
  ResetReading();
  return 0;
}

void MkvReader::BuildPlaylist() {
  playlist_.clear();
  SegmentRecord* seg = segment();
  if (!seg || !allow_ordered_ || edition_ >= seg->editions.size() || !seg->editions[edition_].ordered) return;
  const std::vector<ChapterAtom>& atoms = seg->editions[edition_].atoms;
  int64_t playlist_time = 0;
  for (size_t i = 0; i < atoms.size(); ++i) {
    const ChapterAtom& atom = atoms[i];
    if (!atom.enabled) continue;  // disabled chapters are not played
    int64_t start = int64_t(std::min<uint64_t>(atom.start_ns, INT64_MAX) / 100);
    int64_t end = atom.end_ns            ? int64_t(std::min<uint64_t>(*atom.end_ns, INT64_MAX) / 100)
                  : i + 1 < atoms.size() ? int64_t(atoms[i + 1].start_ns / 100)
                                         : Duration100ns();
    if (end <= start) continue;
    playlist_.push_back({start, end, playlist_time - start});
    playlist_time += end - start;
  }
}

int32_t MkvReader::SelectTitle(int32_t title) {
  if (title < 0 || size_t(title) >= segments_.size()) return kFailure;
  SegmentRecord& seg = segments_[size_t(title)];
  // Each Segment is walked once; selecting it again only resets the reading state.
  if (int32_t result = ParseSegment(source_, seg); result != 0) return result;
  current_ = size_t(title);
  MeasureFrameDurations(source_, seg);
  // The last tag (the one read last), the default edition and the first chapter.
  tag_ = seg.tags.empty() ? 0 : seg.tags.size() - 1;
  simple_tag_key_ = 0;
  atom_ = 0;
  auto default_edition =
      std::find_if(seg.editions.begin(), seg.editions.end(), [](const Edition& edition) { return edition.is_default; });
  edition_ = default_edition == seg.editions.end() ? 0 : size_t(default_edition - seg.editions.begin());
  ResetReading();
  return 0;
}

void MkvReader::Reenter() { ResetReading(); }

int32_t MkvReader::TakeParseError() {
  SegmentRecord* seg = segment();
  return seg ? std::exchange(seg->parse_error, 0) : 0;
}

int32_t MkvReader::SetStreamActive(int32_t kind, int32_t index, bool active) {
  SegmentRecord* seg = segment();
  if (!seg) return kFailure;
  TrackRecord* track = seg->TrackAt(BlockType(kind), index);
  if (!track) return kFailure;
  track->active = active;
  return 0;
}

int64_t MkvReader::Duration100ns() const {
  if (!playlist_.empty()) return playlist_.back().end + playlist_.back().offset;
  if (current_ >= segments_.size() || !segments_[current_].duration) return 0;
  const SegmentRecord& seg = segments_[current_];
  return int64_t(*seg.duration * double(seg.timecode_scale_ns) / 100.0);
}

bool MkvReader::Filtered(ReadState& state, const TrackRecord& track, int64_t time, bool key) {
  if (!state.seeking) return false;
  if (track.kind == BlockType::kVideo) {
    size_t slot = size_t(&track - segment()->tracks.data());
    if (slot >= state.video_waiting.size() || !state.video_waiting[slot]) return false;
    if (key && time >= state.target) {
      state.video_waiting[slot] = false;
      return false;
    }
    return true;
  }
  return time < state.target;
}

int32_t MkvReader::LoadBlock(ReadState& state, const TrackRecord& track) {
  const SegmentRecord& seg = *segment();
  RawBlock& raw = state.block;
  if (raw.payload_deferred) {
    // One frame, all of the block after its header; it is read when it goes out.
    state.frames.assign(1, LaceFrame{raw.header.header_size, size_t(raw.data_size) - raw.header.header_size});
  } else if (int32_t result = SplitBlockFrames(raw.data, raw.header, state.frames); result != 0) {
    state.frames.clear();
    return result;
  }
  state.next_frame = 0;
  state.track = &track;
  state.block_time = seg.TicksTo100ns(raw.Ticks(), track.timecode_scale);
  int64_t count = int64_t(state.frames.size());
  int64_t default_duration = int64_t(track.frame_duration_ns() / 100);
  if (default_duration == 0 && track.kind == BlockType::kSubtitle) {
    // A subtitle without its own durations borrows the video frame duration.
    if (const TrackRecord* video = seg.TrackAt(BlockType::kVideo, 0))
      default_duration = int64_t(video->frame_duration_ns() / 100);
  }
  int64_t frame_duration = default_duration;
  if (raw.duration_ticks) {
    // A BlockDuration covers all the frames of a lace, whatever the track's default says.
    int64_t total = seg.TicksTo100ns(int64_t(*raw.duration_ticks), track.timecode_scale);
    // 30 fps stored as 33 ms blocks keeps its exact default duration.
    bool rounded_default = count == 1 && default_duration == 333'333 && total == 330'000;
    if (!rounded_default) frame_duration = total / count;
  }
  state.frame_duration = frame_duration;
  bool key = raw.IsKey(track.kind);
  state.flags = key ? kBlockKeyFrame : 0;
  return 0;
}

int32_t MkvReader::Deliver(ReadState& state, ContainerBlock* block) {
  const TrackRecord& track = *state.track;
  size_t count = state.frames.size();
  while (state.next_frame < count) {
    size_t first = state.next_frame;
    int64_t time = state.block_time + int64_t(first) * state.frame_duration;
    if (Filtered(state, track, time, state.flags & kBlockKeyFrame)) {
      ++state.next_frame;
      continue;
    }
    int64_t offset_of_chapter = 0;
    if (!playlist_.empty()) {
      switch (CheckChapter(state, track, time, delivering_only_)) {
        case ChapterVerdict::kDrop: ++state.next_frame; continue;
        case ChapterVerdict::kMoved: return 1;
        case ChapterVerdict::kEnd: state.frames.clear(); return kEndOfStream;
        case ChapterVerdict::kDeliver: offset_of_chapter = playlist_[state.chapter].offset; break;
      }
    }
    // Laces go out frame by frame, or whole when the caller asked for whole blocks.
    size_t last = delace_ ? first + 1 : count;
    if (int32_t result = PutFrames(state, track, first, last, block); result != 0) return result;
    block->time = time + offset_of_chapter;
    block->duration = state.frame_duration * int64_t(last - first);
    block->flags = state.flags;
    block->kind = uint32_t(track.kind);
    block->stream = track.index;
    state.next_frame = last;
    const size_t slot = size_t(&track - segment()->tracks.data());
    if (slot >= state.delivered.size()) state.delivered.resize(segment()->tracks.size(), 0);
    state.delivered[slot] = state.block.position;
    return 0;
  }
  state.frames.clear();
  state.next_frame = 0;
  return 1;  // nothing left of this block
}

namespace {

// Room for `needed` bytes in the caller's block, through its grow operation when it has one. Only the capacity
// that the block reports after growing counts: a grow that answers 0 and leaves the buffer short is no room.
int32_t Reserve(ContainerBlock* block, size_t needed) {
  if (needed > UINT32_MAX) return kFrameTooLarge;
  if (needed > block->capacity && block->grow) {
    if (int32_t result = block->grow(block->grow_context, block, uint32_t(needed)); result != 0) return result;
  }
  if (needed > block->capacity) return kBufferSmallerThanFrame;
  if (!block->data && needed > 0) return kNoBlockBuffer;
  return 0;
}

}  // namespace

int32_t MkvReader::PutFrames(ReadState& state, const TrackRecord& track, size_t first, size_t last,
                             ContainerBlock* block) {
  RawBlock& raw = state.block;
  const size_t offset = block->payload_offset;
  if (track.coding.plain()) {
    // Stored as they are: straight from the file, or from the lace read with its header, into the caller's block.
    size_t total = 0;
    for (size_t i = first; i < last; ++i) total += state.frames[i].size;
    if (total > kMaxFrameBytes) return kFrameTooLarge;
    if (int32_t result = Reserve(block, offset + total); result != 0) return result;
    uint8_t* out = block->data + offset;
    if (raw.payload_deferred) {
      source_.Seek(raw.data_position + state.frames[first].offset);
      // The cursor saw the whole block within the file, so only a stream failure or a file cut since stops this.
      if (int32_t result = source_.Read(out, total); result != 0)
        return result == kEbmlTruncated ? kEndOfStream : result;
    } else {
      for (size_t i = first; i < last; ++i) {
        if (state.frames[i].size > 0) std::memcpy(out, raw.data.data() + state.frames[i].offset, state.frames[i].size);
        out += state.frames[i].size;
      }
    }
    block->size = uint32_t(offset + total);
    return 0;
  }
  if (int32_t result = ReadDeferredPayload(source_, raw); result != 0) return result;
  const size_t limit = block->grow ? kMaxFrameBytes : (block->capacity > offset ? block->capacity - offset : 0);
  scratch_.clear();
  for (size_t i = first; i < last; ++i) {
    ByteView frame = ByteView(raw.data).subspan(state.frames[i].offset, state.frames[i].size);
    if (int32_t result = DecodeFrame(track.coding, frame, scratch_, limit); result != 0) {
      if (result == int32_t(QVA_ERR_BUFFER_TOO_SMALL)) return kBufferSmallerThanFrame;
      state.next_frame = last;  // undecodable: these frames are given up, reading can go on
      return result;
    }
  }
  if (int32_t result = Reserve(block, offset + scratch_.size()); result != 0) return result;
  if (!scratch_.empty()) std::memcpy(block->data + offset, scratch_.data(), scratch_.size());
  block->size = uint32_t(offset + scratch_.size());
  return 0;
}

bool MkvReader::Reposition(ReadState& state, const TrackRecord& reference, int64_t file_time, int64_t* reached) {
  SegmentRecord* seg = segment();
  const std::vector<KeyPoint>& keys = KeysOf(reference).All();
  const std::optional<KeyPoint> key = FindIn(keys, file_time, KeySearch::kAtOrBefore);
  size_t chapter = state.chapter;
  if (!key || file_time <= 0) {
    state.Reset(seg->first_cluster());
    state.chapter = chapter;
    if (reached) *reached = keys.empty() ? 0 : keys.front().time;
    return false;
  }
  StartSeek(state, key->cluster_position, key->time, std::nullopt);
  state.chapter = chapter;
  if (reached) *reached = key->time;
  return true;
}

MkvReader::ChapterVerdict MkvReader::CheckChapter(ReadState& state, const TrackRecord& track, int64_t time,
                                                  const TrackRecord* only) {
  // Chapters are entered at the video key frames (or the stream's own, without video); by stream the stream
  // itself moves on to the next chapter, in file order the video does.
  const TrackRecord& reference = *ReferenceTrack(int32_t(track.kind), track.index);
  const bool leads = only != nullptr || &track == &reference;
  if (!state.in_chapter) {
    state.in_chapter = true;
    if (state.chapter < playlist_.size() && playlist_[state.chapter].start > 0) {
      (void)Reposition(state, reference, playlist_[state.chapter].start, nullptr);
      return ChapterVerdict::kMoved;
    }
  }
  if (state.chapter >= playlist_.size()) return ChapterVerdict::kEnd;
  const PlaylistEntry& entry = playlist_[state.chapter];
  if (time < entry.end) {
    // Non-video frames before the chapter are not played; video keeps what decoding needs.
    return track.kind != BlockType::kVideo && time < entry.start ? ChapterVerdict::kDrop : ChapterVerdict::kDeliver;
  }
  // Past the chapter: the leading stream moves on to the next chapter, the others wait for it.
  if (!leads) return ChapterVerdict::kDrop;
  if (++state.chapter >= playlist_.size()) return ChapterVerdict::kEnd;
  (void)Reposition(state, reference, playlist_[state.chapter].start, nullptr);
  return ChapterVerdict::kMoved;
}

bool MkvReader::NextChapterAtEnd(ReadState& state, const TrackRecord* only) {
  // A chapter that runs to the end of the Clusters (of the file, too) ends there; the playlist goes on.
  const SegmentRecord& seg = *segment();
  if (playlist_.empty() || seg.tracks.empty() || ++state.chapter >= playlist_.size()) return false;
  const TrackRecord& first = only ? *only : seg.tracks.front();
  state.in_chapter = true;
  (void)Reposition(state, *ReferenceTrack(int32_t(first.kind), first.index), playlist_[state.chapter].start, nullptr);
  return true;
}

int32_t MkvReader::ReadNext(ReadState& state, const TrackRecord* only, ContainerBlock* block) {
  SegmentRecord* seg = segment();
  if (!seg || !block) return kFailure;
  delivering_only_ = only;
  if (!playlist_.empty() && state.chapter >= playlist_.size()) return kEndOfStream;
  // A first field held in the block while its second is looked for (field combining).
  const uint32_t base = block->payload_offset;
  const TrackRecord* held = nullptr;
  ContainerBlock first;
  auto lone_field = [&] {
    *block = ContainerBlock{first};
    block->size = first.size;
    block->payload_offset = base;
    return 0;
  };
  for (;;) {
    if (state.next_frame < state.frames.size()) {
      if (held) {
        // Only a field of the same stream completes the frame; anything else waits for the next call.
        if (state.track != held || ReadDeferredPayload(source_, state.block) != 0) return lone_field();
        const LaceFrame& next = state.frames[state.next_frame];
        if (!IsFieldPicture(ByteView(state.block.data).subspan(next.offset, next.size), held->fields)) {
          return lone_field();
        }
      }
      int32_t result = Deliver(state, block);
      if (result == 0 && held) {
        // Both fields in one block, at the first field's time, lasting both.
        block->time = first.time;
        block->duration += first.duration;
        block->flags |= first.flags;
        block->payload_offset = base;
        return 0;
      }
      if (result == 0 && state.track->combining() &&
          IsFieldPicture(ByteView(block->data + base, block->size - base), state.track->fields)) {
        held = state.track;
        first = *block;
        block->payload_offset = block->size;
        continue;
      }
      if (result != 1) {
        if (held && result != 0) block->payload_offset = base;
        return result;
      }
    }
    const int32_t next = state.cursor.Next(source_, *seg, state.block, BlockRead::kDeferUnlaced, Damage::kReport);
    const bool damaged = next == int32_t(QVA_ERR_FILE_CORRUPT);
    if (next == kEndOfStream && !held && NextChapterAtEnd(state, only)) continue;
    if (next != 0 && !damaged) return held ? lone_field() : next;
    const uint64_t number = state.block.header.track_number;
    const TrackRecord* track = seg->TrackByNumber(number);
    // A damaged block is the caller's to hear of when it may be of a stream being read; reading goes on behind it.
    if (damaged && number == 0) return held ? lone_field() : next;
    if (!track || (only ? track != only : !track->active)) continue;
    if (int32_t result = damaged ? next : LoadBlock(state, *track); result != 0) {
      return held ? lone_field() : result;  // impossible lace sizes
    }
    if (!FirstDelivery(state, *track)) {
      state.frames.clear();
      state.next_frame = 0;
      continue;
    }
    chain_.Note(*seg, *track, state.block, state.flags & kBlockKeyFrame);
  }
}

int32_t MkvReader::ReadNextAny(int32_t* kind, int32_t* index, ContainerBlock* block) {
  if (!block) return kBadArgument;
  block->size = 0;
  int32_t result = ReadNext(file_order_, nullptr, block);
  if (result == 0) {
    if (kind) *kind = int32_t(block->kind);
    if (index) *index = block->stream;
  }
  return result;
}

int32_t MkvReader::ReadNextOfStream(int32_t kind, int32_t index, ContainerBlock* block) {
  SegmentRecord* seg = segment();
  if (!seg || !block) return kFailure;
  const TrackRecord* track = seg->TrackAt(BlockType(kind), index);
  if (!track) return kFailure;
  block->size = 0;
  return ReadNext(by_track_[size_t(track - seg->tracks.data())], track, block);
}

void MkvReader::RestartStream(int32_t kind, int32_t index) {
  SegmentRecord* seg = segment();
  const TrackRecord* track = seg ? seg->TrackAt(BlockType(kind), index) : nullptr;
  if (track) by_track_[size_t(track - seg->tracks.data())].Reset(seg->first_cluster());
}

const TrackRecord* MkvReader::ReferenceTrack(int32_t kind, int32_t index) const {
  const SegmentRecord& seg = segments_[current_];
  // Audio and subtitles are positioned by the video track's key frames.
  if (const TrackRecord* video = seg.TrackAt(BlockType::kVideo, 0)) return video;
  return seg.TrackAt(BlockType(kind), index);
}

KeyIndex& MkvReader::KeysOf(const TrackRecord& track) {
  const KeySettings settings{use_hier_index_, index_gap_};
  return key_indexes_.try_emplace(&track, source_, *segment(), track, settings).first->second;
}

void MkvReader::NotePositioning(ReadState& state, const TrackRecord& track) {
  const std::vector<TrackRecord>& tracks = segment()->tracks;
  if (state.next_frame > 0 && state.next_frame < state.frames.size() && state.track && state.track != &track) {
    state.saved_lace = ReadState::SavedLace{state.track, state.block.position, state.next_frame};
  }
  if (state.saved_lace && state.saved_lace->track == &track) state.saved_lace.reset();
  state.delivered.resize(tracks.size(), 0);
  state.checking.assign(tracks.size(), true);
  // The stream positioned reads again from where it was put.
  state.delivered[size_t(&track - tracks.data())] = 0;
}

bool MkvReader::FirstDelivery(ReadState& state, const TrackRecord& track) {
  const size_t slot = size_t(&track - segment()->tracks.data());
  if (slot >= state.checking.size() || !state.checking[slot]) return true;
  const uint64_t position = state.block.position;
  if (state.saved_lace && state.saved_lace->track == &track && state.saved_lace->position == position) {
    // The interrupted lace: its frames from the first not handed out.
    state.next_frame = std::min(state.saved_lace->next_frame, state.frames.size());
    state.saved_lace.reset();
    state.checking[slot] = false;
    return true;
  }
  if (position <= state.delivered[slot]) return false;  // handed out before the positioning
  state.checking[slot] = false;
  return true;
}

int32_t MkvReader::SetPosition(int32_t kind, int32_t index, int64_t* time) {
  SegmentRecord* seg = segment();
  if (!seg || !time) return kFailure;
  const TrackRecord* track = seg->TrackAt(BlockType(kind), index);
  if (!track) return kFailure;
  ReadState& own = by_track_[size_t(track - seg->tracks.data())];
  for (ReadState* state : {&file_order_, &own}) NotePositioning(*state, *track);
  if (!playlist_.empty()) {
    // A playlist time: the chapter that holds it, and its file time.
    size_t chapter = 0;
    while (chapter + 1 < playlist_.size() && *time >= playlist_[chapter + 1].start + playlist_[chapter + 1].offset) {
      ++chapter;
    }
    const PlaylistEntry& entry = playlist_[chapter];
    int64_t file_time = std::clamp(*time - entry.offset, entry.start, entry.end);
    int64_t reached = 0;
    for (ReadState* state : {&file_order_, &own}) {
      state->chapter = chapter;
      state->in_chapter = true;
      (void)Reposition(*state, *ReferenceTrack(kind, index), file_time, &reached);
    }
    *time = std::max(reached, entry.start) + entry.offset;
    return 0;
  }
  if (PositionOnChain(own, *track, *time)) return 0;
  int64_t target = *time;
  uint64_t start = seg->first_cluster();
  file_order_.Reset(start);
  own.Reset(start);
  KeyIndex& keys = KeysOf(*ReferenceTrack(kind, index));
  const KeyAnswer answer = target > 0 ? keys.Find(target, KeySearch::kAtOrBefore) : KeyAnswer{};
  if (!answer.key) {
    // At or before the first key frame: reading starts at the beginning, and nothing is dropped.
    const std::optional<KeyPoint> front = keys.Find(INT64_MIN, KeySearch::kAfter).key;
    *time = front ? std::max<int64_t>(front->time, 0) : 0;
    // Without Cues, a time before the first Cluster has no Cluster to be found in: the answer says so.
    return answer.before_clusters ? kFailure : 0;
  }
  for (ReadState* state : {&file_order_, &own}) {
    StartSeek(*state, answer.key->cluster_position, answer.key->time, std::nullopt);
  }
  *time = answer.key->time;
  return 0;
}

void MkvReader::StartSeek(ReadState& state, uint64_t position, int64_t time, std::optional<int64_t> anchor_ticks) {
  const SegmentRecord& seg = *segment();
  state.Reset(position);
  if (anchor_ticks) state.cursor.Anchor(*anchor_ticks);
  state.seeking = true;
  state.target = time;
  state.video_waiting.assign(seg.tracks.size(), false);
  for (size_t i = 0; i < seg.tracks.size(); ++i) state.video_waiting[i] = seg.tracks[i].kind == BlockType::kVideo;
}

bool MkvReader::PositionOnChain(ReadState& own, const TrackRecord& track, int64_t time) {
  // A trick player steps to the key frames that the sync queries named: their BlockGroups are known, inside
  // their Clusters, so reading starts right there.
  std::optional<ChainKey> key = chain_.At(track, time);
  if (!key) return false;
  for (ReadState* state : {&file_order_, &own}) StartSeek(*state, key->position, key->time, key->ticks);
  return true;
}

std::vector<KeyPoint> MkvReader::PlaylistSyncPoints(const TrackRecord& video) {
  const std::vector<KeyPoint>& keys = KeysOf(video).All();
  std::vector<KeyPoint> points;
  // On the playlist's time line: each chapter begins with a sync point, then its own key frames.
  for (const PlaylistEntry& entry : playlist_) {
    points.push_back({entry.start + entry.offset, 0});
    for (const KeyPoint& key : keys) {
      if (key.time > entry.start && key.time < entry.end) points.push_back({key.time + entry.offset, 0});
    }
  }
  std::sort(points.begin(), points.end(), [](const KeyPoint& a, const KeyPoint& b) { return a.time < b.time; });
  return points;
}

int32_t MkvReader::SyncTime(int64_t* time, KeySearch search) {
  if (!segment() || !time) return kFailure;
  const TrackRecord* video = segment()->TrackAt(BlockType::kVideo, 0);
  if (!video) return kFailure;
  const bool after = search == KeySearch::kAfter;
  std::optional<int64_t> found;
  if (!playlist_.empty()) {
    if (std::optional<KeyPoint> point = FindIn(PlaylistSyncPoints(*video), *time, search)) found = point->time;
  } else {
    found =
        after ? chain_.After(source_, *segment(), *video, *time) : chain_.Before(source_, *segment(), *video, *time);
    if (!found) {
      if (std::optional<KeyPoint> key = KeysOf(*video).Find(*time, search).key) found = key->time;
    }
  }
  // No sync point after the time is the end of the stream.
  if (!found) return after ? kEndOfStream : kFailure;
  *time = *found;
  return 0;
}

int32_t MkvReader::PrevSyncTime(int64_t* time) { return SyncTime(time, KeySearch::kBefore); }
int32_t MkvReader::NextSyncTime(int64_t* time) { return SyncTime(time, KeySearch::kAfter); }

}  // namespace qva::mkv
