// Queries about the streams of the selected title: counts, format records, names, languages, codec data, content
// compression, field coding and the links between tracks.
#include <algorithm>
#include <array>

#include "mkv/codec_ids.h"
#include "mkv/read/mkv_read_module.h"
#include "mkv/read/query_answers.h"
#include "mkv/read/reader_queries.h"

namespace qva::mkv {
namespace {

constexpr uint8_t kRecordVersion = 16;

int32_t AnswerTrackText(const Query& q, const std::string TrackRecord::*text) {
  const TrackRecord* track = q.track();
  if (!track) return kFailure;
  return SetTextOrNull(q.value, track->*text, q.reader.pool());
}

StreamNameProp NameProp(const TrackRecord& track) {
  StreamNameProp prop;
  CopyWide(prop.language, 4, track.language);
  CopyWide(prop.name, 512, track.name);
  return prop;
}

int32_t AnswerVideoFlag(const Query& q, bool (*flag)(const TrackRecord&)) {
  const TrackRecord* track = q.seg ? q.seg->TrackAt(BlockType::kVideo, 0) : nullptr;
  if (!track) return kFailure;
  SetFlag(q.value, flag(*track));
  return 0;
}

// The linked track, with where its Segment and the track are in the open file.
int32_t AnswerTrackLink(const Query& q, const TrackRecord* video, const TrackLink TrackRecord::*which) {
  if (!video) return kFailure;
  const TrackLink& link = video->*which;
  MkvTrackLinkInfo info{};
  info.track_uid = link.track_uid;
  if (link.segment_uid) {
    std::memcpy(info.segment_uid, link.segment_uid->data(), 16);
    const std::vector<SegmentRecord>& segments = q.reader.segments();
    for (size_t i = 0; i < segments.size(); ++i) {
      if (segments[i].uid != link.segment_uid) continue;
      info.segment_index = uint32_t(i);
      if (const TrackRecord* linked = segments[i].TrackByUid(link.track_uid)) {
        info.track_index = uint32_t(linked->index);
      }
      break;
    }
  }
  return SetRecord(q.value, info);
}

}  // namespace

int32_t AnswerStreamCount(const Query& q) {
  if (q.index != 0) return kInvalidStream;
  SetCount(q.value, q.seg ? uint32_t(q.seg->TrackCount(q.kind)) : 0);
  return 0;
}

int32_t AnswerVideoFormat(const Query& q) {
  if (!q.seg || q.index < 0 || q.index >= q.seg->TrackCount(BlockType::kVideo)) return kInvalidStream;
  VideoStreamFormat format;
  if (int32_t result = q.reader.VideoFormat(q.index, format); result != 0) return result;
  return SetRecord(q.value, format);
}
int32_t AnswerAudioFormat(const Query& q) {
  AudioStreamFormat format;
  if (int32_t result = q.reader.AudioFormat(q.index, format); result != 0) return result;
  return SetRecord(q.value, format);
}
int32_t AnswerSubtitleFormat(const Query& q) {
  SubtitleStreamFormat format;
  if (int32_t result = q.reader.SubtitleFormat(q.index, format); result != 0) return result;
  return SetRecord(q.value, format);
}

int32_t AnswerStreamName(const Query& q) { return AnswerTrackText(q, &TrackRecord::name); }
int32_t AnswerCodecName(const Query& q) { return AnswerTrackText(q, &TrackRecord::codec_name); }
// The codec id of the track's row in the codec table ("S_SSA" is answered as "S_TEXT/SSA", a codec id without a
// row as "UNKNOWN"); no text for a track without CodecID.
const std::string* RowCodecId(const TrackRecord& track, std::string& text) {
  const MkvCodecIdEntry* row = MkvCodecTable_RowByCode(track.codec_code);
  if (track.codec_id.empty() || !row) return nullptr;
  text = std::string(row->codec_id);
  return &text;
}

int32_t AnswerCodecId(const Query& q) {
  const TrackRecord* track = q.track();
  if (!track) return kFailure;
  std::string text;
  return SetText(q.value, RowCodecId(*track, text), q.reader.pool());
}

// The codec id into the caller's wide buffer of `size` bytes: as many characters as fit, zero-filled behind them.
int32_t AnswerMimeType(const Query& q) {
  const TrackRecord* track = q.track();
  if (!track) return kFailure;
  std::string text;
  if (!RowCodecId(*track, text)) return kFailure;
  if (!q.value->data.pointer) return kTooSmall;
  auto* out = static_cast<char16_t*>(q.value->data.pointer);
  const size_t capacity = q.value->size / sizeof(char16_t);
  std::fill_n(out, capacity, u'\0');
  CopyWide(out, capacity, text);
  return 0;
}

int32_t AnswerStreamNameProp(const Query& q) {
  const TrackRecord* track = q.track();
  if (!track) return kBadArgument;
  return SetRecord(q.value, NameProp(*track));
}

// The layout every reader answers: audio: version, u32 count at 4, the names at 8, a last word at 1056;
// subtitles: version, u16 count at 2, the names at 4, a last word at 1052. Matroska counts segments.
int32_t AnswerMediaProp(const Query& q) {
  const bool audio = q.kind == BlockType::kAudio;
  const TrackRecord* track = q.track();
  if (!track) return kFailure;
  const size_t names_at = audio ? 8 : 4;
  const size_t size = names_at + sizeof(StreamNameProp) + 4;
  if (!q.value->data.pointer || q.value->size < size) return kTooSmall;
  auto* record = static_cast<uint8_t*>(q.value->data.pointer);
  std::fill_n(record, size, uint8_t(0));
  record[0] = kRecordVersion;
  const size_t titles = q.reader.segments().size();
  if (audio) {
    StoreLe<uint32_t>(record + 4, uint32_t(titles));
  } else {
    StoreLe<uint16_t>(record + 2, uint16_t(titles));
  }
  StreamNameProp prop = NameProp(*track);
  std::memcpy(record + names_at, &prop, sizeof prop);
  q.value->type = uint8_t(QueryValueType::kBuffer);
  q.value->size = uint32_t(size);
  return 0;
}

int32_t AnswerVideoMediaProp(const Query& q) {
  if (!q.seg || q.index < 0 || q.index >= q.seg->TrackCount(BlockType::kVideo)) return kInvalidStream;
  std::array<uint8_t, 8> record{};
  record[0] = kRecordVersion;
  StoreLe<uint16_t>(record.data() + 6, uint16_t(q.index));
  return SetRecord(q.value, record);
}

int32_t AnswerCodecPrivateSize(const Query& q) {
  const TrackRecord* track = q.track();
  if (!track) return kFailure;
  // A FOURCC track's CodecPrivate is a BITMAPINFOHEADER, which the video format record carries.
  SetU32(q.value, track->codec_id == "V_MS/VFW/FOURCC" ? 0 : uint32_t(track->codec_private.size()));
  return 0;
}
int32_t AnswerCodecPrivate(const Query& q) {
  const TrackRecord* track = q.track();
  if (!track) return kFailure;
  return SetBuffer(q.value, track->codec_private);
}

int32_t AnswerCompressionAlgo(const Query& q) {
  const TrackRecord* track = q.track();
  if (!track) return kFailure;
  // The stored code: the algorithm plus one, 0 for none.
  SetU32(q.value, track->coding.compressed ? uint32_t(track->coding.algo) + 1 : 0);
  return 0;
}
int32_t AnswerCompressionSettingSize(const Query& q) {
  const TrackRecord* track = q.track();
  if (!track) return kFailure;
  SetU32(q.value, uint32_t(track->coding.settings.size()));
  return 0;
}
int32_t AnswerCompressionSetting(const Query& q) {
  const TrackRecord* track = q.track();
  if (!track) return kFailure;
  return SetBuffer(q.value, track->coding.settings);
}

// Both of the first video track.
int32_t AnswerInterlaced(const Query& q) {
  return AnswerVideoFlag(q, [](const TrackRecord& track) { return track.fields.field_coded; });
}
int32_t AnswerCombineFields(const Query& q) {
  return AnswerVideoFlag(q, [](const TrackRecord& track) { return track.combine_fields; });
}

int32_t AnswerTrackProp(const Query& q) {
  const TrackRecord* video = q.track();
  if (!video) return kFailure;
  if (!q.value->data.pointer || q.value->size < sizeof(uint32_t)) return kTooSmall;
  StoreLe<uint32_t>(static_cast<uint8_t*>(q.value->data.pointer), uint32_t(video->link_kind));
  return 0;
}

// A trick track names its master by the master link of video track n; the master names its trick track by the
// enhanced link of the current video track.
int32_t AnswerTrickTrackProp(const Query& q) {
  return AnswerTrackLink(q, q.seg ? q.seg->TrackAt(BlockType::kVideo, q.index) : nullptr, &TrackRecord::master);
}
int32_t AnswerMasterTrackProp(const Query& q) {
  return AnswerTrackLink(q, q.seg ? q.seg->TrackAt(BlockType::kVideo, 0) : nullptr, &TrackRecord::enhanced);
}

}  // namespace qva::mkv
