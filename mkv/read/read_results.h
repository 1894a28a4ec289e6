// The result codes of the Matroska reader module, each named by what it tells the caller. The small negative ones
// are the utility layer's (util/status.h) and those of the EBML reading primitives, whose own two, kEbmlBadValue
// and kEbmlTruncated, live beside them in ebml_source.h; the others are the module layer's
// (container/result_codes.h).
#pragma once

#include <cstdint>

#include "container/result_codes.h"
#include "util/status.h"

namespace qva::mkv {

// No such title, track, stream, key frame, chapter display or link; a format record that cannot be built.
inline constexpr int32_t kFailure = status::kFailure;
// An argument missing, or no title selected.
inline constexpr int32_t kBadArgument = status::kBadArgument;
// An edition or chapter that the title does not have.
inline constexpr int32_t kNoChapter = -7;
// Bad zlib data, an unsupported compression.
inline constexpr int32_t kContentUndecodable = -8;
inline constexpr int32_t kOutOfMemory = status::kOutOfMemory;
// A frame larger than the caller's buffer, which has no grow operation or was not grown enough: the frame stays
// for the next call. The EBML binary read's code for a buffer smaller than the data, the same -10 as running out
// of memory.
inline constexpr int32_t kBufferSmallerThanFrame = -10;
// A frame whose size no block can hold (a 32-bit size), or larger than decoding allows.
inline constexpr int32_t kFrameTooLarge = int32_t(QVA_ERR_BLOCK_BUFFER_TOO_SMALL);
inline constexpr int32_t kNoBlockBuffer = int32_t(QVA_ERR_BLOCK_BUFFER_NULL);
inline constexpr int32_t kEndOfStream = int32_t(QVA_ERR_END_OF_STREAM);
// A query's record or buffer smaller than its answer.
inline constexpr int32_t kTooSmall = int32_t(QVA_ERR_BUFFER_TOO_SMALL);
inline constexpr int32_t kInvalidStream = int32_t(QVA_ERR_INVALID_STREAM);
inline constexpr int32_t kAttachmentFailure = int32_t(QVA_ERR_QF3_PARSE_ATTACHMENTS);
inline constexpr int32_t kInvalidHandle = int32_t(QVA_ERR_INVALID_HANDLER);

}  // namespace qva::mkv
