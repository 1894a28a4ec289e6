// The Matroska writer behind the module's function table: one instance per open container, holding the element
// dictionary, one Segment tree per title and everything the block, cue, lacing, chapter and tag code keeps between
// calls. Nothing is shared between instances, so writers on different threads never meet.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "container/module_interface.h"
#include "container/stream_formats.h"
#include "mkv/ebml/ebml_node.h"
#include "mkv/ebml/ebml_write_pass.h"
#include "mkv/element_ids.h"
#include "mkv/write/audio_lacing.h"
#include "mkv/write/cluster_layout.h"
#include "mkv/write/mkv_output.h"

// The tag builder's records (mkv/write/tag_builder.h).
struct MkvTagList;
struct MkvTag;
struct MkvSimpleTag;

namespace qva::mkv {

inline constexpr size_t kMaxTitles = 20;
// Track numbers run from 1 to kTrackSlots - 1.
inline constexpr uint32_t kTrackSlots = 20;
inline constexpr uint64_t kTimecodeScale = 1'000'000;

// Matroska TrackType values.
enum class TrackType : uint32_t { kVideo = 1, kAudio = 2, kSubtitle = 17 };

// Marks the writer puts on nodes for the write observer.
enum NodeMark : uint32_t {
  kMarkNone = 0,
  kMarkSeekTarget = 1,    // slot: nothing; the node's id names its Seek entry
  kMarkSeekPosition = 2,  // slot: the target id
  kMarkDuration = 3,
  kMarkAttachmentEnd = 4,
  kMarkSeekEntry = 5,  // slot: the target id
};

class MkvWriter : public EbmlWriteObserver {
 public:
  MkvWriter();
  ~MkvWriter() override;

  [[nodiscard]] int32_t CreateFile(const char16_t* name) { return output_.CreateFile(name); }
  [[nodiscard]] int32_t Attach(bufstream_tt* host) { return output_.Attach(host); }
  int32_t Close();

  [[nodiscard]] int32_t AddTitle(int32_t* title_count);
  [[nodiscard]] int32_t SetTitle(int32_t index);
  [[nodiscard]] int32_t AddStream(int32_t kind, const void* format);
  [[nodiscard]] int32_t WriteNextBlock(int32_t kind, int32_t index, ContainerBlock* block);
  [[nodiscard]] int32_t FinishTitle();
  [[nodiscard]] int32_t GetInfo(uint32_t qid, QueryValue* value, int32_t index);
  [[nodiscard]] int32_t SetInfo(uint32_t qid, QueryValue* value, int32_t index, QueryValue* answer);

  // The tag builder: lists live until the writer closes.
  ::MkvTagList* NewTagList();
  [[nodiscard]] int32_t EmitTags(::MkvTagList& list);

  // Write observer.
  [[nodiscard]] int32_t BeforeMaster(EbmlNode& node, uint64_t position) override;
  void OnValueData(EbmlNode& node, uint64_t position) override;
  void AfterMaster(EbmlNode& node, uint64_t position, uint64_t length) override;

 private:
  struct TrackRef {
    BlockType kind;
    uint32_t number;  // TrackNumber
    EbmlNode* entry;
    std::optional<uint64_t> default_duration;  // the entry's DefaultDuration (ns), fixed once the track is added
    bool in_file = true;                       // added before the head was written
  };
  struct TrackState {
    int64_t pending_time = -1;  // 100-ns start of the most recent block; -1 before the first
    bool has_pending = false;
    int64_t last_timecode = 0;  // of the most recent generic block, timecode units
    int64_t end_ns = 0;         // the latest block end
    bool has_end = false;
    int64_t previous_group_position = -1;  // file position and block time of the previous key-frame group
    int64_t previous_group_time = -1;
    bool ended = false;
    uint16_t format_tag = 0;
    uint32_t sample_rate = 0;
    std::unique_ptr<LaceQueue> lace;
  };
  struct EndTimeFixup {
    uint64_t position;
    uint32_t width;
    uint64_t value;
  };
  struct Title {
    std::unique_ptr<EbmlNode> segment;
    EbmlNode* info = nullptr;
    std::vector<TrackRef> tracks;  // in TrackNumber order
    std::array<TrackState, kTrackSlots> slots;
    uint32_t counts[4] = {};  // tracks in the file, by BlockType
    bool no_index = false;
    bool master_track = false;
    bool head_written = false;
    bool finished = false;
    uint64_t segment_size_position = 0;
    uint64_t data_start = 0;
    uint64_t segment_size = 0;
    // The current Cluster, serialised as its blocks arrive: what is not yet written, after `cluster_written` bytes
    // that are.
    bool cluster_open = false;
    Bytes cluster_bytes;
    uint64_t cluster_written = 0;
    int64_t cluster_timecode = 0;
    int64_t cluster_latest = 0;     // the latest block timecode in the current Cluster
    int64_t cluster_first = 0;      // the timecode of its first block
    uint64_t cluster_position = 0;  // where the current Cluster goes
    uint64_t cluster_blocks = 0;    // blocks handed to the current Cluster (a laced one may not make a Block yet)
    uint64_t cluster_groups = 0;    // BlockGroups in it
    bool cluster_made = false;
    std::vector<EbmlNode*> cluster_cues;  // CueClusterPosition nodes that the current Cluster fills
    EbmlNode* cue_point = nullptr;
    std::vector<EbmlNode*> index_points;
    size_t next_index_point = 0;
    uint64_t cues_start = 0;
    std::map<uint64_t, uint64_t> seek_positions;  // target id -> file position of its SeekPosition's data
    struct Written {
      uint64_t position = 0;
      uint64_t length = 0;
    };
    std::map<uint64_t, Written> seek_entries;  // target id -> where its whole Seek entry went
    std::optional<uint64_t> duration_position;
    std::vector<EndTimeFixup> end_time_fixups;
    int32_t edition_count = 0;

    // Where the first byte of `cluster_bytes` goes in the file: behind the pieces of the Cluster already written.
    uint64_t cluster_bytes_position() const { return cluster_position + cluster_written; }
    bool HasVideo() const { return counts[uint32_t(BlockType::kVideo)] > 0; }
    bool HasAudio() const { return counts[uint32_t(BlockType::kAudio)] > 0; }
    bool SubtitleOnly() const { return !HasVideo() && !HasAudio() && counts[uint32_t(BlockType::kSubtitle)] > 0; }
  };

  Title* CurrentTitle();
  TrackRef* FindTrack(Title& title, BlockType kind, int32_t index);
  EbmlNode* New(EbmlNode& parent, uint64_t element_id);
  [[nodiscard]] int32_t AddUint(EbmlNode& parent, uint64_t element_id, uint64_t value);
  [[nodiscard]] int32_t AddFloat(EbmlNode& parent, uint64_t element_id, float value);
  [[nodiscard]] int32_t AddText(EbmlNode& parent, uint64_t element_id, std::string_view text);
  [[nodiscard]] int32_t AddText(EbmlNode& parent, uint64_t element_id, std::u16string_view text);
  [[nodiscard]] int32_t AddBinary(EbmlNode& parent, uint64_t element_id, ByteView data);
  uint64_t NewUid();

  // Schema, EBML header and Segment head.
  [[nodiscard]] int32_t LoadSchema();
  [[nodiscard]] int32_t BuildEbmlHeader();
  [[nodiscard]] int32_t BuildSegmentHead(Title& title);
  [[nodiscard]] int32_t AddSeekEntry(Title& title, uint64_t target);
  void DropSeekEntry(Title& title, uint64_t target);
  // The top-level element of an id in the Segment, created with its Seek entry when `create`.
  EbmlNode* TopLevel(Title& title, uint64_t element_id, bool create);
  [[nodiscard]] int32_t WriteHead(Title& title);
  [[nodiscard]] int32_t WriteTopLevel(Title& title, EbmlNode& node);
  [[nodiscard]] int32_t WriteTopLevelBytes(Title& title, ByteView bytes);
  [[nodiscard]] int32_t PatchSeekPosition(Title& title, uint64_t target, uint64_t position);
  [[nodiscard]] int32_t Patch(uint64_t position, ByteView bytes);

  // Tracks.
  [[nodiscard]] int32_t AddTrackEntry(Title& title, BlockType kind, const void* format);
  [[nodiscard]] int32_t AddVideoTrack(EbmlNode& entry, const VideoStreamFormat& format);
  [[nodiscard]] int32_t AddAudioTrack(EbmlNode& entry, TrackState& slot, const AudioStreamFormat& format);
  [[nodiscard]] int32_t AddSubtitleTrack(EbmlNode& entry, const SubtitleStreamFormat& format);
  [[nodiscard]] int32_t SetCodecPrivate(BlockType kind, int32_t index, const QueryValue& value);
  [[nodiscard]] int32_t SetStreamName(BlockType kind, int32_t index, const StreamNameProp& name);
  [[nodiscard]] int32_t SetTrackLink(uint32_t qid, const QueryValue& value, int32_t index);
  [[nodiscard]] int32_t SetLaceInfo(int32_t index, const QueryValue& value);
  [[nodiscard]] int32_t SetStreamEnded(const QueryValue& value, int32_t index);
  void SetIndexWritten(bool written);

  // Clusters and blocks.
  bool ClusterEnds(const Title& title, BlockType kind, const ContainerBlock& block) const;
  [[nodiscard]] int32_t AppendClusterPlaces(Title& title, bool after_groups);
  // Writes the current Cluster's bytes out once a piece has gathered.
  [[nodiscard]] int32_t WriteClusterPiece(Title& title);
  [[nodiscard]] int32_t FlushCluster(Title& title);
  [[nodiscard]] int32_t NewCluster(Title& title, const ContainerBlock& block);
  [[nodiscard]] int32_t AddCuePoint(Title& title, const TrackRef& track, const ContainerBlock& block);
  [[nodiscard]] int32_t AddBlockGroup(Title& title, const TrackRef& track, const ContainerBlock& block);
  // A ReferenceFrame to the previous key frame's group, sized (its estimate in `total`); null on failure.
  std::unique_ptr<EbmlNode> ReferenceFrame(uint64_t offset, uint64_t timecode, uint64_t* total);
  // A CueBlockGroupPosition in the current cue point for a group `offset` bytes into its Cluster.
  [[nodiscard]] int32_t AddCueGroupPosition(Title& title, uint64_t offset);
  [[nodiscard]] int32_t AddLacedBlocks(Title& title, const TrackRef& track, bool final);
  [[nodiscard]] int32_t AddLacedBlockGroup(Title& title, const TrackRef& track, const LaceQueue::Lace& lace);
  int64_t RelativeTimecode(const Title& title, int64_t time) const;
  int64_t TitleEndNs(const Title& title) const;

  // Chapters and attachments.
  EbmlNode* ChapterAtom(Title& title, int32_t chapter);
  [[nodiscard]] int32_t SetChapterValue(uint32_t qid, const QueryValue& value, int32_t index);
  [[nodiscard]] int32_t SetAttachment(const QueryValue& value, QueryValue* answer);
  [[nodiscard]] int32_t SetAttachmentLink(const QueryValue& value, int32_t index);

  // Tags.
  [[nodiscard]] int32_t EmitTag(Title& title, EbmlNode& tags, const ::MkvTag& tag);
  [[nodiscard]] int32_t EmitSimpleTag(EbmlNode& parent, const ::MkvSimpleTag& simple);
  [[nodiscard]] int32_t BuildTargets(Title& title, EbmlNode& targets, const ::MkvTag& tag);

  std::unique_ptr<EbmlDictionary> dictionary_;
  ClusterLayout cluster_layout_;  // of the dictionary
  std::u16string schema_path_;
  std::unique_ptr<EbmlNode> ebml_header_;
  std::vector<std::unique_ptr<Title>> titles_;
  size_t current_title_ = 0;
  MkvOutput output_;
  std::mt19937_64 uids_;
  std::vector<std::unique_ptr<::MkvTagList>> tag_lists_;
  // While a buffer is being serialised: it, and the file position of its first byte.
  Bytes* pending_ = nullptr;
  uint64_t pending_base_ = 0;
  LaceQueue::Lace lace_;  // the lace being written, reused
  Bytes lace_header_;     // a laced Block's header and sizes, reused

  // Settings.
  bool block_group_positions_ = false;
  int8_t qsas_mode_ = 0;
  int64_t span_time_ = 0;
  int64_t span_blocks_ = 0;
  bool no_equal_durations_ = false;
  bool no_index_ = false;
  bool interlaced_ = false;
  std::u16string tool_version_;
  InterleaveInfo interleave_[2][7];
};

}  // namespace qva::mkv
