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
  keys_valid_ = false;
  keys_.clear();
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
  const std::vector<KeyPoint>& keys = KeyPoints(reference);
  auto after =
      std::upper_bound(keys.begin(), keys.end(), file_time, [](int64_t t, const KeyPoint& k) { return t < k.time; });
  size_t chapter = state.chapter;
  if (after == keys.begin() || file_time <= 0) {
    state.Reset(seg->first_cluster());
    state.chapter = chapter;
    if (reached) *reached = keys.empty() ? 0 : keys.front().time;
    return false;
  }
  const KeyPoint& key = *(after - 1);
  StartSeek(state, key.cluster_position, key.time, std::nullopt);
  state.chapter = chapter;
  if (reached) *reached = key.time;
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

const std::vector<KeyPoint>& MkvReader::KeyPoints(const TrackRecord& track, bool walk_blocks) {
  if (keys_valid_ && key_track_ == track.number) {
    if (keys_.empty() && walk_blocks && !keys_walked_) WalkKeyPoints(track);
    return keys_;
  }
  keys_valid_ = true;
  keys_walked_ = false;
  key_track_ = track.number;
  keys_.clear();
  SegmentRecord& seg = *segment();
  (void)LoadCues(source_, seg);
  // With a gap, the first cue point is kept, and after it each point whose predecessor lies at least the gap
  // after the last kept point (or at time 0).
  std::vector<bool> kept;
  if (index_gap_ > 0 && !seg.cues.empty()) {
    std::vector<std::pair<uint32_t, uint64_t>> points;  // ordinal, time
    for (const CueEntry& cue : seg.cues) points.push_back({cue.point, cue.time});
    std::sort(points.begin(), points.end());
    points.erase(
        std::unique(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
        points.end());
    kept.assign(points.back().first + 1, false);
    bool keep_next = true;
    uint64_t last = 0;
    for (auto [ordinal, time] : points) {
      const bool keep = keep_next;
      keep_next = time - last >= index_gap_ || time == 0;
      if (keep) last = time;
      kept[ordinal] = keep;
    }
  }
  for (const CueEntry& cue : seg.cues) {
    if (!kept.empty() && !kept[cue.point]) continue;
    if (cue.track == track.number && KnownCluster(cue.cluster_position)) {
      keys_.push_back({seg.TicksTo100ns(int64_t(cue.time), track.timecode_scale), cue.cluster_position});
    }
  }
  std::stable_sort(keys_.begin(), keys_.end(), [](const KeyPoint& a, const KeyPoint& b) { return a.time < b.time; });
  if (keys_.empty() && walk_blocks) WalkKeyPoints(track);
  return keys_;
}

void MkvReader::WalkKeyPoints(const TrackRecord& track) {
  // No Cues for the track: its key frames are found by walking the block headers once.
  const SegmentRecord& seg = *segment();
  keys_walked_ = true;
  ClusterCursor cursor;
  cursor.Reset(seg.first_cluster());
  RawBlock raw;
  while (cursor.Next(source_, seg, raw, BlockRead::kHeaderOnly) == 0) {
    if (raw.header.track_number != track.number || !raw.IsKey(track.kind)) continue;
    keys_.push_back({seg.TicksTo100ns(raw.Ticks(), track.timecode_scale), raw.cluster_position});
  }
  std::stable_sort(keys_.begin(), keys_.end(), [](const KeyPoint& a, const KeyPoint& b) { return a.time < b.time; });
}

std::optional<KeyPoint> MkvReader::ScanCluster(const TrackRecord& track, size_t cluster, int64_t time,
                                               KeySearch search) {
  const SegmentRecord& seg = *segment();
  const uint64_t position = seg.clusters[cluster].position;
  ClusterCursor cursor;
  cursor.Reset(position);
  RawBlock raw;
  std::optional<KeyPoint> found;
  while (cursor.Next(source_, seg, raw, BlockRead::kHeaderOnly) == 0 && raw.cluster_position == position) {
    if (raw.header.track_number != track.number || !raw.IsKey(track.kind)) continue;
    const int64_t at = seg.TicksTo100ns(raw.Ticks(), track.timecode_scale);
    const bool fits = search == KeySearch::kAtOrBefore ? at <= time
                      : search == KeySearch::kBefore   ? at < time
                                                       : at > time;
    if (!fits) continue;
    // The last fitting key frame before the time, the first after it.
    if (!found || (search == KeySearch::kAfter ? at < found->time : at >= found->time)) found = KeyPoint{at, position};
  }
  return found;
}

bool MkvReader::FindKeyByClusters(const TrackRecord& track, int64_t time, KeySearch search, KeyPoint& key) {
  SegmentRecord& seg = *segment();
  (void)CompleteClusterTable(source_, seg);
  const std::vector<ClusterEntry>& clusters = seg.clusters;
  if (clusters.empty()) return false;
  // The Cluster that holds the time: the last one starting at or before it.
  size_t holding = 0;
  while (holding + 1 < clusters.size() &&
         seg.TicksTo100ns(int64_t(clusters[holding + 1].timecode), track.timecode_scale) <= time) {
    ++holding;
  }
  // Only that Cluster's blocks are read, and those of its neighbours when it has no key frame that fits.
  if (search == KeySearch::kAfter) {
    for (size_t i = holding; i < clusters.size(); ++i) {
      if (std::optional<KeyPoint> found = ScanCluster(track, i, time, search)) {
        key = *found;
        return true;
      }
    }
    return false;
  }
  for (size_t i = holding + 1; i-- > 0;) {
    if (std::optional<KeyPoint> found = ScanCluster(track, i, time, search)) {
      key = *found;
      return true;
    }
  }
  return false;
}

bool MkvReader::KnownCluster(uint64_t position) {
  const SegmentRecord& seg = segments_[current_];
  auto at = std::lower_bound(seg.clusters.begin(), seg.clusters.end(), position,
                             [](const ClusterEntry& c, uint64_t p) { return c.position < p; });
  if (at != seg.clusters.end() && at->position == position) return true;
  // Clusters that the walk jumped over through the SeekHead: the header there tells.
  if (position < seg.first_cluster() || position >= seg.end) return false;
  source_.Seek(position);
  ElementHeader header;
  return source_.ReadHeader(header) == 0 && header.id == id::kCluster;
}

std::optional<bool> MkvReader::FindKeyByHierarchicalIndex(const TrackRecord& track, int64_t time, KeySearch search,
                                                          KeyPoint& key) {
  SegmentRecord& seg = *segment();
  if (!use_hier_index_ || !seg.has_hierarchical_index() || seg.cues_positions.empty()) return std::nullopt;
  (void)LoadHierarchicalIndex(source_, seg);
  auto first = std::lower_bound(seg.hier.begin(), seg.hier.end(), track.number,
                                [](const HierEntry& e, uint64_t n) { return e.track < n; });
  auto last =
      std::upper_bound(first, seg.hier.end(), track.number, [](uint64_t n, const HierEntry& e) { return n < e.track; });
  if (first == last) return std::nullopt;  // the track is not in the index: the Cues alone answer
  // The last point at or before the time (before it, for a strict search) starts the walk through the Cues;
  // a time before the first point walks from the start of the Cues.
  const int64_t bound = search == KeySearch::kBefore ? time - 1 : time;
  uint64_t place = seg.cues_positions[0];
  for (auto entry = first; entry != last; ++entry) {
    if (seg.TicksTo100ns(int64_t(entry->time), track.timecode_scale) > bound) break;
    place = entry->cue_position;
  }
  bool found = false;
  auto visit = [&](const CueEntry& cue) {
    if (!KnownCluster(cue.cluster_position)) return true;
    const int64_t at = seg.TicksTo100ns(int64_t(cue.time), track.timecode_scale);
    const bool fits = search == KeySearch::kAtOrBefore ? at <= time
                      : search == KeySearch::kBefore   ? at < time
                                                       : at > time;
    if (search == KeySearch::kAfter) {
      if (!fits) return true;
      key = {at, cue.cluster_position};
      found = true;
      return false;
    }
    if (!fits) return false;
    key = {at, cue.cluster_position};
    found = true;
    return true;
  };
  // A place that is no CuePoint: the index is damaged, and the Cues alone answer.
  if (VisitCuesFrom(source_, seg, place, track.number, visit) != 0) return std::nullopt;
  return found;
}

bool MkvReader::FindKey(const TrackRecord& track, int64_t time, KeySearch search, KeyPoint& key) {
  if (std::optional<bool> found = FindKeyByHierarchicalIndex(track, time, search, key)) return *found;
  const std::vector<KeyPoint>& keys = KeyPoints(track, false);
  if (keys.empty()) return FindKeyByClusters(track, time, search, key);
  auto less = [](int64_t t, const KeyPoint& k) { return t < k.time; };
  auto at = search == KeySearch::kBefore ? std::lower_bound(keys.begin(), keys.end(), time,
                                                            [](const KeyPoint& k, int64_t t) { return k.time < t; })
                                         : std::upper_bound(keys.begin(), keys.end(), time, less);
  if (search == KeySearch::kAfter) {
    if (at == keys.end()) return false;
    key = *at;
    return true;
  }
  if (at == keys.begin()) return false;
  key = *(at - 1);
  return true;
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
  const TrackRecord& reference = *ReferenceTrack(kind, index);
  KeyPoint key;
  if (target <= 0 || !FindKey(reference, target, KeySearch::kAtOrBefore, key)) {
    // At or before the first key frame: reading starts at the beginning, and nothing is dropped.
    KeyPoint front;
    *time = FindKey(reference, INT64_MIN, KeySearch::kAfter, front) ? std::max<int64_t>(front.time, 0) : 0;
    // Without Cues, a time before the first Cluster has no Cluster to be found in: the answer says so.
    const bool before_clusters =
        target > 0 && KeyPoints(reference, false).empty() && !seg->clusters.empty() &&
        target < seg->TicksTo100ns(int64_t(seg->clusters.front().timecode), reference.timecode_scale);
    return before_clusters ? kFailure : 0;
  }
  for (ReadState* state : {&file_order_, &own}) StartSeek(*state, key.cluster_position, key.time, std::nullopt);
  *time = key.time;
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

std::vector<int64_t> MkvReader::SyncTimes() {
  std::vector<int64_t> times;
  SegmentRecord* seg = segment();
  const TrackRecord* video = seg ? seg->TrackAt(BlockType::kVideo, 0) : nullptr;
  if (!video) return times;
  const std::vector<KeyPoint>& keys = KeyPoints(*video);
  if (playlist_.empty()) {
    for (const KeyPoint& key : keys) times.push_back(key.time);
    return times;
  }
  // On the playlist's time line: each chapter begins with a sync point, then its own key frames.
  for (const PlaylistEntry& entry : playlist_) {
    times.push_back(entry.start + entry.offset);
    for (const KeyPoint& key : keys) {
      if (key.time > entry.start && key.time < entry.end) times.push_back(key.time + entry.offset);
    }
  }
  std::sort(times.begin(), times.end());
  return times;
}

int32_t MkvReader::PrevSyncTime(int64_t* time) {
  if (!segment() || !time) return kFailure;
  const TrackRecord* video = segment()->TrackAt(BlockType::kVideo, 0);
  if (playlist_.empty()) {
    KeyPoint key;
    if (!video) return kFailure;
    if (std::optional<int64_t> found = chain_.Before(source_, *segment(), *video, *time)) {
      *time = *found;
      return 0;
    }
    if (!FindKey(*video, *time, KeySearch::kBefore, key)) return kFailure;
    *time = key.time;
    return 0;
  }
  std::vector<int64_t> times = SyncTimes();
  if (times.empty()) return kFailure;  // no video track
  auto at = std::lower_bound(times.begin(), times.end(), *time);
  if (at == times.begin()) return kFailure;
  *time = *(at - 1);
  return 0;
}

int32_t MkvReader::NextSyncTime(int64_t* time) {
  if (!segment() || !time) return kFailure;
  const TrackRecord* video = segment()->TrackAt(BlockType::kVideo, 0);
  if (playlist_.empty()) {
    KeyPoint key;
    if (!video) return kFailure;
    if (std::optional<int64_t> found = chain_.After(source_, *segment(), *video, *time)) {
      *time = *found;
      return 0;
    }
    if (!FindKey(*video, *time, KeySearch::kAfter, key)) return kEndOfStream;
    *time = key.time;
    return 0;
  }
  std::vector<int64_t> times = SyncTimes();
  if (times.empty()) return kFailure;
  auto at = std::upper_bound(times.begin(), times.end(), *time);
  if (at == times.end()) return kEndOfStream;
  *time = *at;
  return 0;
}

}  // namespace qva::mkv
