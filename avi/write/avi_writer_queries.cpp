// The numbered queries of the AVI writers: streams and their names, the OpenDML settings and INFO texts, the
// metadata and menu patches, and the answers about interleaving and positions.
#include <algorithm>
#include <string>
#include <string_view>

#include "avi/write/avi_writer.h"
#include "container/query_ids.h"
#include "util/status.h"

namespace qva::avi {
namespace {

// Texts of the INFO list are kept to the size of the field that carries them.
constexpr size_t kMaxInfoText = 256;

constexpr std::string_view kProfileNames[] = {"Wren", "Sparrow", "Heron", "Osprey", "Condor"};

// The low byte of each UTF-16 unit, up to the terminator or the limit.
std::string Narrow(const char16_t* text) {
  std::string narrow;
  for (size_t i = 0; i < kMaxInfoText && text[i] != 0; ++i) narrow.push_back(static_cast<char>(text[i] & 0xFF));
  return narrow;
}

void Answer(QueryValue* value, uint32_t qid, uint64_t number) {
  value->type = static_cast<uint8_t>(qid & 0xF);
  value->size = 8;
  value->data.u64 = number;
}

void AnswerU32(QueryValue* value, uint32_t qid, uint32_t number) {
  value->type = static_cast<uint8_t>(qid & 0xF);
  value->size = 4;
  value->data.u64 = number;
}

void AnswerRecord(QueryValue* value, uint32_t qid, InterleaveInfo* record) {
  value->type = static_cast<uint8_t>(qid & 0xF);
  value->size = sizeof(InterleaveInfo);
  value->data.pointer = record;
}

}  // namespace

int32_t AviWriter::SetInfo(uint32_t qid, const QueryValue* value, int32_t index) {
  struct Setter {
    uint32_t qid;
    bool avi2_only;
    int32_t (AviWriter::*set)(uint32_t qid, const QueryValue& value, int32_t index);
  };
  static constexpr Setter kSetters[] = {
      {QVA_QID_SET_FILE_NAME, false, &AviWriter::SetFileName},
      {QVA_QID_VID_STREAM_FORMAT, false, &AviWriter::SetStreamFormat},
      {QVA_QID_AUD_STREAM_FORMAT, false, &AviWriter::SetStreamFormat},
      {QVA_QID_SUB_STREAM_FORMAT, false, &AviWriter::SetStreamFormat},
      {QVA_QID_SET_VID_STREAMNAME_PROP, false, &AviWriter::SetStreamName},
      {QVA_QID_SET_AUD_STREAMNAME_PROP, false, &AviWriter::SetStreamName},
      {QVA_QID_SET_SUB_STREAMNAME_PROP, false, &AviWriter::SetStreamName},
      {QVA_QID_METADATA_BITSTREAM, false, &AviWriter::WriteMeta},
      {kQidPatchMenuData, false, &AviWriter::PatchMenu},
      {QVA_QID_SET_AVI_RIFF_SIZE, true, &AviWriter::SetOdmlSetting},
      {QVA_QID_SET_AVIX_STEP_SIZE, true, &AviWriter::SetOdmlSetting},
      {QVA_QID_SET_INDX_TYPE, true, &AviWriter::SetOdmlSetting},
      {QVA_QID_SET_STD_INDEX_NUM_ENTRIES, true, &AviWriter::SetOdmlSetting},
      {QVA_QID_SET_INDX_GAP, true, &AviWriter::SetOdmlSetting},
      {QVA_QID_SET_INDEX_POS, true, &AviWriter::SetOdmlSetting},
      {QVA_QID_SET_SUPER_INDEX_NUM_ENTRIES, true, &AviWriter::SetOdmlSetting},
      {QVA_QID_SET_TOOL_VERSION, true, &AviWriter::SetText},
      {QVA_QID_PROFILE_NAME, true, &AviWriter::SetText},
  };
  for (const Setter& setter : kSetters) {
    if (setter.qid != qid) continue;
    // A query the module does not know is answered with success and changes nothing.
    if (setter.avi2_only && version_ != AviWriteVersion::kAvi2) return status::kOk;
    if (value == nullptr) return status::kBadArgument;
    return (this->*setter.set)(qid, *value, index);
  }
  return status::kOk;
}

int32_t AviWriter::SetFileName(uint32_t, const QueryValue& value, int32_t) {
  if (value.data.text == nullptr) return status::kBadArgument;
  // Only an output that holds nothing yet may be replaced.
  if (out_.attached() && out_.end() > 0) return status::kFailure;
  if (const int32_t result = out_.Close(); result != 0) return result;
  return UseFile(value.data.text, ctx_);
}

int32_t AviWriter::SetStreamFormat(uint32_t qid, const QueryValue& value, int32_t) {
  const BlockType kind = qid == QVA_QID_VID_STREAM_FORMAT   ? BlockType::kVideo
                         : qid == QVA_QID_AUD_STREAM_FORMAT ? BlockType::kAudio
                                                            : BlockType::kSubtitle;
  return AddStream(int32_t(kind), value.data.pointer, nullptr);
}

int32_t AviWriter::SetStreamName(uint32_t qid, const QueryValue& value, int32_t index) {
  const BlockType kind = qid == QVA_QID_SET_VID_STREAMNAME_PROP   ? BlockType::kVideo
                         : qid == QVA_QID_SET_AUD_STREAMNAME_PROP ? BlockType::kAudio
                                                                  : BlockType::kSubtitle;
  if (value.size != sizeof(StreamNameProp)) return status::kFailure;
  if (value.data.pointer == nullptr) return status::kBadArgument;
  // The 'strn' text is part of a header that is already sized once blocks have begun.
  if (headers_written_) return status::kFailure;
  // A name may come before its stream, which takes it when added.
  return title_.SetName(kind, index, *static_cast<const StreamNameProp*>(value.data.pointer)) ? status::kOk
                                                                                              : status::kFailure;
}

int32_t AviWriter::SetOdmlSetting(uint32_t qid, const QueryValue& value, int32_t) {
  const uint32_t word = value.data.u32;
  const bool shapes_header = qid == QVA_QID_SET_INDX_TYPE || qid == QVA_QID_SET_STD_INDEX_NUM_ENTRIES ||
                             qid == QVA_QID_SET_SUPER_INDEX_NUM_ENTRIES;
  if (shapes_header && headers_written_) return status::kFailure;
  switch (qid) {
    case QVA_QID_SET_AVI_RIFF_SIZE: settings_.riff_size = word; break;
    case QVA_QID_SET_AVIX_STEP_SIZE: settings_.avix_step = word; break;
    // Taken as given: another index type writes no index at all, 0 entries keep no standard index in 'movi' (or
    // none in 'strl') and list none in the super index. A room too large for a header fails the first block.
    case QVA_QID_SET_INDX_TYPE: settings_.index_type = static_cast<AviIndexType>(word); break;
    case QVA_QID_SET_STD_INDEX_NUM_ENTRIES: settings_.std_entries = word; break;
    case QVA_QID_SET_INDX_GAP: settings_.index_gap = word; break;
    case QVA_QID_SET_INDEX_POS: settings_.index_position = word; break;
    case QVA_QID_SET_SUPER_INDEX_NUM_ENTRIES: settings_.super_entries = word; break;
  }
  return status::kOk;
}

int32_t AviWriter::SetText(uint32_t qid, const QueryValue& value, int32_t) {
  if (value.data.text == nullptr) return status::kBadArgument;
  if (headers_written_) return status::kFailure;  // the INFO list is sized already
  std::string text = Narrow(value.data.text);
  if (qid == QVA_QID_SET_TOOL_VERSION) {
    tool_version_ = std::move(text);
    return status::kOk;
  }
  if (std::find(std::begin(kProfileNames), std::end(kProfileNames), text) == std::end(kProfileNames))
    return status::kFailure;
  profile_ = std::move(text);
  return status::kOk;
}

int32_t AviWriter::GetInfo(uint32_t qid, QueryValue* value, int32_t index) {
  if (value == nullptr) return status::kBadArgument;
  if (version_ == AviWriteVersion::kAvi2) {
    switch (qid) {
      case QVA_QID_GET_AVI_RIFF_SIZE: AnswerU32(value, qid, settings_.riff_size); return status::kOk;
      case QVA_QID_GET_AVIX_STEP_SIZE: AnswerU32(value, qid, settings_.avix_step); return status::kOk;
      case QVA_QID_GET_INDX_TYPE: AnswerU32(value, qid, uint32_t(settings_.index_type)); return status::kOk;
      case QVA_QID_GET_STD_INDEX_NUM_ENTRIES: AnswerU32(value, qid, settings_.std_entries); return status::kOk;
      case QVA_QID_GET_INDX_GAP: AnswerU32(value, qid, settings_.index_gap); return status::kOk;
      case QVA_QID_GET_INDEX_POS: AnswerU32(value, qid, settings_.index_position); return status::kOk;
      case QVA_QID_GET_SUPER_INDEX_NUM_ENTRIES: AnswerU32(value, qid, settings_.super_entries); return status::kOk;
      default: break;
    }
  }
  switch (qid) {
    case QVA_QID_INTERLEAVE_VID_INFO: AnswerRecord(value, qid, &video_interleave_); break;
    case QVA_QID_INTERLEAVE_AUD_INFO:
      AnswerRecord(value, qid,
                   index >= 0 && static_cast<size_t>(index) < audio_interleave_.size() ? &audio_interleave_[index]
                                                                                       : &byte_audio_interleave_);
      break;
    case QVA_QID_INTERLEAVE_SUB_INFO: AnswerRecord(value, qid, &subtitle_interleave_); break;
    case QVA_QID_CONTAINER_TITLE_RIFF_OFFSET: Answer(value, qid, write_pos_); break;
    case QVA_QID_METADATA_OFFSET: Answer(value, qid, meta_pos_.value_or(0)); break;
    default: break;
  }
  return status::kOk;
}

}  // namespace qva::avi
