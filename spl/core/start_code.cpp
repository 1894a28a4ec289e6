#include "spl/core/start_code.h"

#include <cstring>

namespace SPL {

const uint8_t* FindStartCodePrefix(const uint8_t* from, const uint8_t* end) {
  if (end - from < 3) return nullptr;
  const uint8_t* p = from + 2;
  while (p < end) {
    const auto* one = static_cast<const uint8_t*>(std::memchr(p, 1, static_cast<size_t>(end - p)));
    if (!one) return nullptr;
    if (one[-1] == 0 && one[-2] == 0) return one - 2;
    p = one + 1;
  }
  return nullptr;
}

const uint8_t* FindAnnexBSync(const uint8_t* from, const uint8_t* last) {
  if (last < from) return nullptr;
  const uint8_t* end = last + 4;
  const uint8_t* prefix = FindStartCodePrefix(from, end);
  if (!prefix) return nullptr;
  // 00 00 00 01: the candidate one byte earlier already matches.
  if (prefix > from && prefix[-1] == 0) return prefix - 1;
  // 00 00 01 needs a fourth readable byte behind it.
  return prefix <= last ? prefix : nullptr;
}

uint8_t StartCodeLength(const uint8_t* p, uint32_t size) {
  if (size >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1) return 4;
  if (size >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1) return 3;
  return 0;
}

}  // namespace SPL
