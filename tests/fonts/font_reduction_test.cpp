// Reduced fonts judged by outside tools: ots-sanitize must accept them, and fontTools must find the source's
// outlines, advances and kern pairs for every requested character.
#include "fonts/font_reduction.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fonts/font_compact.h"
#include "fonts/font_subset.h"
#include "tests/support/files.h"
#include "tests/support/symbol_font.h"
#include "tests/support/tools.h"

namespace qva::fonts {
namespace {

using test::Shell;
using test::TempDir;
using test::TryShell;

constexpr char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kDejaVuExtraLight[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-ExtraLight.ttf";
constexpr char kLiberation[] = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";

// Prints one line per difference between the source and the subset for the characters given (hex, comma-separated).
constexpr char kCompareScript[] = R"(
import sys
from fontTools.ttLib import TTFont
src, sub = TTFont(sys.argv[1]), TTFont(sys.argv[2])
codes = [int(c, 16) for c in sys.argv[3].split(',')]
scmap, bcmap = src.getBestCmap(), sub.getBestCmap()
def outline(font, name):
    glyph = font['glyf'][name]
    coords, ends, flags = glyph.getCoordinates(font['glyf'])
    return list(coords), list(ends), [f & 1 for f in flags]
def kerning(font):
    pairs = {}
    if 'kern' in font:
        for table in font['kern'].kernTables:
            if getattr(table, 'format', None) == 0:
                pairs.update(table.kernTable)
    return pairs
skern, bkern = kerning(src), kerning(sub)
for code in codes:
    if code not in scmap:
        continue
    if code not in bcmap:
        print('U+%04X missing' % code); continue
    s, b = scmap[code], bcmap[code]
    if outline(src, s) != outline(sub, b): print('U+%04X outline differs' % code)
    if src['hmtx'][s][0] != sub['hmtx'][b][0]: print('U+%04X advance differs' % code)
for left in codes:
    for right in codes:
        if left in scmap and right in scmap:
            want = skern.get((scmap[left], scmap[right]))
            got = bkern.get((bcmap.get(left), bcmap.get(right)))
            if want != got: print('kern U+%04X U+%04X: %s != %s' % (left, right, want, got))
print('checked', len(codes))
)";

std::string HexList(const std::vector<uint32_t>& codes) {
  std::string list;
  for (uint32_t code : codes) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%X", list.empty() ? "" : ",", code);
    list += text;
  }
  return list;
}

std::vector<uint32_t> Codes(std::u32string_view text) { return {text.begin(), text.end()}; }

struct FontCase {
  const char* path;
  std::u32string text;
};

TEST(FontReduction, SubsetsKeepOutlinesAdvancesAndKerningAndPassTheSanitizer) {
  const std::u32string latin =
      U"Hello, World! AVATAR To Wa fi ff \u00e9\u00e0\u00f1\u00fc\u00c7 \u00c5ngstr\u00f6m 0123";
  const FontCase cases[] = {
      {kDejaVu, latin + U"\u0416\u03a9\U0001F600"},
      {kDejaVuExtraLight, latin + U"\u0416\u03a9"},
      {kLiberation, latin},
  };
  TempDir dir;
  const std::string script = dir.Write("compare.py", kCompareScript);
  for (const FontCase& c : cases) {
    SCOPED_TRACE(c.path);
    Bytes source = test::ReadFile(c.path);
    std::vector<uint32_t> codes = Codes(c.text);
    Bytes reduced = ReduceFont(source, codes);
    ASSERT_FALSE(reduced.empty());
    EXPECT_LT(reduced.size(), source.size() / 4);
    const std::string path = dir.Write("reduced.ttf", reduced);
    EXPECT_EQ(TryShell("ots-sanitize " + path + " " + dir.Path("ots.ttf") + " 2>&1").exit_code, 0)
        << TryShell("ots-sanitize " + path + " 2>&1").output;
    std::string report = Shell("/usr/bin/python3 " + script + " " + c.path + " " + path + " " + HexList(codes));
    EXPECT_EQ(report, "checked " + std::to_string(codes.size()) + "\n");
  }
}

// Prints the subset's cmap records, then one line per difference between the source's glyph for each code (hex,
// comma-separated) in its (3,0) subtable and the subset's.
constexpr char kCompareSymbolScript[] = R"(
import sys
from fontTools.ttLib import TTFont
src, sub = TTFont(sys.argv[1]), TTFont(sys.argv[2])
print(' '.join('%d,%d,%d' % (t.platformID, t.platEncID, t.format) for t in sub['cmap'].tables))
scmap, symbol = src['cmap'].getcmap(3, 0).cmap, sub['cmap'].getcmap(3, 0)
bcmap = symbol.cmap if symbol else {}
for code in [int(c, 16) for c in sys.argv[3].split(',')]:
    s, b = scmap[code], bcmap.get(code)
    if b is None:
        print('U+%04X missing' % code); continue
    if src['glyf'][s].getCoordinates(src['glyf'])[0] != sub['glyf'][b].getCoordinates(sub['glyf'])[0]:
        print('U+%04X outline differs' % code)
print('mac', ' '.join('%X' % c for c in sorted(sub['cmap'].getcmap(1, 0).cmap)))
)";

// A symbol font's text is asked for by its ASCII codes and found from U+F000 on; the subset keeps the (3,0)
// encoding of that map, which tells a renderer to look there.
TEST(FontReduction, ASymbolFontKeepsItsSymbolCharacterMap) {
  TempDir dir;
  const std::string source = test::SymbolFont(kDejaVu, "Qva Symbol");
  Bytes reduced = ReduceFont(test::ReadFile(source), Codes(U"Hello"));
  ASSERT_FALSE(reduced.empty());
  const std::string path = dir.Write("reduced.ttf", reduced);
  EXPECT_EQ(TryShell("ots-sanitize " + path + " " + dir.Path("ots.ttf") + " 2>&1").exit_code, 0)
      << TryShell("ots-sanitize " + path + " 2>&1").output;
  const std::string script = dir.Write("compare.py", kCompareSymbolScript);
  EXPECT_EQ(Shell("/usr/bin/python3 " + script + " " + source + " " + path + " " +
                  HexList(Codes(U"\uF048\uF065\uF06C\uF06F"))),
            "1,0,0 3,0,4\nmac 48 65 6C 6F\n");
}

}  // namespace
}  // namespace qva::fonts
