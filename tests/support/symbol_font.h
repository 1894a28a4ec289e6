// Symbol fonts for tests, made by fontTools from an ordinary TrueType font: what a Windows symbol font looks like to
// a renderer, with none of them installed here.
#pragma once

#include <string>

namespace qva::test {

// A copy of `source` that maps U+F020-F0FF, the characters 0x20-0xFF of a symbol font, in a (3,0) format 4 cmap
// and 0x20-0xFF in a (1,0) format 0 cmap, to the glyphs that `source` maps U+0020-00FF to. Its OS/2 table names the
// symbol character set, its names are (3,0) records with `family` as the family, and it has no layout tables.
// Cached in the build folder.
std::string SymbolFont(const std::string& source, const std::string& family);

}  // namespace qva::test
