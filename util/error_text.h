// Texts for the utility layer's and the module loader's numeric codes.
#pragma once

#include <cstdint>
#include <span>

namespace qva {

struct UtilErrorCode {
  int32_t code;
  const char16_t* text;
};

// The 67 rows, in table order.
std::span<const UtilErrorCode> UtilErrorCodes();

}  // namespace qva

// The text of `code`; for a code not in the table, the text of -7 ("Error code out of range").
[[nodiscard]] const char16_t* utilErrorText(int32_t code);
