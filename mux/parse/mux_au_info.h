// The engine's description of one announced unit of an input, as it queues it and as the host may hand it whole
// with BSMSG_AU_INFO (72 bytes), and the time record that the parser manager keeps for each timed unit.
#pragma once

#include <cstdint>

namespace qva {

struct MuxAuInfo {
  int64_t time = -1;        // 27 MHz ticks, -1 when none
  int64_t second_time = 0;  // 27 MHz ticks; the end time of subtitle units
  uint32_t byte_count = 0;  // bytes of the unit in the input stream
  uint8_t flag = 0;         // carried with the unit
  uint8_t time_valid = 0;   // 1 when `time` is meaningful
  uint8_t reserved_a[2] = {};
  uint64_t position = 0;  // byte position in the input, set when the unit is pulled
  uint8_t extra_valid = 0;
  uint8_t reserved_b[7] = {};
  int64_t extra_value = 0;
  uint8_t reserved_c[24] = {};
};
static_assert(sizeof(MuxAuInfo) == 72);

// One timed unit as the host announced it: where its first byte lies in the input and its times (27 MHz ticks).
struct MuxInputTime {
  uint64_t position = 0;
  int64_t time = 0;
  int64_t end_time = 0;
  uint8_t extra_valid = 0;
  int64_t extra_time = 0;
};

}  // namespace qva
