// The TrueType subsetter and its compaction pass over an arbitrary font file. The first byte picks the subset
// format, the layout option and whether glyph ids or characters are kept; the rest is the font.
#include "fonts/font_subset.h"

#include <cstddef>
#include <cstdint>

#include "fonts/font_compact.h"

using namespace qva::fonts;
using qva::ByteView;

namespace {

// Characters of a typical subtitle line, a surrogate pair and a lone surrogate; read as glyph ids, small ids.
constexpr uint16_t kKeep[] = {u'H',   u'e',   u'l',   u'o',   u',',   u' ', u'w', u'r', u'd', u'!',
                              0x00E9, 0x4E2D, 0xD83D, 0xDE00, 0xDC00, 0,    1,    2,    3,    0xFFFF};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  const SubsetRequest request{.font = ByteView(data + 1, size - 1),
                              .format = choice % 3,
                              .language = (choice & 0x04) ? uint16_t(0x0409) : uint16_t(0),
                              .kind = (choice & 0x08) ? KeepListKind::kGlyphIds : KeepListKind::kCharacters,
                              .keep = kKeep,
                              .layout_option = (choice & 0x10) ? 0 : kRemoveLayoutTables};
  SubsetResult result;
  if (FontSubset_CreateSubset(request, result) != SUBSET_OK) return 0;
  // The font reduction compacts every format 0 subset.
  if (request.format == 0) (void)FontCompact_Run(result.font, result.keep_flags, result.glyph_count);
  return 0;
}
