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

// Matroska element ids the writer builds.
namespace id {
inline constexpr uint64_t kEbml = 0x1A45DFA3, kEbmlVersion = 0x4286, kEbmlReadVersion = 0x42F7, kDocType = 0x4282;
inline constexpr uint64_t kSegment = 0x18538067, kSeekHead = 0x114D9B74, kSeek = 0x4DBB, kSeekId = 0x53AB,
                          kSeekPosition = 0x53AC;
inline constexpr uint64_t kInfo = 0x1549A966, kSegmentUid = 0x73A4, kTimecodeScale = 0x2AD7B1, kDuration = 0x4489,
                          kTitle = 0x7BA9, kMuxingApp = 0x4D80, kWritingApp = 0x5741;
inline constexpr uint64_t kCluster = 0x1F43B675, kTimecode = 0xE7, kBlockGroup = 0xA0, kBlock = 0xA1,
                          kBlockDuration = 0x9B, kReferenceBlock = 0xFB, kReferenceFrame = 0xC8,
                          kReferenceOffset = 0xC9, kReferenceTimeCode = 0xCA;
inline constexpr uint64_t kTracks = 0x1654AE6B, kTrackEntry = 0xAE, kTrackNumber = 0xD7, kTrackUid = 0x73C5,
                          kTrackType = 0x83, kFlagEnabled = 0xB9, kFlagDefault = 0x88, kFlagForced = 0x55AA,
                          kFlagLacing = 0x9C, kMinCache = 0x6DE7, kMaxCache = 0x6DF8, kDefaultDuration = 0x23E383,
                          kTrackTimecodeScale = 0x23314F, kName = 0x536E, kLanguage = 0x22B59C, kCodecId = 0x86,
                          kCodecPrivate = 0x63A2, kCodecName = 0x258688, kAttachmentLink = 0x7446;
inline constexpr uint64_t kMasterTrackUid = 0xC7, kMasterTrackSegUid = 0xC4, kEnhancedTrackUid = 0xC0,
                          kEnhancedTrackSegUid = 0xC1, kEnhancedTrackFlag = 0xC6;
inline constexpr uint64_t kVideo = 0xE0, kFlagInterlaced = 0x9A, kPixelWidth = 0xB0, kPixelHeight = 0xBA,
                          kDisplayWidth = 0x54B0, kDisplayHeight = 0x54BA, kDisplayUnit = 0x54B2;
inline constexpr uint64_t kAudio = 0xE1, kSamplingFrequency = 0xB5, kOutputSamplingFrequency = 0x78B5, kChannels = 0x9F,
                          kBitDepth = 0x6264;
inline constexpr uint64_t kCues = 0x1C53BB6B, kCuePoint = 0xBB, kCueTime = 0xB3, kCueTrackPositions = 0xB7,
                          kCueBlockGroupPositions = 0xF8, kCueBlockGroupPosition = 0xF9, kCueTrack = 0xF7,
                          kCueClusterPosition = 0xF1;
inline constexpr uint64_t kAdvancedIndex = 0x2AD1D3, kAdvancedIndexPoint = 0x30A1D9, kAdvancedIndexTime = 0x4A10,
                          kAdvancedIndexTrackPositions = 0x4A11, kAdvancedIndexTrack = 0x4A12,
                          kAdvancedIndexCuePos = 0x4A13;
inline constexpr uint64_t kAttachments = 0x1941A469, kAttachedFile = 0x61A7, kFileDescription = 0x467E,
                          kFileName = 0x466E, kFileMimeType = 0x4660, kFileData = 0x465C, kFileUid = 0x46AE,
                          kAttachmentStartTime = 0x4661, kAttachmentEndTime = 0x4662;
inline constexpr uint64_t kChapters = 0x1043A770, kEditionEntry = 0x45B9, kEditionUid = 0x45BC,
                          kEditionFlagOrdered = 0x45DD, kChapterAtom = 0xB6, kChapterUid = 0x73C4,
                          kChapterTimeStart = 0x91, kChapterTimeEnd = 0x92, kChapterFlagHidden = 0x98,
                          kChapterDisplay = 0x80, kChapString = 0x85, kChapLanguage = 0x437C, kChapCountry = 0x437E;
inline constexpr uint64_t kTags = 0x1254C367, kTag = 0x7373, kTargets = 0x63C0, kTargetTrackUid = 0x63C5,
                          kTargetChapterUid = 0x63C4, kTargetAttachmentUid = 0x63C6, kTargetEditionUid = 0x63C9,
                          kSimpleTag = 0x67C8, kTagName = 0x45A3, kTagBinary = 0x4485, kTagString = 0x4487,
                          kTagLanguage = 0x447A, kTagJpeg = 0x4492;
}  // namespace id

// Matroska TrackType values.
enum class TrackType : uint32_t { kVideo = 1, kAudio = 2, kSubtitle = 17 };

// Marks the writer puts on nodes for the write observer.
enum NodeMark : uint32_t {
  kMarkNone = 0,
  kMarkSeekTarget = 1,    // slot: nothing; the node's id names its Seek entry
  kMarkSeekPosition = 2,  // slot: the target id
  kMarkDuration = 3,
  kMarkAttachmentEnd = 4,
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

 private:
  struct TrackRef {
    BlockType kind;
    uint32_t number;  // TrackNumber
    EbmlNode* entry;
    std::optional<uint64_t> default_duration;  // the entry's DefaultDuration (ns), fixed once the track is added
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
    uint32_t counts[4] = {};  // by BlockType
    bool no_index = false;
    bool master_track = false;
    bool head_written = false;
    bool finished = false;
    uint64_t segment_size_position = 0;
    uint64_t data_start = 0;
    uint64_t segment_size = 0;
    // The current Cluster, serialised as its blocks arrive and written whole when it ends.
    bool cluster_open = false;
    Bytes cluster_bytes;
    int64_t cluster_timecode = 0;
    int64_t cluster_latest = 0;     // the latest block timecode in the current Cluster
    int64_t cluster_first = 0;      // the timecode of its first block
    uint64_t cluster_position = 0;  // where the current Cluster goes
    uint64_t cluster_blocks = 0;
    bool cluster_made = false;
    std::vector<EbmlNode*> cluster_cues;  // CueClusterPosition nodes that the current Cluster fills
    EbmlNode* cue_point = nullptr;
    std::vector<EbmlNode*> index_points;
    size_t next_index_point = 0;
    uint64_t cues_start = 0;
    std::map<uint64_t, uint64_t> seek_positions;  // target id -> file position of its SeekPosition's data
    std::optional<uint64_t> duration_position;
    std::vector<EndTimeFixup> end_time_fixups;
    int32_t edition_count = 0;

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

  // Clusters and blocks.
  bool ClusterEnds(const Title& title, BlockType kind, const ContainerBlock& block) const;
  [[nodiscard]] int32_t AppendClusterPlaces(Title& title, bool after_groups);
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
