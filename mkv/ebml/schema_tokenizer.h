// Cuts an element-definition text into tokens: words (names, ids, literals), quoted strings, the punctuation
// { } [ ] ; , + * ? : > < and the pairs := .. >= <=. Blanks and comments separate tokens; letters outside quoted
// strings are lower-cased. Each tokenizer keeps its own state, so parses on several threads never meet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qva::mkv {

// The longest token, in characters.
inline constexpr size_t kMaxSchemaTokenLength = 127;

class SchemaTokenizer {
 public:
  explicit SchemaTokenizer(std::u16string_view text) : text_(text) {}

  // The next token, empty at the end of the text. -6 for a "/" that starts no comment or a token longer than
  // kMaxSchemaTokenLength; 0 otherwise.
  [[nodiscard]] int32_t Next(std::u16string* token);

 private:
  char16_t Peek(size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : u'\0'; }
  // Skips blanks and comments; false for a lone "/".
  bool SkipSpace();

  std::u16string_view text_;
  size_t pos_ = 0;
};

}  // namespace qva::mkv
