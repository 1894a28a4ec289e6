// Reads the language codes back out of a 'strn' text as the AVI writers build it: the kind prefix, then optionally
// "- " and the language, "-" and a second code, ";" and a third code ("Audio - eng-abc;03").
#pragma once

#include <string_view>

#include "container/stream_formats.h"

namespace qva::avi {

// Fills the three code fields of `name` (zero-filled, at most 4 characters each); false, with all three empty, when
// the text carries no language. A language that begins "x-" (a private tag) is not reported.
bool ParseStrnCodes(std::string_view text, StreamNameProp& name);

}  // namespace qva::avi
