// GetInfo of the AVI reader: INFO texts, index options, sync points and times, counts, stream formats and names,
// durations and positions. One table maps each query the reader answers to a short function; what it does not
// answer goes to the menu-side queries when the file has a menu.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "avi/avi_fourcc_table.h"
#include "avi/avi_stream_format.h"
#include "avi/menu/avi_menu_reader.h"
#include "avi/read/avi_query_record.h"
#include "avi/read/avi_reader.h"
#include "avi/read/avi_stream_name_parse.h"
#include "container/query_ids.h"
#include "container/result_codes.h"
#include "util/byte_order.h"
#include "util/status.h"
#include "util/text.h"

namespace qva::avi {
namespace {

// Fills the caller's QueryValue from the reader's state. GetInfo finds the row of the QID, sets
// the value type where the row names one, and runs the answer. Several answers read their input
// from the same value they write, a time, a frame number or a record byte, so the order of reads
// and writes inside them matters. They look mainly at the selected title, and the title's stream
// counts are refused until one is selected. Two reach further into the reader: the position of the
// metadata is kept after the first search, and an audio media record may select a menu-media
// section.
constexpr uint8_t kRecordVersion = 16;
constexpr int64_t kWaitTime = 50'000'000;
constexpr int32_t kNoTitle = -1;  // a count of the title asked before a title is selected

// A new wide copy of a narrow text for the caller to free; null for an empty text.
char16_t* WideCopy(const std::string& text) {
  if (text.empty()) return nullptr;
  return utilWcsDupFromStrDefault(text.c_str());
}

// Room for `needed` bytes at a record pointer; a size of 0 means the caller did not say.
bool HasRoom(const QueryValue* value, size_t needed) { return value->size == 0 || value->size >= needed; }

using Answer = int32_t (*)(AviReader&, QueryValue*, int32_t index);

// A query the reader answers. Most queries first write their value type; those without `type` keep the one the
// caller set.
struct InfoRow {
  uint32_t qid;
  std::optional<QueryValueType> type;
  Answer answer;
};

}  // namespace

// Static functions of one signature, so that Find can hold them in a constexpr table. Template
// arguments choose the member, stream kind or direction, which lets one body serve several rows.
struct AviInfoAnswers {
  // ---- Queries that keep their own value type.
  template <std::string AviReader::*kText>
  static int32_t Text(AviReader& r, QueryValue* value, int32_t) {
    // Makes a new copy on each call, so a caller that asks twice has two to free. An empty text
    // gives null with success.
    value->data.text = WideCopy(r.*kText);
    return status::kOk;
  }
  static int32_t OnTheFly(AviReader& r, QueryValue* value, int32_t) {
    value->data.u32 = r.on_the_fly_ ? 1 : 0;
    return status::kOk;
  }
  template <bool AviReader::*kOption>
  static int32_t Option(AviReader& r, QueryValue* value, int32_t) {
    value->data.flag = r.*kOption ? 1 : 0;
    return status::kOk;
  }
  static int32_t FrameFromTime(AviReader& r, QueryValue* value, int32_t) {
    // The time arrives in the same storage the frame number leaves by, so it has to be read before
    // the value is cleared.
    const int64_t time = value->data.i64;
    value->data.u64 = 0;
    // Without a video the answer is frame 0 and a success.
    value->data.u32 = r.title_.video ? uint32_t(r.title_.video->FramesIn(time)) : 0;
    return status::kOk;
  }
  template <bool kNext>
  static int32_t SyncTime(AviReader& r, QueryValue* value, int32_t) {
    // The search works on a copy, so the caller's time is replaced only when a sync point was
    // found.
    int64_t time = value->data.i64;
    const int32_t result = r.SyncTime(r.title_, &time, kNext);
    if (result == status::kOk) {
      value->data.i64 = time;
      return status::kOk;
    }
    // A failed index passes through in both directions, an incomplete one only when looking
    // forward. Other failures, such as an incomplete index when looking back, are told as the end
    // of the stream.
    if (result == QVA_ERR_PROCESS_INDEX_FAILED || (kNext && result == QVA_ERR_INDEX_INCOMPLETE)) return result;
    return QVA_ERR_END_OF_STREAM;
  }
  template <bool kNext>
  static int32_t SyncPoint(AviReader& r, QueryValue* value, int32_t) {
    auto& video = r.title_.video;
    if (!video) return QVA_ERR_END_OF_STREAM;
    // Goes from frame to time, searches, and comes back to a frame. At 25 frames a second frame 50
    // is 20,000,000; if the key frame before it is at 19,200,000, the answer is 48.
    int64_t time = video->TimeOfTicks(value->data.u32);
    if (r.SyncTime(r.title_, &time, kNext) != status::kOk) return QVA_ERR_END_OF_STREAM;
    value->data.u32 = uint32_t(video->FramesIn(time));
    return status::kOk;
  }

  // ---- Answers without a value.
  template <int32_t kResult>
  static int32_t Returns(AviReader&, QueryValue*, int32_t) {
    // Leaves the value's data as the caller had it, even where the fixed result is success.
    return kResult;
  }

  // ---- 16-bit counts; those of the title need a selected title.
  using Counter = uint32_t (*)(AviReader&);
  template <Counter kCount, bool kOfTitle>
  static int32_t Count(AviReader& r, QueryValue* value, int32_t) {
    // Returns before the value is written. The rows of the title include the number of titles, so
    // that one too is refused until a title is selected.
    if (kOfTitle && r.title_.selected < 0) return kNoTitle;
    value->data.count = uint16_t(kCount(r));
    return status::kOk;
  }
  static uint32_t Titles(AviReader& r) { return uint32_t(r.title_.positions.size()); }
  static uint32_t Streams(AviReader& r) { return r.title_.StreamCount(); }
  static uint32_t VideoKept(AviReader& r) { return r.title_.video ? 1 : 0; }
  static uint32_t AudioKept(AviReader& r) { return uint32_t(r.title_.audio.size()); }
  static uint32_t SubtitlesKept(AviReader& r) { return uint32_t(r.title_.subtitles.size()); }
  // The seen counters are kept apart from the streams the title holds, so a total need not match
  // the number that can be asked for by index.
  static uint32_t VideoSeen(AviReader& r) { return r.title_.video_seen; }
  static uint32_t AudioSeen(AviReader& r) { return r.title_.audio_seen; }
  static uint32_t SubtitlesSeen(AviReader& r) { return r.title_.subtitle_seen; }
  template <uint32_t kValue>
  static uint32_t Fixed(AviReader&) {
    return kValue;
  }

  // ---- 32-bit numbers.
  static int32_t VideoFrameCount(AviReader& r, QueryValue* value, int32_t index) {
    // A title has at most one video, so 0 is the only index that can name it.
    if (!r.title_.video || index != 0) return QVA_ERR_INDEX_OUT_OF_RANGE;
    value->data.i32 = int32_t(r.title_.video->strh.length);
    return status::kOk;
  }
  static int32_t ContainerType(AviReader& r, QueryValue* value, int32_t) {
    // The flag does not fill the value, so the whole of it is cleared first.
    value->data.u64 = 0;
    value->data.flag = r.title_.odml_used ? 1 : 0;
    return status::kOk;
  }
  static int32_t SuggestedBufferSize(AviReader& r, QueryValue* value, int32_t) {
    // Stays 0 for a title without streams. Otherwise the largest suggestion is taken, so 4096 and
    // 65536 give 65536.
    uint32_t largest = 0;
    for (AviStream* stream : r.title_.All()) largest = std::max(largest, stream->strh.suggested_buffer_size);
    value->data.i32 = int32_t(largest);
    return status::kOk;
  }
  // A stream's place among the title's 'strl' lists; -1 for an index that names no kept stream (the video is
  // always stream 0 when index 0 names it).
  static int32_t VideoTrackNumber(AviReader&, QueryValue* value, int32_t index) {
    value->data.i32 = index == 0 ? 0 : -1;
    return status::kOk;
  }
  template <BlockType kKind>
  static int32_t TrackNumber(AviReader& r, QueryValue* value, int32_t index) {
    const AviStream* stream = r.title_.Find(kKind, index);
    value->data.i32 = stream == nullptr ? -1 : int32_t(stream->number);
    return status::kOk;
  }
  static int32_t NoPrivateData(AviReader&, QueryValue* value, int32_t) {
    value->data.u32 = 0;
    return status::kOk;
  }
  static int32_t KeyframeGap(AviReader& r, QueryValue* value, int32_t) {
    // The QID is named after super index entries, but the number it gets is the reader's keyframe
    // gap.
    value->data.u32 = r.keyframe_gap_;
    return status::kOk;
  }

  // ---- Times and positions.
  static int32_t WaitTime(AviReader&, QueryValue* value, int32_t) {
    value->data.i64 = kWaitTime;
    return status::kOk;
  }
  static int32_t Duration(AviReader& r, QueryValue* value, int32_t) {
    const auto& video = r.title_.video;
    // The duration is that of the video alone: 250 frames at 25 a second give 100,000,000. Without
    // a video it is 0, whatever the audio holds.
    value->data.i64 = video ? video->TimeOfTicks(video->strh.length) : 0;
    return status::kOk;
  }
  // The position of the first RIFF 'META' after the first RIFF, 0 when there is none; found once.
  static int32_t MetadataOffset(AviReader& r, QueryValue* value, int32_t) {
    if (!r.meta_position_) {
      // Set before the search, so a file without metadata remembers its 0 and is not walked again
      // on the next query.
      r.meta_position_ = 0;
      for (uint64_t at = 0; auto header = r.source_.HeaderAt(at);) {
        // Offset 0 is the file's first RIFF and is passed over, which is also why 0 is free to
        // mean "none".
        if (at != 0 && header->code == fourcc::kRiff && header->list_type == fourcc::kMeta) {
          r.meta_position_ = at;
          break;
        }
        // Moves from one top-level chunk to the next without going inside; the loop ends when no
        // header can be read there.
        at = header->End();
      }
    }
    value->data.u64 = *r.meta_position_;
    return status::kOk;
  }
  static int32_t TitleOffset(AviReader& r, QueryValue* value, int32_t) {
    // Guards the lookup below, where a selection of -1 would become a huge index.
    if (r.title_.selected < 0) return status::kFailure;
    value->data.u64 = r.title_.positions[size_t(r.title_.selected)];
    return status::kOk;
  }
  static int32_t FilePosition(AviReader& r, QueryValue* value, int32_t) {
    value->data.u64 = r.source_.position();
    return status::kOk;
  }

  // ---- Records.
  template <BlockType kKind>
  static int32_t StreamFormat(AviReader& r, QueryValue* value, int32_t index) {
    const AviStream* s = r.title_.Find(kKind, index);
    if (s == nullptr) return QVA_ERR_INDEX_OUT_OF_RANGE;
    return FillStreamFormat(value, *s);
  }
  // The codes of a stream's 'strn' over the caller's record; a stream without a name leaves it as it was.
  template <BlockType kKind>
  static int32_t StreamName(AviReader& r, QueryValue* value, int32_t index) {
    const AviStream* s = r.title_.Find(kKind, index);
    // The stream is looked up before the pointer is tested, so a bad index is reported first when
    // both are wrong.
    if (s == nullptr) return QVA_ERR_INDEX_OUT_OF_RANGE;
    if (value->data.pointer == nullptr) return status::kBadArgument;
    if (!HasRoom(value, sizeof(StreamNameProp))) return QVA_ERR_BUFFER_TOO_SMALL;
    if (s->name.empty()) return status::kOk;
    StreamNameProp name{};
    // Starts from the caller's own record, so fields that the codes do not set keep their values
    // when it is copied back. Copying by bytes also asks no alignment of the caller's pointer.
    std::memcpy(&name, value->data.pointer, sizeof name);
    ParseStrnCodes(s->name, name);
    std::memcpy(value->data.pointer, &name, sizeof name);
    return status::kOk;
  }
  static int32_t TitleMediaProp(AviReader& r, QueryValue* value, int32_t) {
    const AviTitle& title = r.title_;
    if (title.selected < 0) return status::kFailure;
    // The braces set the version byte and zero the rest, so byte 1 goes out as 0.
    std::array<uint8_t, 8> record{kRecordVersion};
    StoreLe<uint16_t>(record.data() + 2, title.video ? 1 : 0);
    StoreLe<uint16_t>(record.data() + 4, uint16_t(title.audio.size()));
    StoreLe<uint16_t>(record.data() + 6, uint16_t(title.subtitles.size()));
    return FillQueryRecord(value, record);
  }
  static int32_t ContainerProp(AviReader& r, QueryValue* value, int32_t) {
    if (value->data.pointer == nullptr) return status::kBadArgument;
    if (!HasRoom(value, 12)) return QVA_ERR_BUFFER_TOO_SMALL;
    auto* record = static_cast<uint8_t*>(value->data.pointer);
    StoreLe<uint32_t>(record + 4, uint32_t(r.title_.positions.size()));
    // Stays 0 for a file without a menu.
    StoreLe<uint32_t>(record + 8, 0);
    if (r.menu_ != nullptr) {
      // Written for menu files alone; for others byte 0 keeps what the caller had.
      record[0] = kRecordVersion;
      uint32_t menus = 0;
      // The title count is already in the record when this fails, so a failed call can leave it
      // partly filled.
      if (const int32_t result = r.menu_->GetMenuCount(menus); result < 0) return result;
      StoreLe<uint32_t>(record + 8, menus);
    }
    return status::kOk;
  }
  static int32_t HttpAuth(AviReader& r, QueryValue* value, int32_t) {
    if (value->data.pointer == nullptr) return status::kBadArgument;
    // Having no record to give is still a success, and the caller's bytes then stay unchanged.
    if (const auto record = r.remote_access_.Get()) *static_cast<AviRemoteAccessRecord*>(value->data.pointer) = *record;
    return status::kOk;
  }
  static int32_t TitleProp(AviReader& r, QueryValue* value, int32_t) {
    // Six 32-bit numbers: the version, a zero, the chapters, the stream count and two fields of
    // the title's menu record. Without a menu the chapters and the last two stay 0.
    std::array<uint32_t, 6> record{kRecordVersion, 0, 0, r.title_.StreamCount(), 0, 0};
    if (r.menu_ != nullptr) {
      // Word 0 of the navigation state is the menu's current title, which is not taken from
      // title_.selected.
      const uint32_t current = r.menu_->state()[0];
      uint32_t chapters = 0;
      std::array<uint8_t, 40> titl{};
      if (const int32_t result = r.menu_->CountChapters(current, chapters); result != status::kOk) return result;
      if (const int32_t result = r.menu_->GetTitleRecord(current, titl); result != status::kOk) return result;
      record[2] = chapters;
      // Takes 16 bits at offset 8 but the full 32 at offset 12.
      record[4] = LoadLe<uint16_t>(titl.data() + 8);
      record[5] = LoadLe<uint32_t>(titl.data() + 12);
    }
    return FillQueryRecord(value, record);
  }
  // The title whose audio a media record describes: a menu file asked with a non-zero version byte describes its
  // menu-media section. Null with `result` set when the menu cannot be read.
  static AviTitle* AudioSource(AviReader& r, const uint8_t* record, int32_t& result) {
    AviTitle* source = &r.title_;
    if (r.menu_ == nullptr) return source;
    // The first byte is input here and output in MediaProp, which leaves 16 in it. On a menu file
    // a caller that reuses a filled record would be asking about the section, so it must clear the
    // byte to ask about the title again.
    if (record[0] != 0) {
      // With no section selected yet, section 0 is selected, so this query can change what later
      // menu-media queries see.
      if (result = r.SelectMenuMediaForQuery(std::max(r.menu_media_.selected, 0)); result < 0) return nullptr;
      source = &r.menu_media_;
    }
    std::array<uint8_t, 40> titl{};
    // The bytes read are not used; the call only makes sure that the current title's record can be
    // read.
    if (result = r.menu_->GetTitleRecord(r.menu_->state()[0], titl); result < 0) return nullptr;
    return source;
  }
  // Audio: version, u32 title at 4, the name record at 8, -1 at 1056. Subtitles: version, u16 title at 2, the name
  // record at 4, -1 at 1052.
  template <BlockType kKind>
  static int32_t MediaProp(AviReader& r, QueryValue* value, int32_t index) {
    constexpr bool kAudio = kKind == BlockType::kAudio;
    constexpr size_t kNamesAt = kAudio ? 8 : 4;
    // The name record and the final -1 follow the header, so the audio record is 4 bytes longer
    // than the subtitle one: 1060 against 1056.
    constexpr size_t kSize = kNamesAt + sizeof(StreamNameProp) + 4;
    if (value->data.pointer == nullptr) return status::kBadArgument;
    if (!HasRoom(value, kSize)) return QVA_ERR_BUFFER_TOO_SMALL;
    auto* record = static_cast<uint8_t*>(value->data.pointer);
    int32_t result = status::kOk;
    // Must run before the record is cleared below, because it reads the caller's first byte.
    // Subtitles always come from the title.
    AviTitle* source = kAudio ? AudioSource(r, record, result) : &r.title_;
    if (source == nullptr) return result;
    const AviStream* s = source->Find(kKind, index);
    // Still ahead of the first write, so an index that names no stream leaves the caller's record
    // as it was.
    if (s == nullptr) return status::kFailure;
    // Starts from zeros, so fields that the codes do not set go out as 0, where StreamName keeps
    // the caller's.
    StreamNameProp name{};
    ParseStrnCodes(s->name, name);
    // Before a title is selected this is 0, so the record cannot be used to tell whether one is.
    const auto selected_title = uint32_t(std::max(r.title_.selected, 0));
    std::fill_n(record, kSize, 0);
    record[0] = kRecordVersion;
    if constexpr (kAudio) {
      StoreLe<uint32_t>(record + 4, selected_title);
    } else {
      StoreLe<uint16_t>(record + 2, uint16_t(selected_title));
    }
    std::memcpy(record + kNamesAt, &name, sizeof name);
    StoreLe<int32_t>(record + kNamesAt + sizeof name, -1);
    // Tells the caller the true length, also when it had given 0.
    value->size = uint32_t(kSize);
    return status::kOk;
  }
  static int32_t VideoMediaProp(AviReader& r, QueryValue* value, int32_t) {
    std::array<uint8_t, 8> record{kRecordVersion};
    // Raises a selection of -1 to 0, which would read as 65535 after the cast.
    StoreLe<uint16_t>(record.data() + 2, uint16_t(std::max(r.title_.selected, 0)));
    return FillQueryRecord(value, record);
  }

  static const InfoRow* Find(uint32_t qid);
};

// Returns null for a QID without a row, which GetInfo takes as the sign to try the menu side.
const InfoRow* AviInfoAnswers::Find(uint32_t qid) {
  using T = QueryValueType;
  // An empty type marks rows whose value type the caller has set and GetInfo must not change. The
  // compile-time type check below passes over them.
  constexpr std::optional<T> kOwn;
  // A row in this table wins over the menu queries: a QID listed here never reaches QueryMenu,
  // even for a file with a menu.
  static constexpr InfoRow kRows[] = {
      {QVA_QID_GET_TOOL_VERSION, kOwn, Text<&AviReader::tool_text_>},
      {QVA_QID_GET_FORMAT_VERSION, kOwn, Text<&AviReader::format_text_>},
      {QVA_QID_PROFILE_NAME, kOwn, Text<&AviReader::profile_text_>},
      {QVA_QID_ON_THE_FLY_INDEX, kOwn, OnTheFly},
      {QVA_QID_GET_MIN_MEM_USAGE, kOwn, Option<&AviReader::low_memory_>},
      {QVA_QID_USE_CACHELESS_INDEX, kOwn, Option<&AviReader::cacheless_>},
      {QVA_QID_TITLEDATA_VIDEO_FRAME_FROM_TIME, kOwn, FrameFromTime},
      {QVA_QID_TITLEMEDIA_PREV_SYNC_TIME, kOwn, SyncTime<false>},
      {QVA_QID_TITLEMEDIA_NEXT_SYNC_TIME, kOwn, SyncTime<true>},
      {QVA_QID_TITLEMEDIA_PREV_SYNC_POINT, kOwn, SyncPoint<false>},
      {QVA_QID_TITLEMEDIA_NEXT_SYNC_POINT, kOwn, SyncPoint<true>},
      {QVA_QID_GET_PROGRESS, T::kFlagOrRecord, Returns<status::kOk>},
      {QVA_QID_NUM_CONTAINER_TITLE, T::kCount16, Count<Titles, true>},
      {QVA_QID_NUM_TITLE_STREAMS, T::kCount16, Count<Streams, true>},
      {QVA_QID_NUM_TITLEMEDIA_VIDEOMEDIA, T::kCount16, Count<VideoKept, true>},
      {QVA_QID_NUM_TITLEMEDIA_AUDIOMEDIA, T::kCount16, Count<AudioKept, true>},
      {QVA_QID_NUM_TITLEMEDIA_SUBTITLEMEDIA, T::kCount16, Count<SubtitlesKept, true>},
      {QVA_QID_MAX_SUPPORTED_VID_STREAMS, T::kCount16, Count<Fixed<1>, false>},
      {QVA_QID_MAX_SUPPORTED_AUD_STREAMS, T::kCount16, Count<Fixed<kMaxKeptAudio>, false>},
      {QVA_QID_MAX_SUPPORTED_SUB_STREAMS, T::kCount16, Count<Fixed<kMaxKeptSubtitles>, false>},
      {QVA_QID_TOTAL_NUM_TITLEMEDIA_VIDEOMEDIA, T::kCount16, Count<VideoSeen, false>},
      {QVA_QID_TOTAL_NUM_TITLEMEDIA_AUDIOMEDIA, T::kCount16, Count<AudioSeen, false>},
      {QVA_QID_TOTAL_NUM_TITLEMEDIA_SUBTITLEMEDIA, T::kCount16, Count<SubtitlesSeen, false>},
      {QVA_QID_TITLEDATA_VIDEOFRAMECOUNT, T::kInt32, VideoFrameCount},
      {QVA_QID_GET_CONTAINER_TYPE, T::kInt32, ContainerType},
      {QVA_QID_TITLE_SUGGESTED_BUFFER_SIZE, T::kInt32, SuggestedBufferSize},
      {QVA_QID_GET_BITRATE, T::kInt32, Returns<status::kFailure>},
      {QVA_QID_TITLEMEDIA_VID_ABSOLUTE_TRACK_NUM, T::kInt32, VideoTrackNumber},
      {QVA_QID_TITLEMEDIA_AUD_ABSOLUTE_TRACK_NUM, T::kInt32, TrackNumber<BlockType::kAudio>},
      {QVA_QID_TITLEMEDIA_SUB_ABSOLUTE_TRACK_NUM, T::kInt32, TrackNumber<BlockType::kSubtitle>},
      {QVA_QID_VIDEO_CODEC_PRIVATE_DATA_SIZE, T::kUInt32, NoPrivateData},
      {QVA_QID_AUDIO_CODEC_PRIVATE_DATA_SIZE, T::kUInt32, NoPrivateData},
      {QVA_QID_SUBTITLE_CODEC_PRIVATE_DATA_SIZE, T::kUInt32, NoPrivateData},
      {QVA_QID_GET_SUPER_INDEX_NUM_ENTRIES, T::kUInt32, KeyframeGap},
      {QVA_QID_GET_WAIT_TIME, T::kInt64, WaitTime},
      {QVA_QID_TITLE_DURATION, T::kInt64, Duration},
      {QVA_QID_METADATA_OFFSET, T::kInt64, MetadataOffset},
      {QVA_QID_TITLEMEDIA_FILE_OFFSET, T::kUInt64, TitleOffset},
      {QVA_QID_GET_FILE_SIZE, T::kUInt64, Returns<status::kOk>},
      {QVA_QID_GET_FILE_DOWNLOADED_SIZE, T::kUInt64, Returns<status::kOk>},
      {QVA_QID_BYTES_AVAILABLE_AHEAD, T::kUInt64, Returns<status::kFailure>},
      {QVA_QID_FILE_POSITION, T::kUInt64, FilePosition},
      {QVA_QID_VID_STREAM_FORMAT, T::kBuffer, StreamFormat<BlockType::kVideo>},
      {QVA_QID_AUD_STREAM_FORMAT, T::kBuffer, StreamFormat<BlockType::kAudio>},
      {QVA_QID_SUB_STREAM_FORMAT, T::kBuffer, StreamFormat<BlockType::kSubtitle>},
      {QVA_QID_GET_VID_STREAMNAME_PROP, T::kBuffer, StreamName<BlockType::kVideo>},
      {QVA_QID_GET_AUD_STREAMNAME_PROP, T::kBuffer, StreamName<BlockType::kAudio>},
      {QVA_QID_GET_SUB_STREAMNAME_PROP, T::kBuffer, StreamName<BlockType::kSubtitle>},
      {QVA_QID_GET_TITLE_MEDIA_PROP, T::kBuffer, TitleMediaProp},
      {QVA_QID_GET_CONTAINER_PROP, T::kBuffer, ContainerProp},
      {QVA_QID_GET_HTTP_AUTH, T::kBuffer, HttpAuth},
      {QVA_QID_GET_TITLE_PROP, T::kBuffer, TitleProp},
      {QVA_QID_GET_AUDIO_MEDIA_PROP, T::kBuffer, MediaProp<BlockType::kAudio>},
      {QVA_QID_GET_SUBTITLE_MEDIA_PROP, T::kBuffer, MediaProp<BlockType::kSubtitle>},
      {QVA_QID_GET_VIDEO_MEDIA_PROP, T::kBuffer, VideoMediaProp},
  };
  // A row's value type is the one its QID carries, and no QID has two rows.
  static_assert(
      std::ranges::all_of(kRows, [](const InfoRow& row) { return !row.type || *row.type == T(QueryIdType(row.qid)); }));
  // Counts the matches for each row, so a QID entered twice stops the build; otherwise the search
  // below would silently use the first one.
  static_assert(std::ranges::all_of(
      kRows, [](const InfoRow& row) { return std::ranges::count(kRows, row.qid, &InfoRow::qid) == 1; }));
  const auto* row = std::ranges::find(kRows, qid, &InfoRow::qid);
  return row == std::end(kRows) ? nullptr : row;
}

// The value must not be null, since it is used without a test; the module's GetInfo refuses a null
// one before it comes here.
int32_t AviReader::GetInfo(uint32_t qid, QueryValue* value, int32_t index) {
  const InfoRow* row = AviInfoAnswers::Find(qid);
  // The type is also written for a QID that has no row, because the test below relies on it.
  if (row == nullptr || row->type) value->type = QueryIdType(qid);
  if (row != nullptr) return row->answer(*this, value, index);
  // Comes before the menu is considered, so a text query with a null buffer is a bad argument even
  // for a file without a menu.
  if (QueryValueType(value->type) == QueryValueType::kText && value->data.pointer == nullptr)
    return status::kBadArgument;
  return menu_ != nullptr ? QueryMenu(qid, value, index) : QVA_ERR_UNSUPPORTED_QID;
}

}  // namespace qva::avi
