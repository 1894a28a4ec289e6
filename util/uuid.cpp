#include "util/uuid.h"

#include <sys/random.h>

#include <cerrno>

#include "util/byte_order.h"
#include "util/status.h"

namespace qva {

void UuidWordsFromBytes(const uint8_t bytes[16], uint32_t out[4]) {
  // Data1 is bytes 0-3, Data2 4-5, Data3 6-7 (big-endian in canonical order), Data4 bytes 8-15.
  out[0] = LoadBe<uint32_t>(bytes + 4);
  out[1] = LoadBe<uint32_t>(bytes);
  out[2] = LoadBe<uint32_t>(bytes + 12);
  out[3] = LoadBe<uint32_t>(bytes + 8);
}

}  // namespace qva

int32_t utilUuidCreate(uint32_t out[4]) {
  uint8_t bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return qva::status::kFailure;
    got += size_t(n);
  }
  bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);  // variant 10
  qva::UuidWordsFromBytes(bytes, out);
  return qva::status::kOk;
}

int32_t utilUuidCreate(uint8_t out[16]) {
  uint32_t words[4];
  int32_t result = utilUuidCreate(words);
  if (result == qva::status::kOk)
    for (int i = 0; i < 4; ++i) qva::StoreLe<uint32_t>(out + 4 * i, words[i]);
  return result;
}
