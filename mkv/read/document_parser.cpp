// The walk of a file's top level and of a Segment's top level into the document. The Cues and the hierarchical
// index are read on first use (cue_index_parser.cpp).
#include <algorithm>
#include <utility>

#include "container/aac_config.h"
#include "container/result_codes.h"
#include "mkv/codec_ids.h"
#include "mkv/element_ids.h"
#include "mkv/read/cluster_cursor.h"
#include "mkv/read/element_handlers.h"
#include "mkv/read/mkv_document.h"
#include "util/time.h"

namespace qva::mkv {
namespace {

// ---- Segment information ----

int32_t StoreUid(EbmlSource& source, const ElementHeader& element, std::optional<Uid>& out) {
  if (element.size != 16) return 0;
  Uid bytes{};
  if (source.Read(bytes.data(), bytes.size()) == 0) out = bytes;
  return 0;
}

template <std::optional<Uid> SegmentRecord::*Member>
int32_t StoreSegmentUid(EbmlSource& source, const ElementHeader& element, SegmentRecord& record, int) {
  return StoreUid(source, element, record.*Member);
}

int32_t StoreTimecodeScale(EbmlSource& source, const ElementHeader& element, SegmentRecord& record, int) {
  uint64_t value = 0;
  const int32_t result = source.ReadUint(element.size, value);
  // A scale of 0 or beyond a second per tick is refused: the default serves instead.
  if (result == 0 && value > 0 && value <= 1'000'000'000) record.timecode_scale_ns = value;
  return result;
}

int32_t StoreDuration(EbmlSource& source, const ElementHeader& element, SegmentRecord& record, int) {
  double value = 0;
  const int32_t result = source.ReadFloat(element.size, value);
  if (result == 0 && value >= 0) record.duration = value;
  return result;
}

constexpr ChildHandler<SegmentRecord> kInfoChildren[] = {
    {id::kTimecodeScale, StoreTimecodeScale},
    {id::kDuration, StoreDuration},
    {id::kTitle, StoreUtf8<&SegmentRecord::title>},
    {id::kMuxingApp, StoreUtf8<&SegmentRecord::muxing_app>},
    {id::kWritingApp, StoreUtf8<&SegmentRecord::writing_app>},
    {id::kSegmentFilename, StoreUtf8<&SegmentRecord::filename>},
    {id::kPrevFilename, StoreUtf8<&SegmentRecord::prev_filename>},
    {id::kNextFilename, StoreUtf8<&SegmentRecord::next_filename>},
    {id::kSegmentUid, StoreSegmentUid<&SegmentRecord::uid>},
    {id::kPrevUid, StoreSegmentUid<&SegmentRecord::prev_uid>},
    {id::kNextUid, StoreSegmentUid<&SegmentRecord::next_uid>},
};

// The Segment's Info. A Duration whose 100-ns count no 64-bit answer holds (beyond 29,000 years at the Segment's
// TimecodeScale, which a later Info may change) is damage, and is dropped as a refused scale is.
int32_t ParseInfo(EbmlSource& source, const ElementHeader& element, SegmentRecord& segment) {
  const int32_t result = ParseChildren(source, element, segment, kInfoChildren, 0);
  constexpr double kEndOfTime100ns = 9223372036854775808.0;  // 2^63
  if (segment.duration && !(*segment.duration * double(segment.timecode_scale_ns) / 100.0 < kEndOfTime100ns)) {
    segment.duration.reset();
  }
  return result;
}

// ---- Tracks ----

int32_t StoreTrackScale(EbmlSource& source, const ElementHeader& element, TrackRecord& track, int) {
  double value = 0;
  const int32_t result = source.ReadFloat(element.size, value);
  if (result == 0 && value > 0 && value < 1e6) track.timecode_scale = value;
  return result;
}

int32_t StoreCodecPrivate(EbmlSource& source, const ElementHeader& element, TrackRecord& track, int) {
  // Bounded by the file (ReadBytes checks), so a damaged size cannot ask for more than exists.
  Bytes bytes;
  const int32_t result = source.ReadBytes(element.size, bytes, size_t(1) << 28);
  if (result == 0) track.codec_private = std::move(bytes);
  return result;
}

int32_t StoreAttachmentLink(EbmlSource& source, const ElementHeader& element, TrackRecord& track, int) {
  uint64_t value = 0;
  const int32_t result = source.ReadUint(element.size, value);
  if (result == 0 && track.attachment_links.size() < 4096) track.attachment_links.push_back(value);
  return result;
}

template <TrackLink TrackRecord::*Link, TrackRecord::LinkKind Kind>
int32_t StoreLinkUid(EbmlSource& source, const ElementHeader& element, TrackRecord& track, int) {
  const int32_t result = source.ReadUint(element.size, (track.*Link).track_uid);
  if (result == 0) track.link_kind = Kind;
  return result;
}
template <TrackLink TrackRecord::*Link>
int32_t StoreLinkSegmentUid(EbmlSource& source, const ElementHeader& element, TrackRecord& track, int) {
  return StoreUid(source, element, (track.*Link).segment_uid);
}
template <TrackLink TrackRecord::*Link>
int32_t StoreLinkFilename(EbmlSource& source, const ElementHeader& element, TrackRecord& track, int) {
  std::string name;
  const int32_t result = source.ReadString(element.size, name);
  if (result == 0 && !name.empty()) (track.*Link).filename = std::move(name);
  return result;
}

constexpr ChildHandler<TrackRecord> kVideoChildren[] = {
    {id::kPixelWidth, Store<&TrackRecord::pixel_width>},     {id::kPixelHeight, Store<&TrackRecord::pixel_height>},
    {id::kDisplayWidth, Store<&TrackRecord::display_width>}, {id::kDisplayHeight, Store<&TrackRecord::display_height>},
    {id::kFlagInterlaced, Store<&TrackRecord::interlaced>},
};

constexpr ChildHandler<TrackRecord> kAudioChildren[] = {
    {id::kSamplingFrequency, Store<&TrackRecord::sampling_frequency>},
    {id::kOutputSamplingFrequency, Store<&TrackRecord::output_sampling_frequency>},
    {id::kChannels, Store<&TrackRecord::channels>},
    {id::kBitDepth, Store<&TrackRecord::bit_depth>},
};

struct EncodingRecord {
  bool has_compression = false;
  uint64_t algo = 0;
  Bytes settings;
};

int32_t StoreCompSettings(EbmlSource& source, const ElementHeader& element, EncodingRecord& record, int) {
  Bytes bytes;
  const int32_t result = source.ReadBytes(element.size, bytes, 1 << 16);
  if (result == 0) record.settings = std::move(bytes);
  return result;
}
constexpr ChildHandler<EncodingRecord> kCompressionChildren[] = {
    // An algorithm that cannot be read leaves the format's default, zlib, as an absent one does.
    {id::kContentCompAlgo, Store<&EncodingRecord::algo>},
    {id::kContentCompSettings, StoreCompSettings},
};
int32_t OnCompression(EbmlSource& source, const ElementHeader& element, EncodingRecord& record, int depth) {
  record.has_compression = true;
  return ParseChildren(source, element, record, kCompressionChildren, depth);
}
// Only the compression is read: the order, scope, type and encryption of an encoding are not, so the frames of an
// encrypted track go out as the file has them, for a host that can decrypt them.
constexpr ChildHandler<EncodingRecord> kEncodingChildren[] = {{id::kContentCompression, OnCompression}};

int32_t OnContentEncoding(EbmlSource& source, const ElementHeader& element, TrackRecord& track, int depth) {
  EncodingRecord record;
  if (int32_t result = ParseChildren(source, element, record, kEncodingChildren, depth); result != 0) return result;
  if (record.has_compression) {
    track.coding.compressed = true;
    // An algorithm beyond those of the format cannot be decoded, as bzlib and lzo cannot.
    track.coding.algo = record.algo <= 3 ? CompAlgo(record.algo) : CompAlgo::kLzo;
    track.coding.settings = std::move(record.settings);
  }
  return 0;
}
constexpr ChildHandler<TrackRecord> kEncodingsChildren[] = {{id::kContentEncoding, OnContentEncoding}};

template <const auto& Table>
int32_t OnTrackMaster(EbmlSource& source, const ElementHeader& element, TrackRecord& track, int depth) {
  return ParseChildren(source, element, track, Table, depth);
}

constexpr ChildHandler<TrackRecord> kTrackChildren[] = {
    {id::kTrackNumber, Store<&TrackRecord::number>},
    {id::kTrackUid, Store<&TrackRecord::uid>},
    {id::kTrackType, Store<&TrackRecord::track_type>},
    {id::kFlagEnabled, Store<&TrackRecord::enabled>},
    {id::kFlagDefault, Store<&TrackRecord::is_default>},
    {id::kFlagForced, Store<&TrackRecord::forced>},
    {id::kFlagLacing, Store<&TrackRecord::lacing>},
    {id::kDefaultDuration, Store<&TrackRecord::default_duration_ns>},
    {id::kTrackTimecodeScale, StoreTrackScale},
    {id::kName, StoreUtf8<&TrackRecord::name>},
    {id::kLanguage, Store<&TrackRecord::language>},
    {id::kCodecId, Store<&TrackRecord::codec_id>},
    {id::kCodecName, StoreUtf8<&TrackRecord::codec_name>},
    {id::kCodecPrivate, StoreCodecPrivate},
    {id::kAttachmentLink, StoreAttachmentLink},
    {id::kMasterTrackUid, StoreLinkUid<&TrackRecord::master, TrackRecord::LinkKind::kMaster>},
    {id::kMasterTrackSegUid, StoreLinkSegmentUid<&TrackRecord::master>},
    {id::kMasterTrackFilename, StoreLinkFilename<&TrackRecord::master>},
    {id::kEnhancedTrackUid, StoreLinkUid<&TrackRecord::enhanced, TrackRecord::LinkKind::kEnhanced>},
    {id::kEnhancedTrackSegUid, StoreLinkSegmentUid<&TrackRecord::enhanced>},
    {id::kEnhancedTrackFilename, StoreLinkFilename<&TrackRecord::enhanced>},
    {id::kVideo, OnTrackMaster<kVideoChildren>},
    {id::kAudio, OnTrackMaster<kAudioChildren>},
    {id::kContentEncodings, OnTrackMaster<kEncodingsChildren>},
};

BlockType KindOfTrackType(uint64_t type) {
  switch (type) {
    case 1: return BlockType::kVideo;
    case 2: return BlockType::kAudio;
    case 17: return BlockType::kSubtitle;
    default: return BlockType::kOther;
  }
}

// The code of the row whose codec id is exactly this one; 0 ("UNKNOWN") for a codec id without a row, which then
// has no format tag either.
uint32_t CodecCode(const std::string& codec_id) {
  for (const MkvCodecIdEntry& row : MkvCodecIdTable()) {
    if (row.codec_id == codec_id) return row.code;
  }
  return 0;
}

constexpr uint32_t kAacFormatTag = 0xFF;

// The AudioSpecificConfig (ISO/IEC 14496-3 1.6.2.1) of an AAC track that carries none, so that the track has the
// decoder configuration that its format record and CodecPrivate queries answer: explicit backward-compatible SBR
// signalling when the track declares an output rate other than its core rate.
Bytes AacConfig(const TrackRecord& track) {
  const double core = track.sampling_frequency.value_or(0);
  const double output = track.output_sampling_frequency.value_or(0);
  AacConfigRecord record;
  record.codec_code = track.codec_code;
  record.channels = uint32_t(std::min<uint64_t>(track.channels.value_or(1), 0xFFFF));
  record.core_rate = core > 0 && core < 1e9 ? uint32_t(core) : 0;
  const uint32_t output_rate = output > 0 && output < 1e9 ? uint32_t(output) : 0;
  record.output_rate = output_rate == record.core_rate ? 0 : output_rate;
  record.format_tag = kAacFormatTag;
  Bytes config(kMaxAacSbrConfigBytes);
  int32_t size = int32_t(config.size());
  if (BuildAacSbrAudioSpecificConfig(config.data(), &size, record) != 0) return {};
  config.resize(size_t(std::clamp<int32_t>(size, 0, int32_t(config.size()))));
  return config;
}

constexpr size_t kMaxTracks = 1024;

int32_t OnTrackEntry(EbmlSource& source, const ElementHeader& element, SegmentRecord& segment, int depth) {
  TrackRecord track;
  // A TrackEntry that fails is not kept.
  if (int32_t result = ParseChildren(source, element, track, kTrackChildren, depth); result != 0) return result;
  // A track without a number cannot own blocks; a repeated number would make blocks ambiguous.
  const bool repeated = std::any_of(segment.tracks.begin(), segment.tracks.end(),
                                    [&](const TrackRecord& other) { return other.number == track.number; });
  if (track.number == 0 || repeated || segment.tracks.size() >= kMaxTracks) return 0;
  track.kind = KindOfTrackType(track.track_type);
  track.index = segment.TrackCount(track.kind);
  track.codec_code = CodecCode(track.codec_id);
  const MkvCodecIdEntry* row = track.codec_code != 0 ? MkvCodecTable_RowByCode(track.codec_code) : nullptr;
  if (track.kind == BlockType::kAudio && row && row->format_tag == kAacFormatTag && track.codec_private.empty()) {
    track.codec_private = AacConfig(track);
  }
  if (track.kind == BlockType::kVideo && track.codec_id == "V_MPEG4/ISO/AVC") {
    track.fields = AvcFieldCoding(track.codec_private);
  }
  if (track.language.empty()) track.language = "eng";
  segment.tracks.push_back(std::move(track));
  return 0;
}
constexpr ChildHandler<SegmentRecord> kTracksChildren[] = {{id::kTrackEntry, OnTrackEntry}};

// ---- Chapters ----

constexpr ChildHandler<ChapterDisplay> kDisplayChildren[] = {
    {id::kChapString, StoreUtf8<&ChapterDisplay::string>},
    {id::kChapLanguage, Store<&ChapterDisplay::language>},
    {id::kChapCountry, Store<&ChapterDisplay::country>},
};

int32_t OnChapterDisplay(EbmlSource& source, const ElementHeader& element, ChapterAtom& atom, int depth) {
  ChapterDisplay display;
  if (int32_t result = ParseChildren(source, element, display, kDisplayChildren, depth); result != 0) return result;
  atom.displays.push_back(std::move(display));
  return 0;
}

int32_t OnChapterAtom(EbmlSource& source, const ElementHeader& element, ChapterAtom& parent, int depth);

constexpr ChildHandler<ChapterAtom> kAtomChildren[] = {
    {id::kChapterUid, Store<&ChapterAtom::uid>},
    {id::kChapterTimeStart, Store<&ChapterAtom::start_ns>},
    {id::kChapterTimeEnd, Store<&ChapterAtom::end_ns>},
    {id::kChapterFlagHidden, Store<&ChapterAtom::hidden>},
    {id::kChapterFlagEnabled, Store<&ChapterAtom::enabled>},
    {id::kChapterDisplay, OnChapterDisplay},
    {id::kChapterAtom, OnChapterAtom},
};

int32_t OnChapterAtom(EbmlSource& source, const ElementHeader& element, ChapterAtom& parent, int depth) {
  ChapterAtom atom;
  if (int32_t result = ParseChildren(source, element, atom, kAtomChildren, depth); result != 0) return result;
  parent.children.push_back(std::move(atom));
  return 0;
}

int32_t OnEditionAtom(EbmlSource& source, const ElementHeader& element, Edition& edition, int depth) {
  ChapterAtom holder;
  int32_t result = OnChapterAtom(source, element, holder, depth);
  for (ChapterAtom& atom : holder.children) edition.atoms.push_back(std::move(atom));
  return result;
}

constexpr ChildHandler<Edition> kEditionChildren[] = {
    {id::kEditionUid, Store<&Edition::uid>},
    {id::kEditionFlagHidden, Store<&Edition::hidden>},
    {id::kEditionFlagDefault, Store<&Edition::is_default>},
    {id::kEditionFlagOrdered, Store<&Edition::ordered>},
    {id::kChapterAtom, OnEditionAtom},
};

int32_t OnEdition(EbmlSource& source, const ElementHeader& element, SegmentRecord& segment, int depth) {
  Edition edition;
  if (int32_t result = ParseChildren(source, element, edition, kEditionChildren, depth); result != 0) return result;
  segment.editions.push_back(std::move(edition));
  return 0;
}
constexpr ChildHandler<SegmentRecord> kChaptersChildren[] = {{id::kEditionEntry, OnEdition}};

// ---- Tags ----

// The value is not read: its place is kept.
template <TagValue SimpleTag::*Value>
int32_t StoreTagValue(EbmlSource&, const ElementHeader& element, SimpleTag& tag, int) {
  tag.*Value = TagValue{element.data_position, element.size, true};
  return 0;
}
int32_t OnSimpleTagChild(EbmlSource& source, const ElementHeader& element, SimpleTag& parent, int depth);
constexpr ChildHandler<SimpleTag> kSimpleTagChildren[] = {
    {id::kTagName, StoreTagValue<&SimpleTag::name>},
    {id::kTagLanguage, StoreTagValue<&SimpleTag::language>},
    {id::kTagString, StoreTagValue<&SimpleTag::string>},
    {id::kTagBinary, StoreTagValue<&SimpleTag::binary>},
    {id::kSimpleTag, OnSimpleTagChild},
};
int32_t OnSimpleTagChild(EbmlSource& source, const ElementHeader& element, SimpleTag& parent, int depth) {
  SimpleTag tag;
  tag.key = element.position;
  if (int32_t result = ParseChildren(source, element, tag, kSimpleTagChildren, depth); result != 0) return result;
  parent.children.push_back(std::move(tag));
  return 0;
}

template <std::vector<uint64_t> Tag::*List>
int32_t StoreTarget(EbmlSource& source, const ElementHeader& element, Tag& tag, int) {
  uint64_t value = 0;
  const int32_t result = source.ReadUint(element.size, value);
  if (result == 0 && (tag.*List).size() < 4096) (tag.*List).push_back(value);
  return result;
}
constexpr ChildHandler<Tag> kTargetsChildren[] = {
    {id::kTargetTypeValue, Store<&Tag::target_type_value>}, {id::kTargetType, Store<&Tag::target_type>},
    {id::kTagTrackUid, StoreTarget<&Tag::track_uids>},      {id::kTagEditionUid, StoreTarget<&Tag::edition_uids>},
    {id::kTagChapterUid, StoreTarget<&Tag::chapter_uids>},  {id::kTagAttachmentUid, StoreTarget<&Tag::attachment_uids>},
};
int32_t OnTargets(EbmlSource& source, const ElementHeader& element, Tag& tag, int depth) {
  return ParseChildren(source, element, tag, kTargetsChildren, depth);
}
int32_t OnTagSimpleTag(EbmlSource& source, const ElementHeader& element, Tag& tag, int depth) {
  SimpleTag holder;
  int32_t result = OnSimpleTagChild(source, element, holder, depth);
  for (SimpleTag& simple : holder.children) tag.simple_tags.push_back(std::move(simple));
  return result;
}
constexpr ChildHandler<Tag> kTagChildren[] = {{id::kTargets, OnTargets}, {id::kSimpleTag, OnTagSimpleTag}};
int32_t OnTag(EbmlSource& source, const ElementHeader& element, SegmentRecord& segment, int depth) {
  Tag tag;
  if (int32_t result = ParseChildren(source, element, tag, kTagChildren, depth); result != 0) return result;
  segment.tags.push_back(std::move(tag));
  return 0;
}
constexpr ChildHandler<SegmentRecord> kTagsChildren[] = {{id::kTag, OnTag}};

// ---- Attachments ----

int32_t StoreFileData(EbmlSource&, const ElementHeader& element, Attachment& attachment, int) {
  attachment.data_position = element.data_position;
  attachment.data_size = element.size;
  return 0;
}
// AttachmentStartTime and AttachmentEndTime are milliseconds; the record answers 100-ns units.
template <uint64_t Attachment::*Time>
int32_t StoreAttachmentTime(EbmlSource& source, const ElementHeader& element, Attachment& attachment, int) {
  uint64_t ms = 0;
  const int32_t result = source.ReadUint(element.size, ms);
  if (result == 0) attachment.*Time = uint64_t(utilMsToHns(int64_t(ms)));
  return result;
}
constexpr ChildHandler<Attachment> kAttachedFileChildren[] = {
    {id::kFileUid, Store<&Attachment::uid>},
    {id::kFileName, StoreUtf8<&Attachment::name>},
    {id::kFileMimeType, Store<&Attachment::mime_type>},
    {id::kFileDescription, StoreUtf8<&Attachment::description>},
    {id::kFileData, StoreFileData},
    {id::kAttachmentStartTime, StoreAttachmentTime<&Attachment::start_time>},
    {id::kAttachmentEndTime, StoreAttachmentTime<&Attachment::end_time>},
};
int32_t OnAttachedFile(EbmlSource& source, const ElementHeader& element, SegmentRecord& segment, int depth) {
  Attachment attachment;
  if (int32_t result = ParseChildren(source, element, attachment, kAttachedFileChildren, depth); result != 0) {
    return result;
  }
  segment.attachments.push_back(std::move(attachment));
  return 0;
}
constexpr ChildHandler<SegmentRecord> kAttachmentsChildren[] = {{id::kAttachedFile, OnAttachedFile}};

// ---- Seek head ----

struct SeekRecord {
  std::optional<uint64_t> id, position;
};
constexpr ChildHandler<SeekRecord> kSeekChildren[] = {
    {id::kSeekId, Store<&SeekRecord::id>},
    {id::kSeekPosition, Store<&SeekRecord::position>},
};

// Keeps the entries that name a top-level element other than a Cluster inside the Segment; the walk jumps over
// the Clusters to them.
int32_t ParseSeekHead(EbmlSource& source, const ElementHeader& head, SegmentRecord& segment) {
  const uint64_t end = segment.end;
  return EbmlForEachChild(source, head.data_position, head.end(), [&](const ElementHeader& child) -> int32_t {
    if (child.id != id::kSeek) return 0;
    SeekRecord seek;
    if (int32_t result = ParseChildren(source, child, seek, kSeekChildren, 1); result != 0) return result;
    if (!seek.id || !seek.position || *seek.id == id::kCluster || *seek.id > 0xFFFFFFFF) return 0;
    if (*seek.position >= end - segment.data_position || segment.seek_entries.size() >= 1024) return 0;
    segment.seek_entries.push_back({uint32_t(*seek.id), segment.data_position + *seek.position});
    return 0;
  });
}

// Where the walk goes on after the Cluster at `cluster`: the first SeekHead entry behind it whose element is there,
// or 0 to walk on through the Clusters (no SeekHead, or a broken one).
uint64_t NextSeekTarget(EbmlSource& source, const SegmentRecord& segment, const ElementHeader& cluster) {
  uint64_t best = 0;
  for (auto [id, position] : segment.seek_entries) {
    if (position <= cluster.data_position || (best != 0 && position >= best)) continue;
    source.Seek(position);
    ElementHeader header;
    if (source.ReadHeader(header) == 0 && header.id == id) best = position;
  }
  return best;
}

// ---- Top-level walk ----

// Where a walk of top-level elements goes after one: on behind it, to a place elsewhere, or nowhere.
struct WalkStep {
  enum class Kind : uint8_t { kNext, kTo, kStop } kind;
  uint64_t to = 0;
  static WalkStep Next() { return {Kind::kNext}; }
  static WalkStep To(uint64_t position) { return {Kind::kTo, position}; }
  static WalkStep Stop() { return {Kind::kStop}; }
};

struct TopLevelWalk {
  uint64_t start = 0;
  uint64_t end = 0;
  // Elements of this id keep an unknown size for the visit to measure; any other element of unknown size lasts to
  // the end of the walk.
  uint32_t measured_id = 0;
  // A damaged header makes the walk go on at the next Cluster rather than stop.
  bool resync_at_cluster = false;
};

// Bounds a walk over a damaged file whose elements are all empty.
constexpr size_t kMaxTopLevelElements = size_t(1) << 24;
// Files are split into a few Segments at most; beyond this many the rest are not looked at.
constexpr size_t kMaxSegments = 1000;

// The elements between the walk's start and end, one header after the other: `visit(header)` gets each with its
// size clamped to the end (unknown only for the measured id, which the visit sets) and says where to go on. A
// header whose data would begin past the end stops the walk, as does one that cannot be read unless the walk
// resyncs. Answers where the walk stopped.
template <class Visit>
uint64_t WalkTopLevel(EbmlSource& source, const TopLevelWalk& walk, Visit&& visit) {
  uint64_t at = walk.start;
  size_t elements = 0;
  while (at < walk.end) {
    source.Seek(at);
    ElementHeader header;
    if (int32_t result = source.ReadHeader(header); result != 0) {
      const bool damaged = walk.resync_at_cluster && result == kEbmlBadValue;
      const uint64_t next = damaged ? FindCluster(source, at + 1, walk.end) : 0;
      if (next == 0) break;
      at = next;
      continue;
    }
    if (header.data_position > walk.end) break;
    const uint64_t room = walk.end - header.data_position;
    if (header.unknown() ? header.id != walk.measured_id : header.size > room) header.size = room;
    const WalkStep step = visit(header);
    if (step.kind == WalkStep::Kind::kStop) break;
    // Every element advances the walk: an empty one by its header, one left unmeasured to the end.
    at = step.kind == WalkStep::Kind::kTo ? step.to : header.unknown() ? walk.end : header.end();
    if (++elements > kMaxTopLevelElements) break;
  }
  return at;
}

// ---- Segment top level ----

// A Cluster's Timecode is its first child in every writer's output; look only there, and stop at the next
// level-1 element for a Cluster of unknown size.
int32_t OnCluster(EbmlSource& source, ElementHeader& cluster, SegmentRecord& segment, uint64_t end) {
  ClusterEntry entry{cluster.position, 0};
  uint64_t at = cluster.data_position;
  bool found_end = !cluster.unknown();
  uint64_t cluster_end = found_end ? std::min(cluster.end(), end) : end;
  bool have_timecode = false;
  while (at < cluster_end && (!have_timecode || !found_end)) {
    source.Seek(at);
    ElementHeader child;
    if (source.ReadHeader(child) != 0) {
      cluster_end = std::min(cluster_end, at);
      break;
    }
    if (!found_end && (id::IsSegmentChild(child.id) || id::IsFileLevel(child.id))) {
      cluster_end = at;
      break;
    }
    if (child.unknown()) break;
    if (child.id == id::kTimecode && !have_timecode) {
      have_timecode = source.ReadUint(child.size, entry.timecode) == 0;
    }
    at = child.end();
  }
  if (!found_end) cluster.size = std::max(cluster_end, at) - cluster.data_position;
  if (!segment.clusters.empty() && entry.timecode < segment.clusters.back().timecode) {
    // Out of order timecodes would break the binary searches; such a Cluster is still read in file order.
    entry.timecode = segment.clusters.back().timecode;
  }
  segment.clusters.push_back(entry);
  return 0;
}

template <const auto& Table>
[[nodiscard]] int32_t ParseTopChild(EbmlSource& source, const ElementHeader& element, SegmentRecord& segment) {
  return ParseChildren(source, element, segment, Table, 0);
}

// The Segment's top-level elements that are read into its record, and the code that each answers when it fails
// to parse.
struct TopLevelReader {
  uint32_t id;
  int32_t (*parse)(EbmlSource& source, const ElementHeader& element, SegmentRecord& segment);
  int32_t parse_error;
};
constexpr TopLevelReader kTopLevelReaders[] = {
    {id::kInfo, ParseInfo, int32_t(QVA_ERR_QF3_PARSE_SEGMENTINFO)},
    {id::kTracks, ParseTopChild<kTracksChildren>, int32_t(QVA_ERR_QF3_PARSE_TRACKS)},
    {id::kChapters, ParseTopChild<kChaptersChildren>, int32_t(QVA_ERR_QF3_PARSE_CHAPTERS)},
    {id::kTags, ParseTopChild<kTagsChildren>, int32_t(QVA_ERR_QF3_PARSE_TAGS)},
    {id::kAttachments, ParseTopChild<kAttachmentsChildren>, int32_t(QVA_ERR_QF3_PARSE_ATTACHMENTS)},
    {id::kSeekHead, ParseSeekHead, int32_t(QVA_ERR_QF3_PARSE_SEEKHEAD)},
};

// Reads the element when it is one of those; the first element of the Segment that fails to parse gives its code,
// and the walk goes on with the next one.
void ReadTopLevel(EbmlSource& source, const ElementHeader& element, SegmentRecord& segment) {
  for (const TopLevelReader& reader : kTopLevelReaders) {
    if (reader.id != element.id) continue;
    if (reader.parse(source, element, segment) != 0 && segment.parse_error == 0) {
      segment.parse_error = reader.parse_error;
    }
    return;
  }
}

// One element of a Segment's top level, its size clamped to the Segment (a Cluster of unknown size is measured
// here): the Cues' and the hierarchical index's places are noted, a Cluster's entry made, and the other elements
// read into the record.
WalkStep ReadSegmentChild(EbmlSource& source, ElementHeader& header, SegmentRecord& segment, uint64_t end) {
  switch (header.id) {
    case id::kCues:
      if (segment.cues_positions.empty()) segment.cues_start = header.position;
      segment.cues_positions.push_back(header.data_position);
      segment.cues_positions.push_back(header.end());
      return WalkStep::Next();
    case id::kHierarchicalIndex:
      if (!segment.has_hierarchical_index()) {
        segment.hier_position = header.data_position;
        segment.hier_end = header.end();
      }
      return WalkStep::Next();
    case id::kCluster: {
      (void)OnCluster(source, header, segment, end);
      // The Clusters' blocks are found by reading; the elements behind them, by the SeekHead when it has them.
      const uint64_t target = segment.unknown_size ? 0 : NextSeekTarget(source, segment, header);
      return target > header.end() ? WalkStep::To(target) : WalkStep::Next();
    }
    default: ReadTopLevel(source, header, segment); return WalkStep::Next();
  }
}

}  // namespace

int32_t ScanFileSegments(EbmlSource& source, std::vector<SegmentRecord>& segments) {
  segments.clear();
  int32_t result = 0;
  bool first = true;
  const TopLevelWalk walk{.start = 0, .end = source.file_size(), .measured_id = id::kSegment};
  (void)WalkTopLevel(source, walk, [&](ElementHeader& header) {
    if (first && header.id != id::kEbml) {
      result = -1;  // not an EBML file
      return WalkStep::Stop();
    }
    first = false;
    if (header.id != id::kSegment) return WalkStep::Next();
    SegmentRecord& segment = segments.emplace_back();
    segment.position = header.position;
    segment.data_position = header.data_position;
    segment.unknown_size = header.unknown();
    segment.end = header.unknown() ? source.file_size() : header.end();
    if (segments.size() >= kMaxSegments) return WalkStep::Stop();
    if (!header.unknown()) return WalkStep::Next();
    // The Segment lasts until the next EBML header or Segment, if any: its parse finds where.
    result = ParseSegment(source, segment);
    return result == 0 ? WalkStep::To(segment.end) : WalkStep::Stop();
  });
  if (result != 0) return result;
  return segments.empty() ? -1 : 0;
}

int32_t ParseSegment(EbmlSource& source, SegmentRecord& segment) {
  if (segment.parsed) return 0;
  segment.parsed = true;
  uint64_t end = segment.end;
  // Damage: the walk goes on at the next Cluster; a cut tail keeps what was read.
  const TopLevelWalk walk{
      .start = segment.data_position, .end = end, .measured_id = id::kCluster, .resync_at_cluster = true};
  const uint64_t stopped = WalkTopLevel(source, walk, [&](ElementHeader& header) {
    if (segment.unknown_size && id::IsFileLevel(header.id)) {
      end = header.position;
      return WalkStep::Stop();
    }
    return ReadSegmentChild(source, header, segment, end);
  });
  segment.end = segment.unknown_size ? std::min(end, std::max(stopped, segment.data_position)) : end;
  return 0;
}

int32_t CompleteClusterTable(EbmlSource& source, SegmentRecord& segment) {
  if (segment.clusters_complete || segment.clusters.empty()) return 0;
  segment.clusters_complete = true;
  // From the first Cluster on, only the Clusters' headers and Timecodes are read: the walk jumps from the end of
  // one to the next.
  SegmentRecord walked;
  const TopLevelWalk walk{.start = segment.clusters.front().position, .end = segment.end, .measured_id = id::kCluster};
  (void)WalkTopLevel(source, walk, [&](ElementHeader& header) {
    if (id::IsFileLevel(header.id)) return WalkStep::Stop();
    if (header.id == id::kCluster) (void)OnCluster(source, header, walked, segment.end);
    return WalkStep::Next();
  });
  // What the open walk knew stays, should damage have ended this one early.
  std::vector<ClusterEntry>& table = walked.clusters;
  table.insert(table.end(), segment.clusters.begin(), segment.clusters.end());
  std::stable_sort(table.begin(), table.end(),
                   [](const ClusterEntry& a, const ClusterEntry& b) { return a.position < b.position; });
  table.erase(std::unique(table.begin(), table.end(),
                          [](const ClusterEntry& a, const ClusterEntry& b) { return a.position == b.position; }),
              table.end());
  for (size_t i = 1; i < table.size(); ++i) table[i].timecode = std::max(table[i].timecode, table[i - 1].timecode);
  segment.clusters = std::move(table);
  return 0;
}

int32_t ParseSegmentInfo(EbmlSource& source, SegmentRecord& segment) {
  bool found = false;
  (void)EbmlForEachChild(source, segment.data_position, segment.end, [&](const ElementHeader& element) -> int32_t {
    if (element.id == id::kInfo) {
      (void)ParseInfo(source, element, segment);
      found = true;
    }
    // The Info comes before the Clusters; nothing after the first is looked at.
    return found || element.id == id::kCluster ? 1 : 0;
  });
  return found ? 0 : -1;
}

}  // namespace qva::mkv
