// What the AVI reader knows about one title or menu-media section: its streams with their headers, its RIFF
// segments, the index of its chunks and each stream's read position. Times are 100-ns units.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "avi/avi_records.h"
#include "avi/read/avi_odml_index.h"
#include "container/module_interface.h"

namespace qva::avi {

inline constexpr uint32_t kMaxKeptAudio = 8;
inline constexpr uint32_t kMaxKeptSubtitles = 8;
inline constexpr uint64_t kNoPosition = UINT64_MAX;
// An audio chunk further than this from a key frame (100-ns units) is not in step with it.
inline constexpr int64_t kAudioSyncWindow = 30'000'000;

// One chunk of a stream as an index names it, in file order.
struct AviIndexEntry {
  uint64_t position = 0;  // the chunk header
  uint32_t size = 0;
  bool key = false;
  uint64_t ticks = 0;  // the stream's ticks before this chunk (frames, chunks or bytes, see AviStream)
};

// Where a stream's reading stands.
struct AviReadState {
  uint64_t next_position = kNoPosition;  // the first chunk that may be delivered; none: from the start
  uint64_t chunks = 0;                   // chunks consumed
  uint64_t ticks = 0;                    // ticks consumed
  uint32_t segment = 0;                  // the RIFF segment of next_position
  uint64_t seek_position = kNoPosition;  // where the last seek put the stream
  int64_t time = 0;                      // start of the last block handed out
  int64_t total_duration = 0;
  bool active = false;
};

// A kept stream. Its tick is a frame for video; for audio with sample size 0, and for MPEG audio written frame-wise,
// one non-empty chunk; for other audio one byte (a sample being `sample_size` bytes); subtitle chunks carry their
// own times.
struct AviStream {
  BlockType kind = BlockType::kVideo;
  uint32_t number = 0;  // the NN of its chunk ids: its place among the title's 'strl' lists
  AviStreamHeader strh;
  BitmapInfoHeader bitmap;  // video and subtitles
  WaveFormatEx wave;        // audio
  std::string name;         // 'strn'
  uint64_t indx_position = 0;
  uint32_t indx_size = 0;  // 0: no 'indx'
  AviReadState state;
  std::vector<AviIndexEntry> entries;
  std::optional<std::vector<OdmlSuperEntry>> super_index;  // read once, for lookups without a cached index

  // Audio timed by its bytes rather than by its chunks.
  bool ByteTimed() const;
  // Ticks per `strh.scale` seconds.
  uint64_t TickRate() const;
  // Ticks of a chunk of `size` bytes.
  uint64_t TicksOf(uint32_t size) const;
  // Start time of the chunk at `ticks`, and the duration of one of `size` bytes.
  int64_t TimeOfTicks(uint64_t ticks) const;
  int64_t DurationOf(uint32_t size) const;
  // Video: frames in a time.
  uint64_t FramesIn(int64_t time) const;
  // The ticks before a time (the inverse of TimeOfTicks, rounded down).
  uint64_t TicksAt(int64_t time) const;
  int64_t FrameDuration() const { return DurationOf(1); }
};

// A key frame from which every kept stream can be read in step.
struct AviSyncPoint {
  uint32_t frame = 0;
  uint64_t position = 0;  // the video chunk
};

struct AviSegment {
  uint64_t riff_position = 0;
  uint64_t movi_position = 0;  // the LIST 'movi' header
  uint64_t movi_end = 0;       // after its last byte, within the file
};

struct AviTitle {
  bool menu_media = false;
  std::vector<uint64_t> positions;  // RIFF position of each title or section
  int32_t selected = -1;

  AviMainHeader avih;
  std::optional<AviStream> video;
  std::vector<AviStream> audio;
  std::vector<AviStream> subtitles;
  uint16_t video_seen = 0, audio_seen = 0, subtitle_seen = 0;

  std::vector<AviSegment> segments;  // [0] the title's own RIFF
  bool has_idx1 = false;
  uint64_t idx1_position = 0;
  bool has_odml = false;

  // Index state. Chunks before `indexed_end` are in the streams' entries; `index_complete` when the whole title is.
  bool index_loaded = false;
  bool index_complete = false;
  bool index_from_file = false;  // some entries came from idx1 or the OpenDML index
  bool odml_used = false;
  uint64_t indexed_end = 0;
  std::vector<AviSyncPoint> sync_points;

  // File-order walk.
  uint64_t resume = 0;  // 0: the start of the walk segment's movi data
  uint32_t walk_segment = 0;

  void ClearStreams();
  uint32_t StreamCount() const { return (video ? 1u : 0u) + uint32_t(audio.size() + subtitles.size()); }
  AviStream* Find(BlockType kind, int32_t index);
  AviStream* FindByNumber(BlockType kind, uint32_t number);
  std::vector<AviStream*> All();
  // Calls `visit` with every kept stream: video, audio, subtitles.
  template <typename Visit>
  void ForEach(Visit visit) {
    if (video) visit(*video);
    for (AviStream& stream : audio) visit(stream);
    for (AviStream& stream : subtitles) visit(stream);
  }
  // The RIFF segment that holds a position.
  uint32_t SegmentOf(uint64_t position) const;
};

}  // namespace qva::avi
