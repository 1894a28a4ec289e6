// The walk of a file's top level and of a Segment's top level into the document.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "mkv/codec_ids.h"
#include "mkv/read/cluster_cursor.h"
#include "mkv/read/element_handlers.h"
#include "mkv/read/element_ids.h"
#include "mkv/read/mkv_document.h"

namespace qva::mkv {

// ---- Records ----

const TrackRecord* SegmentRecord::TrackByNumber(uint64_t number) const {
  for (const TrackRecord& track : tracks) {
    if (track.number == number) return &track;
  }
  return nullptr;
}
TrackRecord* SegmentRecord::TrackByNumber(uint64_t number) {
  return const_cast<TrackRecord*>(std::as_const(*this).TrackByNumber(number));
}
const TrackRecord* SegmentRecord::TrackAt(BlockType kind, int32_t index) const {
  for (const TrackRecord& track : tracks) {
    if (track.kind == kind && track.index == index) return &track;
  }
  return nullptr;
}
TrackRecord* SegmentRecord::TrackAt(BlockType kind, int32_t index) {
  return const_cast<TrackRecord*>(std::as_const(*this).TrackAt(kind, index));
}
int32_t SegmentRecord::TrackCount(BlockType kind) const {
  return int32_t(std::count_if(tracks.begin(), tracks.end(), [kind](const TrackRecord& t) { return t.kind == kind; }));
}
const TrackRecord* SegmentRecord::TrackByUid(uint64_t track_uid) const {
  for (const TrackRecord& track : tracks) {
    if (track.uid == track_uid) return &track;
  }
  return nullptr;
}

int64_t SegmentRecord::TicksTo100ns(int64_t ticks, double track_scale) const {
  if (track_scale == 1.0) {
    // Nanoseconds first: 20,832 ns ticks must not be cut to 208 units of 100 ns. The scale is at most 1e9, so
    // the product stays in range for any time below 292 years.
    int64_t ns = ticks * int64_t(timecode_scale_ns);
    return ns >= 0 ? ns / 100 : -((-ns + 99) / 100);
  }
  return int64_t(std::floor(double(ticks) * double(timecode_scale_ns) * track_scale / 100.0));
}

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
  // A scale of 0 or beyond a second per tick is refused: the default serves instead.
  if (source.ReadUint(element.size, value) == 0 && value > 0 && value <= 1'000'000'000) {
    record.timecode_scale_ns = value;
  }
  return 0;
}

int32_t StoreDuration(EbmlSource& source, const ElementHeader& element, SegmentRecord& record, int) {
  double value = 0;
  if (source.ReadFloat(element.size, value) == 0 && value >= 0) record.duration = value;
  return 0;
}

constexpr ChildHandler<SegmentRecord> kInfoChildren[] = {
    {rid::kTimecodeScale, StoreTimecodeScale},
    {rid::kDuration, StoreDuration},
    {rid::kTitle, Store<&SegmentRecord::title>},
    {rid::kMuxingApp, Store<&SegmentRecord::muxing_app>},
    {rid::kWritingApp, Store<&SegmentRecord::writing_app>},
    {rid::kSegmentFilename, Store<&SegmentRecord::filename>},
    {rid::kPrevFilename, Store<&SegmentRecord::prev_filename>},
    {rid::kNextFilename, Store<&SegmentRecord::next_filename>},
    {rid::kSegmentUid, StoreSegmentUid<&SegmentRecord::uid>},
    {rid::kPrevUid, StoreSegmentUid<&SegmentRecord::prev_uid>},
    {rid::kNextUid, StoreSegmentUid<&SegmentRecord::next_uid>},
};

// ---- Tracks ----

int32_t StoreTrackScale(EbmlSource& source, const ElementHeader& element, TrackRecord& track, int) {
  double value = 0;
  if (source.ReadFloat(element.size, value) == 0 && value > 0 && value < 1e6) track.timecode_scale = value;
  return 0;
}

int32_t StoreCodecPrivate(EbmlSource& source, const ElementHeader& element, TrackRecord& track, int) {
  // Bounded by the file (ReadBytes checks), so a damaged size cannot ask for more than exists.
  Bytes bytes;
  if (source.ReadBytes(element.size, bytes, size_t(1) << 28) == 0) track.codec_private = std::move(bytes);
  return 0;
}

int32_t StoreAttachmentLink(EbmlSource& source, const ElementHeader& element, TrackRecord& track, int) {
  uint64_t value = 0;
  if (source.ReadUint(element.size, value) == 0 && track.attachment_links.size() < 4096) {
    track.attachment_links.push_back(value);
  }
  return 0;
}

constexpr ChildHandler<TrackRecord> kVideoChildren[] = {
    {rid::kPixelWidth, Store<&TrackRecord::pixel_width>},
    {rid::kPixelHeight, Store<&TrackRecord::pixel_height>},
    {rid::kDisplayWidth, Store<&TrackRecord::display_width>},
    {rid::kDisplayHeight, Store<&TrackRecord::display_height>},
    {rid::kFlagInterlaced, Store<&TrackRecord::interlaced>},
};

constexpr ChildHandler<TrackRecord> kAudioChildren[] = {
    {rid::kSamplingFrequency, Store<&TrackRecord::sampling_frequency>},
    {rid::kOutputSamplingFrequency, Store<&TrackRecord::output_sampling_frequency>},
    {rid::kChannels, Store<&TrackRecord::channels>},
    {rid::kBitDepth, Store<&TrackRecord::bit_depth>},
};

struct EncodingRecord {
  uint64_t type = 0;  // 0 compression, 1 encryption
  bool has_compression = false;
  uint64_t algo = 0;
  Bytes settings;
};

int32_t StoreCompAlgo(EbmlSource& source, const ElementHeader& element, EncodingRecord& record, int) {
  return source.ReadUint(element.size, record.algo) == 0 ? 0 : 0;
}
int32_t StoreCompSettings(EbmlSource& source, const ElementHeader& element, EncodingRecord& record, int) {
  Bytes bytes;
  if (source.ReadBytes(element.size, bytes, 1 << 16) == 0) record.settings = std::move(bytes);
  return 0;
}
constexpr ChildHandler<EncodingRecord> kCompressionChildren[] = {
    {rid::kContentCompAlgo, StoreCompAlgo},
    {rid::kContentCompSettings, StoreCompSettings},
};
int32_t OnCompression(EbmlSource& source, const ElementHeader& element, EncodingRecord& record, int depth) {
  record.has_compression = true;
  return ParseChildren(source, element, record, kCompressionChildren, depth);
}
int32_t StoreEncodingType(EbmlSource& source, const ElementHeader& element, EncodingRecord& record, int) {
  (void)source.ReadUint(element.size, record.type);
  return 0;
}
constexpr ChildHandler<EncodingRecord> kEncodingChildren[] = {
    {rid::kContentEncodingType, StoreEncodingType},
    {rid::kContentCompression, OnCompression},
};

int32_t OnContentEncoding(EbmlSource& source, const ElementHeader& element, TrackRecord& track, int depth) {
  EncodingRecord record;
  if (int32_t result = ParseChildren(source, element, record, kEncodingChildren, depth); result == kTooDeep) {
    return result;
  }
  if (record.type == 1) {
    track.coding.encrypted = true;
  } else if (record.has_compression) {
    track.coding.compressed = true;
    track.coding.algo = record.algo <= 3 ? CompAlgo(record.algo) : CompAlgo::kLzo;
    if (record.algo > 3) track.coding.encrypted = true;  // an unknown algorithm cannot be decoded
    track.coding.settings = std::move(record.settings);
  }
  return 0;
}
constexpr ChildHandler<TrackRecord> kEncodingsChildren[] = {{rid::kContentEncoding, OnContentEncoding}};

template <const auto& Table>
int32_t OnTrackMaster(EbmlSource& source, const ElementHeader& element, TrackRecord& track, int depth) {
  int32_t result = ParseChildren(source, element, track, Table, depth);
  return result == kTooDeep ? result : 0;
}

constexpr ChildHandler<TrackRecord> kTrackChildren[] = {
    {rid::kTrackNumber, Store<&TrackRecord::number>},
    {rid::kTrackUid, Store<&TrackRecord::uid>},
    {rid::kTrackType, Store<&TrackRecord::track_type>},
    {rid::kFlagEnabled, Store<&TrackRecord::enabled>},
    {rid::kFlagDefault, Store<&TrackRecord::is_default>},
    {rid::kFlagForced, Store<&TrackRecord::forced>},
    {rid::kFlagLacing, Store<&TrackRecord::lacing>},
    {rid::kDefaultDuration, Store<&TrackRecord::default_duration_ns>},
    {rid::kTrackTimecodeScale, StoreTrackScale},
    {rid::kName, Store<&TrackRecord::name>},
    {rid::kLanguage, Store<&TrackRecord::language>},
    {rid::kCodecId, Store<&TrackRecord::codec_id>},
    {rid::kCodecName, Store<&TrackRecord::codec_name>},
    {rid::kCodecPrivate, StoreCodecPrivate},
    {rid::kAttachmentLink, StoreAttachmentLink},
    {rid::kVideo, OnTrackMaster<kVideoChildren>},
    {rid::kAudio, OnTrackMaster<kAudioChildren>},
    {rid::kContentEncodings, OnTrackMaster<kEncodingsChildren>},
};

BlockType KindOfTrackType(uint64_t type) {
  switch (type) {
    case 1: return BlockType::kVideo;
    case 2: return BlockType::kAudio;
    case 17: return BlockType::kSubtitle;
    default: return BlockType::kOther;
  }
}

uint32_t CodecCode(const std::string& codec_id) {
  for (const MkvCodecIdEntry& row : MkvCodecIdTable()) {
    if (row.codec_id == codec_id) return row.code;
  }
  // Codec ids with a profile suffix ("A_AAC/MPEG4/LC") fall back to their family's row.
  for (const MkvCodecIdEntry& row : MkvCodecIdTable()) {
    if (codec_id.size() > row.codec_id.size() && codec_id.compare(0, row.codec_id.size(), row.codec_id) == 0 &&
        codec_id[row.codec_id.size()] == '/') {
      return row.code;
    }
  }
  return 0;
}

constexpr size_t kMaxTracks = 1024;

int32_t OnTrackEntry(EbmlSource& source, const ElementHeader& element, SegmentRecord& segment, int depth) {
  TrackRecord track;
  if (int32_t result = ParseChildren(source, element, track, kTrackChildren, depth); result == kTooDeep) {
    return result;
  }
  // A track without a number cannot own blocks; a repeated number would make blocks ambiguous.
  if (track.number == 0 || segment.TrackByNumber(track.number) || segment.tracks.size() >= kMaxTracks) return 0;
  track.kind = KindOfTrackType(track.track_type);
  track.index = segment.TrackCount(track.kind);
  track.codec_code = CodecCode(track.codec_id);
  if (track.kind == BlockType::kVideo && track.codec_id == "V_MPEG4/ISO/AVC") {
    track.fields = AvcFieldCoding(track.codec_private);
  }
  if (track.language.empty()) track.language = "eng";
  segment.tracks.push_back(std::move(track));
  return 0;
}
constexpr ChildHandler<SegmentRecord> kTracksChildren[] = {{rid::kTrackEntry, OnTrackEntry}};

// ---- Chapters ----

constexpr ChildHandler<ChapterDisplay> kDisplayChildren[] = {
    {rid::kChapString, Store<&ChapterDisplay::string>},
    {rid::kChapLanguage, Store<&ChapterDisplay::language>},
    {rid::kChapCountry, Store<&ChapterDisplay::country>},
};

int32_t OnChapterDisplay(EbmlSource& source, const ElementHeader& element, ChapterAtom& atom, int depth) {
  ChapterDisplay display;
  if (int32_t result = ParseChildren(source, element, display, kDisplayChildren, depth); result == kTooDeep) {
    return result;
  }
  atom.displays.push_back(std::move(display));
  return 0;
}

int32_t OnChapterAtom(EbmlSource& source, const ElementHeader& element, ChapterAtom& parent, int depth);

constexpr ChildHandler<ChapterAtom> kAtomChildren[] = {
    {rid::kChapterUid, Store<&ChapterAtom::uid>},
    {rid::kChapterTimeStart, Store<&ChapterAtom::start_ns>},
    {rid::kChapterTimeEnd, Store<&ChapterAtom::end_ns>},
    {rid::kChapterFlagHidden, Store<&ChapterAtom::hidden>},
    {rid::kChapterFlagEnabled, Store<&ChapterAtom::enabled>},
    {rid::kChapterDisplay, OnChapterDisplay},
    {rid::kChapterAtom, OnChapterAtom},
};

int32_t OnChapterAtom(EbmlSource& source, const ElementHeader& element, ChapterAtom& parent, int depth) {
  ChapterAtom atom;
  if (int32_t result = ParseChildren(source, element, atom, kAtomChildren, depth); result == kTooDeep) return result;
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
    {rid::kEditionUid, Store<&Edition::uid>},
    {rid::kEditionFlagHidden, Store<&Edition::hidden>},
    {rid::kEditionFlagDefault, Store<&Edition::is_default>},
    {rid::kEditionFlagOrdered, Store<&Edition::ordered>},
    {rid::kChapterAtom, OnEditionAtom},
};

int32_t OnEdition(EbmlSource& source, const ElementHeader& element, SegmentRecord& segment, int depth) {
  Edition edition;
  if (int32_t result = ParseChildren(source, element, edition, kEditionChildren, depth); result == kTooDeep) {
    return result;
  }
  segment.editions.push_back(std::move(edition));
  return 0;
}
constexpr ChildHandler<SegmentRecord> kChaptersChildren[] = {{rid::kEditionEntry, OnEdition}};

// ---- Tags ----

int32_t StoreTagString(EbmlSource& source, const ElementHeader& element, SimpleTag& tag, int) {
  tag.has_string = source.ReadString(element.size, tag.string) == 0;
  return 0;
}
int32_t StoreTagBinary(EbmlSource& source, const ElementHeader& element, SimpleTag& tag, int) {
  tag.has_binary = source.ReadBytes(element.size, tag.binary, size_t(1) << 26) == 0;
  return 0;
}
int32_t OnSimpleTagChild(EbmlSource& source, const ElementHeader& element, SimpleTag& parent, int depth);
constexpr ChildHandler<SimpleTag> kSimpleTagChildren[] = {
    {rid::kTagName, Store<&SimpleTag::name>}, {rid::kTagLanguage, Store<&SimpleTag::language>},
    {rid::kTagString, StoreTagString},        {rid::kTagBinary, StoreTagBinary},
    {rid::kSimpleTag, OnSimpleTagChild},
};
int32_t OnSimpleTagChild(EbmlSource& source, const ElementHeader& element, SimpleTag& parent, int depth) {
  SimpleTag tag;
  tag.key = element.position;
  if (int32_t result = ParseChildren(source, element, tag, kSimpleTagChildren, depth); result == kTooDeep) {
    return result;
  }
  parent.children.push_back(std::move(tag));
  return 0;
}

template <std::vector<uint64_t> Tag::*List>
int32_t StoreTarget(EbmlSource& source, const ElementHeader& element, Tag& tag, int) {
  uint64_t value = 0;
  if (source.ReadUint(element.size, value) == 0 && (tag.*List).size() < 4096) (tag.*List).push_back(value);
  return 0;
}
constexpr ChildHandler<Tag> kTargetsChildren[] = {
    {rid::kTargetTypeValue, Store<&Tag::target_type_value>},
    {rid::kTargetType, Store<&Tag::target_type>},
    {rid::kTagTrackUid, StoreTarget<&Tag::track_uids>},
    {rid::kTagEditionUid, StoreTarget<&Tag::edition_uids>},
    {rid::kTagChapterUid, StoreTarget<&Tag::chapter_uids>},
    {rid::kTagAttachmentUid, StoreTarget<&Tag::attachment_uids>},
};
int32_t OnTargets(EbmlSource& source, const ElementHeader& element, Tag& tag, int depth) {
  int32_t result = ParseChildren(source, element, tag, kTargetsChildren, depth);
  return result == kTooDeep ? result : 0;
}
int32_t OnTagSimpleTag(EbmlSource& source, const ElementHeader& element, Tag& tag, int depth) {
  SimpleTag holder;
  int32_t result = OnSimpleTagChild(source, element, holder, depth);
  for (SimpleTag& simple : holder.children) tag.simple_tags.push_back(std::move(simple));
  return result;
}
constexpr ChildHandler<Tag> kTagChildren[] = {{rid::kTargets, OnTargets}, {rid::kSimpleTag, OnTagSimpleTag}};
int32_t OnTag(EbmlSource& source, const ElementHeader& element, SegmentRecord& segment, int depth) {
  Tag tag;
  if (int32_t result = ParseChildren(source, element, tag, kTagChildren, depth); result == kTooDeep) return result;
  segment.tags.push_back(std::move(tag));
  return 0;
}
constexpr ChildHandler<SegmentRecord> kTagsChildren[] = {{rid::kTag, OnTag}};

// ---- Attachments ----

int32_t StoreFileData(EbmlSource&, const ElementHeader& element, Attachment& attachment, int) {
  attachment.data_position = element.data_position;
  attachment.data_size = element.size;
  return 0;
}
constexpr ChildHandler<Attachment> kAttachedFileChildren[] = {
    {rid::kFileUid, Store<&Attachment::uid>},
    {rid::kFileName, Store<&Attachment::name>},
    {rid::kFileMimeType, Store<&Attachment::mime_type>},
    {rid::kFileDescription, Store<&Attachment::description>},
    {rid::kFileData, StoreFileData},
    {rid::kAttachmentStartTime, Store<&Attachment::start_time>},
    {rid::kAttachmentEndTime, Store<&Attachment::end_time>},
};
int32_t OnAttachedFile(EbmlSource& source, const ElementHeader& element, SegmentRecord& segment, int depth) {
  Attachment attachment;
  if (int32_t result = ParseChildren(source, element, attachment, kAttachedFileChildren, depth); result == kTooDeep) {
    return result;
  }
  segment.attachments.push_back(std::move(attachment));
  return 0;
}
constexpr ChildHandler<SegmentRecord> kAttachmentsChildren[] = {{rid::kAttachedFile, OnAttachedFile}};

// ---- Cues ----

struct CuePointRecord {
  uint64_t time = 0;
  bool has_time = false;
  std::vector<std::pair<uint64_t, uint64_t>> positions;  // track, cluster offset
};
struct CueTrackRecord {
  uint64_t track = 0;
  std::optional<uint64_t> cluster;
};
constexpr ChildHandler<CueTrackRecord> kCueTrackChildren[] = {
    {rid::kCueTrack, Store<&CueTrackRecord::track>},
    {rid::kCueClusterPosition, Store<&CueTrackRecord::cluster>},
};
int32_t StoreCueTime(EbmlSource& source, const ElementHeader& element, CuePointRecord& point, int) {
  point.has_time = source.ReadUint(element.size, point.time) == 0;
  return 0;
}
int32_t OnCueTrackPositions(EbmlSource& source, const ElementHeader& element, CuePointRecord& point, int depth) {
  CueTrackRecord record;
  (void)ParseChildren(source, element, record, kCueTrackChildren, depth);
  if (record.cluster && point.positions.size() < 256) point.positions.push_back({record.track, *record.cluster});
  return 0;
}
constexpr ChildHandler<CuePointRecord> kCuePointChildren[] = {
    {rid::kCueTime, StoreCueTime},
    {rid::kCueTrackPositions, OnCueTrackPositions},
};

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
    if (!found_end && (rid::IsSegmentChild(child.id) || rid::IsFileLevel(child.id))) {
      cluster_end = at;
      break;
    }
    if (child.unknown()) break;
    if (child.id == rid::kTimecode && !have_timecode) {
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

template <class R, size_t N>
void ParseTopChild(EbmlSource& source, const ElementHeader& element, R& record, const ChildHandler<R> (&table)[N]) {
  (void)ParseChildren(source, element, record, table, 0);
}

}  // namespace

int32_t ScanFileSegments(EbmlSource& source, std::vector<SegmentRecord>& segments) {
  segments.clear();
  uint64_t at = 0;
  bool first = true;
  while (at < source.file_size()) {
    source.Seek(at);
    ElementHeader header;
    if (source.ReadHeader(header) != 0) break;
    if (first && header.id != rid::kEbml) return -1;  // not an EBML file
    first = false;
    if (header.data_position > source.file_size()) break;
    uint64_t room = source.file_size() - header.data_position;
    if (header.id == rid::kSegment) {
      SegmentRecord segment;
      segment.position = header.position;
      segment.data_position = header.data_position;
      segment.unknown_size = header.unknown();
      segment.end = header.unknown() || header.size > room ? source.file_size() : header.end();
      segments.push_back(std::move(segment));
      if (segments.size() >= 1000) break;
      if (header.unknown()) {
        // The Segment lasts until the next EBML header or Segment, if any: find it at the end of its parse.
        SegmentRecord& last = segments.back();
        if (int32_t result = ParseSegment(source, last); result != 0) return result;
        at = last.end;
        continue;
      }
    }
    if (header.unknown() || header.size > room) break;
    at = header.end();
  }
  return segments.empty() ? -1 : 0;
}

int32_t ParseSegment(EbmlSource& source, SegmentRecord& segment) {
  if (segment.parsed) return 0;
  segment.parsed = true;
  uint64_t end = segment.end;
  uint64_t at = segment.data_position;
  size_t elements = 0;
  while (at < end) {
    source.Seek(at);
    ElementHeader header;
    if (int32_t result = source.ReadHeader(header); result != 0) {
      // Damage: the walk goes on at the next Cluster; a cut tail keeps what was read.
      uint64_t next = result == kEbmlBadValue ? FindCluster(source, at + 1, end) : 0;
      if (next == 0) break;
      at = next;
      continue;
    }
    if (header.data_position > end) break;
    if (segment.unknown_size && rid::IsFileLevel(header.id)) {
      end = header.position;
      break;
    }
    if (header.unknown() && header.id != rid::kCluster) {
      header.size = end - header.data_position;
    } else if (!header.unknown() && header.size > end - header.data_position) {
      header.size = end - header.data_position;
    }
    switch (header.id) {
      case rid::kInfo: ParseTopChild(source, header, segment, kInfoChildren); break;
      case rid::kTracks: ParseTopChild(source, header, segment, kTracksChildren); break;
      case rid::kChapters: ParseTopChild(source, header, segment, kChaptersChildren); break;
      case rid::kTags: ParseTopChild(source, header, segment, kTagsChildren); break;
      case rid::kAttachments: ParseTopChild(source, header, segment, kAttachmentsChildren); break;
      case rid::kCues:
        segment.cues_positions.push_back(header.data_position);
        segment.cues_positions.push_back(header.end());
        break;
      case rid::kHierarchicalIndex: segment.has_hierarchical_index = true; break;
      case rid::kCluster: (void)OnCluster(source, header, segment, end); break;
      default: break;
    }
    // Every element advances the walk: an empty one by its header.
    at = header.end();
    if (++elements > (size_t(1) << 24)) break;
  }
  segment.end = std::min(end, std::max(at, segment.data_position));
  if (!segment.unknown_size) segment.end = end;
  return 0;
}

int32_t ParseSegmentInfo(EbmlSource& source, SegmentRecord& segment) {
  bool found = false;
  (void)EbmlForEachChild(source, segment.data_position, segment.end, [&](const ElementHeader& element) -> int32_t {
    if (element.id == rid::kInfo) {
      ParseTopChild(source, element, segment, kInfoChildren);
      found = true;
    }
    // The Info comes before the Clusters; nothing after the first is looked at.
    return found || element.id == rid::kCluster ? 1 : 0;
  });
  return found ? 0 : -1;
}

int32_t LoadCues(EbmlSource& source, SegmentRecord& segment) {
  if (segment.cues_loaded) return 0;
  segment.cues_loaded = true;
  for (size_t i = 0; i + 1 < segment.cues_positions.size(); i += 2) {
    ElementHeader cues{rid::kCues, 0, segment.cues_positions[i],
                       segment.cues_positions[i + 1] - segment.cues_positions[i]};
    (void)EbmlForEachChild(source, cues.data_position, cues.end(), [&](const ElementHeader& child) -> int32_t {
      if (child.id != rid::kCuePoint) return 0;
      CuePointRecord point;
      (void)ParseChildren(source, child, point, kCuePointChildren, 1);
      if (!point.has_time) return 0;
      for (auto [track, offset] : point.positions) {
        uint64_t position = segment.data_position + offset;
        if (offset < segment.end - segment.data_position) segment.cues.push_back({point.time, track, position});
      }
      return 0;
    });
  }
  std::stable_sort(segment.cues.begin(), segment.cues.end(), [](const CueEntry& a, const CueEntry& b) {
    return a.track != b.track ? a.track < b.track : a.time < b.time;
  });
  return 0;
}

}  // namespace qva::mkv
