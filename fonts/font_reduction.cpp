#include "fonts/font_reduction.h"

#include "fonts/font_buffer_io.h"
#include "fonts/font_compact.h"
#include "fonts/font_subset.h"

namespace qva::fonts {
namespace {

constexpr uint16_t kBitmapEmbeddingOnly = 0x0200;

// A font whose outlines may not be used and that has no embedded bitmaps would draw nothing.
bool DrawsNothing(ByteView font) {
  FontBufferIo io(font);
  std::optional<TableEntry> os2 = io.Entry(Tag("OS/2"));
  bool bitmap_only = os2 && os2->length >= 10 && (io.U16(os2->offset + 8) & kBitmapEmbeddingOnly);
  return bitmap_only && !(io.Has(Tag("EBLC")) && io.Has(Tag("EBDT")));
}

}  // namespace

Bytes ReduceFont(ByteView font, std::span<const uint32_t> characters) {
  if (DrawsNothing(font)) return {};
  std::vector<uint16_t> keep;
  for (uint32_t code : characters) {
    if (code < 0x10000) {
      keep.push_back(static_cast<uint16_t>(code));
    } else if (code <= 0x10FFFF) {
      keep.push_back(static_cast<uint16_t>(0xD800 + ((code - 0x10000) >> 10)));
      keep.push_back(static_cast<uint16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    }
  }
  // Language 0 keeps every name record: a style may name the font by a localised family name.
  SubsetRequest request{.font = font,
                        .format = 0,
                        .language = 0,
                        .platform = 3,
                        .encoding = 0xFFFF,
                        .kind = KeepListKind::kCharacters,
                        .keep = keep,
                        .layout_option = kRemoveLayoutTables};
  SubsetResult result;
  if (FontSubset_CreateSubset(request, result) != SUBSET_OK) return {};
  static_cast<void>(FontCompact_Run(result.font, result.keep_flags, result.glyph_count));
  return std::move(result.font);
}

}  // namespace qva::fonts
