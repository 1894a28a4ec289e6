// The subsetter's steps for the tables that follow the glyphs: glyf and loca, the maxp statistics, horizontal and
// vertical metrics, hdmx, LTSH, VDMX and kern. In format 0 glyph ids stay where they are and the entries of dropped
// glyphs are emptied; in formats 1 and 2 the entries are packed to the kept glyphs in ascending order.
#include <algorithm>
#include <numeric>

#include "fonts/source_font.h"
#include "fonts/subset_job.h"

namespace qva::fonts {
namespace {

// Rewrites the tables that depend on which glyphs are kept. Most steps copy their source table
// into the output and edit it there, while glyf, loca and a reduced VDMX are composed from the
// source. The order of the steps matters: the maxp statistics come from the glyf and loca already
// in the output, and the metrics and hdmx steps read the glyph count from the output's maxp. In
// the metrics, hdmx and LTSH steps a `delta_count` of 0 selects edits that leave the ids alone,
// and any other value packs the entries of the kept glyphs.
constexpr uint32_t kShortLocaLimit = 0x1FFFD;  // below this total glyf length loca is written short
constexpr uint32_t kMetricsCountOffset = 34;   // numberOfHMetrics in hhea, numOfLongVerMetrics in vhea
constexpr uint32_t kMaxpVersion1Size = 32;

// The maxp statistics of one glyph and everything it is made of.
struct GlyphStats {
  // The sums include nested components and are 32 bits wide; they are cut to 16 bits when they
  // enter a maximum.
  uint32_t points = 0;
  uint32_t contours = 0;
  uint32_t depth = 0;  // 0 for a simple glyph
};

// Keeps running maxima over the glyphs passed to Add. Simple and composite glyphs feed separate
// maxima for points and contours, while instructions, elements and depth are also taken from
// nested components.
class StatsWalker {
 public:
  StatsWalker(FontBufferIo& out, const GlyphOutlines& outlines) : out_(out), outlines_(outlines) {}

  uint16_t max_points = 0, max_contours = 0, max_composite_points = 0, max_composite_contours = 0;
  uint16_t max_instructions = 0, max_elements = 0, max_depth = 0;

  FontSubsetError Add(uint32_t glyph) {
    ByteView bytes = outlines_.Glyph(out_, glyph);
    // A dropped glyph has no bytes in the output and adds nothing to the statistics.
    if (bytes.empty()) return SUBSET_OK;
    GlyphStats stats;
    std::vector<uint32_t> path;
    if (FontSubsetError e = Walk(glyph, path, stats, true)) return e;
    return SUBSET_OK;
  }

 private:
  static uint16_t Clamp(uint32_t value) { return static_cast<uint16_t>(std::min<uint32_t>(value, 0xFFFF)); }

  // `path` lists the composites that are open between the top glyph and this one. `top` is false
  // for components, whose points and contours count towards their parent here and reach the maxima
  // of their own when Add is called for them.
  FontSubsetError Walk(uint32_t glyph, std::vector<uint32_t>& path, GlyphStats& stats, bool top) {
    ByteView bytes = outlines_.Glyph(out_, glyph);
    if (bytes.empty()) return SUBSET_OK;
    if (bytes.size() < kGlyphHeaderSize) return SUBSET_ERR_BAD_GLYF;
    int16_t contours = static_cast<int16_t>(LoadBe<uint16_t>(bytes.data()));
    if (contours >= 0) {
      // The instruction length follows the array of contour end points, whose last entry is the
      // highest point index. With two contours ending at points 3 and 9, the array covers bytes 10
      // to 13, the length sits at 14, and the glyph has 9 + 1 = 10 points.
      size_t instructions_at = kGlyphHeaderSize + 2 * size_t(contours);
      if (instructions_at + 2 > bytes.size()) return SUBSET_ERR_BAD_GLYF;
      stats.points += contours == 0 ? 0 : LoadBe<uint16_t>(&bytes[instructions_at - 2]) + 1u;
      stats.contours += uint32_t(contours);
      if (top) {
        max_points = std::max(max_points, Clamp(stats.points));
        max_contours = std::max(max_contours, Clamp(stats.contours));
      }
      max_instructions = std::max(max_instructions, LoadBe<uint16_t>(&bytes[instructions_at]));
      return SUBSET_OK;
    }
    if (contours != -1) return SUBSET_ERR_BAD_GLYF;
    // A glyph that is already open contains itself, and without this test the recursion would not
    // end.
    if (std::ranges::find(path, glyph) != path.end() || path.size() > 0xFFFF) return SUBSET_ERR_BAD_MAXP;
    path.push_back(glyph);
    uint32_t elements = 0, deepest = 0;
    size_t end = kGlyphHeaderSize;
    uint16_t last_flags = 0;
    FontSubsetError error = SUBSET_OK;
    // `at` is the position of the component's glyph index; its flags are the two bytes before it.
    bool readable = ForEachComponent(bytes, [&](size_t at, uint16_t component) {
      ++elements;
      last_flags = LoadBe<uint16_t>(&bytes[at - 2]);
      // Follows the component's arguments and transform to find where its record ends. Word
      // arguments and a single scale give at + 2 + 4 + 2, and after the last component `end` is
      // where instructions would begin.
      end = at + 2 + ((last_flags & kArg1And2AreWords) ? 4 : 2) +
            ((last_flags & kWeHaveAScale)         ? 2
             : (last_flags & kWeHaveAnXAndYScale) ? 4
             : (last_flags & kWeHaveATwoByTwo)    ? 8
                                                  : 0);
      // The callback gives the iteration no result to stop on, so this test keeps the first error
      // from being replaced by a later component's outcome.
      if (error) return;
      GlyphStats inner;
      error = Walk(component, path, inner, false);
      stats.points += inner.points;
      stats.contours += inner.contours;
      deepest = std::max(deepest, inner.depth);
    });
    // Leaving the path again allows the same component to appear several times side by side; just
    // nesting inside itself is refused.
    path.pop_back();
    if (error) return error;
    if (!readable) return SUBSET_ERR_BAD_GLYF;
    // A composite of simple glyphs has depth 1, and one that uses such a composite has depth 2.
    stats.depth = deepest + 1;
    // Instructions come once, behind the last component, so the flags and the end of that
    // component decide.
    if ((last_flags & kWeHaveInstructions) && end + 2 <= bytes.size())
      max_instructions = std::max(max_instructions, LoadBe<uint16_t>(&bytes[end]));
    max_elements = std::max(max_elements, Clamp(elements));
    max_depth = std::max(max_depth, Clamp(stats.depth));
    if (top) {
      max_composite_points = std::max(max_composite_points, Clamp(stats.points));
      max_composite_contours = std::max(max_composite_contours, Clamp(stats.contours));
    }
    return SUBSET_OK;
  }

  FontBufferIo& out_;
  const GlyphOutlines& outlines_;
};

uint32_t Gcd(uint32_t a, uint32_t b) { return std::gcd(a, b); }

}  // namespace

// Takes outlines from the source and gives loca an entry for each source glyph, so ids keep their
// meaning. `checksum_adjustment` returns the value that head had before it is cleared.
FontSubsetError FontSubset_RewriteGlyfLoca(SubsetJob& job, bool bitmap_only, uint32_t& checksum_adjustment) {
  FontBufferIo& out = job.out;
  GlyphOutlines source;
  if (FontSubsetError e = ReadGlyphOutlines(job.source, source); e == SUBSET_ERR_BAD_LOCA)
    return e;
  else if (e == SUBSET_ERR_NO_GLYF)
    return SUBSET_ERR_NO_GLYF;
  else if (e)
    return e;
  if (!job.Out(Tag("head")))
    if (FontSubsetError e = job.Copy(Tag("head"))) return e;
  // Both tables need a directory entry in the output beforehand, as SetEntry fills in their length
  // and offset after the data is written.
  if (!out.FindEntry(Tag("glyf"))) return SUBSET_ERR_NO_GLYF;
  if (!out.FindEntry(Tag("loca"))) return SUBSET_ERR_NO_LOCA;
  uint32_t glyf_at = PadTo4(out, job.position);
  uint32_t running = 0;
  std::vector<uint32_t> loca(size_t{source.num_glyphs} + 1);
  for (uint32_t g = 0; g < source.num_glyphs; ++g) {
    loca[g] = running;
    // Glyph 0 is written in each case, even for a bitmap-only subset. A skipped glyph gets the
    // same offset as its successor, which is how loca marks an empty outline.
    if (g != 0 && (bitmap_only || !job.Kept(g))) continue;
    ByteView glyph = source.Glyph(job.source, g);
    out.PutBytes(glyf_at + running, glyph);
    running += static_cast<uint32_t>(glyph.size());
    // Short loca stores half of each offset, so offsets have to be even. Glyph 0 with 25 bytes,
    // glyph 1 dropped and glyph 2 with 40 bytes give 0, 26, 26, 66, stored as 0, 13, 13, 33.
    if (running % 2 != 0) out.PutU8(glyf_at + running++, 0);
  }
  // The closing entry gives the last glyph its end.
  loca[source.num_glyphs] = running;
  if (FontSubsetError e = job.source.TakeError()) return e;
  SetEntry(out, Tag("glyf"), running, glyf_at);
  // The largest even length below the limit is 131068, whose half, 65534, still fits in 16 bits.
  bool short_loca = running < kShortLocaLimit;
  uint32_t loca_at = Align4(uint64_t{glyf_at} + running);
  PadTo4(out, glyf_at + running);
  for (size_t i = 0; i < loca.size(); ++i) {
    if (short_loca)
      out.PutU16(loca_at + 2 * i, static_cast<uint16_t>(loca[i] / 2));
    else
      out.PutU32(loca_at + 4 * i, loca[i]);
  }
  uint32_t loca_length = static_cast<uint32_t>(loca.size() * (short_loca ? 2 : 4));
  SetEntry(out, Tag("loca"), loca_length, loca_at);
  job.position = loca_at + loca_length;
  std::optional<TableEntry> head = job.Out(Tag("head"));
  if (!head) return SUBSET_ERR_NO_HEAD;
  checksum_adjustment = out.U32(head->offset + 8);
  // The checksum of the whole font is defined with this field at 0. The loca format at byte 50
  // must match the width that was chosen above, or each offset would be misread.
  out.PutU32(head->offset + 8, 0);
  out.PutU16(head->offset + 50, short_loca ? 0 : 1);
  UpdateEntry(out, Tag("head"), head->length);
  return out.TakeError();
}

// Has to run after the glyf and loca step, because the statistics are measured on the outlines in
// the output. The glyph count at byte 4 is left as it is.
FontSubsetError FontSubset_RewriteMaxp(SubsetJob& job) {
  FontBufferIo& out = job.out;
  if (!job.Out(Tag("maxp")))
    if (job.Copy(Tag("maxp")) != SUBSET_OK) return SUBSET_ERR_NO_MAXP;
  std::optional<TableEntry> maxp = job.Out(Tag("maxp"));
  if (!maxp || maxp->length < 6) return SUBSET_ERR_GENERIC;
  if (job.glyph_count == 0) return SUBSET_ERR_NO_GLYPHS;
  // Version 0.5 (outlines in CFF) has no statistics.
  if (maxp->length < kMaxpVersion1Size || out.U32(maxp->offset) != 0x00010000) return out.TakeError();
  GlyphOutlines outlines;
  if (FontSubsetError e = ReadGlyphOutlines(out, outlines)) return e;
  StatsWalker stats(out, outlines);
  for (uint32_t g = 0; g < outlines.num_glyphs; ++g)
    if (FontSubsetError e = stats.Add(g)) return e;
  uint16_t instructions = stats.max_instructions;
  // The size of these two programs counts towards the instruction maximum too, provided that they
  // are in the output by now.
  for (uint32_t tag : {Tag("prep"), Tag("fpgm")})
    if (std::optional<TableEntry> table = job.Out(tag))
      instructions = std::max<uint16_t>(instructions, static_cast<uint16_t>(std::min<uint32_t>(table->length, 0xFFFF)));
  uint64_t at = maxp->offset;
  out.PutU16(at + 6, stats.max_points);
  out.PutU16(at + 8, stats.max_contours);
  out.PutU16(at + 10, stats.max_composite_points);
  out.PutU16(at + 12, stats.max_composite_contours);
  out.PutU16(at + 26, instructions);
  out.PutU16(at + 28, stats.max_elements);
  out.PutU16(at + 30, stats.max_depth);
  UpdateEntry(out, Tag("maxp"), maxp->length);
  return out.TakeError();
}

// Handles hhea with hmtx or vhea with vmtx. The header goes to the output first, because its count
// of long records is needed to read the metrics and is patched at the end.
FontSubsetError FontSubset_RewriteMetrics(SubsetJob& job, bool vertical) {
  FontBufferIo& out = job.out;
  FontBufferIo& source = job.source;
  const uint32_t header_tag = vertical ? Tag("vhea") : Tag("hhea");
  const uint32_t table_tag = vertical ? Tag("vmtx") : Tag("hmtx");
  if (vertical) {
    // Without vhea the number of long records is unknown and vmtx cannot be read, so it is
    // deleted.
    if (source.Has(Tag("vmtx")) && !source.Has(Tag("vhea"))) {
      MarkDeleted(out, Tag("vmtx"));
      return SUBSET_OK;
    }
    if (!job.Out(header_tag)) {
      if (!source.Has(header_tag)) return SUBSET_OK;
      if (FontSubsetError e = job.Copy(header_tag)) return e;
      if (!job.Out(header_tag)) return SUBSET_ERR_NO_VHEA;
    }
  } else if (!job.Out(header_tag)) {
    if (job.Copy(header_tag) != SUBSET_OK) return SUBSET_ERR_BAD_HHEA;
    if (!job.Out(header_tag)) return SUBSET_ERR_NO_HHEA;
  }
  std::optional<TableEntry> header = job.Out(header_tag);
  if (FontSubsetError e = job.Copy(table_tag)) return e == SUBSET_ERR_BAD_FORMAT ? SUBSET_ERR_NO_METRICS : e;
  std::optional<TableEntry> table = job.Out(table_tag);
  if (!table) return SUBSET_ERR_NO_METRICS;
  // Metrics cover maxp.numGlyphs; glyph ids beyond it (bitmap-only ids) have none.
  std::optional<TableEntry> maxp = job.Out(Tag("maxp"));
  uint32_t glyphs = maxp ? std::min<uint32_t>(out.U16(maxp->offset + 4), job.glyph_count) : job.glyph_count;
  uint32_t long_count = out.U16(header->offset + kMetricsCountOffset);
  if (long_count == 0 || long_count > glyphs) return SUBSET_ERR_BAD_METRICS_HEADER;
  // Long records take 4 bytes, and each glyph behind them has a 2-byte bearing. For 100 glyphs
  // with 60 long records the table needs 240 + 80 = 320 bytes.
  if (uint64_t{long_count} * 4 + uint64_t{glyphs - long_count} * 2 > table->length) return SUBSET_ERR_NO_METRICS;
  const uint64_t at = table->offset;
  // Inside a long record the bearing follows the 2-byte advance; behind the long records the
  // bearings stand alone.
  auto bearing_at = [&](uint32_t g) {
    return g < long_count ? at + 4 * uint64_t{g} + 2 : at + 4 * uint64_t{long_count} + 2 * uint64_t{g - long_count};
  };

  if (job.delta_count == 0) {
    // One long record beyond the largest kept glyph is wanted. It is zeroed, and the glyphs after
    // it inherit its advance of 0.
    uint32_t wanted = job.selection.largest + 2;
    // Past this test the new count cannot exceed the old one, so the table can be edited where it
    // lies. With 100 long records for 100 glyphs and a largest kept glyph of 40, the count becomes
    // 42 and the length falls from 400 to 168 + 116 = 284.
    if (long_count != glyphs && long_count < wanted) return SUBSET_ERR_WOULD_GROW;
    uint32_t new_count = std::min(wanted, glyphs);
    for (uint32_t g = 0; g < new_count; ++g)
      if (!job.Kept(g)) out.PutU32(at + 4 * uint64_t{g}, 0);
    // All glyphs from here on lie above the largest kept one, so their bearings are cleared
    // without asking the selection.
    for (uint32_t g = new_count; g < glyphs; ++g)
      out.PutU16(at + 4 * uint64_t{new_count} + 2 * uint64_t{g - new_count}, 0);
    uint32_t length = 4 * new_count + 2 * (glyphs - new_count);
    if (new_count != long_count) {
      out.PutU16(header->offset + kMetricsCountOffset, static_cast<uint16_t>(new_count));
      UpdateEntry(out, header_tag, header->length);
    }
    UpdateEntry(out, table_tag, length);
    return out.TakeError();
  }

  // The entries are collected before anything is written, because the packed table goes over the
  // bytes that they are read from.
  std::vector<std::pair<uint16_t, uint16_t>> pairs;  // advance, bearing
  uint32_t new_count = 0;
  // Glyphs behind the long records share the advance of the last one.
  uint16_t last_advance = out.U16(at + 4 * uint64_t{long_count - 1});
  for (uint32_t g = 0; g < glyphs && pairs.size() < job.delta_count; ++g) {
    if (!job.Kept(g)) continue;
    uint16_t advance = g < long_count ? out.U16(at + 4 * uint64_t{g}) : last_advance;
    pairs.emplace_back(advance, out.U16(bearing_at(g)));
    // `new_count` counts the long records of the packed table. With three long records and 0, 2
    // and 4 kept, glyphs 0 and 2 keep theirs and 4 stores its bearing alone, inheriting the
    // advance of 2. Had record 2 been dropped, glyph 4 would need a long record to carry that
    // advance.
    if (g < long_count)
      ++new_count;
    else if (new_count == pairs.size() - 1 && !job.Kept(long_count - 1))
      ++new_count;
  }
  // Fails when the glyph count covers fewer kept glyphs than `delta_count` promises.
  if (pairs.size() != job.delta_count) return SUBSET_ERR_GENERIC;
  new_count = std::max<uint32_t>(1, std::min<uint32_t>(new_count, static_cast<uint32_t>(pairs.size())));
  for (uint32_t i = 0; i < pairs.size(); ++i) {
    if (i < new_count) {
      out.PutU16(at + 4 * uint64_t{i}, pairs[i].first);
      out.PutU16(at + 4 * uint64_t{i} + 2, pairs[i].second);
    } else {
      out.PutU16(at + 4 * uint64_t{new_count} + 2 * uint64_t{i - new_count}, pairs[i].second);
    }
  }
  out.PutU16(header->offset + kMetricsCountOffset, static_cast<uint16_t>(new_count));
  UpdateEntry(out, header_tag, header->length);
  UpdateEntry(out, table_tag, 4 * new_count + 2 * (static_cast<uint32_t>(pairs.size()) - new_count));
  return out.TakeError();
}

FontSubsetError FontSubset_RewriteHdmx(SubsetJob& job) {
  FontBufferIo& out = job.out;
  if (!job.source.Has(Tag("hdmx"))) return SUBSET_OK;
  if (FontSubsetError e = job.Copy(Tag("hdmx"))) return e;
  std::optional<TableEntry> hdmx = job.Out(Tag("hdmx"));
  if (!hdmx || hdmx->length < 8) return SUBSET_ERR_GENERIC;
  const uint64_t at = hdmx->offset;
  uint16_t records = out.U16(at + 2);
  uint32_t record_size = out.U32(at + 4);
  std::optional<TableEntry> maxp = job.Out(Tag("maxp"));
  uint32_t glyphs = maxp ? std::min<uint32_t>(out.U16(maxp->offset + 4), job.glyph_count) : job.glyph_count;
  // A device record holds the pixel size, the widest advance and one byte per glyph, so it must
  // have at least 2 + `glyphs` bytes.
  if (uint64_t{records} * record_size + 8 > hdmx->length || (records != 0 && record_size < 2 + glyphs))
    return SUBSET_ERR_GENERIC;
  if (job.delta_count == 0) {
    for (uint32_t r = 0; r < records; ++r) {
      uint64_t record = at + 8 + uint64_t{r} * record_size;
      uint8_t widest = 0;
      for (uint32_t g = 0; g < glyphs; ++g) {
        // The stored maximum has to follow the kept glyphs, so it is worked out again while the
        // other widths are cleared.
        if (job.Kept(g))
          widest = std::max(widest, out.U8(record + 2 + g));
        else
          out.PutU8(record + 2 + g, 0);
      }
      if (widest != out.U8(record + 1)) out.PutU8(record + 1, widest);
    }
    UpdateEntry(out, Tag("hdmx"), hdmx->length);
    return out.TakeError();
  }
  // Records are padded to four bytes: five kept glyphs need 7 bytes and take 8. The resize below
  // fills the padding with zeros.
  uint32_t new_size = Align4(2 + job.delta_count);
  Bytes rebuilt;
  for (uint32_t r = 0; r < records; ++r) {
    uint64_t record = at + 8 + uint64_t{r} * record_size;
    size_t start = rebuilt.size();
    rebuilt.resize(start + new_size);
    rebuilt[start] = out.U8(record);
    uint32_t n = 0;
    uint8_t widest = 0;
    for (uint32_t g = 0; g < glyphs && n < job.delta_count; ++g) {
      if (!job.Kept(g)) continue;
      uint8_t width = out.U8(record + 2 + g);
      widest = std::max(widest, width);
      rebuilt[start + 2 + n++] = width;
    }
    rebuilt[start + 1] = widest;
  }
  // The version and the record count in the 8-byte header stay; the record size is the one header
  // field that packing changes.
  out.PutU32(at + 4, new_size);
  out.PutBytes(at + 8, rebuilt);
  UpdateEntry(out, Tag("hdmx"), 8 + static_cast<uint32_t>(rebuilt.size()));
  // The packed table ends earlier than the copy, so the next table may start right behind it.
  job.position = static_cast<uint32_t>(at + 8 + rebuilt.size());
  return out.TakeError();
}

FontSubsetError FontSubset_RewriteLtsh(SubsetJob& job) {
  FontBufferIo& out = job.out;
  if (!job.source.Has(Tag("LTSH"))) return SUBSET_OK;
  if (FontSubsetError e = job.Copy(Tag("LTSH"))) return e;
  std::optional<TableEntry> ltsh = job.Out(Tag("LTSH"));
  if (!ltsh || ltsh->length < 4) return SUBSET_ERR_GENERIC;
  const uint64_t at = ltsh->offset;
  // Trusts neither count alone: the number of entries is limited by the table's own count, the
  // font's glyphs and the bytes that are there.
  uint32_t entries = std::min<uint32_t>({out.U16(at + 2), job.glyph_count, ltsh->length - 4});
  if (job.delta_count == 0) {
    for (uint32_t g = 0; g < entries; ++g)
      if (!job.Kept(g)) out.PutU8(at + 4 + g, 0);
    UpdateEntry(out, Tag("LTSH"), ltsh->length);
    return out.TakeError();
  }
  uint32_t n = 0;
  // `n` never runs ahead of `g`, so packing towards the front reads each entry before it can be
  // overwritten.
  for (uint32_t g = 0; g < entries && n < job.delta_count; ++g)
    if (job.Kept(g)) out.PutU8(at + 4 + n++, out.U8(at + 4 + g));
  out.PutU16(at + 2, static_cast<uint16_t>(job.delta_count));
  UpdateEntry(out, Tag("LTSH"), 4 + job.delta_count);
  for (uint32_t i = n; i < job.delta_count; ++i) out.PutU8(at + 4 + i, 0);
  job.position = static_cast<uint32_t>(at + 4 + job.delta_count);
  return out.TakeError();
}

// Reads the source directly and composes a smaller table if some aspect ratios can go. The ratios
// 1:1 and 4:3 are told apart after reduction, and the height groups that are still named move
// along with their ratios.
FontSubsetError FontSubset_RewriteVdmx(SubsetJob& job) {
  FontBufferIo& out = job.out;
  FontBufferIo& source = job.source;
  if (job.format == 2) {
    MarkDeleted(out, Tag("VDMX"));
    return SUBSET_OK;
  }
  std::optional<TableEntry> vdmx = source.Entry(Tag("VDMX"));
  if (!vdmx || !source.FindEntry(Tag("VDMX"))) return SUBSET_OK;
  const uint64_t at = vdmx->offset;
  if (vdmx->length < 6 || source.U16(at + 4) == 0) {
    MarkDeleted(out, Tag("VDMX"));
    return SUBSET_OK;
  }
  uint16_t ratios = source.U16(at + 4);
  // Each ratio takes 4 bytes for its record and 2 for its group offset, hence 6 per ratio behind
  // the 6-byte header.
  if (6 + 6 * uint64_t{ratios} > vdmx->length) return SUBSET_ERR_BAD_VDMX;
  std::vector<uint16_t> kept;
  bool have_one_to_one = false;
  for (uint16_t r = 0; r < ratios; ++r) {
    uint64_t record = at + 6 + 4 * uint64_t{r};
    uint32_t x = source.U8(record + 1), y = source.U8(record + 2);
    uint32_t divisor = Gcd(x, y);
    // Reduces a ratio such as 8:6 to 4:3. For 0:0 the divisor is 0, and the test avoids dividing
    // by it.
    if (divisor > 1) x /= divisor, y /= divisor;
    // 0:0 matches any device and ends the search, so later ratios do not matter. It is kept unless
    // a 1:1 ratio came before it. For the ratios 1:1, 8:6 and 0:0, just the first one stays.
    if (x == 0 && y == 0) {
      if (!have_one_to_one) kept.push_back(r);
      break;
    }
    if (x == 1 && y == 1) {
      if (!have_one_to_one) kept.push_back(r);
      have_one_to_one = true;
    } else if (!(x == 4 && y == 3)) {
      kept.push_back(r);
    }
  }
  // If no ratio would go, or none would stay, the whole table is copied as it is.
  if (kept.size() == ratios || kept.empty()) return job.Copy(Tag("VDMX"));
  uint64_t offsets_at = at + 6 + 4 * uint64_t{ratios};
  Bytes table(6);
  StoreBe<uint16_t>(&table[0], source.U16(at));
  StoreBe<uint16_t>(&table[4], static_cast<uint16_t>(kept.size()));
  for (uint16_t r : kept) Append(table, source.View(at + 6 + 4 * uint64_t{r}, 4));
  size_t offsets_pos = table.size();
  table.resize(table.size() + 2 * kept.size());
  std::vector<std::pair<uint16_t, uint16_t>> written;  // source group offset, new offset
  for (size_t i = 0; i < kept.size(); ++i) {
    uint16_t group_offset = source.U16(offsets_at + 2 * kept[i]);
    // Several ratios may name the same group. It is copied once, and later ratios reuse its new
    // offset.
    auto same = std::ranges::find(written, group_offset, &std::pair<uint16_t, uint16_t>::first);
    uint32_t new_offset;
    if (same != written.end()) {
      new_offset = same->second;
    } else {
      // Offsets count from the start of the table. With one ratio kept, the first group lands at 6
      // + 4 + 2 = 12.
      new_offset = static_cast<uint32_t>(table.size());
      uint64_t group = at + group_offset;
      uint16_t recs = source.U16(group);
      // A group has a 4-byte header and 6 bytes per record, so ten records take 64 bytes.
      uint64_t group_size = 4 + 6 * uint64_t{recs};
      if (group + group_size > uint64_t{vdmx->offset} + vdmx->length || new_offset > 0xFFFF) return SUBSET_ERR_BAD_VDMX;
      Append(table, source.View(group, group_size));
      written.emplace_back(group_offset, static_cast<uint16_t>(new_offset));
    }
    StoreBe<uint16_t>(&table[offsets_pos + 2 * i], static_cast<uint16_t>(new_offset));
  }
  // The header counts distinct groups, not ratios, so it can be filled in only after the loop.
  StoreBe<uint16_t>(&table[2], static_cast<uint16_t>(written.size()));
  // Read errors are reported before the output is touched.
  if (FontSubsetError e = source.TakeError()) return e;
  uint32_t table_at = PadTo4(out, job.position);
  out.PutBytes(table_at, table);
  SetEntry(out, Tag("VDMX"), static_cast<uint32_t>(table.size()), table_at);
  job.position = table_at + static_cast<uint32_t>(table.size());
  return out.TakeError();
}

FontSubsetError FontSubset_RewriteKern(SubsetJob& job) {
  FontBufferIo& out = job.out;
  if (job.format == 2) {
    MarkDeleted(out, Tag("kern"));
    return SUBSET_OK;
  }
  if (!job.source.Has(Tag("kern"))) return SUBSET_OK;
  if (FontSubsetError e = job.Copy(Tag("kern"))) return e;
  // Format 1 keeps the whole kerning table, pairs of dropped glyphs included.
  if (job.format == 1) return SUBSET_OK;
  std::optional<TableEntry> kern = job.Out(Tag("kern"));
  const uint64_t at = kern->offset, end = at + kern->length;
  // Only the version 0 layout is understood; the version 1.0 layout stays as it is.
  if (kern->length < 4 || out.U16(at) != 0) return out.TakeError();
  uint16_t tables = out.U16(at + 2);
  // Both cursors run over the same bytes. `write` never passes `read`, so what is moved to the
  // front does not cover data still to be read.
  uint64_t read = at + 4, write = at + 4;
  uint16_t written = 0;
  for (uint16_t t = 0; t < tables && read + 6 <= end; ++t) {
    uint16_t length = out.U16(read + 2), coverage = out.U16(read + 4);
    // The subtable format is the high byte of coverage.
    if ((coverage >> 8) == 0) {
      uint16_t pairs = out.U16(read + 6);
      // The size comes from the pair count, not from the 16-bit length field, which ends at 10920
      // pairs: 14 + 6 * 10920 = 65534.
      uint64_t size = 14 + 6 * uint64_t{pairs};
      // A subtable that runs past the end stops the loop, and those handled before it stay.
      if (read + size > end) break;
      uint16_t kept = 0;
      for (uint32_t p = 0; p < pairs; ++p) {
        uint64_t pair = read + 14 + 6 * uint64_t{p};
        // A pair is of use only if both of its glyphs are kept.
        if (!job.Kept(out.U16(pair)) || !job.Kept(out.U16(pair + 2))) continue;
        out.Move(write + 14 + 6 * uint64_t{kept}, pair, 6);
        ++kept;
      }
      read += size;
      // `write` has not moved, so the next subtable takes the place of the empty one, which is not
      // counted either.
      if (kept == 0) continue;
      uint16_t selector = BitLength16(kept);
      uint16_t range = static_cast<uint16_t>(6u << selector);
      // The header is written after the pairs, once their number is known. The fields needed from
      // the old header were read beforehand, as this may overwrite it.
      out.PutU16(write, 0);
      out.PutU16(write + 2, static_cast<uint16_t>(std::min<uint64_t>(14 + 6 * uint64_t{kept}, 0xFFFF)));
      out.PutU16(write + 4, coverage);
      out.PutU16(write + 6, kept);
      out.PutU16(write + 8, range);
      out.PutU16(write + 10, selector);
      out.PutU16(write + 12, static_cast<uint16_t>(6 * kept - range));
      write += 14 + 6 * uint64_t{kept};
    } else {
      // Subtables of other formats move as a whole with their pairs unfiltered. A length below the
      // 6-byte header cannot be right and ends the loop.
      if (length < 6 || read + length > end) break;
      out.Move(write, read, length);
      read += length;
      write += length;
    }
    ++written;
  }
  out.PutU16(at + 2, written);
  if (written == 0)
    MarkDeleted(out, Tag("kern"));
  else
    UpdateEntry(out, Tag("kern"), static_cast<uint32_t>(write - at));
  return out.TakeError();
}

}  // namespace qva::fonts
