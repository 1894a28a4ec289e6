/*
 * Takes the text from the last dot on, strips trailing spaces if asked, and compares it with each
 * candidate until one matches. Candidates therefore need their own dot.
 */
#include "container/elementary/name_ending.h"

#include <algorithm>

#include "util/text.h"

namespace qva::elementary {

bool NameEndsWith(const char16_t* name, std::initializer_list<std::u16string_view> endings, bool trim,
                  EndingCase letter_case) {
  std::u16string_view text = WideView(name);
  size_t dot = text.rfind(u'.');
  // A name like ".mp3" has its dot at 0 and counts as having no ending.
  if (dot == std::u16string_view::npos || dot == 0) return false;
  std::u16string_view ending = text.substr(dot);
  if (trim)
    while (!ending.empty() && ending.back() == u' ') ending.remove_suffix(1);
  // Folds A to Z only; other characters must match exactly.
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
  return std::ranges::any_of(endings, [&](std::u16string_view wanted) {
    if (letter_case == EndingCase::kExact) return ending == wanted;
    return ending.size() == wanted.size() &&
           std::ranges::equal(ending, wanted, [&](char16_t a, char16_t b) { return lower(a) == lower(b); });
  });
}

}  // namespace qva::elementary
