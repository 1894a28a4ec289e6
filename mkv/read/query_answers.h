// How the Matroska reader's query handlers write their answers into a QueryValue: plain numbers, texts that the
// caller frees, and records or bytes copied into the caller's buffer.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "container/result_codes.h"
#include "mkv/read/ebml_source.h"
#include "mkv/read/read_results.h"
#include "util/byte_order.h"
#include "util/memory.h"
#include "util/query_value.h"

namespace qva::mkv {

void SetI32(QueryValue* value, int32_t v);
void SetU32(QueryValue* value, uint32_t v);
void SetI64(QueryValue* value, int64_t v);
void SetU64(QueryValue* value, uint64_t v);
// A 16-bit count, saturated.
void SetCount(QueryValue* value, uint32_t v);
void SetFlag(QueryValue* value, bool v);

// A new UTF-16 copy of UTF-8 text, freed by the caller with utilStrFree; null for no text.
[[nodiscard]] int32_t SetText(QueryValue* value, const std::string* text, PoolHandle pool);
// The text, or null when it is empty.
[[nodiscard]] int32_t SetTextOrNull(QueryValue* value, const std::string& text, PoolHandle pool);
// Copies bytes into the caller's buffer record.
[[nodiscard]] int32_t SetBuffer(QueryValue* value, ByteView bytes);
// Reads `size` bytes of the file at `position` into `out` for an answer; the reading position is kept.
[[nodiscard]] int32_t ReadAt(EbmlSource& source, uint64_t position, uint8_t* out, size_t size);

// Copies a record into the caller's buffer.
template <class Record>
[[nodiscard]] int32_t SetRecord(QueryValue* value, const Record& record) {
  if (!value->data.pointer || value->size < sizeof(Record)) return kTooSmall;
  std::memcpy(value->data.pointer, &record, sizeof(Record));
  value->type = uint8_t(QueryValueType::kBuffer);
  value->size = uint32_t(sizeof(Record));
  return 0;
}

// UTF-8 text as UTF-16 into a fixed field of `capacity` units, terminated when it fits.
void CopyWide(char16_t* out, size_t capacity, const std::string& text);

}  // namespace qva::mkv
