/*
 * Reads character-to-glyph subtables out of a font and builds new ones. CmapRecords lists the
 * encoding records, FontCmap_FindSubtable picks one, and its absolute offset is what the
 * CmapSubtable constructor takes. The constructor fixes the byte range, format and segment count
 * that Map and ForEach then rely on; their reads past that range give 0, which means no mapping.
 * The two builders turn ascending pairs into format 4 or 12 bytes and share no state with the
 * reader.
 */
#include "fonts/cmap_subtable.h"

#include <algorithm>

namespace qva::fonts {
namespace {

constexpr uint32_t kMaxCode = 0x10FFFF;

}  // namespace

CmapSubtable::CmapSubtable(FontBufferIo& font, uint32_t offset) {
  // A separate reader keeps failed reads here out of the caller's sticky error. On failure format_
  // stays 0xFFFF, so Map answers 0 and ForEach visits nothing.
  FontBufferIo probe(font.bytes());
  uint16_t format = probe.U16(offset);
  uint64_t length = format >= 8 ? probe.U32(offset + 4) : probe.U16(offset + 2);
  if (probe.error()) return;
  // A length past the buffer is cut to it: the reads below stay inside what is there.
  length = std::min<uint64_t>(length, font.size() - offset);
  bytes_ = font.bytes().subspan(offset, length);
  format_ = format;
  if (format_ == 4) {
    segments_ = U16(6) / 2;
    for (uint32_t i = 0; i < segments_; ++i)
      if (U16(14 + 2 * i) < U16(16 + 2 * segments_ + 2 * i)) error_ = SUBSET_ERR_BAD_CMAP;
  } else if (format_ == 12) {
    // The declared group count is capped by the bytes after the 16-byte header: 40 bytes hold (40
    // - 16) / 12 = 2 groups. Otherwise the search in Map would read missing groups as start 0 and
    // drift towards them.
    segments_ =
        static_cast<uint32_t>(std::min<uint64_t>(U32(12), (bytes_.size() - std::min<size_t>(16, bytes_.size())) / 12));
  }
}

uint32_t CmapSubtable::Format4Glyph(uint32_t segment, uint32_t code) const {
  uint32_t start = U16(16 + 2 * segments_ + 2 * segment);
  uint16_t delta = U16(16 + 4 * segments_ + 2 * segment);
  uint64_t range_offset_at = 16 + 6 * uint64_t{segments_} + 2 * segment;
  uint16_t range_offset = U16(range_offset_at);
  if (range_offset == 0) return static_cast<uint16_t>(code + delta);
  // The range offset counts from its own field, not from the start of the subtable, so the field's
  // position is part of the sum.
  uint64_t at = range_offset_at + range_offset + 2 * uint64_t{code - start};
  if (at + 2 > bytes_.size()) return 0;
  uint16_t glyph = U16(at);
  // A stored 0 means no glyph and must not have the delta added, which could turn it into a real
  // glyph.
  return glyph == 0 ? 0 : static_cast<uint16_t>(glyph + delta);
}

uint32_t CmapSubtable::Map(uint32_t code) const {
  switch (format_) {
    case 0: return code < 256 && 6 + code < bytes_.size() ? bytes_[6 + code] : 0;
    case 4: {
      // Segments are ordered by endCode: the first whose end is not below the code.
      uint32_t low = 0, high = segments_;
      while (low < high) {
        uint32_t middle = (low + high) / 2;
        if (U16(14 + 2 * middle) < code)
          low = middle + 1;
        else
          high = middle;
      }
      if (low == segments_ || code > 0xFFFF) return 0;
      uint32_t start = U16(16 + 2 * segments_ + 2 * low);
      if (code < start) return 0;
      uint32_t glyph = Format4Glyph(low, code);
      return glyph == 0xFFFF ? 0 : glyph;
    }
    case 6: {
      uint32_t first = U16(6), count = U16(8);
      return code >= first && code - first < count ? U16(10 + 2 * (code - first)) : 0;
    }
    case 12: {
      // Groups are ordered by startCharCode: the last whose start is not above the code.
      uint32_t low = 0, high = segments_;
      while (low < high) {
        uint32_t middle = (low + high) / 2;
        if (U32(16 + 12 * uint64_t{middle}) <= code)
          low = middle + 1;
        else
          high = middle;
      }
      // low is now the number of groups that start at or below the code; with 0 the index low - 1
      // would wrap.
      if (low == 0) return 0;
      uint64_t group = 16 + 12 * uint64_t{low - 1};
      uint32_t start = U32(group), end = U32(group + 4);
      if (code > end) return 0;
      uint64_t glyph = uint64_t{U32(group + 8)} + (code - start);
      return glyph > 0xFFFF ? 0 : static_cast<uint32_t>(glyph);
    }
    default: return 0;
  }
}

void CmapSubtable::ForEach(const std::function<bool(uint32_t code, uint32_t glyph)>& visit) const {
  switch (format_) {
    case 0:
      for (uint32_t code = 0; code < 256 && 6 + code < bytes_.size(); ++code)
        if (bytes_[6 + code] != 0 && !visit(code, bytes_[6 + code])) return;
      return;
    case 4: {
      uint32_t next = 0;
      for (uint32_t i = 0; i < segments_; ++i) {
        uint32_t start = U16(16 + 2 * segments_ + 2 * i), end = U16(14 + 2 * i);
        // Segments 0x20-0x7E followed by 0x70-0x90 end the walk, as 0x70 is below next = 0x7F.
        // This keeps the order ascending and visits a character at most once.
        if (start < next || end < start) return;
        for (uint32_t code = start; code <= end && code != 0xFFFF; ++code) {
          uint32_t glyph = Format4Glyph(i, code);
          if (glyph != 0 && glyph != 0xFFFF && !visit(code, glyph)) return;
        }
        next = end + 1;
      }
      return;
    }
    case 6: {
      uint32_t first = U16(6), count = U16(8);
      for (uint32_t i = 0; i < count && 10 + 2 * i + 2 <= bytes_.size(); ++i)
        if (uint32_t glyph = U16(10 + 2 * i); glyph != 0 && !visit(first + i, glyph)) return;
      return;
    }
    case 12: {
      uint64_t next = 0;
      for (uint32_t i = 0; i < segments_; ++i) {
        uint64_t group = 16 + 12 * uint64_t{i};
        // Cutting end to kMaxCode bounds the loop even for an end of 0xFFFFFFFF; a start above it
        // makes end < start and ends the walk.
        uint32_t start = U32(group), end = std::min(U32(group + 4), kMaxCode), glyph = U32(group + 8);
        if (start < next || end < start) return;
        for (uint64_t code = start; code <= end && glyph + (code - start) <= 0xFFFF; ++code)
          if (uint32_t g = static_cast<uint32_t>(glyph + (code - start)); g != 0 && !visit(uint32_t(code), g)) return;
        next = uint64_t{end} + 1;
      }
      return;
    }
    default: return;
  }
}

Bytes BuildCmapFormat4(const CodeGlyphs& pairs) {
  struct Segment {
    uint32_t start, end;
    uint16_t delta;
    std::vector<uint16_t> glyphs;  // empty for a delta segment
  };
  std::vector<Segment> segments;
  for (size_t i = 0; i < pairs.size();) {
    size_t j = i + 1;
    while (j < pairs.size() && pairs[j].first == pairs[j - 1].first + 1) ++j;
    bool rising = true;
    // A run of one character counts as rising and becomes a delta segment. Characters 0x41 to 0x43
    // with glyphs 3, 4, 9 are one run that does not rise, so all three glyphs are stored.
    for (size_t k = i + 1; k < j; ++k) rising &= pairs[k].second == pairs[k - 1].second + 1;
    Segment segment{pairs[i].first, pairs[j - 1].first, 0, {}};
    if (rising) {
      // The delta wraps modulo 65536: character 0x41 with glyph 3 gives 0xFFC2, and Format4Glyph
      // gets 0x41 + 0xFFC2 = 0x10003, cut to 3.
      segment.delta = static_cast<uint16_t>(pairs[i].second - pairs[i].first);
    } else {
      for (size_t k = i; k < j; ++k) segment.glyphs.push_back(static_cast<uint16_t>(pairs[k].second));
    }
    segments.push_back(std::move(segment));
    i = j;
  }
  // Delta 1 takes 0xFFFF to 0x10000, cut to glyph 0, so the closing segment maps nothing. Pairs
  // must stay below 0xFFFF to keep the segment ends ascending.
  segments.push_back({0xFFFF, 0xFFFF, 1, {}});
  const uint32_t count = static_cast<uint32_t>(segments.size());
  uint32_t array_entries = 0;
  for (const Segment& s : segments) array_entries += static_cast<uint32_t>(s.glyphs.size());
  Bytes table;
  uint16_t selector = BitLength16(count);
  uint16_t search_range = static_cast<uint16_t>(2u << selector);
  AppendBe<uint16_t>(table, 4);
  AppendBe<uint16_t>(table, static_cast<uint16_t>(std::min<uint32_t>(16 + 8 * count + 2 * array_entries, 0xFFFF)));
  AppendBe<uint16_t>(table, 0);
  AppendBe<uint16_t>(table, static_cast<uint16_t>(2 * count));
  AppendBe<uint16_t>(table, search_range);
  AppendBe<uint16_t>(table, selector);
  AppendBe<uint16_t>(table, static_cast<uint16_t>(2 * count - search_range));
  for (const Segment& s : segments) AppendBe<uint16_t>(table, static_cast<uint16_t>(s.end));
  AppendBe<uint16_t>(table, 0);
  for (const Segment& s : segments) AppendBe<uint16_t>(table, static_cast<uint16_t>(s.start));
  for (const Segment& s : segments) AppendBe<uint16_t>(table, s.delta);
  uint32_t before = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const Segment& s = segments[i];
    // The distance covers the count - i range offsets from this one on, then the glyphs of earlier
    // segments. For i = 1 of 3 with no glyphs before, it is 2 * (3 - 1 + 0) = 4 bytes.
    AppendBe<uint16_t>(table, s.glyphs.empty() ? 0 : static_cast<uint16_t>(2 * (count - i + before)));
    before += static_cast<uint32_t>(s.glyphs.size());
  }
  for (const Segment& s : segments)
    for (uint16_t glyph : s.glyphs) AppendBe<uint16_t>(table, glyph);
  return table;
}

Bytes BuildCmapFormat12(const CodeGlyphs& pairs) {
  Bytes groups;
  uint32_t count = 0;
  for (size_t i = 0; i < pairs.size();) {
    size_t j = i + 1;
    // Unlike in format 4, a jump in the glyphs ends the run: 0x41 to 0x43 with glyphs 3, 4, 9 give
    // the groups {0x41, 0x42, 3} and {0x43, 0x43, 9}.
    while (j < pairs.size() && pairs[j].first == pairs[j - 1].first + 1 && pairs[j].second == pairs[j - 1].second + 1)
      ++j;
    AppendBe<uint32_t>(groups, pairs[i].first);
    AppendBe<uint32_t>(groups, pairs[j - 1].first);
    AppendBe<uint32_t>(groups, pairs[i].second);
    ++count;
    i = j;
  }
  Bytes table;
  AppendBe<uint16_t>(table, 12);
  AppendBe<uint16_t>(table, 0);
  AppendBe<uint32_t>(table, 16 + static_cast<uint32_t>(groups.size()));
  AppendBe<uint32_t>(table, 0);
  AppendBe<uint32_t>(table, count);
  Append(table, groups);
  return table;
}

std::vector<CmapRecord> CmapRecords(FontBufferIo& font) {
  std::vector<CmapRecord> records;
  std::optional<TableEntry> cmap = font.Entry(Tag("cmap"));
  if (!cmap || cmap->length < 4) return records;
  FontBufferIo probe(font.bytes());
  uint16_t count = probe.U16(cmap->offset + 2);
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t at = cmap->offset + 4 + 8 * uint64_t{i};
    if (at + 8 > uint64_t{cmap->offset} + cmap->length) break;
    CmapRecord record{probe.U16(at), probe.U16(at + 2), cmap->offset + probe.U32(at + 4)};
    // The first bad record ends the list; the records before it are still returned.
    if (probe.error() || record.offset >= font.size()) break;
    records.push_back(record);
  }
  return records;
}

std::optional<CmapRecord> FontCmap_FindSubtable(FontBufferIo& font, uint16_t platform, uint16_t encoding) {
  std::vector<CmapRecord> records = CmapRecords(font);
  auto matches = [&](const CmapRecord& r, uint32_t wanted) {
    return r.platform == platform && (wanted == 0xFFFF || r.encoding == wanted);
  };
  // With records 3/1 and 3/10 in that order, a request for any encoding gets 3/10; without a 3/10
  // record the search below takes 3/1.
  if (encoding == 0xFFFF && platform == 3)
    if (auto full = std::ranges::find_if(records, [&](auto& r) { return matches(r, 10); }); full != records.end())
      return *full;
  auto found = std::ranges::find_if(records, [&](auto& r) { return matches(r, encoding); });
  if (found == records.end()) return std::nullopt;
  return *found;
}

}  // namespace qva::fonts
