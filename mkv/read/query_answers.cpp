/*
 * Fills QueryValue records for the query handlers: each setter writes type, size and data
 * together, so the record alone tells the caller what came back. Numbers lie in the record itself,
 * texts are new copies made with the given pool, and buffer answers go to memory the caller
 * supplied. ReadAt and CopyWide help to gather an answer and touch no QueryValue.
 */
#include "mkv/read/query_answers.h"

#include <algorithm>

#include "util/text.h"
#include "util/unicode.h"

namespace qva::mkv {

void SetI32(QueryValue* value, int32_t v) {
  value->type = uint8_t(QueryValueType::kInt32);
  value->size = 4;
  // All eight bytes are cleared first, so nothing of an earlier value stays beside the four
  // written next.
  value->data.u64 = 0;
  value->data.i32 = v;
}
void SetU32(QueryValue* value, uint32_t v) {
  value->type = uint8_t(QueryValueType::kUInt32);
  value->size = 4;
  value->data.u64 = 0;
  value->data.u32 = v;
}
void SetI64(QueryValue* value, int64_t v) {
  value->type = uint8_t(QueryValueType::kInt64);
  value->size = 8;
  value->data.i64 = v;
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

int32_t SetText(QueryValue* value, const std::string* text, PoolHandle pool) {
  value->type = uint8_t(QueryValueType::kText);
  value->data.u64 = 0;
  value->size = 0;
  if (!text) return 0;
  std::u16string wide = ToUtf16(*text);
  char16_t* copy = utilWcsDup(wide.c_str(), pool);
  if (!copy) return kOutOfMemory;
  value->data.pointer = copy;
  // Counted in bytes with the terminator: "abc" gives (3 + 1) * 2 = 8.
  value->size = uint32_t((wide.size() + 1) * sizeof(char16_t));
  return 0;
}
int32_t SetTextOrNull(QueryValue* value, const std::string& text, PoolHandle pool) {
  return SetText(value, text.empty() ? nullptr : &text, pool);
}

int32_t SetBuffer(QueryValue* value, ByteView bytes) {
  // size is the capacity on the way in and the byte count on the way out; a refusal leaves the
  // record unchanged.
  if (!value->data.pointer || value->size < bytes.size()) return kTooSmall;
  if (!bytes.empty()) std::memcpy(value->data.pointer, bytes.data(), bytes.size());
  value->type = uint8_t(QueryValueType::kBuffer);
  value->size = uint32_t(bytes.size());
  return 0;
}

int32_t ReadAt(EbmlSource& source, uint64_t position, uint8_t* out, size_t size) {
  const uint64_t saved = source.position();
  source.Seek(position);
  const int32_t result = source.Read(out, size);
  source.Seek(saved);
  return result;
}

void CopyWide(char16_t* out, size_t capacity, const std::string& text) {
  std::u16string wide = ToUtf16(text);
  size_t count = std::min(wide.size(), capacity);
  std::copy_n(wide.begin(), count, out);
  // With capacity 4, "abc" gets its zero at index 3, while "abcd" fills the field and has none.
  if (count < capacity) out[count] = 0;
}

}  // namespace qva::mkv
