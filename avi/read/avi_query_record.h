// Writes a reader's answer record into the caller's buffer of a type-11 query, refusing a buffer that is too small.
#pragma once

#include <cstring>

#include "avi/avi_stream_format.h"
#include "avi/read/avi_read_title.h"
#include "container/result_codes.h"
#include "util/query_value.h"
#include "util/status.h"

namespace qva::avi {

template <typename Record>
int32_t FillQueryRecord(QueryValue* value, const Record& record) {
  if (value->data.pointer == nullptr) return status::kBadArgument;
  if (value->size != 0 && value->size < sizeof(Record)) return QVA_ERR_BUFFER_TOO_SMALL;
  std::memcpy(value->data.pointer, &record, sizeof(Record));
  value->size = sizeof(Record);
  value->type = uint8_t(QueryValueType::kBuffer);
  return status::kOk;
}

// The format record of a title's or a menu-media section's stream, after its kind.
inline int32_t FillStreamFormat(QueryValue* value, const AviStream& stream) {
  switch (stream.kind) {
    case BlockType::kVideo:
      return FillQueryRecord(value, AviStreamFormat_VideoInfoFromHeaders(stream.strh, stream.bitmap));
    case BlockType::kAudio:
      return FillQueryRecord(value, AviStreamFormat_AudioInfoFromHeaders(stream.strh, stream.wave));
    default: return FillQueryRecord(value, AviStreamFormat_SubtitleInfoFromHeaders(stream.strh, stream.bitmap));
  }
}

}  // namespace qva::avi
