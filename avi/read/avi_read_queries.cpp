// GetInfo of the AVI reader: INFO texts, index options, sync points and times, counts, stream formats and names,
// durations and positions. What it does not answer goes to the menu-side queries when the file has a menu.
#include <algorithm>
#include <cstring>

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

constexpr uint8_t kRecordVersion = 16;
constexpr int64_t kWaitTime = 50'000'000;

// A new wide copy of a narrow text for the caller to free; null for an empty text.
char16_t* WideCopy(const std::string& text) {
  if (text.empty()) return nullptr;
  return utilWcsDupFromStrDefault(text.c_str());
}

}  // namespace

int32_t AviReader::GetInfo(uint32_t qid, QueryValue* value, int32_t index) {
  AviTitle& title = title_;
  const bool selected = title.selected >= 0;
  // Step 1: the queries that keep their own value type.
  switch (qid) {
    case QVA_QID_GET_TOOL_VERSION: value->data.text = WideCopy(tool_text_); return status::kOk;
    case QVA_QID_GET_FORMAT_VERSION: value->data.text = WideCopy(format_text_); return status::kOk;
    case QVA_QID_PROFILE_NAME: value->data.text = WideCopy(profile_text_); return status::kOk;
    case QVA_QID_ON_THE_FLY_INDEX: value->data.u32 = on_the_fly_ ? 1 : 0; return status::kOk;
    case QVA_QID_GET_MIN_MEM_USAGE: value->data.flag = low_memory_ ? 1 : 0; return status::kOk;
    case QVA_QID_USE_CACHELESS_INDEX: value->data.flag = cacheless_ ? 1 : 0; return status::kOk;
    case QVA_QID_TITLEDATA_VIDEO_FRAME_FROM_TIME: {
      const int64_t time = value->data.i64;
      value->data.u64 = 0;
      value->data.u32 = title.video ? uint32_t(title.video->FramesIn(time)) : 0;
      return status::kOk;
    }
    case QVA_QID_TITLEMEDIA_PREV_SYNC_TIME:
    case QVA_QID_TITLEMEDIA_NEXT_SYNC_TIME: {
      const bool next = qid == QVA_QID_TITLEMEDIA_NEXT_SYNC_TIME;
      int64_t time = value->data.i64;
      const int32_t result = SyncTime(title, &time, next);
      if (result == status::kOk) {
        value->data.i64 = time;
        return status::kOk;
      }
      if (result == QVA_ERR_PROCESS_INDEX_FAILED || (next && result == QVA_ERR_INDEX_INCOMPLETE)) return result;
      return QVA_ERR_END_OF_STREAM;
    }
    case QVA_QID_TITLEMEDIA_PREV_SYNC_POINT:
    case QVA_QID_TITLEMEDIA_NEXT_SYNC_POINT: {
      if (!title.video) return QVA_ERR_END_OF_STREAM;
      int64_t time = title.video->TimeOfTicks(value->data.u32);
      if (SyncTime(title, &time, qid == QVA_QID_TITLEMEDIA_NEXT_SYNC_POINT) != status::kOk)
        return QVA_ERR_END_OF_STREAM;
      value->data.u32 = uint32_t(title.video->FramesIn(time));
      return status::kOk;
    }
    default: break;
  }

  value->type = QueryIdType(qid);
  int32_t result = QVA_ERR_UNSUPPORTED_QID;
  switch (QueryValueType(value->type)) {
    case QueryValueType::kFlagOrRecord:
      if (qid == QVA_QID_GET_PROGRESS) return status::kOk;
      break;
    case QueryValueType::kCount16: {
      const auto answer = [&](uint32_t n) {
        value->data.count = uint16_t(n);
        return status::kOk;
      };
      switch (qid) {
        case QVA_QID_NUM_CONTAINER_TITLE: return selected ? answer(uint32_t(title.positions.size())) : -1;
        case QVA_QID_NUM_TITLE_STREAMS: return selected ? answer(title.StreamCount()) : -1;
        case QVA_QID_NUM_TITLEMEDIA_VIDEOMEDIA: return selected ? answer(title.video ? 1 : 0) : -1;
        case QVA_QID_NUM_TITLEMEDIA_AUDIOMEDIA: return selected ? answer(uint32_t(title.audio.size())) : -1;
        case QVA_QID_NUM_TITLEMEDIA_SUBTITLEMEDIA: return selected ? answer(uint32_t(title.subtitles.size())) : -1;
        case QVA_QID_MAX_SUPPORTED_VID_STREAMS: return answer(1);
        case QVA_QID_MAX_SUPPORTED_AUD_STREAMS: return answer(kMaxKeptAudio);
        case QVA_QID_MAX_SUPPORTED_SUB_STREAMS: return answer(kMaxKeptSubtitles);
        case QVA_QID_TOTAL_NUM_TITLEMEDIA_VIDEOMEDIA: return answer(title.video_seen);
        case QVA_QID_TOTAL_NUM_TITLEMEDIA_AUDIOMEDIA: return answer(title.audio_seen);
        case QVA_QID_TOTAL_NUM_TITLEMEDIA_SUBTITLEMEDIA: return answer(title.subtitle_seen);
        default: break;
      }
      break;
    }
    case QueryValueType::kInt32: {
      switch (qid) {
        case QVA_QID_TITLEDATA_VIDEOFRAMECOUNT:
          if (!title.video || index != 0) return QVA_ERR_INDEX_OUT_OF_RANGE;
          value->data.i32 = int32_t(title.video->strh.length);
          return status::kOk;
        case QVA_QID_GET_CONTAINER_TYPE:
          value->data.u64 = 0;
          value->data.flag = title.odml_used ? 1 : 0;
          return status::kOk;
        case QVA_QID_TITLE_SUGGESTED_BUFFER_SIZE: {
          uint32_t largest = 0;
          for (AviStream* stream : title.All()) largest = std::max(largest, stream->strh.suggested_buffer_size);
          value->data.i32 = int32_t(largest);
          return status::kOk;
        }
        case QVA_QID_GET_BITRATE: return status::kFailure;
        case QVA_QID_TITLEMEDIA_VID_ABSOLUTE_TRACK_NUM:
          if (index != 0 || !title.video) return QVA_ERR_INDEX_OUT_OF_RANGE;
          value->data.i32 = 0;
          return status::kOk;
        case QVA_QID_TITLEMEDIA_AUD_ABSOLUTE_TRACK_NUM:
        case QVA_QID_TITLEMEDIA_SUB_ABSOLUTE_TRACK_NUM: {
          const BlockType kind =
              qid == QVA_QID_TITLEMEDIA_AUD_ABSOLUTE_TRACK_NUM ? BlockType::kAudio : BlockType::kSubtitle;
          const AviStream* stream = title.Find(kind, index);
          if (stream == nullptr) return QVA_ERR_INDEX_OUT_OF_RANGE;
          value->data.i32 = int32_t(stream->number);
          return status::kOk;
        }
        default: break;
      }
      break;
    }
    case QueryValueType::kUInt32:
      switch (qid) {
        case QVA_QID_VIDEO_CODEC_PRIVATE_DATA_SIZE:
        case QVA_QID_AUDIO_CODEC_PRIVATE_DATA_SIZE:
        case QVA_QID_SUBTITLE_CODEC_PRIVATE_DATA_SIZE: value->data.u32 = 0; return status::kOk;
        case QVA_QID_GET_SUPER_INDEX_NUM_ENTRIES: value->data.u32 = keyframe_gap_; return status::kOk;
        default: break;
      }
      break;
    case QueryValueType::kInt64:
      switch (qid) {
        case QVA_QID_GET_WAIT_TIME: value->data.i64 = kWaitTime; return status::kOk;
        case QVA_QID_TITLE_DURATION:
          value->data.i64 = title.video ? title.video->TimeOfTicks(title.video->strh.length) : 0;
          return status::kOk;
        case QVA_QID_METADATA_OFFSET: {
          if (!meta_position_) {
            meta_position_ = 0;
            for (uint64_t at = 0; auto header = source_.HeaderAt(at);) {
              if (at != 0 && header->code == fourcc::kRiff && header->list_type == fourcc::kMeta) {
                meta_position_ = at;
                break;
              }
              at = header->End();
            }
          }
          value->data.u64 = *meta_position_;
          return status::kOk;
        }
        default: break;
      }
      break;
    case QueryValueType::kUInt64:
      switch (qid) {
        case QVA_QID_TITLEMEDIA_FILE_OFFSET:
          if (!selected) return status::kFailure;
          value->data.u64 = title.positions[size_t(title.selected)];
          return status::kOk;
        case QVA_QID_GET_FILE_SIZE:
        case QVA_QID_GET_FILE_DOWNLOADED_SIZE: return status::kOk;
        case QVA_QID_BYTES_AVAILABLE_AHEAD: return status::kFailure;
        case QVA_QID_FILE_POSITION: value->data.u64 = source_.position(); return status::kOk;
        default: break;
      }
      break;
    case QueryValueType::kText:
      if (value->data.pointer == nullptr) return status::kBadArgument;
      break;
    case QueryValueType::kBuffer: {
      const auto stream_of = [&](BlockType kind) { return title.Find(kind, index); };
      switch (qid) {
        case QVA_QID_VID_STREAM_FORMAT: {
          const AviStream* s = stream_of(BlockType::kVideo);
          if (s == nullptr) return QVA_ERR_INDEX_OUT_OF_RANGE;
          return FillQueryRecord(value, AviStreamFormat_VideoInfoFromHeaders(s->strh, s->bitmap));
        }
        case QVA_QID_AUD_STREAM_FORMAT: {
          const AviStream* s = stream_of(BlockType::kAudio);
          if (s == nullptr) return QVA_ERR_INDEX_OUT_OF_RANGE;
          return FillQueryRecord(value, AviStreamFormat_AudioInfoFromHeaders(s->strh, s->wave));
        }
        case QVA_QID_SUB_STREAM_FORMAT: {
          const AviStream* s = stream_of(BlockType::kSubtitle);
          if (s == nullptr) return QVA_ERR_INDEX_OUT_OF_RANGE;
          return FillQueryRecord(value, AviStreamFormat_SubtitleInfoFromHeaders(s->strh, s->bitmap));
        }
        case QVA_QID_GET_VID_STREAMNAME_PROP:
        case QVA_QID_GET_AUD_STREAMNAME_PROP:
        case QVA_QID_GET_SUB_STREAMNAME_PROP: {
          const BlockType kind = qid == QVA_QID_GET_VID_STREAMNAME_PROP   ? BlockType::kVideo
                                 : qid == QVA_QID_GET_AUD_STREAMNAME_PROP ? BlockType::kAudio
                                                                          : BlockType::kSubtitle;
          const AviStream* s = stream_of(kind);
          if (s == nullptr) return QVA_ERR_INDEX_OUT_OF_RANGE;
          if (value->data.pointer == nullptr) return status::kBadArgument;
          if (value->size != 0 && value->size < sizeof(StreamNameProp)) return QVA_ERR_BUFFER_TOO_SMALL;
          if (s->name.empty()) return status::kOk;
          StreamNameProp name{};
          std::memcpy(&name, value->data.pointer, sizeof name);
          ParseStrnCodes(s->name, name);
          std::memcpy(value->data.pointer, &name, sizeof name);
          return status::kOk;
        }
        case QVA_QID_GET_TITLE_MEDIA_PROP: {
          if (!selected) return status::kFailure;
          std::array<uint8_t, 8> record{kRecordVersion};
          StoreLe<uint16_t>(record.data() + 2, title.video ? 1 : 0);
          StoreLe<uint16_t>(record.data() + 4, uint16_t(title.audio.size()));
          StoreLe<uint16_t>(record.data() + 6, uint16_t(title.subtitles.size()));
          return FillQueryRecord(value, record);
        }
        case QVA_QID_GET_CONTAINER_PROP: {
          if (value->data.pointer == nullptr) return status::kBadArgument;
          if (value->size != 0 && value->size < 12) return QVA_ERR_BUFFER_TOO_SMALL;
          auto* record = static_cast<uint8_t*>(value->data.pointer);
          StoreLe<uint32_t>(record + 4, uint32_t(title.positions.size()));
          StoreLe<uint32_t>(record + 8, 0);
          if (menu_ != nullptr) {
            record[0] = kRecordVersion;
            uint32_t menus = 0;
            if (const int32_t r = menu_->GetMenuCount(menus); r < 0) return r;
            StoreLe<uint32_t>(record + 8, menus);
          }
          return status::kOk;
        }
        case QVA_QID_GET_HTTP_AUTH: {
          if (value->data.pointer == nullptr) return status::kBadArgument;
          if (const auto record = remote_access_.Get())
            *static_cast<AviRemoteAccessRecord*>(value->data.pointer) = *record;
          return status::kOk;
        }
        case QVA_QID_GET_TITLE_PROP: {
          std::array<uint32_t, 6> record{kRecordVersion, 0, 0, title.StreamCount(), 0, 0};
          if (menu_ != nullptr) {
            const uint32_t current = menu_->state()[0];
            uint32_t chapters = 0;
            std::array<uint8_t, 40> titl{};
            if (const int32_t r = menu_->CountChapters(current, chapters); r != status::kOk) return r;
            if (const int32_t r = menu_->GetTitleRecord(current, titl); r != status::kOk) return r;
            record[2] = chapters;
            record[4] = LoadLe<uint16_t>(titl.data() + 8);
            record[5] = LoadLe<uint32_t>(titl.data() + 12);
          }
          return FillQueryRecord(value, record);
        }
        case QVA_QID_GET_AUDIO_MEDIA_PROP:
        case QVA_QID_GET_SUBTITLE_MEDIA_PROP: {
          // Audio: version, u32 title at 4, the name record at 8, -1 at 1056. Subtitles: version, u16 title at 2,
          // the name record at 4, -1 at 1052.
          const bool audio = qid == QVA_QID_GET_AUDIO_MEDIA_PROP;
          const size_t names_at = audio ? 8 : 4;
          const size_t size = names_at + sizeof(StreamNameProp) + 4;
          if (value->data.pointer == nullptr) return status::kBadArgument;
          if (value->size != 0 && value->size < size) return QVA_ERR_BUFFER_TOO_SMALL;
          auto* record = static_cast<uint8_t*>(value->data.pointer);
          AviTitle* source = &title;
          if (audio && record[0] != 0 && menu_ != nullptr) {
            if (const int32_t r = SelectMenuMediaForQuery(std::max(menu_media_.selected, 0)); r < 0) return r;
            source = &menu_media_;
          }
          if (audio && menu_ != nullptr) {
            std::array<uint8_t, 40> titl{};
            if (const int32_t r = menu_->GetTitleRecord(menu_->state()[0], titl); r < 0) return r;
          }
          const AviStream* s = source->Find(audio ? BlockType::kAudio : BlockType::kSubtitle, index);
          if (s == nullptr) return status::kFailure;
          StreamNameProp name{};
          ParseStrnCodes(s->name, name);
          const auto selected_title = uint32_t(std::max(title.selected, 0));
          std::fill_n(record, size, 0);
          record[0] = kRecordVersion;
          if (audio) {
            StoreLe<uint32_t>(record + 4, selected_title);
          } else {
            StoreLe<uint16_t>(record + 2, uint16_t(selected_title));
          }
          std::memcpy(record + names_at, &name, sizeof name);
          StoreLe<int32_t>(record + names_at + sizeof name, -1);
          value->size = uint32_t(size);
          return status::kOk;
        }
        case QVA_QID_GET_VIDEO_MEDIA_PROP: {
          std::array<uint8_t, 8> record{kRecordVersion};
          StoreLe<uint16_t>(record.data() + 2, uint16_t(std::max(title.selected, 0)));
          return FillQueryRecord(value, record);
        }
        default: break;
      }
      break;
    }
    default: break;
  }
  if (result == QVA_ERR_UNSUPPORTED_QID && menu_ != nullptr) return QueryMenu(qid, value, index);
  return result;
}

}  // namespace qva::avi
