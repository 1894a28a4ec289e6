// The queries about a file's menu and its menu-media sections, answered from the menu reader and from the
// menu-media title. Reached from GetInfo for every query that the reader does not answer itself.
#include <algorithm>
#include <cstring>

#include "avi/avi_stream_format.h"
#include "avi/menu/avi_menu_reader.h"
#include "avi/read/avi_reader.h"
#include "container/query_ids.h"
#include "container/result_codes.h"
#include "util/byte_order.h"
#include "util/status.h"

namespace qva::avi {
namespace {

constexpr uint8_t kRecordVersion = 16;
constexpr int32_t kMenuReadFailure = -7;

// Menu-side QIDs.
constexpr uint32_t kQidAlwaysOne[] = {0x408003, 0x408103, 0x410503, 0x410603, 0x410c03, 0x411103, 0x450603, 0x450703};
constexpr uint32_t kQidAlwaysZero[] = {0x402403, 0x402503};
constexpr uint32_t kQidTopMenuCount = 0x410103, kQidGroupCount = 0x410203, kQidButtonCount = 0x410903;
constexpr uint32_t kQidTitleId = 0x420003, kQidTitleWord = 0x412803, kQidChapterCount2 = 0x411003;
constexpr uint32_t kQidSectionAudio[] = {0x410703, 0x642003}, kQidSectionVideo[] = {0x450303, 0x641003},
                   kQidSectionSubtitles[] = {0x450403, 0x643003};
constexpr uint32_t kQidHasMenuPosition = 0x100505, kQidSectionVideoLength = 0x110605;
constexpr uint32_t kQidSectionTrack[] = {0x110705, 0x110805, 0x110905};
constexpr uint32_t kQidSectionCount = 0x640005, kQidSectionStreams = 0x640205;
constexpr uint32_t kQidSectionVideoFormat = 0x64120b, kQidSectionAudioFormat = 0x64220b,
                   kQidSectionSubtitleFormat = 0x64320b, kQidMenuBytes = 0x10070b, kQidSectionMediaProp = 0x85340b;

template <size_t N>
bool In(const uint32_t (&list)[N], uint32_t qid) {
  return std::find(std::begin(list), std::end(list), qid) != std::end(list);
}

template <typename Record>
int32_t Fill(QueryValue* value, const Record& record) {
  if (value->data.pointer == nullptr) return status::kBadArgument;
  if (value->size != 0 && value->size < sizeof(Record)) return QVA_ERR_BUFFER_TOO_SMALL;
  std::memcpy(value->data.pointer, &record, sizeof(Record));
  value->size = sizeof(Record);
  return status::kOk;
}

}  // namespace

int32_t AviReader::QueryMenu(uint32_t qid, QueryValue* value, int32_t index) {
  if (value == nullptr) return status::kBadArgument;
  if (menu_ == nullptr) return QVA_ERR_UNSUPPORTED_QID;
  value->type = QueryIdType(qid);
  if (value->type == 0 || value->type > 11) return QVA_ERR_INVALID_QUERY_DTYPE;
  AviMenuReader& menu = *menu_;
  AviTitle& section = menu_media_;
  const auto section_count = [&](BlockType kind) -> uint32_t {
    if (section.selected < 0) return 0;
    return kind == BlockType::kVideo   ? (section.video ? 1 : 0)
           : kind == BlockType::kAudio ? uint32_t(section.audio.size())
                                       : uint32_t(section.subtitles.size());
  };
  switch (QueryValueType(value->type)) {
    case QueryValueType::kCount16: {
      value->size = 0;
      value->data.u64 = 0;
      uint32_t n = 0;
      int32_t result = status::kOk;
      const auto& state = menu.state();
      if (In(kQidAlwaysOne, qid)) {
        n = 1;
      } else if (In(kQidAlwaysZero, qid)) {
        n = 0;
      } else if (qid == kQidTopMenuCount) {
        result = menu.CountTopMenus(n);
      } else if (qid == kQidGroupCount) {
        result = menu.CountMenuGroups(n);
      } else if (qid == kQidButtonCount) {
        result = menu.CountButtons(state[6], n);
      } else if (qid == kQidTitleId || qid == kQidTitleWord) {
        std::array<uint8_t, 40> record{};
        result = menu.GetTitleRecord(state[0], record);
        n = LoadLe<uint32_t>(record.data() + (qid == kQidTitleId ? 8 : 12));
      } else if (qid == QVA_QID_CHAPTERS_CHAPTER_COUNT || qid == kQidChapterCount2) {
        result = menu.CountChapters(state[0], n);
      } else if (In(kQidSectionAudio, qid)) {
        n = section_count(BlockType::kAudio);
      } else if (In(kQidSectionVideo, qid)) {
        n = section_count(BlockType::kVideo);
      } else if (In(kQidSectionSubtitles, qid)) {
        n = section_count(BlockType::kSubtitle);
      } else {
        return QVA_ERR_UNSUPPORTED_QID;
      }
      if (result != status::kOk) return kMenuReadFailure;
      value->data.count = uint16_t(n);
      return status::kOk;
    }
    case QueryValueType::kInt32: {
      value->size = 0;
      value->data.u64 = 0;
      if (qid == kQidHasMenuPosition) {
        value->data.i32 = menu_position_ != kNoPosition && menu_position_ != 0 ? 1 : 0;
        return status::kOk;
      }
      if (qid == kQidSectionCount) {
        value->data.i32 = int32_t(section.positions.size());
        return status::kOk;
      }
      if (qid == kQidSectionStreams) {
        value->data.i32 = int32_t(uint16_t(section.selected < 0 ? 0 : section.StreamCount()));
        return status::kOk;
      }
      if (qid == kQidSectionVideoLength) {
        value->data.i32 = section.selected >= 0 && section.video ? int32_t(section.video->strh.length) : -1;
        return status::kOk;
      }
      if (qid == QVA_QID_MENU_SUGGESTED_BUFFER_SIZE) {
        uint32_t largest = 0;
        if (section.selected >= 0)
          for (AviStream* stream : section.All()) largest = std::max(largest, stream->strh.suggested_buffer_size);
        value->data.i32 = int32_t(largest);
        return status::kOk;
      }
      if (In(kQidSectionTrack, qid)) {
        const BlockType kind = qid == kQidSectionTrack[0]   ? BlockType::kVideo
                               : qid == kQidSectionTrack[1] ? BlockType::kAudio
                                                            : BlockType::kSubtitle;
        const AviStream* stream = section.selected >= 0 ? section.Find(kind, index) : nullptr;
        value->data.i32 = stream == nullptr ? -1 : kind == BlockType::kVideo ? 0 : int32_t(stream->number);
        return status::kOk;
      }
      return QVA_ERR_UNSUPPORTED_QID;
    }
    case QueryValueType::kInt64:
      value->size = 0;
      value->data.u64 = 0;
      if (qid == QVA_QID_MENUMEDIA_OFFSET) {
        value->data.u64 = index >= 0 && size_t(index) < section.positions.size() ? section.positions[size_t(index)] : 0;
        return status::kOk;
      }
      return QVA_ERR_UNSUPPORTED_QID;
    case QueryValueType::kBuffer: {
      if (qid == kQidMenuBytes) {
        if (value->data.pointer == nullptr) return status::kBadArgument;
        const auto header = source_.HeaderAt(menu_position_ + 24);
        if (!header || header->code != FourCc("MENU") || header->size > value->size) return status::kFailure;
        return source_.ReadAt(menu_position_ + 32, std::span(static_cast<uint8_t*>(value->data.pointer), header->size))
                   ? status::kFailure
                   : status::kOk;
      }
      if (qid == QVA_QID_TITLEDATA_MENU_INFO || qid == QVA_QID_GET_STREAMS_PROP) return status::kOk;
      const bool format =
          qid == kQidSectionVideoFormat || qid == kQidSectionAudioFormat || qid == kQidSectionSubtitleFormat;
      if (!format && qid != kQidSectionMediaProp) return QVA_ERR_UNSUPPORTED_QID;
      if (section.selected < 0) return QVA_ERR_INVALID_STREAM_HANDLE;
      if (qid == kQidSectionMediaProp) {
        std::array<uint8_t, 8> record{kRecordVersion};
        StoreLe<uint16_t>(record.data() + 2, uint16_t(section_count(BlockType::kVideo)));
        StoreLe<uint16_t>(record.data() + 4, uint16_t(section_count(BlockType::kAudio)));
        StoreLe<uint16_t>(record.data() + 6, uint16_t(section_count(BlockType::kSubtitle)));
        return Fill(value, record);
      }
      const BlockType kind = qid == kQidSectionVideoFormat   ? BlockType::kVideo
                             : qid == kQidSectionAudioFormat ? BlockType::kAudio
                                                             : BlockType::kSubtitle;
      const AviStream* s = section.Find(kind, index);
      if (s == nullptr) return QVA_ERR_INVALID_STREAM_HANDLE;
      if (kind == BlockType::kVideo) return Fill(value, AviStreamFormat_VideoInfoFromHeaders(s->strh, s->bitmap));
      if (kind == BlockType::kAudio) return Fill(value, AviStreamFormat_AudioInfoFromHeaders(s->strh, s->wave));
      return Fill(value, AviStreamFormat_SubtitleInfoFromHeaders(s->strh, s->bitmap));
    }
    default: return QVA_ERR_UNSUPPORTED_QID;
  }
}

}  // namespace qva::avi
