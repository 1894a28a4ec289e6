// The element-definition text built into the library: the Matroska elements with the family's extensions, in the
// element-definition language that the schema parser reads. The writer emits children in this text's order.
#pragma once

#include <string_view>

namespace qva::mkv {

std::u16string_view MkvSchemaText();

}  // namespace qva::mkv
