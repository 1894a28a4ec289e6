/*
 * Splits the codes out of a stream name by cutting at the first blank, then at "-" and ";", and
 * widens them into fixed four-character fields.
 */
#include "avi/read/avi_stream_name_parse.h"

#include <algorithm>
#include <tuple>

namespace qva::avi {
namespace {

void Store(std::string_view code, char16_t (&field)[4]) {
  std::fill(std::begin(field), std::end(field), u'\0');
  // The cast through uint8_t stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9. A
  // four-character code leaves no terminating zero.
  for (size_t i = 0; i < code.size() && i < 4; ++i) field[i] = char16_t(uint8_t(code[i]));
}

// The text up to the first of `stops`, and the rest from that character.
std::pair<std::string_view, std::string_view> Until(std::string_view text, std::string_view stops) {
  const size_t at = text.find_first_of(stops);
  if (at == std::string_view::npos) return {text, {}};
  return {text.substr(0, at), text.substr(at)};
}

}  // namespace

bool ParseStrnCodes(std::string_view text, StreamNameProp& name) {
  Store({}, name.language);
  Store({}, name.code2);
  Store({}, name.code3);
  const size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return false;
  std::string_view rest = text.substr(blank + 1);
  if (!rest.starts_with("- ")) return false;
  rest.remove_prefix(2);
  // For "eng-abc;03" this yields "eng" and "-abc;03"; the next cut yields "abc" and ";03".
  // "eng;03" skips that cut, leaving code2 empty.
  auto [language, after_language] = Until(rest, "-;");
  if (language.empty()) return false;
  if (language == "x" && after_language.starts_with('-')) return false;
  std::string_view code2, code3;
  if (after_language.starts_with('-')) {
    std::tie(code2, after_language) = Until(after_language.substr(1), ";");
  }
  if (after_language.starts_with(';')) code3 = after_language.substr(1);
  Store(language, name.language);
  Store(code2, name.code2);
  Store(code3, name.code3);
  return true;
}

}  // namespace qva::avi
