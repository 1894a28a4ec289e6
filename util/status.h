// The small negative result codes of the utility layer, shared by every module, and the two module-layer codes
// that the stream objects return (the whole table of those is container/result_codes.h).
#pragma once

#include <cstdint>

namespace qva::status {

inline constexpr int32_t kOk = 0;
inline constexpr int32_t kFailure = -1;
inline constexpr int32_t kBadArgument = -2;
inline constexpr int32_t kWriteFailure = -5;
inline constexpr int32_t kInvalidState = -6;
inline constexpr int32_t kSeekFailure = -7;
inline constexpr int32_t kEndOfData = -9;
inline constexpr int32_t kOutOfMemory = -10;

// Answered by the stream dispatch functions when the stream's kind has no such operation.
inline constexpr int32_t kNotSupported = 2;

inline constexpr int32_t kRemoteFileUnsupported = static_cast<int32_t>(0xC0000026u);
inline constexpr int32_t kFileOpenFailure = static_cast<int32_t>(0xC0000049u);

}  // namespace qva::status
