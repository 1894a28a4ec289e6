// What the reader knows of a Matroska file: its Segments (titles) with their information, tracks, chapters, tags,
// attachments, the Clusters met at open and the Cues once loaded. Times are kept in the file's own units (ticks of
// the TimecodeScale, nanoseconds for chapters and DefaultDuration); conversions divide last.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "container/module_interface.h"
#include "mkv/read/block_lacing.h"
#include "mkv/read/ebml_source.h"
#include "mkv/read/field_pictures.h"

namespace qva::mkv {

using Uid = std::array<uint8_t, 16>;

// Where a linked track lies: its TrackUID, and the SegmentUID and file name of its Segment.
struct TrackLink {
  uint64_t track_uid = 0;
  std::optional<std::array<uint8_t, 16>> segment_uid;
  std::string filename;
};

struct TrackRecord {
  uint64_t number = 0;
  uint64_t uid = 0;
  uint64_t track_type = 0;  // Matroska TrackType: 1 video, 2 audio, 17 subtitle
  BlockType kind = BlockType::kOther;
  int32_t index = 0;  // within its kind
  bool enabled = true, is_default = true, forced = false, lacing = true;
  uint64_t default_duration_ns = 0;
  uint64_t measured_duration_ns = 0;  // without DefaultDuration: from its first blocks
  // The frame duration that blocks, laces and format records go by: the declared one, else the measured one.
  uint64_t frame_duration_ns() const { return default_duration_ns ? default_duration_ns : measured_duration_ns; }
  double timecode_scale = 1.0;
  std::string name, language = "eng", codec_id, codec_name;
  Bytes codec_private;
  uint32_t codec_code = 0;  // of the codec id's row in MkvCodecIdTable, 0 when none matched
  std::optional<uint64_t> pixel_width, pixel_height, display_width, display_height;
  uint64_t interlaced = 0;  // FlagInterlaced: 1 interlaced, 2 progressive, 0 undetermined
  std::optional<double> sampling_frequency, output_sampling_frequency;
  std::optional<uint64_t> channels, bit_depth;
  ContentCoding coding;
  std::vector<uint64_t> attachment_links;
  // The track that this one enhances, and the one that enhances it; the link kind is of the last UID read.
  enum class LinkKind : uint32_t { kNone = 0, kMaster = 1, kEnhanced = 2 };
  LinkKind link_kind = LinkKind::kNone;
  TrackLink master, enhanced;
  bool active = false;
  FieldCoding fields;           // H.264 tracks
  bool combine_fields = false;  // two field pictures go out as one block
  bool combining() const { return combine_fields && fields.field_coded; }
};

struct ChapterDisplay {
  std::string string, language = "eng", country;
};

struct ChapterAtom {
  uint64_t uid = 0;
  uint64_t start_ns = 0;
  std::optional<uint64_t> end_ns;
  bool hidden = false, enabled = true;
  std::vector<ChapterDisplay> displays;
  std::vector<ChapterAtom> children;
};

struct Edition {
  uint64_t uid = 0;
  bool hidden = false, is_default = false, ordered = false;
  std::vector<ChapterAtom> atoms;
};

// Where a value of a simple tag lies in the file: its texts and binary data are read when they are asked for,
// as they stand.
struct TagValue {
  uint64_t position = 0, size = 0;
  bool present = false;
};

struct SimpleTag {
  uint64_t key = 0;  // the SimpleTag element's position: its id for the tag queries
  TagValue name, language, string, binary;
  std::vector<SimpleTag> children;
};

struct Tag {
  uint64_t target_type_value = 50;
  std::string target_type;
  std::vector<uint64_t> track_uids, edition_uids, chapter_uids, attachment_uids;
  std::vector<SimpleTag> simple_tags;
};

struct Attachment {
  uint64_t uid = 0;
  std::string name, mime_type, description;
  uint64_t data_position = 0, data_size = 0;
  uint64_t start_time = 0, end_time = 0;  // 100-ns
};

struct CueEntry {
  uint64_t time = 0;  // ticks
  uint64_t track = 0;
  uint64_t cluster_position = 0;  // absolute
  uint32_t point = 0;             // ordinal of its CuePoint in the Cues
};

// One point of the hierarchical index for one track: where in the Cues the cue at `time` starts.
struct HierEntry {
  uint64_t time = 0;  // ticks
  uint64_t track = 0;
  uint64_t cue_position = 0;  // absolute, of a CuePoint
};

struct ClusterEntry {
  uint64_t position = 0;  // of the Cluster element
  uint64_t timecode = 0;  // ticks
};

struct SegmentRecord {
  uint64_t position = 0, data_position = 0;
  uint64_t end = 0;  // of its data, within the file
  bool unknown_size = false;
  bool parsed = false;
  // The QVA_ERR_QF3_PARSE_* code of the first top-level element that failed to parse (what could be read of it and
  // of the others is kept), until the reader's TakeParseError answers it.
  int32_t parse_error = 0;

  uint64_t timecode_scale_ns = 1'000'000;
  std::optional<double> duration;  // ticks
  std::string title, muxing_app, writing_app, filename, prev_filename, next_filename;
  std::optional<Uid> uid, prev_uid, next_uid;

  std::vector<TrackRecord> tracks;
  std::vector<Edition> editions;
  std::vector<Tag> tags;
  std::vector<Attachment> attachments;

  // The SeekHead's entries for the Segment's other elements: id and absolute position, within the Segment.
  std::vector<std::pair<uint32_t, uint64_t>> seek_entries;
  std::vector<ClusterEntry> clusters;    // in file order; those met before the walk used the SeekHead
  bool clusters_complete = false;        // all of them, once a search without Cues needed them
  std::vector<uint64_t> cues_positions;  // data ranges of Cues elements: position, end pairs
  bool cues_loaded = false;
  std::vector<CueEntry> cues;  // sorted by track and time once loaded
  uint64_t cues_start = 0;     // of the first Cues element, which the hierarchical index points into
  // Data range of the hierarchical index (0, 0 without one); its entries once loaded, by track, in point order.
  uint64_t hier_position = 0, hier_end = 0;
  bool hier_loaded = false;
  std::vector<HierEntry> hier;
  bool has_hierarchical_index() const { return hier_end > hier_position; }

  uint64_t first_cluster() const { return clusters.empty() ? end : clusters.front().position; }
  const TrackRecord* TrackByNumber(uint64_t number) const;
  TrackRecord* TrackByNumber(uint64_t number);
  TrackRecord* TrackAt(BlockType kind, int32_t index);
  const TrackRecord* TrackAt(BlockType kind, int32_t index) const;
  int32_t TrackCount(BlockType kind) const;
  const TrackRecord* TrackByUid(uint64_t track_uid) const;
  // Ticks to 100-ns units for a track's TrackTimecodeScale, dividing last.
  int64_t TicksTo100ns(int64_t ticks, double track_scale = 1.0) const;
};

// The positions of the file's Segments; nothing inside them is read.
[[nodiscard]] int32_t ScanFileSegments(EbmlSource& source, std::vector<SegmentRecord>& segments);
// Walks a Segment's top level into its record: information, tracks, chapters, tags, attachments, the Clusters'
// positions and the Cues' place. A damaged or truncated tail keeps what was read before it.
[[nodiscard]] int32_t ParseSegment(EbmlSource& source, SegmentRecord& segment);
// Adds the Clusters that the walk jumped over to the segment's table, from their headers and Timecodes (once).
[[nodiscard]] int32_t CompleteClusterTable(EbmlSource& source, SegmentRecord& segment);
// Reads only the Segment's Info (for the UIDs of linked files); the Segment is not marked walked.
[[nodiscard]] int32_t ParseSegmentInfo(EbmlSource& source, SegmentRecord& segment);
// Reads the Cues of the segment (once).
[[nodiscard]] int32_t LoadCues(EbmlSource& source, SegmentRecord& segment);
// Reads the hierarchical index of the segment (once): each point's first position for each track.
[[nodiscard]] int32_t LoadHierarchicalIndex(EbmlSource& source, SegmentRecord& segment);
// Walks the CuePoints of the first Cues from `place` (a CuePoint's position) in file order and hands each point's
// entry for `track` to `visit` until it answers false or a non-CuePoint element ends the walk. -1 when `place` is
// not a CuePoint of the Cues.
[[nodiscard]] int32_t VisitCuesFrom(EbmlSource& source, const SegmentRecord& segment, uint64_t place, uint64_t track,
                                    const std::function<bool(const CueEntry&)>& visit);

}  // namespace qva::mkv
