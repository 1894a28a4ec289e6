// The typed value of a numbered query (GetInfo, SetInfo, stream Query and Set), and the few query identifiers that
// the stream objects answer themselves. The full list of identifiers is container/query_ids.h.
#pragma once

#include <cstdint>

// How the eight data bytes of a `QueryValue` are read; the low four bits of every QID.
enum class QueryValueType : uint8_t {
  kFlagOrRecord = 1,  // a flag byte, or a pointer to a module-owned record (the interleave queries)
  kFlag = 2,
  kCount16 = 3,
  kInt32 = 5,
  kUInt32 = 6,
  kInt64 = 7,    // times in 100-ns units
  kUInt64 = 8,   // sizes, positions
  kText = 10,    // pointer to a UTF-16 text
  kBuffer = 11,  // pointer to `size` bytes holding a record or bytes
};

struct QueryValue {
  uint8_t type = 0;   // the low four bits of the QID; a module answering GetInfo writes it
  uint32_t size = 0;  // bytes at the data pointer (types 10 and 11), or the size of the value
  union Data {
    uint8_t flag;
    uint16_t count;
    int32_t i32;
    uint32_t u32;
    int64_t i64;
    uint64_t u64;
    void* pointer;
    const char16_t* text;
  } data{.u64 = 0};
};

namespace qva::stream_qid {
inline constexpr uint32_t kSetHttpAuth = 0x21010B;
inline constexpr uint32_t kGetBitrate = 0x240105;
inline constexpr uint32_t kGetFileSize = 0x240208;
inline constexpr uint32_t kBytesAvailableAhead = 0x250208;
inline constexpr uint32_t kGetStreamType = 0xA00206;
inline constexpr uint32_t kGetFileNameLength = 0xA00306;
inline constexpr uint32_t kGetFileName = 0xA0040A;
inline constexpr uint32_t kSetFileSize = 0xA00508;
inline constexpr uint32_t kSetBufferMem = 0xA0060B;
inline constexpr uint32_t kGetBufferMem = 0xA0070B;
inline constexpr uint32_t kSetBufferMemSize = 0xA00808;
inline constexpr uint32_t kGetBufferMemSize = 0xA00908;
inline constexpr uint32_t kByteRangeRequests = 0xA00A06;
}  // namespace qva::stream_qid
