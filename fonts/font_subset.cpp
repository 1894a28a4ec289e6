#include "fonts/font_subset.h"

#include <algorithm>

#include "fonts/source_font.h"
#include "fonts/subset_job.h"

namespace qva::fonts {
namespace {

// Tables of a delta font (format 2).
constexpr uint32_t kDeltaFontTables[] = {
    Tag("EBDT"), Tag("EBLC"), Tag("LTSH"), Tag("bdat"), Tag("bloc"), Tag("cmap"), Tag("dttf"), Tag("glyf"),
    Tag("hdmx"), Tag("head"), Tag("hhea"), Tag("hmtx"), Tag("loca"), Tag("maxp"), Tag("vhea"), Tag("vmtx"),
};
constexpr uint32_t kLayoutTables[] = {Tag("GPOS"), Tag("GSUB"), Tag("GDEF"), Tag("JSTF")};
constexpr uint32_t kDeltaTableHeaderSize = 18;
constexpr uint16_t kSourceDeltaFormat = 3;
constexpr uint16_t kBitmapEmbeddingOnly = 0x0200;
constexpr uint32_t kChecksumMagic = 0xB1B0AFBA;

std::vector<uint32_t> ToCodePoints(std::span<const uint16_t> units) {
  std::vector<uint32_t> codes;
  codes.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t unit = units[i];
    bool high = unit >= 0xD800 && unit <= 0xDBFF;
    if (high && i + 1 < units.size()) {
      uint32_t next = units[i + 1];
      if (next >= 0xDC00 && next <= 0xDFFF) {
        codes.push_back((unit << 10) + next - 0x35FDC00);
        ++i;
      }
      // A high surrogate before anything else is dropped.
      continue;
    }
    codes.push_back(unit);
  }
  return codes;
}

std::vector<TableEntry> ReadDirectory(FontBufferIo& font) {
  std::vector<TableEntry> entries;
  uint16_t count = font.TableCount();
  for (uint32_t i = 0; i < count; ++i)
    entries.push_back(font.EntryAt(font.font_offset() + kOffsetTableSize + kDirectoryEntrySize * i));
  return entries;
}

void WriteDirectory(FontBufferIo& out, uint32_t version, std::vector<TableEntry>& entries) {
  std::ranges::sort(entries, {}, &TableEntry::tag);
  uint16_t count = static_cast<uint16_t>(entries.size());
  uint16_t selector = BitLength16(count);
  uint16_t search_range = static_cast<uint16_t>(16u << selector);
  out.PutU32(0, version);
  out.PutU16(4, count);
  out.PutU16(6, count == 0 ? 0 : search_range);
  out.PutU16(8, selector);
  out.PutU16(10, static_cast<uint16_t>(count == 0 ? 0 : 16 * count - search_range));
  for (uint32_t i = 0; i < count; ++i) out.PutEntryAt(kOffsetTableSize + kDirectoryEntrySize * i, entries[i]);
}

// The offset table and an empty entry per table the output will have.
FontSubsetError WriteInitialDirectory(SubsetJob& job) {
  FontBufferIo& source = job.source;
  std::optional<TableEntry> delta = source.Entry(Tag("dttf"));
  if (delta && (delta->length < kDeltaTableHeaderSize || source.U16(delta->offset + 12) != kSourceDeltaFormat))
    return SUBSET_ERR_BAD_DELTA_FORMAT;
  uint32_t version = source.U32(source.font_offset());
  std::vector<TableEntry> entries;
  for (const TableEntry& entry : ReadDirectory(source))
    if (job.format != 2 || std::ranges::find(kDeltaFontTables, entry.tag) != std::end(kDeltaFontTables))
      entries.push_back({entry.tag, 0, 0, 0});
  if (FontSubsetError e = source.TakeError()) return e;
  if (job.format == 2 || (job.format == 1 && !delta)) entries.push_back({Tag("dttf"), 0, 0, 0});
  WriteDirectory(job.out, version, entries);
  job.position = kOffsetTableSize + kDirectoryEntrySize * static_cast<uint32_t>(entries.size());
  return job.out.TakeError();
}

// Formats 1 and 2: loca lists only the kept glyphs, maxp counts them, and "dttf" names their source ids.
FontSubsetError WriteDeltaTables(SubsetJob& job) {
  FontBufferIo& out = job.out;
  std::optional<TableEntry> head = job.Out(Tag("head"));
  std::optional<TableEntry> loca = job.Out(Tag("loca"));
  if (!loca) return SUBSET_ERR_NO_LOCA;
  std::optional<TableEntry> maxp = job.Out(Tag("maxp"));
  if (!maxp) return SUBSET_ERR_NO_MAXP;
  if (!head) return SUBSET_ERR_NO_HEAD;
  bool long_offsets = out.S16(head->offset + 50) != 0;
  auto read_loca = [&](uint32_t g) {
    return long_offsets ? out.U32(loca->offset + 4 * uint64_t{g})
                        : uint32_t{out.U16(loca->offset + 2 * uint64_t{g})} * 2;
  };
  std::vector<uint32_t> offsets;
  std::vector<uint16_t> kept;
  uint32_t end = 0;
  for (uint32_t g = 0; g < job.glyph_count && offsets.size() < job.delta_count; ++g) {
    if (!job.Kept(g)) continue;
    offsets.push_back(read_loca(g));
    end = read_loca(g + 1);
    kept.push_back(static_cast<uint16_t>(g));
  }
  offsets.push_back(end);
  for (size_t i = 0; i < offsets.size(); ++i) {
    if (long_offsets)
      out.PutU32(loca->offset + 4 * i, offsets[i]);
    else
      out.PutU16(loca->offset + 2 * i, static_cast<uint16_t>(offsets[i] / 2));
  }
  UpdateEntry(out, Tag("loca"), static_cast<uint32_t>(offsets.size() * (long_offsets ? 4 : 2)));
  out.PutU16(maxp->offset + 4, static_cast<uint16_t>(job.delta_count));

  uint32_t at = PadTo4(out, job.position);
  out.PutU32(at, 0x00010000);
  out.PutU32(at + 4, job.source.U32(job.source.Offset(Tag("head")) + 8));
  out.PutU16(at + 8, static_cast<uint16_t>(job.glyph_count));
  out.PutU16(at + 10, static_cast<uint16_t>(job.selection.largest));
  out.PutU16(at + 12, static_cast<uint16_t>(job.format));
  out.PutU16(at + 14, 0);
  out.PutU16(at + 16, static_cast<uint16_t>(kept.size()));
  for (size_t i = 0; i < kept.size(); ++i) out.PutU16(at + kDeltaTableHeaderSize + 2 * i, kept[i]);
  uint32_t length = kDeltaTableHeaderSize + 2 * static_cast<uint32_t>(kept.size());
  SetEntry(out, Tag("dttf"), length, at);
  job.position = at + length;
  return out.TakeError();
}

// Every table that no step wrote is copied as it is.
FontSubsetError CopyRemainingTables(SubsetJob& job) {
  std::vector<TableEntry> entries = ReadDirectory(job.out);
  for (const TableEntry& entry : entries) {
    if (entry.tag == kDeletedTag || entry.offset != 0 || entry.length != 0) continue;
    if (job.source.Length(entry.tag) == 0) {
      MarkDeleted(job.out, entry.tag);
      continue;
    }
    if (FontSubsetError e = job.Copy(entry.tag)) return e;
  }
  return job.out.TakeError();
}

// Drops the removed and empty entries, moves the tables down behind the final directory, checksums them and
// writes the directory sorted by tag. Returns the finished length through `length`.
FontSubsetError FinishDirectory(SubsetJob& job, uint32_t& length) {
  FontBufferIo& out = job.out;
  uint32_t version = out.U32(0);
  std::vector<TableEntry> entries;
  for (const TableEntry& entry : ReadDirectory(out))
    if (entry.tag != kDeletedTag && entry.offset != 0 && entry.length != 0) entries.push_back(entry);
  std::ranges::stable_sort(entries, {}, &TableEntry::offset);
  uint32_t running = Align4(kOffsetTableSize + kDirectoryEntrySize * entries.size());
  uint32_t previous_old = UINT32_MAX, previous_new = 0, previous_length = 0, previous_checksum = 0;
  for (TableEntry& entry : entries) {
    if (entry.offset == previous_old) {
      // A table that shares the bytes of the one before it (bloc over EBLC, say) follows it.
      entry.offset = previous_new;
      entry.length = previous_length;
      entry.checksum = previous_checksum;
      continue;
    }
    previous_old = entry.offset;
    out.Move(running, entry.offset, entry.length);
    entry.offset = running;
    running = PadTo4(out, running + entry.length);
    entry.checksum = out.Checksum(entry.offset, entry.length);
    previous_new = entry.offset;
    previous_length = entry.length;
    previous_checksum = entry.checksum;
  }
  if (FontSubsetError e = out.TakeError()) return e;
  WriteDirectory(out, version, entries);
  length = running;
  out.Resize(length);
  return out.TakeError();
}

void SetChecksumAdjustment(FontBufferIo& out, uint32_t length) {
  std::optional<TableEntry> head = out.Entry(Tag("head"));
  if (!head || head->length < 12) return;
  out.PutU32(head->offset + 8, 0);
  out.PutU32(head->offset + 8, kChecksumMagic - out.Checksum(0, length));
}

FontSubsetError RunPipeline(SubsetJob& job, int layout_option, uint16_t language) {
  FontBufferIo& source = job.source;
  bool bitmap_only = false;
  if (std::optional<TableEntry> os2 = source.Entry(Tag("OS/2")); os2 && os2->length >= 10)
    bitmap_only = (source.U16(os2->offset + 8) & kBitmapEmbeddingOnly) != 0;
  source.TakeError();

  if (FontSubsetError e = WriteInitialDirectory(job)) return e;
  for (uint32_t tag : {Tag("head"), Tag("hhea"), Tag("maxp")})
    if (FontSubsetError e = job.Copy(tag)) return e;
  if (job.format != 2) static_cast<void>(job.Copy(Tag("OS/2")));

  FontSubsetError metrics = FontSubset_RewriteMetrics(job, false);
  bool rewrite_hdmx = metrics != SUBSET_ERR_WOULD_GROW;
  if (metrics != SUBSET_OK && metrics != SUBSET_ERR_WOULD_GROW) return metrics;
  if (FontSubsetError e = FontSubset_RewriteLtsh(job)) return e;
  if (FontSubsetError e = FontSubset_RewriteVdmx(job)) return e;
  if (rewrite_hdmx) {
    if (FontSubsetError e = FontSubset_RewriteHdmx(job)) return e;
  } else if (source.Has(Tag("hdmx"))) {
    static_cast<void>(job.Copy(Tag("hdmx")));
  }
  uint32_t first = 0, last = 0;
  if (FontSubsetError e = FontSubset_RewriteCmap(job, first, last)) return e;
  if (job.format != 2)
    for (uint32_t tag : {Tag("fpgm"), Tag("prep"), Tag("cvt ")})
      if (source.Has(tag)) static_cast<void>(job.Copy(tag));
  uint32_t checksum_adjustment = 0;
  if (FontSubsetError e = FontSubset_RewriteGlyfLoca(job, bitmap_only, checksum_adjustment)) return e;
  if (FontSubsetError e = FontSubset_RewriteMaxp(job)) return e;
  if (FontSubsetError e = FontSubset_RewriteOs2(job, first, last)) return e;
  if (FontSubsetError e = FontSubset_RewriteKern(job)) return e;
  if (FontSubsetError e = FontSubset_RewriteName(job, language)) return e;
  if (FontSubsetError e = FontSubset_RewritePost(job)) return e;
  for (uint32_t tag : {Tag("gasp"), Tag("PCLT"), Tag("vhea")})
    if (source.Has(tag)) static_cast<void>(job.Copy(tag));
  if (FontSubsetError e = FontSubset_RewriteMetrics(job, true); e != SUBSET_OK && e != SUBSET_ERR_WOULD_GROW) return e;
  if (FontSubsetError e = FontSubset_RewriteSbit(job)) return e;
  if (layout_option == kRemoveLayoutTables)
    for (uint32_t tag : kLayoutTables) MarkDeleted(job.out, tag);
  if (job.delta_count != 0)
    if (FontSubsetError e = WriteDeltaTables(job)) return e;
  if (FontSubsetError e = CopyRemainingTables(job)) return e;
  uint32_t length = 0;
  if (FontSubsetError e = FinishDirectory(job, length)) return e;
  SetChecksumAdjustment(job.out, length);
  if (FontSubsetError e = job.out.TakeError()) return e;
  return length > source.size() ? SUBSET_ERR_WOULD_GROW : SUBSET_OK;
}

}  // namespace

FontSubsetError FontSubset_Run(const SubsetRequest& request, std::span<const uint32_t> keep, SubsetResult& result) {
  result = {};
  if (request.font.empty()) return SUBSET_ERR_BAD_ARG_1;
  if (request.format < 0 || request.format > 2) return SUBSET_ERR_BAD_ARG_5;
  FontBufferIo source(request.font, request.font_offset);
  uint32_t glyph_count = SubsetGlyphCount(source);
  result.glyph_count = static_cast<uint16_t>(glyph_count);
  if (glyph_count == 0) return SUBSET_ERR_NO_GLYPHS;
  GlyphSelection selection;
  selection.keep.assign(glyph_count, 0);
  if (FontSubsetError e = FontSubset_BuildGlyphList(source, request.kind, request.platform, request.encoding, keep,
                                                    true, true, selection))
    return e;
  Bytes bytes;
  bytes.reserve(request.font.size());
  FontBufferIo out(&bytes);
  SubsetJob job{source, out, selection};
  job.glyph_count = glyph_count;
  job.format = request.format;
  job.delta_count = request.format == 0 ? 0 : selection.kept;
  if (FontSubsetError e = RunPipeline(job, request.layout_option, request.language)) return e;
  result.font = std::move(bytes);
  result.keep_flags = std::move(selection.keep);
  return SUBSET_OK;
}

FontSubsetError FontSubset_CreateSubset(const SubsetRequest& request, SubsetResult& result) {
  if (request.kind == KeepListKind::kGlyphIds) {
    std::vector<uint32_t> ids(request.keep.begin(), request.keep.end());
    return FontSubset_Run(request, ids, result);
  }
  return FontSubset_Run(request, ToCodePoints(request.keep), result);
}

}  // namespace qva::fonts
