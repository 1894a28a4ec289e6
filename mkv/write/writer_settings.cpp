// The writer's queries: what GetInfo answers and what each SetInfo identifier sets or builds.
#include <algorithm>

#include "container/query_ids.h"
#include "mkv/write/mkv_writer.h"
#include "util/status.h"

namespace qva::mkv {
namespace {

// The buffer size announced to callers is larger than the 24 bytes that GetInfo fills and demands.
// A caller that allocates the announced size therefore passes the size check.
constexpr uint32_t kTrackVitalsSize = 32;
// The bytes written: SegmentUID (16), then the video track's TrackUID (8).
constexpr uint32_t kTrackVitalsUsed = 24;

// A null text pointer reads as an empty string, which several settings below treat as "leave
// unchanged". The text must be zero-terminated, since its length is found by scanning.
std::u16string_view Text(const QueryValue& value) {
  return value.data.text == nullptr ? std::u16string_view() : std::u16string_view(value.data.text);
}

// Only the low byte of each unit survives, so this is meant for ASCII text such as codec ids.
std::string NarrowText(std::u16string_view text) {
  std::string narrow;
  for (char16_t c : text) narrow.push_back(static_cast<char>(c & 0xFF));
  return narrow;
}

}  // namespace

// Answers queries through the caller's value. An identifier without a case returns success with
// the value untouched, so kOk alone does not prove that an answer was given; SetInfo, in contrast,
// rejects unknown identifiers.
int32_t MkvWriter::GetInfo(uint32_t qid, QueryValue* value, int32_t index) {
  switch (qid) {
    case QVA_QID_TRACK_VITALS: {
      // The index packs the title into its high 16 bits and the video track into the low ones:
      // 0x00020001 is the second video track of title 2.
      const auto title_index = static_cast<uint32_t>(index) >> 16;
      if (value->data.pointer == nullptr || title_index >= titles_.size()) return status::kFailure;
      if (value->size < kTrackVitalsUsed) return status::kBadArgument;
      Title& title = *titles_[title_index];
      TrackRef* track = FindTrack(title, BlockType::kVideo, index & 0xFFFF);
      const EbmlNode* segment_uid = title.info != nullptr ? title.info->Find(id::kSegmentUid) : nullptr;
      const EbmlNode* track_uid = track != nullptr ? track->entry->Find(id::kTrackUid) : nullptr;
      // Everything is checked before the first byte is written, so a failed query leaves the
      // caller's buffer as it was. The 16-byte test also keeps the copy below from running into
      // the TrackUID at offset 16.
      if (segment_uid == nullptr || segment_uid->bytes().size() != 16 || track_uid == nullptr) return status::kFailure;
      auto* record = static_cast<uint8_t*>(value->data.pointer);
      std::copy(segment_uid->bytes().begin(), segment_uid->bytes().end(), record);
      StoreLe<uint64_t>(record + 16, track_uid->uint_value());
      return status::kOk;
    }
    case QVA_QID_TRACK_VITALS_SIZE: value->data.u32 = kTrackVitalsSize; return status::kOk;
    // The interleave queries hand out a pointer into the writer's own table, not a copy. It is
    // valid as long as the writer lives.
    case QVA_QID_INTERLEAVE_VID_INFO: value->data.pointer = &interleave_[0][2]; return status::kOk;
    case QVA_QID_INTERLEAVE_SUB_INFO: value->data.pointer = &interleave_[0][3]; return status::kOk;
    case QVA_QID_INTERLEAVE_AUD_INFO: {
      Title* title = CurrentTitle();
      TrackRef* track = title != nullptr ? FindTrack(*title, BlockType::kAudio, index) : nullptr;
      const EbmlNode* lacing = track != nullptr ? track->entry->Find(id::kFlagLacing) : nullptr;
      const bool laced = lacing != nullptr && lacing->uint_value() == 1;
      // Audio has two rows to choose from: row 1 for a track whose FlagLacing is 1, as SetLaceInfo
      // leaves it, and row 0 otherwise. A track that cannot be found also gets row 0, not an
      // error.
      value->data.pointer = &interleave_[laced ? 1 : 0][1];
      return status::kOk;
    }
    default: return status::kOk;
  }
}

void MkvWriter::SetIndexWritten(bool written) {
  no_index_ = !written;
  // "Off" reaches every title still being written; "on" the titles added from now on, whose Seek entries name the
  // index from the start and whose cue points get index points.
  if (no_index_) {
    // A title that has not finished loses its index for good, since switching the index on again
    // does not clear the flag. A finished title keeps the value it had.
    for (const auto& each : titles_) each->no_index = each->no_index || !each->finished;
  }
}

// Dispatches one setting. Some cases change the current title at once and fail without one; others
// only set a member of the writer and work before any title exists. For that reason title may be
// null here, and the cases that use it test it themselves.
int32_t MkvWriter::SetInfo(uint32_t qid, QueryValue* value, int32_t index, QueryValue* answer) {
  Title* title = CurrentTitle();
  switch (qid) {
    case QVA_QID_CONTAINER_TITLE_NAME: {
      if (title == nullptr || title->info == nullptr) return status::kFailure;
      const std::u16string_view name = Text(*value);
      // An empty name is accepted and leaves the existing title element alone.
      return name.empty() ? status::kOk : AddText(*title->info, id::kTitle, name);
    }
    case QVA_QID_CHAPTERS_BEGIN:
    case QVA_QID_CHAPTERS_CHAPTER_NAME:
    case QVA_QID_CHAPTERS_CHAPTER_STARTTIME:
    case QVA_QID_CHAPTERS_CHAPTER_ENDTIME:
    case QVA_QID_EDITION_ORDERED:
    case QVA_QID_CHAPTERS_CHAPTER_HIDDEN: return SetChapterValue(qid, *value, index);
    case QVA_QID_CHAPTERS_CHAPTER_COUNT:
    case QVA_QID_VIDEO_CODEC_PRIVATE_DATA_SIZE:
    // These identifiers are refused on purpose of their kind: a count or a size cannot be set, as
    // it follows from the data.
    case QVA_QID_AUDIO_CODEC_PRIVATE_DATA_SIZE: return status::kFailure;
    case QVA_QID_SET_ADVANCED_INDEX_GAP:
    case QVA_QID_LOG_FILE:
    // Accepted without any effect, so callers that send these settings are not stopped by an
    // error.
    case QVA_QID_TAGS_SET_TAG: return status::kOk;
    case QVA_QID_LACEINFO: return SetLaceInfo(index, *value);
    case QVA_QID_SET_FILE_NAME: return CreateFile(value->data.text) == status::kOk ? status::kOk : status::kFailure;
    // The member holds the opposite of the setting: a flag of 0 turns no_equal_durations_ on.
    case QVA_QID_MKV_SET_WRITE_BLOCK_DURATIONS: no_equal_durations_ = value->data.flag == 0; return status::kOk;
    case QVA_QID_MKV_SET_WRITE_HIERARCHICAL_INDEX: SetIndexWritten(value->data.flag != 0); return status::kOk;
    // The value is not looked at, so sending this query switches the setting on whatever flag it
    // carries. AddVideoTrack reads it for tracks added afterwards.
    case QVA_QID_MKV_SET_INTERLACED: interlaced_ = true; return status::kOk;
    case QVA_QID_MKV_SET_QSAS_MODE: qsas_mode_ = static_cast<int8_t>(value->data.flag); return status::kOk;
    case QVA_QID_MKV_SET_CLUSTER_DURATION_QUVOTIME:
      // Cluster length is limited either by time or by block count, never by both. A nonzero value
      // is refused while the other limit is set; to change over, first set the current limit to 0,
      // which is accepted at any time.
      if (value->data.i64 != 0 && span_blocks_ != 0) return status::kFailure;
      span_time_ = value->data.i64;
      return status::kOk;
    case QVA_QID_MKV_SET_CLUSTER_DURATION_FRAMES:
      if (value->data.i64 != 0 && span_time_ != 0) return status::kFailure;
      span_blocks_ = value->data.i64;
      return status::kOk;
    case QVA_QID_MKV_SET_WRITE_BLOCK_GROUP_POSITIONS:
      // The flag is narrowed to its low byte before the test, so a value such as 256 counts as
      // off.
      block_group_positions_ = static_cast<int8_t>(value->data.flag) != 0;
      return status::kOk;
    case QVA_QID_EDTD: {
      const auto* path = static_cast<const char16_t*>(value->data.pointer);
      // The path is copied, and a null pointer clears an earlier one.
      schema_path_ = path == nullptr ? std::u16string() : std::u16string(path);
      return status::kOk;
    }
    case QVA_QID_SET_ATTACHMENT: return SetAttachment(*value, answer);
    case QVA_QID_SET_SUB_ATTACHMENT_LINK: return SetAttachmentLink(*value, index);
    case QVA_QID_STREAM_NAME: {
      // This index runs over all tracks of the title in the order they were added. The other
      // stream settings count within one kind, so the second audio track is index 1 there but may
      // be index 2 here.
      if (title == nullptr || index < 0 || static_cast<size_t>(index) >= title->tracks.size()) return status::kFailure;
      return AddText(*title->tracks[size_t(index)].entry, id::kName, Text(*value));
    }
    case QVA_QID_AUD_CODEC_ID: {
      TrackRef* track = title != nullptr ? FindTrack(*title, BlockType::kAudio, index) : nullptr;
      if (track == nullptr || track->entry->Find(id::kCodecId) == nullptr) return status::kFailure;
      const std::string codec_id = NarrowText(Text(*value));
      // An empty id changes nothing. The track must already have a CodecID, so this replaces an id
      // and does not introduce one.
      return codec_id.empty() ? status::kOk : AddText(*track->entry, id::kCodecId, std::string_view(codec_id));
    }
    case QVA_QID_SET_VID_STREAMNAME_PROP:
    case QVA_QID_SET_AUD_STREAMNAME_PROP:
    case QVA_QID_SET_SUB_STREAMNAME_PROP: {
      const auto* name = static_cast<const StreamNameProp*>(value->data.pointer);
      if (name == nullptr) return status::kBadArgument;
      // The three identifiers share one record layout and differ only in the kind of track that
      // the index counts.
      const BlockType kind = qid == QVA_QID_SET_VID_STREAMNAME_PROP   ? BlockType::kVideo
                             : qid == QVA_QID_SET_AUD_STREAMNAME_PROP ? BlockType::kAudio
                                                                      : BlockType::kSubtitle;
      return SetStreamName(kind, index, *name);
    }
    case QVA_QID_SET_TOOL_VERSION:
      // The WritingApp of the titles added from now on: each title takes it when it is added.
      tool_version_ = std::u16string(Text(*value));
      return status::kOk;
    case QVA_QID_SET_STREAM_EOS: return SetStreamEnded(*value, index);
    case QVA_QID_VIDEO_CODEC_PRIVATE_DATA: return SetCodecPrivate(BlockType::kVideo, index, *value);
    case QVA_QID_AUDIO_CODEC_PRIVATE_DATA: return SetCodecPrivate(BlockType::kAudio, index, *value);
    case QVA_QID_SUBTITLE_CODEC_PRIVATE_DATA: return SetCodecPrivate(BlockType::kSubtitle, index, *value);
    case QVA_QID_ENHANCEDTRACK:
    case QVA_QID_MASTERTRACK: return SetTrackLink(qid, *value, index);
    default: return status::kBadArgument;
  }
}

}  // namespace qva::mkv
