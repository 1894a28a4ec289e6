/*
 * Expands the header's code list into a constant table at compile time and answers lookups with a
 * linear scan, since the rows are not sorted by code.
 */
#include "container/result_codes.h"

#include <algorithm>
#include <array>

#include "util/status.h"

namespace qva {
namespace {

constexpr std::array kCodes = {
#define QVA_RESULT_CODE_ROW(name, code, message) ResultCodeEntry{code##u, u"" #name, u"" message},
    QVA_RESULT_CODE_LIST(QVA_RESULT_CODE_ROW)
#undef QVA_RESULT_CODE_ROW
};

static_assert(kCodes.size() == 87);
// These two codes also exist under utility-layer names; the build stops if the values drift apart.
static_assert(status::kRemoteFileUnsupported == QVA_ERR_REMOTE_FILE_UNSUPPORTED);
static_assert(status::kFileOpenFailure == QVA_ERR_FILE_OPEN_FAILURE);

}  // namespace

std::span<const ResultCodeEntry> ResultCodes() { return kCodes; }

const ResultCodeEntry* FindResultCode(uint32_t code) {
  auto it = std::ranges::find(kCodes, code, &ResultCodeEntry::code);
  // Points into the static table, so the result stays valid and is not freed; 0 has no row and
  // gives null.
  return it != kCodes.end() ? &*it : nullptr;
}

}  // namespace qva
