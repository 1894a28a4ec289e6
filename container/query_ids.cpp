/*
 * Expands the identifier list into a constant table of ids and names, which QueryIdNames exposes
 * whole and QueryIdToName searches by bisection. Compile-time checks guard the order that the
 * search depends on.
 */
#include "container/query_ids.h"

#include <algorithm>
#include <array>

#include "util/query_value.h"

namespace qva {
namespace {

// The empty u"" literal joins the stringised name and makes the result UTF-16. The array length is
// deduced from the rows.
constexpr std::array kNames = {
#define QVA_QUERY_ID_ROW(name, id) QueryIdEntry{id, u"" #name},
    QVA_QUERY_ID_LIST(QVA_QUERY_ID_ROW)
#undef QVA_QUERY_ID_ROW
};

static_assert(kNames.size() == 236);
static_assert(std::ranges::is_sorted(kNames, {}, &QueryIdEntry::id), "lookups rely on ascending ids");

// The stream objects of util/ carry their few identifiers themselves; they must agree with this list.
static_assert(stream_qid::kGetFileSize == QVA_QID_GET_FILE_SIZE);
static_assert(stream_qid::kGetBitrate == QVA_QID_GET_BITRATE);
static_assert(stream_qid::kBytesAvailableAhead == QVA_QID_BYTES_AVAILABLE_AHEAD);
static_assert(stream_qid::kSetHttpAuth == QVA_QID_SET_HTTP_AUTH);
static_assert(stream_qid::kGetStreamType == QVA_QID_STREAM_GET_STREAMTYPE);
static_assert(stream_qid::kGetFileNameLength == QVA_QID_STREAM_GET_FILENAME_LENGTH);
static_assert(stream_qid::kGetFileName == QVA_QID_STREAM_GET_FILENAME);
static_assert(stream_qid::kSetFileSize == QVA_QID_STREAM_SET_FILESIZE);
static_assert(stream_qid::kSetBufferMem == QVA_QID_STREAM_SET_BUFFER_MEM);
static_assert(stream_qid::kGetBufferMem == QVA_QID_STREAM_GET_BUFFER_MEM);
static_assert(stream_qid::kSetBufferMemSize == QVA_QID_STREAM_SET_BUFFER_MEM_SIZE);
static_assert(stream_qid::kGetBufferMemSize == QVA_QID_STREAM_GET_BUFFER_MEM_SIZE);
static_assert(stream_qid::kByteRangeRequests == QVA_QID_STREAM_BYTE_RANGE_REQUESTS);

}  // namespace

std::span<const QueryIdEntry> QueryIdNames() { return kNames; }

std::u16string_view QueryIdToName(uint32_t id) {
  auto it = std::ranges::lower_bound(kNames, id, {}, &QueryIdEntry::id);
  // lower_bound stops at the first id not below the wanted one, so a hit must be confirmed:
  // 0x240106 lands on 0x240208 and gives an empty view. The end test comes first because an id
  // above the last row has no entry to read.
  return it != kNames.end() && it->id == id ? it->name : std::u16string_view{};
}

}  // namespace qva
