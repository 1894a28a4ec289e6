// Writes a reader's answer record into the caller's buffer of a type-11 query, refusing a buffer that is too small.
#pragma once

#include <cstring>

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

}  // namespace qva::avi
