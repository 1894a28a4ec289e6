// The queries of an open Matroska file: titles, streams and their formats, names and languages, codec data,
// sync points, chapters, tags and attachments.
#include <algorithm>
#include <array>
#include <cstring>

#include "container/query_ids.h"
#include "container/result_codes.h"
#include "mkv/read/mkv_reader.h"
#include "util/byte_order.h"
#include "util/memory.h"
#include "util/text.h"
#include "util/unicode.h"

namespace qva::mkv {
namespace {

constexpr int32_t kTooSmall = int32_t(QVA_ERR_BUFFER_TOO_SMALL);
constexpr int32_t kUnsupported = int32_t(QVA_ERR_UNSUPPORTED_QID);
constexpr int32_t kInvalidStream = int32_t(QVA_ERR_INVALID_STREAM);

// The media kind in bits 4-7 of a QID: 1 video, 2 audio, 3 subtitle.
BlockType KindOfQid(uint32_t qid) {
  switch ((qid >> 4) & 0xF) {
    case 1: return BlockType::kVideo;
    case 2: return BlockType::kAudio;
    case 3: return BlockType::kSubtitle;
    default: return BlockType::kOther;
  }
}

void SetU32(QueryValue* value, uint32_t v) {
  value->type = uint8_t(QueryValueType::kUInt32);
  value->size = 4;
  value->data.u64 = 0;
  value->data.u32 = v;
}
void SetU64(QueryValue* value, uint64_t v) {
  value->type = uint8_t(QueryValueType::kUInt64);
  value->size = 8;
  value->data.u64 = v;
}
void SetCount(QueryValue* value, uint32_t v) {
  value->type = uint8_t(QueryValueType::kCount16);
  value->size = 2;
  value->data.u64 = 0;
  value->data.count = uint16_t(std::min<uint32_t>(v, 0xFFFF));
}
void SetFlag(QueryValue* value, bool v) {
  value->type = uint8_t(QueryValueType::kFlag);
  value->size = 1;
  value->data.u64 = 0;
  value->data.flag = v ? 1 : 0;
}

// A new UTF-16 copy of UTF-8 text, freed by the caller with utilStrFree; null for no text.
int32_t SetText(QueryValue* value, const std::string* text, PoolHandle pool) {
  value->type = uint8_t(QueryValueType::kText);
  value->data.u64 = 0;
  value->size = 0;
  if (!text) return 0;
  std::u16string wide = ToUtf16(*text);
  char16_t* copy = utilWcsDup(wide.c_str(), pool);
  if (!copy) return -10;
  value->data.pointer = copy;
  value->size = uint32_t((wide.size() + 1) * sizeof(char16_t));
  return 0;
}

// Copies bytes into the caller's buffer record.
int32_t SetBuffer(QueryValue* value, ByteView bytes) {
  if (!value->data.pointer || value->size < bytes.size()) return kTooSmall;
  if (!bytes.empty()) std::memcpy(value->data.pointer, bytes.data(), bytes.size());
  value->type = uint8_t(QueryValueType::kBuffer);
  value->size = uint32_t(bytes.size());
  return 0;
}

template <class Record>
int32_t SetRecord(QueryValue* value, const Record& record) {
  if (!value->data.pointer || value->size < sizeof(Record)) return kTooSmall;
  std::memcpy(value->data.pointer, &record, sizeof(Record));
  value->type = uint8_t(QueryValueType::kBuffer);
  value->size = uint32_t(sizeof(Record));
  return 0;
}

void CopyWide(char16_t* out, size_t capacity, const std::string& text) {
  std::u16string wide = ToUtf16(text);
  size_t count = std::min(wide.size(), capacity);
  std::copy_n(wide.begin(), count, out);
  if (count < capacity) out[count] = 0;
}

const SimpleTag* FindSimpleTag(const std::vector<SimpleTag>& list, uint64_t key, int depth = 0) {
  if (depth > 16) return nullptr;
  for (const SimpleTag& tag : list) {
    if (tag.key == key) return &tag;
    if (const SimpleTag* found = FindSimpleTag(tag.children, key, depth + 1)) return found;
  }
  return nullptr;
}

// The bytes of a tag text and a zero byte; QVA_ERR_BUFFER_TOO_SMALL with the needed size when they do not fit.
int32_t SetTagText(QueryValue* value, const std::string& text) {
  if (!value->data.pointer || value->size < text.size() + 1) {
    value->size = uint32_t(text.size() + 1);
    return kTooSmall;
  }
  std::memcpy(value->data.pointer, text.data(), text.size());
  static_cast<uint8_t*>(value->data.pointer)[text.size()] = 0;
  value->size = uint32_t(text.size() + 1);
  return 0;
}

// The chapter queries that have no name in the query list.
constexpr uint32_t kQidChapterInfo = 0x85040B;
constexpr uint32_t kQidCurrentChapterInfo = 0x85050B;
constexpr uint32_t kQidChapterDisplayCount = 0x856806;
constexpr uint32_t kQidChapterDisplay = 0x85680B;
constexpr uint32_t kQidSelectChapter = 0x622903;

// A chapter without an end lasts until the next one, the last until the segment ends (less 1 ns).
uint64_t ChapterEnd(const SegmentRecord& seg, const std::vector<ChapterAtom>& atoms, size_t n) {
  if (atoms[n].end_ns) return *atoms[n].end_ns;
  if (n + 1 < atoms.size()) return atoms[n + 1].start_ns;
  double end = seg.duration.value_or(0.0) * double(seg.timecode_scale_ns);
  return end > 1 && end < 1.8e19 ? uint64_t(end) - 1 : atoms[n].start_ns;
}

}  // namespace

int32_t MkvReader::GetInfo(uint32_t qid, QueryValue* value, int32_t index) {
  if (!value) return -2;
  SegmentRecord* seg = segment();
  const SegmentRecord* info_segment =
      index >= 0 && size_t(index) < segments_.size() ? &segments_[size_t(index)] : nullptr;
  auto track_of = [&](BlockType kind) { return seg ? seg->TrackAt(kind, index) : nullptr; };
  switch (qid) {
    case QVA_QID_NUM_CONTAINER_TITLE: SetCount(value, uint32_t(segments_.size())); return 0;
    case QVA_QID_CONTAINER_TITLE_NAME:
    case QVA_QID_CONTAINER_PREV_NAME:
    case QVA_QID_CONTAINER_NEXT_NAME:
    case QVA_QID_CONTAINER_MUX_APP:
    case QVA_QID_CONTAINER_WRITE_APP:
    case QVA_QID_CONTAINER_FILE_NAME: {
      if (!info_segment) return -1;
      // Only walked segments know their information.
      if (!info_segment->parsed) (void)ParseSegment(source_, segments_[size_t(index)]);
      const std::string* text = nullptr;
      switch (qid) {
        case QVA_QID_CONTAINER_TITLE_NAME: text = &info_segment->title; break;
        case QVA_QID_CONTAINER_PREV_NAME: text = &info_segment->prev_filename; break;
        case QVA_QID_CONTAINER_NEXT_NAME: text = &info_segment->next_filename; break;
        case QVA_QID_CONTAINER_MUX_APP: text = &info_segment->muxing_app; break;
        case QVA_QID_CONTAINER_WRITE_APP: text = &info_segment->writing_app; break;
        default: text = &info_segment->filename; break;
      }
      return SetText(value, text->empty() ? nullptr : text, pool_);
    }
    case QVA_QID_GET_CONTAINER_TYPE:
      value->type = uint8_t(QueryValueType::kInt32);
      value->size = 4;
      value->data.u64 = 0;
      value->data.i32 = 2;
      return 0;
    case QVA_QID_GET_FILE_SIZE:
    case QVA_QID_GET_FILE_DOWNLOADED_SIZE: SetU64(value, source_.file_size()); return 0;
    case QVA_QID_NUM_TITLEMEDIA_VIDEOMEDIA:
    case QVA_QID_NUM_TITLEMEDIA_AUDIOMEDIA:
    case QVA_QID_NUM_TITLEMEDIA_SUBTITLEMEDIA:
      if (index != 0) return kInvalidStream;
      SetCount(value, seg ? uint32_t(seg->TrackCount(KindOfQid(qid))) : 0);
      return 0;
    case QVA_QID_VID_STREAM_FORMAT: {
      if (!seg || index < 0 || index >= seg->TrackCount(BlockType::kVideo)) return kInvalidStream;
      VideoStreamFormat format;
      if (int32_t result = VideoFormat(index, format); result != 0) return result;
      return SetRecord(value, format);
    }
    case QVA_QID_AUD_STREAM_FORMAT: {
      AudioStreamFormat format;
      if (int32_t result = AudioFormat(index, format); result != 0) return result;
      return SetRecord(value, format);
    }
    case QVA_QID_SUB_STREAM_FORMAT: {
      SubtitleStreamFormat format;
      if (int32_t result = SubtitleFormat(index, format); result != 0) return result;
      return SetRecord(value, format);
    }
    case QVA_QID_VID_STREAM_NAME:
    case QVA_QID_AUD_STREAM_NAME:
    case QVA_QID_SUB_STREAM_NAME:
    case QVA_QID_VID_CODEC_NAME:
    case QVA_QID_AUD_CODEC_NAME:
    case QVA_QID_SUB_CODEC_NAME:
    case QVA_QID_VID_CODEC_ID:
    case QVA_QID_AUD_CODEC_ID:
    case QVA_QID_SUB_CODEC_ID: {
      // These QIDs carry no media kind: video, audio and subtitle each have their own.
      BlockType kind =
          (qid == QVA_QID_VID_STREAM_NAME || qid == QVA_QID_VID_CODEC_NAME || qid == QVA_QID_VID_CODEC_ID)
              ? BlockType::kVideo
          : (qid == QVA_QID_AUD_STREAM_NAME || qid == QVA_QID_AUD_CODEC_NAME || qid == QVA_QID_AUD_CODEC_ID)
              ? BlockType::kAudio
              : BlockType::kSubtitle;
      const TrackRecord* track = track_of(kind);
      if (!track) return -1;
      bool name = qid == QVA_QID_VID_STREAM_NAME || qid == QVA_QID_AUD_STREAM_NAME || qid == QVA_QID_SUB_STREAM_NAME;
      bool codec_name = qid == QVA_QID_VID_CODEC_NAME || qid == QVA_QID_AUD_CODEC_NAME || qid == QVA_QID_SUB_CODEC_NAME;
      const std::string& text = name ? track->name : codec_name ? track->codec_name : track->codec_id;
      return SetText(value, text.empty() ? nullptr : &text, pool_);
    }
    case QVA_QID_VID_MIME_TYPE:
    case QVA_QID_AUD_MIME_TYPE:
    case QVA_QID_SUB_MIME_TYPE: {
      const TrackRecord* track = track_of(KindOfQid(qid));
      if (!track) return -1;
      if (!value->data.pointer || value->size < (track->codec_id.size() + 1) * sizeof(char16_t)) return kTooSmall;
      CopyWide(static_cast<char16_t*>(value->data.pointer), value->size / sizeof(char16_t), track->codec_id);
      return 0;
    }
    case QVA_QID_GET_VID_STREAMNAME_PROP:
    case QVA_QID_GET_AUD_STREAMNAME_PROP:
    case QVA_QID_GET_SUB_STREAMNAME_PROP: {
      const TrackRecord* track = track_of(KindOfQid(qid));
      if (!track) return -2;
      StreamNameProp prop;
      CopyWide(prop.language, 4, track->language);
      CopyWide(prop.name, 512, track->name);
      return SetRecord(value, prop);
    }
    case QVA_QID_GET_AUDIO_MEDIA_PROP:
    case QVA_QID_GET_SUBTITLE_MEDIA_PROP:
    case QVA_QID_GET_HDSUBTITLE_MEDIA_PROP: {
      // The layout every reader answers: audio: version, u32 count at 4, the names at 8, a last word at 1056;
      // subtitles: version, u16 count at 2, the names at 4, a last word at 1052. Matroska counts segments.
      const bool audio = qid == QVA_QID_GET_AUDIO_MEDIA_PROP;
      const TrackRecord* track = track_of(audio ? BlockType::kAudio : BlockType::kSubtitle);
      if (!track) return -1;
      const size_t names_at = audio ? 8 : 4;
      const size_t size = names_at + sizeof(StreamNameProp) + 4;
      if (!value->data.pointer || value->size < size) return kTooSmall;
      auto* record = static_cast<uint8_t*>(value->data.pointer);
      std::fill_n(record, size, uint8_t(0));
      record[0] = 16;
      if (audio) {
        StoreLe<uint32_t>(record + 4, uint32_t(segments_.size()));
      } else {
        StoreLe<uint16_t>(record + 2, uint16_t(segments_.size()));
      }
      StreamNameProp prop;
      CopyWide(prop.language, 4, track->language);
      CopyWide(prop.name, 512, track->name);
      std::memcpy(record + names_at, &prop, sizeof prop);
      value->type = uint8_t(QueryValueType::kBuffer);
      value->size = uint32_t(size);
      return 0;
    }
    case QVA_QID_GET_VIDEO_MEDIA_PROP: {
      if (!seg || index < 0 || index >= seg->TrackCount(BlockType::kVideo)) return kInvalidStream;
      std::array<uint8_t, 8> record{};
      record[0] = 16;
      StoreLe<uint16_t>(record.data() + 6, uint16_t(index));
      return SetRecord(value, record);
    }
    case QVA_QID_VIDEO_CODEC_PRIVATE_DATA_SIZE:
    case QVA_QID_AUDIO_CODEC_PRIVATE_DATA_SIZE:
    case QVA_QID_SUBTITLE_CODEC_PRIVATE_DATA_SIZE:
    case QVA_QID_VIDEO_CODEC_PRIVATE_DATA:
    case QVA_QID_AUDIO_CODEC_PRIVATE_DATA:
    case QVA_QID_SUBTITLE_CODEC_PRIVATE_DATA: {
      BlockType kind = qid >> 8 == 0xB000   ? BlockType::kVideo
                       : qid >> 8 == 0xB001 ? BlockType::kVideo
                       : qid >> 8 <= 0xB003 ? BlockType::kAudio
                                            : BlockType::kSubtitle;
      const TrackRecord* track = track_of(kind);
      if (!track) return -1;
      bool size_only = (qid & 0xF) == uint32_t(QueryValueType::kUInt32);
      bool fourcc = track->codec_id == "V_MS/VFW/FOURCC";
      if (size_only) {
        SetU32(value, fourcc ? 0 : uint32_t(track->codec_private.size()));
        return 0;
      }
      return SetBuffer(value, track->codec_private);
    }
    case QVA_QID_AUDIO_CONTENT_COMPRESSION_ALGO: {
      const TrackRecord* track = track_of(BlockType::kAudio);
      if (!track) return -1;
      // The stored code: the algorithm plus one, 0 for none.
      SetU32(value, track->coding.compressed ? uint32_t(track->coding.algo) + 1 : 0);
      return 0;
    }
    case QVA_QID_AUDIO_CONTENT_COMPRESSION_SETTING_SIZE: {
      const TrackRecord* track = track_of(BlockType::kAudio);
      if (!track) return -1;
      SetU32(value, uint32_t(track->coding.settings.size()));
      return 0;
    }
    case QVA_QID_AUDIO_CONTENT_COMPRESSION_SETTING: {
      const TrackRecord* track = track_of(BlockType::kAudio);
      if (!track) return -1;
      return SetBuffer(value, track->coding.settings);
    }
    case QVA_QID_MKV_IS_INTERLACED:
    case QVA_QID_MKV_COMBINE_FIELDS: {
      const TrackRecord* track = seg ? seg->TrackAt(BlockType::kVideo, 0) : nullptr;
      if (!track) return -1;
      SetFlag(value, qid == QVA_QID_MKV_IS_INTERLACED ? track->fields.field_coded : track->combine_fields);
      return 0;
    }
    case QVA_QID_TITLEMEDIA_PREV_SYNC_TIME:
    case QVA_QID_TITLEMEDIA_NEXT_SYNC_TIME: {
      int64_t time = value->data.i64;
      int32_t result = qid == QVA_QID_TITLEMEDIA_PREV_SYNC_TIME ? PrevSyncTime(&time) : NextSyncTime(&time);
      if (result == 0) SetU64(value, uint64_t(time));
      return result;
    }
    case QVA_QID_TITLE_DURATION:
      value->type = uint8_t(QueryValueType::kInt64);
      value->size = 8;
      value->data.i64 = Duration100ns();
      return 0;
    case QVA_QID_USE_INDEX: SetFlag(value, seg && !seg->cues_positions.empty()); return 0;
    // Chapters: editions, and the top-level atoms of the selected edition.
    case QVA_QID_EDITIONENTRY_GET_COUNT: SetU32(value, seg ? uint32_t(seg->editions.size()) : 0); return 0;
    case QVA_QID_PLAYLISTS_GET_COUNT:
      SetU32(value, seg ? uint32_t(std::count_if(seg->editions.begin(), seg->editions.end(),
                                                 [](const Edition& e) { return e.ordered; }))
                        : 0);
      return 0;
    case QVA_QID_CHAPTERS_CHAPTER_COUNT:
      SetCount(value, seg && edition_ < seg->editions.size() ? uint32_t(seg->editions[edition_].atoms.size()) : 0);
      return 0;
    case QVA_QID_EDITION_ORDERED:
      SetFlag(value, seg && edition_ < seg->editions.size() && seg->editions[edition_].ordered);
      return 0;
    case QVA_QID_CHAPTERS_CHAPTER_STARTTIME:
    case QVA_QID_CHAPTERS_CHAPTER_ENDTIME:
    case QVA_QID_CHAPTERS_CHAPTER_HIDDEN:
    case QVA_QID_CHAPTERS_CHAPTER_NAME:
    case QVA_QID_CHAPTERS_CHAPTER_LANG:
    case QVA_QID_CHAPTERS_CHAPTER_COUNTRY: {
      if (!seg || edition_ >= seg->editions.size() || index < 0 ||
          size_t(index) >= seg->editions[edition_].atoms.size()) {
        return -1;
      }
      const ChapterAtom& atom = seg->editions[edition_].atoms[size_t(index)];
      const ChapterDisplay* display = atom.displays.empty() ? nullptr : &atom.displays.front();
      switch (qid) {
        case QVA_QID_CHAPTERS_CHAPTER_STARTTIME:
        case QVA_QID_CHAPTERS_CHAPTER_ENDTIME:
          value->type = uint8_t(QueryValueType::kInt64);
          value->size = 8;
          value->data.i64 = qid == QVA_QID_CHAPTERS_CHAPTER_STARTTIME ? int64_t(atom.start_ns / 100)
                            : atom.end_ns                             ? int64_t(*atom.end_ns / 100)
                                                                      : -1;
          return 0;
        case QVA_QID_CHAPTERS_CHAPTER_HIDDEN: SetFlag(value, atom.hidden); return 0;
        case QVA_QID_CHAPTERS_CHAPTER_NAME: return SetText(value, display ? &display->string : nullptr, pool_);
        case QVA_QID_CHAPTERS_CHAPTER_LANG: return SetText(value, display ? &display->language : nullptr, pool_);
        default: return SetText(value, display && !display->country.empty() ? &display->country : nullptr, pool_);
      }
    }
    case kQidChapterInfo:
    case kQidCurrentChapterInfo: {
      if (!seg || edition_ >= seg->editions.size()) return -7;
      const std::vector<ChapterAtom>& atoms = seg->editions[edition_].atoms;
      size_t n = qid == kQidChapterInfo ? size_t(std::max<int32_t>(index, 0)) : atom_;
      if (n >= atoms.size()) return -7;
      const ChapterAtom& atom = atoms[n];
      std::array<uint8_t, 56> record{};
      record[0] = 16;
      StoreLe<uint32_t>(record.data() + 4, uint32_t(atom.uid));
      StoreLe<uint64_t>(record.data() + 32, atom.start_ns / 100);
      StoreLe<uint64_t>(record.data() + 40, ChapterEnd(*seg, atoms, n) / 100);
      record[48] = atom.hidden;
      record[49] = atom.enabled;
      return SetRecord(value, record);
    }
    case QVA_QID_PLAYLISTS_GET_PROP: {
      if (!seg || index < 0 || size_t(index) >= seg->editions.size()) return -7;
      const Edition& edition = seg->editions[size_t(index)];
      if (!value->data.pointer || value->size < 24) return kTooSmall;
      auto* record = static_cast<uint8_t*>(value->data.pointer);
      record[0] = 16;
      StoreLe<uint32_t>(record + 4, uint32_t(edition.atoms.size()));
      // An ordered edition lasts its playlist, in milliseconds; another the segment, in its own ticks.
      double duration = seg->duration.value_or(0.0);
      if (edition.ordered) {
        duration = 0;
        for (size_t i = 0; i < edition.atoms.size(); ++i) {
          if (edition.atoms[i].enabled) {
            duration += double(ChapterEnd(*seg, edition.atoms, i) - edition.atoms[i].start_ns) / 1e6;
          }
        }
      }
      std::memcpy(record + 8, &duration, sizeof duration);
      record[16] = edition.hidden;
      record[17] = edition.is_default;
      record[18] = edition.ordered;
      value->type = uint8_t(QueryValueType::kBuffer);
      value->size = 24;
      return 0;
    }
    case kQidChapterDisplayCount:
    case kQidChapterDisplay: {
      if (!seg || edition_ >= seg->editions.size() || atom_ >= seg->editions[edition_].atoms.size()) return -7;
      const ChapterAtom& atom = seg->editions[edition_].atoms[atom_];
      if (qid == kQidChapterDisplayCount) {
        SetU32(value, uint32_t(atom.displays.size()));
        return 0;
      }
      if (!value->data.pointer || value->size < sizeof(ChapterDisplayInfo)) return kTooSmall;
      auto* record = static_cast<ChapterDisplayInfo*>(value->data.pointer);
      *record = ChapterDisplayInfo{};
      if (index < 0 || size_t(index) >= atom.displays.size()) return -1;
      const ChapterDisplay& display = atom.displays[size_t(index)];
      record->language = utilWcsDup(ToUtf16(display.language).c_str(), pool_);
      record->country = display.country.empty() ? nullptr : utilWcsDup(ToUtf16(display.country).c_str(), pool_);
      record->name = utilWcsDup(ToUtf16(display.string).c_str(), pool_);
      return 0;
    }
    case QVA_QID_GET_TITLE_MEDIA_PROP: {
      std::array<uint8_t, 8> record{};
      record[0] = 16;
      for (int i = 0; i < 3 && seg; ++i) {
        BlockType kind = i == 0 ? BlockType::kVideo : i == 1 ? BlockType::kAudio : BlockType::kSubtitle;
        StoreLe<uint16_t>(record.data() + 2 + 2 * i, uint16_t(seg->TrackCount(kind)));
      }
      return SetRecord(value, record);
    }
    case QVA_QID_GET_CONTAINER_PROP: {
      if (index != 0) return kInvalidStream;
      std::array<uint8_t, 12> record{};
      record[0] = 16;
      StoreLe<uint32_t>(record.data() + 4, uint32_t(segments_.size()));
      return SetRecord(value, record);
    }
    case QVA_QID_GET_TITLE_PROP: {
      std::array<uint8_t, 24> record{};
      record[0] = 16;
      if (seg) {
        uint32_t ordered = 0, plain_atoms = 0;
        bool plain_seen = false;
        for (const Edition& edition : seg->editions) {
          if (edition.ordered) {
            ++ordered;
          } else if (!plain_seen) {
            plain_seen = true;
            plain_atoms = uint32_t(edition.atoms.size());
          }
        }
        StoreLe<uint32_t>(record.data() + 4, ordered);
        StoreLe<uint32_t>(record.data() + 8, plain_atoms);
        StoreLe<uint32_t>(record.data() + 12, uint32_t(seg->tracks.size()));
      }
      return SetRecord(value, record);
    }
    case QVA_QID_FILE_POSITION: SetU64(value, source_.position()); return 0;
    case QVA_QID_GET_BITRATE:
    case QVA_QID_BYTES_AVAILABLE_AHEAD: return IoStream_Query(stream_, qid, value);
    // Tags: the selected tag and simple tag.
    case QVA_QID_TAGS_GET_NUMTAGS: SetU32(value, seg ? uint32_t(seg->tags.size()) : 0); return 0;
    case QVA_QID_TAGS_GET_INFO: {
      if (!seg || tag_ >= seg->tags.size()) return -2;
      const Tag& tag = seg->tags[tag_];
      uint32_t words[5] = {uint32_t(tag.simple_tags.size()), uint32_t(tag.track_uids.size()),
                           uint32_t(tag.chapter_uids.size()), uint32_t(tag.attachment_uids.size()),
                           uint32_t(tag.edition_uids.size())};
      return SetRecord(value, words);
    }
    case QVA_QID_TAGS_GET_TAG_TARGET_TRACK:
    case QVA_QID_TAGS_GET_TAG_TARGET_EDITION:
    case QVA_QID_TAGS_GET_TAG_TARGET_CHAPTER:
    case QVA_QID_TAGS_GET_TAG_TARGET_ATTACHMENT: {
      if (!seg || tag_ >= seg->tags.size()) return -2;
      const Tag& tag = seg->tags[tag_];
      const std::vector<uint64_t>& list = qid == QVA_QID_TAGS_GET_TAG_TARGET_TRACK     ? tag.track_uids
                                          : qid == QVA_QID_TAGS_GET_TAG_TARGET_EDITION ? tag.edition_uids
                                          : qid == QVA_QID_TAGS_GET_TAG_TARGET_CHAPTER ? tag.chapter_uids
                                                                                       : tag.attachment_uids;
      if (index < 0 || size_t(index) >= list.size()) return 0;
      uint64_t target = list[size_t(index)];
      if (qid == QVA_QID_TAGS_GET_TAG_TARGET_TRACK) {
        // Track targets are answered as track numbers, resolved now: Tracks may follow Tags in the file.
        const TrackRecord* track = seg->TrackByUid(target);
        target = track ? track->number : 0;
      }
      SetU32(value, uint32_t(target));
      return 0;
    }
    case QVA_QID_TAGS_GET_SIMPLETAGINFO_BYINDEX: {
      if (!seg || tag_ >= seg->tags.size() || index < 0 || size_t(index) >= seg->tags[tag_].simple_tags.size()) {
        return -1;
      }
      const SimpleTag& simple = seg->tags[tag_].simple_tags[size_t(index)];
      struct {
        uint64_t key;
        uint32_t nested;
        uint32_t reserved;
      } info{simple.key, uint32_t(simple.children.size()), 0};
      return SetRecord(value, info);
    }
    case QVA_QID_TAGS_GET_SIMPLETAGINFO_BYID: {
      // The record carries the id in its first word and gets the id and the nested count back.
      if (!value->data.pointer || value->size < 16) return kTooSmall;
      uint64_t key = 0;
      std::memcpy(&key, value->data.pointer, sizeof key);
      const SimpleTag* simple =
          seg && tag_ < seg->tags.size() ? FindSimpleTag(seg->tags[tag_].simple_tags, key) : nullptr;
      if (!simple) return -2;
      struct {
        uint64_t key;
        uint32_t nested;
        uint32_t reserved;
      } info{simple->key, uint32_t(simple->children.size()), 0};
      return SetRecord(value, info);
    }
    case QVA_QID_GET_TRACK_PROP: {
      // Track links of the family's extension elements are not kept: every track stands alone.
      if (!track_of(BlockType::kVideo)) return -1;
      if (!value->data.pointer || value->size < sizeof(uint32_t)) return kTooSmall;
      StoreLe<uint32_t>(static_cast<uint8_t*>(value->data.pointer), 0);
      return 0;
    }
    case QVA_QID_TAGS_GET_SIMPLETAG_NAME_SIZE:
    case QVA_QID_TAGS_GET_SIMPLETAG_STRING_SIZE:
    case QVA_QID_TAGS_GET_SIMPLETAG_LANGUAGE_SIZE:
    case QVA_QID_TAGS_GET_SIMPLETAG_BINARY_SIZE:
    case QVA_QID_TAGS_GET_SIMPLETAG_NAME:
    case QVA_QID_TAGS_GET_SIMPLETAG_STRING:
    case QVA_QID_TAGS_GET_SIMPLETAG_LANGUAGE:
    case QVA_QID_TAGS_GET_SIMPLETAG_BINARY: {
      const SimpleTag* simple =
          seg && tag_ < seg->tags.size() ? FindSimpleTag(seg->tags[tag_].simple_tags, simple_tag_key_) : nullptr;
      if (qid == QVA_QID_TAGS_GET_SIMPLETAG_BINARY_SIZE) {
        SetU32(value, simple ? uint32_t(simple->binary.size()) : 0);
        return 0;
      }
      if (qid == QVA_QID_TAGS_GET_SIMPLETAG_BINARY) {
        if (!simple) return -2;
        return SetBuffer(value, simple->binary);
      }
      const std::string* text =
          !simple                                                                                   ? nullptr
          : (qid == QVA_QID_TAGS_GET_SIMPLETAG_NAME || qid == QVA_QID_TAGS_GET_SIMPLETAG_NAME_SIZE) ? &simple->name
          : (qid == QVA_QID_TAGS_GET_SIMPLETAG_STRING || qid == QVA_QID_TAGS_GET_SIMPLETAG_STRING_SIZE)
              ? (simple->has_string ? &simple->string : nullptr)
              : &simple->language;
      if ((qid & 0xF) == uint32_t(QueryValueType::kUInt32)) {
        SetU32(value, text ? uint32_t(text->size() + 1) : 0);
        return 0;
      }
      if (!text) return -2;
      return SetTagText(value, *text);
    }
    case QVA_QID_TAGS_GET_SIMPLETAG_CHILDID: {
      const SimpleTag* simple =
          seg && tag_ < seg->tags.size() ? FindSimpleTag(seg->tags[tag_].simple_tags, simple_tag_key_) : nullptr;
      if (!simple || index < 0 || size_t(index) >= simple->children.size()) return -1;
      SetU64(value, simple->children[size_t(index)].key);
      return 0;
    }
    // Attachments.
    case QVA_QID_GET_ATTACHMENT_COUNT: SetU32(value, seg ? uint32_t(seg->attachments.size()) : 0); return 0;
    case QVA_QID_GET_ATTACHMENT_SIZE:
      if (!seg || index < 0 || size_t(index) >= seg->attachments.size()) return -1;
      SetU32(value, uint32_t(std::min<uint64_t>(seg->attachments[size_t(index)].data_size, UINT32_MAX)));
      return 0;
    case QVA_QID_GET_ATTACHMENTINFO: {
      constexpr int32_t kAttachmentFailure = int32_t(QVA_ERR_QF3_PARSE_ATTACHMENTS);
      if (!seg || index < 0 || size_t(index) >= seg->attachments.size()) return kAttachmentFailure;
      if (!value->data.pointer || value->size < sizeof(AttachmentRecord)) return kTooSmall;
      const Attachment& attachment = seg->attachments[size_t(index)];
      auto* record = static_cast<AttachmentRecord*>(value->data.pointer);
      const uint8_t* data = record->data;
      *record = AttachmentRecord{};
      record->identifier = attachment.uid;
      CopyWide(record->file_name, 256, attachment.name);
      CopyWide(record->mime_type, 256, attachment.mime_type);
      CopyWide(record->description, 1000, attachment.description);
      record->data_size = uint32_t(std::min<uint64_t>(attachment.data_size, UINT32_MAX));
      record->start_time = attachment.start_time;
      record->end_time = attachment.end_time;
      record->data = data;
      if (data && attachment.data_size > 0) {
        uint64_t saved = source_.position();
        source_.Seek(attachment.data_position);
        int32_t result = source_.Read(const_cast<uint8_t*>(data), size_t(record->data_size));
        source_.Seek(saved);
        if (result != 0) return kAttachmentFailure;
      }
      value->type = uint8_t(QueryValueType::kBuffer);
      return 0;
    }
    case QVA_QID_GET_VID_ATTACHMENT_LINK_COUNT:
    case QVA_QID_GET_AUD_ATTACHMENT_LINK_COUNT:
    case QVA_QID_GET_SUB_ATTACHMENT_LINK_COUNT: {
      BlockType kind = qid == QVA_QID_GET_VID_ATTACHMENT_LINK_COUNT   ? BlockType::kVideo
                       : qid == QVA_QID_GET_AUD_ATTACHMENT_LINK_COUNT ? BlockType::kAudio
                                                                      : BlockType::kSubtitle;
      const TrackRecord* track = track_of(kind);
      if (!track) return -1;
      SetU32(value, uint32_t(track->attachment_links.size()));
      return 0;
    }
    default: value->data.u64 = 0; return kUnsupported;
  }
}

int32_t MkvReader::SetInfo(uint32_t qid, QueryValue* value, int32_t /*index*/) {
  if (!value) return -2;
  switch (qid) {
    case QVA_QID_DELACE_BLOCKS: set_delace(value->data.u32 != 0); return 0;
    case kQidSelectChapter: {
      SegmentRecord* seg = segment();
      int32_t n = value->data.i32;
      if (!seg || edition_ >= seg->editions.size() || n < 0 || size_t(n) >= seg->editions[edition_].atoms.size()) {
        return -7;
      }
      atom_ = size_t(n);
      return 0;
    }
    case QVA_QID_MKV_COMBINE_FIELDS: {
      SegmentRecord* seg = segment();
      TrackRecord* video = seg ? seg->TrackAt(BlockType::kVideo, 0) : nullptr;
      if (!video) return -1;
      if (video->codec_id != "V_MPEG4/ISO/AVC") return int32_t(QVA_ERR_COMBINE_FIELDS_UNSUPPORTED);
      video->combine_fields = value->data.flag != 0;
      return 0;
    }
    case QVA_QID_TAGS_SET_CURRENTTAGIDX: tag_ = size_t(std::max<int32_t>(value->data.i32, 0)); return 0;
    case QVA_QID_TAGS_SET_SIMPLETAGID: simple_tag_key_ = value->data.u64; return 0;
    case QVA_QID_EDITIONENTRY_SET_PLAYLIST_IDX: return SelectEdition(size_t(std::max<int32_t>(value->data.i32, 0)));
    case QVA_QID_PLAYLISTS_SET_PLAYLIST_IDX: {
      // The first ordered edition at that position or later.
      SegmentRecord* seg = segment();
      if (!seg) return -7;
      for (size_t i = size_t(std::max<int32_t>(value->data.i32, 0)); i < seg->editions.size(); ++i) {
        if (seg->editions[i].ordered) return SelectEdition(i);
      }
      return -7;
    }
    case QVA_QID_PLAYLISTS_SET_ALLOW_ORDERED_FLAG: set_allow_ordered(value->data.flag != 0); return 0;
    default: return 0;
  }
}

}  // namespace qva::mkv
