// One character-to-glyph subtable of a cmap (formats 0, 4, 6 and 12): looking a character up, and walking every
// mapping in ascending character order. Reads are bounded by the subtable's own length.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "fonts/font_buffer_io.h"

namespace qva::fonts {

struct CmapRecord {
  uint16_t platform = 0;
  uint16_t encoding = 0;
  uint32_t offset = 0;  // absolute, inside the font buffer
};

class CmapSubtable {
 public:
  // The subtable at an absolute offset; its bytes are taken from `font` and must outlive this object.
  CmapSubtable(FontBufferIo& font, uint32_t offset);

  uint16_t format() const { return format_; }
  uint32_t length() const { return static_cast<uint32_t>(bytes_.size()); }
  // SUBSET_ERR_BAD_CMAP for a format 4 segment whose end lies below its start; other faults read as no mapping.
  FontSubsetError error() const { return error_; }

  // The glyph of a character, 0 when none.
  uint32_t Map(uint32_t code) const;
  // Every (character, glyph) with a glyph other than 0, in ascending character order; the walk stops where the
  // subtable's ranges stop ascending. `visit` returns false to stop.
  void ForEach(const std::function<bool(uint32_t code, uint32_t glyph)>& visit) const;

 private:
  uint16_t U16(uint64_t at) const { return at + 2 <= bytes_.size() ? LoadBe<uint16_t>(&bytes_[at]) : 0; }
  uint32_t U32(uint64_t at) const { return at + 4 <= bytes_.size() ? LoadBe<uint32_t>(&bytes_[at]) : 0; }
  uint32_t Format4Glyph(uint32_t segment, uint32_t code) const;

  ByteView bytes_;
  uint16_t format_ = 0xFFFF;
  uint32_t segments_ = 0;  // format 4 segments, format 12 groups
  FontSubsetError error_ = SUBSET_OK;
};

// (character, glyph) pairs in ascending character order.
using CodeGlyphs = std::vector<std::pair<uint32_t, uint32_t>>;

// A format 4 subtable for pairs below U+FFFF: runs of consecutive characters become segments, a run whose glyphs
// rise with the characters a delta segment, the others glyphIdArray segments; the 0xFFFF segment ends it.
Bytes BuildCmapFormat4(const CodeGlyphs& pairs);
// A format 12 subtable: groups where characters and glyphs both rise by one.
Bytes BuildCmapFormat12(const CodeGlyphs& pairs);

// The encoding records of the font's cmap.
std::vector<CmapRecord> CmapRecords(FontBufferIo& font);

// The first subtable for the platform and encoding, in record order; encoding 0xFFFF takes any, preferring the
// full-repertoire encoding 10 of platform 3 over the BMP-only encoding 1, so characters beyond U+FFFF keep their
// glyphs. The absolute offset, or nothing.
std::optional<CmapRecord> FontCmap_FindSubtable(FontBufferIo& font, uint16_t platform, uint16_t encoding);

}  // namespace qva::fonts
