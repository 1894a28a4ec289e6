/*
 * Builds a shell command that runs a fontTools script and gives it to MakeMedia, which fills in
 * the output path and caches the result. The script drops the layout tables, points new character
 * maps at the source's glyphs and rewrites the OS/2 and name tables. Because the command contains
 * the whole script, an edit to the script makes a new font instead of reusing the cached one.
 */
#include "tests/support/symbol_font.h"

#include <algorithm>

#include "tests/support/media.h"

namespace qva::test {
namespace {

// sys.argv: source, output, family.
constexpr char kMakeSymbolFont[] = R"(
import sys
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
font = TTFont(sys.argv[1])
family = sys.argv[3]
for tag in ('GSUB', 'GPOS', 'GDEF', 'JSTF'):
    if tag in font:
        del font[tag]
best = font.getBestCmap()
glyphs = {code: best[code] for code in range(0x20, 0x100) if code in best}
def subtable(format, platform, encoding, mapping):
    table = CmapSubtable.newSubtable(format)
    table.platformID, table.platEncID, table.language, table.cmap = platform, encoding, 0, mapping
    return table
font['cmap'].tables = [subtable(0, 1, 0, dict(glyphs)),
                       subtable(4, 3, 0, {0xF000 + code: glyph for code, glyph in glyphs.items()})]
os2 = font['OS/2']
os2.usFirstCharIndex, os2.usLastCharIndex = 0xF020, 0xF0FF
os2.ulCodePageRange1, os2.ulCodePageRange2 = 1 << 31, 0  # bit 31: the symbol character set
name = font['name']
name.names = [record for record in name.names if record.platformID == 3 and record.langID == 0x409]
for record in name.names:
    record.platEncID = 0
for name_id, text in ((1, family), (4, family), (6, family.replace(' ', ''))):
    name.setName(text, name_id, 3, 0, 0x409)
font.save(sys.argv[2])
)";

}  // namespace

std::string SymbolFont(const std::string& source, const std::string& family) {
  std::string name = family + ".ttf";
  std::replace(name.begin(), name.end(), ' ', '-');  // the command does not quote the file's path
  // The quoted 'PY' marker stops the shell from expanding anything in the script, and the double
  // quotes around $(...) pass it to Python as one argument. The family keeps its spaces here: "My
  // Symbols" is stored as My-Symbols.ttf.
  return MakeMedia(name, "/usr/bin/python3 -c \"$(cat <<'PY'\n" + std::string(kMakeSymbolFont) + "PY\n)\" '" + source +
                             "' {out} '" + family + "'");
}

}  // namespace qva::test
