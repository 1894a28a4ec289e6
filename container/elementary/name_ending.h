// The name ending that the elementary-stream modules probe: the text from the last '.', where that is not the
// first character.
#pragma once

#include <initializer_list>
#include <string_view>

namespace qva::elementary {

enum class EndingCase { kExact, kAnyCase };

// True when the ending of `name` (with trailing blanks removed when `trim` is set) equals one of `endings`.
bool NameEndsWith(const char16_t* name, std::initializer_list<std::u16string_view> endings, bool trim,
                  EndingCase letter_case = EndingCase::kExact);

}  // namespace qva::elementary
