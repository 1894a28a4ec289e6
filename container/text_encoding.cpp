// The byte order mark at the start of a text file.
#include <array>

#include "container/container_layer.h"
#include "util/byte_order.h"
#include "util/file.h"
#include "util/status.h"

namespace {

enum TextEncodingKind : uint32_t { kNoMark = 0, kUtf16 = 2, kUtf8 = 3 };

}  // namespace

// Returns the mark itself as a number, 0 when there is none, or kFailure when the name is null or
// the file cannot be opened or read. Both UTF-16 byte orders give the same kind, so only the
// return value tells them apart: FF FE gives 0xFFFE, FE FF gives 0xFEFF.
int32_t DetectTextFileEncoding(const char16_t* name, uint32_t* kind) {
  // Set before anything can fail, so kNoMark alone does not tell a failure from a file without a
  // mark.
  if (kind) *kind = kNoMark;
  utilFile* file = nullptr;
  if (!name || utilFileOpen(name, qva::file_flags::kRead, &file) != qva::status::kOk) return qva::status::kFailure;
  std::array<uint8_t, 4> bytes{};
  uint32_t done = 0;
  int32_t read = utilFileRead(file, bytes.data(), uint32_t(bytes.size()), &done);
  // Closed before the result is tested, so a failed read does not leak the handle.
  utilFileClose(file);
  if (read != qva::status::kOk) return qva::status::kFailure;
  uint32_t first_two = qva::LoadBe<uint32_t, 2>(bytes.data());
  if (first_two == 0xFFFE || first_two == 0xFEFF) {
    if (kind) *kind = kUtf16;
    return int32_t(first_two);
  }
  if (qva::LoadBe<uint32_t, 3>(bytes.data()) == 0xEFBBBF) {
    if (kind) *kind = kUtf8;
    return 0xEFBBBF;
  }
  return 0;
}
