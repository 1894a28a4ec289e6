// Parses element-definition texts (the built-in one or a caller's schema file) into an element dictionary: a
// header block whose entries are ignored, a types block of derived types, and nested element lists with their
// property lists (parent, level, card, ordered, def, range, size).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mkv/ebml/element_dictionary.h"

namespace qva::mkv {

// The largest schema file read, in bytes.
inline constexpr size_t kMaxSchemaFileSize = 32768;

class EbmlSchemaParser {
 public:
  // Queues a text; nothing is parsed yet.
  void AddText(std::u16string_view text) { texts_.emplace_back(text); }
  // Queues the 8-bit text of a file, each byte one character. The stream layer's open or read failure, or -7 for
  // a file larger than kMaxSchemaFileSize; nothing is queued then.
  [[nodiscard]] int32_t AddFile(const char16_t* path);

  // Parses every queued text into `dictionary`, in queue order. 0; -6 for a token that the grammar does not allow
  // (or a lone "/", or a token that is too long); -2 for a second level on one element or a type that is neither
  // a base type nor a defined one where a default needs it; the dictionary keeps what came before the failure.
  [[nodiscard]] int32_t Parse(EbmlDictionary& dictionary);

 private:
  std::vector<std::u16string> texts_;
};

}  // namespace qva::mkv
