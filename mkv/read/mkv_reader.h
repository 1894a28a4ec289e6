// One open Matroska file: its Segments as titles, the active streams, frame reading in file order and by stream,
// positioning and sync-point queries, and the stream format records.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "container/module_interface.h"
#include "container/stream_formats.h"
#include "mkv/read/cluster_cursor.h"
#include "mkv/read/key_index.h"
#include "mkv/read/mkv_document.h"
#include "mkv/read/reference_chain.h"

namespace qva::mkv {

// One chapter of an ordered edition: a piece of the file's time line played at `offset` from it (100-ns).
struct PlaylistEntry {
  int64_t start = 0, end = 0;  // file time
  int64_t offset = 0;          // playlist time minus file time
};

// Reading state of one cursor: the walk, the block being handed out frame by frame, and the positioning filter.
struct ReadState {
  ClusterCursor cursor;
  RawBlock block;
  std::vector<LaceFrame> frames;
  size_t next_frame = 0;
  const TrackRecord* track = nullptr;  // of the pending frames
  int64_t block_time = 0;
  int64_t frame_duration = 0;
  uint32_t flags = 0;
  // After a positioning: frames before `target` are dropped, and video until its first key frame.
  bool seeking = false;
  int64_t target = 0;
  std::vector<bool> video_waiting;  // by track index in the segment
  // Under ordered playback: the playlist entry being read, and whether reading was moved to its start.
  size_t chapter = 0;
  bool in_chapter = false;
  // Duplicate suppression, by track index in the segment: a positioning rewinds only the streams positioned, so
  // another stream's blocks up to the last one handed out (its position) are not handed out again. The lace
  // that a positioning interrupted goes on where it stopped when reading comes back to its block.
  std::vector<uint64_t> delivered;
  std::vector<bool> checking;
  struct SavedLace {
    const TrackRecord* track = nullptr;
    uint64_t position = 0;
    size_t next_frame = 0;
  };
  std::optional<SavedLace> saved_lace;
  void Reset(uint64_t position) {
    cursor.Reset(position);
    frames.clear();
    next_frame = 0;
    track = nullptr;
    seeking = false;
    video_waiting.clear();
  }
};

class MkvReader {
 public:
  MkvReader() = default;
  ~MkvReader();
  MkvReader(const MkvReader&) = delete;
  MkvReader& operator=(const MkvReader&) = delete;

  [[nodiscard]] int32_t Open(const char16_t* name, PoolHandle pool, uintptr_t a, uintptr_t b);
  // Selects a title anew: reading from its start, at its last tag, its default edition and its first chapter.
  // -1 for a title that does not exist. A title whose walk met an element that failed to parse is selected all the
  // same, with what could be read; TakeParseError tells which.
  [[nodiscard]] int32_t SelectTitle(int32_t title);
  // Reading of the selected title starts again at its first Cluster, as when reading a chain of linked files comes
  // back to this one; the tag, edition and chapter that the host selected stay.
  void Reenter();
  // The QVA_ERR_QF3_PARSE_* code of the first element of the selected title that failed to parse, once: 0 after
  // that, and for a title without one.
  [[nodiscard]] int32_t TakeParseError();

  int32_t title_count() const { return int32_t(segments_.size()); }
  SegmentRecord* segment() { return current_ < segments_.size() ? &segments_[current_] : nullptr; }
  const std::vector<SegmentRecord>& segments() const { return segments_; }
  EbmlSource& source() { return source_; }
  IoStream* stream() const { return stream_; }
  const std::u16string& file_name() const { return file_name_; }

  [[nodiscard]] int32_t SetStreamActive(int32_t kind, int32_t index, bool active);
  [[nodiscard]] int32_t ReadNextAny(int32_t* kind, int32_t* index, ContainerBlock* block);
  [[nodiscard]] int32_t ReadNextOfStream(int32_t kind, int32_t index, ContainerBlock* block);
  // By-stream reading of that stream starts again at the first Cluster.
  void RestartStream(int32_t kind, int32_t index);
  // Moves reading to the last key frame at or before `time` and answers its time.
  [[nodiscard]] int32_t SetPosition(int32_t kind, int32_t index, int64_t* time);
  // The key frame before / after `time`, strictly.
  [[nodiscard]] int32_t PrevSyncTime(int64_t* time);
  [[nodiscard]] int32_t NextSyncTime(int64_t* time);

  void set_delace(bool delace) { delace_ = delace; }
  // Seeks through the hierarchical index into the Cues when the file has one (the default), or by the Cues alone.
  void set_use_hierarchical_index(bool use) {
    use_hier_index_ = use;
    key_indexes_.clear();
  }
  bool use_hierarchical_index() const { return use_hier_index_; }
  // The least distance, in CueTime units, between the cue points that positioning uses (0: all of them).
  void set_index_gap(uint64_t gap) {
    index_gap_ = gap;
    key_indexes_.clear();
  }
  uint64_t index_gap() const { return index_gap_; }
  // Plays an ordered edition as a playlist (the default), or the file's own time line.
  void set_allow_ordered(bool allow);
  [[nodiscard]] int32_t SelectEdition(size_t edition);
  const std::vector<PlaylistEntry>& playlist() const { return playlist_; }
  // The title's duration in 100-ns units, 0 when the file gives none.
  int64_t Duration100ns() const;

  [[nodiscard]] int32_t VideoFormat(int32_t index, VideoStreamFormat& format) const;
  [[nodiscard]] int32_t AudioFormat(int32_t index, AudioStreamFormat& format) const;
  [[nodiscard]] int32_t SubtitleFormat(int32_t index, SubtitleStreamFormat& format) const;

  // The module's queries (reader_queries.cpp).
  [[nodiscard]] int32_t GetInfo(uint32_t qid, QueryValue* value, int32_t index);
  [[nodiscard]] int32_t SetInfo(uint32_t qid, QueryValue* value, int32_t index);
  // Title `index` with its information, walked first when it was not yet; null when there is none.
  const SegmentRecord* WalkedTitle(int32_t index);
  PoolHandle pool() const { return pool_; }
  // What the tag and chapter queries have selected.
  size_t selected_edition() const { return edition_; }
  size_t selected_atom() const { return atom_; }
  size_t selected_tag() const { return tag_; }
  uint64_t selected_simple_tag() const { return simple_tag_key_; }

 private:
  [[nodiscard]] int32_t ReadNext(ReadState& state, const TrackRecord* only, ContainerBlock* block);
  [[nodiscard]] int32_t LoadBlock(ReadState& state, const TrackRecord& track);
  [[nodiscard]] int32_t Deliver(ReadState& state, ContainerBlock* block);
  // Frames first to last (excluded) of the state's block, decoded, into the caller's block after its payload offset.
  [[nodiscard]] int32_t PutFrames(ReadState& state, const TrackRecord& track, size_t first, size_t last,
                                  ContainerBlock* block);
  bool Filtered(ReadState& state, const TrackRecord& track, int64_t time, bool key);
  const TrackRecord* ReferenceTrack(int32_t kind, int32_t index) const;
  // The key frames of a track of the selected title, by the reader's settings.
  KeyIndex& KeysOf(const TrackRecord& track);
  // Positions both reading states at a known key frame of a master-linked track; false when none is known there.
  bool PositionOnChain(ReadState& own, const TrackRecord& track, int64_t time);
  // Duplicate suppression: before a positioning of `track`, and for each block read after one (false: drop it).
  void NotePositioning(ReadState& state, const TrackRecord& track);
  bool FirstDelivery(ReadState& state, const TrackRecord& track);
  // Moves a state to a key frame found at `cluster_position` (or inside a Cluster, at a block of known ticks).
  void StartSeek(ReadState& state, uint64_t position, int64_t time, std::optional<int64_t> anchor_ticks);
  // The video key frames on the playlist's time line, sorted.
  std::vector<KeyPoint> PlaylistSyncPoints(const TrackRecord& video);
  // The sync point of the first video track before or after `time`: a master-linked track's known key frames
  // first, else its key index, or on the playlist's time line.
  [[nodiscard]] int32_t SyncTime(int64_t* time, KeySearch search);
  void ResetReading();
  void BuildPlaylist();
  // Moves a state to the last key frame at or before the file time; false when there is none.
  bool Reposition(ReadState& state, const TrackRecord& reference, int64_t file_time, int64_t* reached);
  // Under ordered playback: what to do with a frame at file time `time`; may move the state to the next chapter.
  enum class ChapterVerdict { kDeliver, kDrop, kMoved, kEnd };
  // Under ordered playback, at the end of the Clusters: moves the state to the next chapter; false when none is left.
  bool NextChapterAtEnd(ReadState& state, const TrackRecord* only);
  ChapterVerdict CheckChapter(ReadState& state, const TrackRecord& track, int64_t time, const TrackRecord* only);

  IoStream* stream_ = nullptr;
  PoolHandle pool_ = nullptr;
  EbmlSource source_;
  std::u16string file_name_;
  std::vector<SegmentRecord> segments_;
  size_t current_ = SIZE_MAX;
  bool delace_ = true;
  bool use_hier_index_ = true;
  uint64_t index_gap_ = 0;
  ReadState file_order_;
  std::vector<ReadState> by_track_;                     // by track index in the segment
  std::map<const TrackRecord*, KeyIndex> key_indexes_;  // of the tracks searched so far
  ReferenceChain chain_;                                // of the master-linked track read last
  Bytes scratch_;
  // What the tag and chapter queries have selected.
  size_t tag_ = 0;
  uint64_t simple_tag_key_ = 0;
  size_t edition_ = 0;
  size_t atom_ = 0;
  bool allow_ordered_ = true;
  const TrackRecord* delivering_only_ = nullptr;  // the stream of the by-stream read in progress
  std::vector<PlaylistEntry> playlist_;
};

}  // namespace qva::mkv
