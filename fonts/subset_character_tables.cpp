// The subsetter's steps for the tables that describe characters and names: cmap, OS/2, name and post. Each is
// copied to the output and then rewritten without growing; a table that would grow stays as copied.
#include <algorithm>
#include <map>
#include <optional>

#include "fonts/cmap_subtable.h"
#include "fonts/subset_job.h"

namespace qva::fonts {
namespace {

// Narrows the cmap, OS/2, name and post tables to what the subset needs, working on copies in the
// output. The cmap step has to run before the OS/2 step, which takes the first and last character
// that it reports. RewriteSubtable shrinks one character map, after which the cmap step packs the
// results and redirects the records. The name step filters and sorts its records and has
// LayOutNameStrings share their text. Both assemble the new table in a separate buffer and put it
// over the copy when it fits there.
constexpr uint32_t kCmapHeaderSize = 4;
constexpr uint32_t kCmapRecordSize = 8;
constexpr uint32_t kPostHeaderSize = 32;
constexpr uint32_t kPostVersion3 = 0x00030000;
constexpr uint16_t kSymbolFirstChar = 0xF000;

// Format 14 has a 32-bit length at byte 2, other formats from 8 on have it at byte 4, and the
// older ones have a 16-bit length at byte 2. The result is cut at the end of the cmap: a length of
// 400 at offset 100 of 300 bytes gives 200. 0 means unreadable.
uint32_t SubtableLength(ByteView cmap, uint32_t offset) {
  FontBufferIo io(cmap);
  uint16_t format = io.U16(offset);
  uint64_t length = format == 14 ? io.U32(offset + 2) : format >= 8 ? io.U32(offset + 4) : io.U16(offset + 2);
  if (io.error() || offset >= cmap.size()) return 0;
  return static_cast<uint32_t>(std::min<uint64_t>(length, cmap.size() - offset));
}

// The rewritten subtable, or the old one when the new one would be longer.
Bytes RewriteSubtable(SubsetJob& job, FontBufferIo& cmap_io, uint32_t offset, uint32_t length, bool& rebuilt,
                      CodeGlyphs& pairs) {
  ByteView old = cmap_io.bytes().subspan(offset, length);
  Bytes table(old.begin(), old.end());
  // 0xFFFF matches none of the branches, so a subtable too short to hold a format comes back
  // unchanged.
  uint16_t format = length >= 2 ? LoadBe<uint16_t>(table.data()) : 0xFFFF;
  rebuilt = false;
  pairs.clear();
  // 262 bytes are the 6-byte header and one glyph byte for each of 256 codes; the size stays the
  // same.
  if (format == 0 && length >= 262) {
    for (uint32_t code = 0; code < 256; ++code)
      if (!job.Kept(table[6 + code])) table[6 + code] = 0;
  } else if (format == 6 && length >= 10) {
    uint32_t first = LoadBe<uint16_t>(&table[6]);
    uint32_t count = std::min<uint32_t>(LoadBe<uint16_t>(&table[8]), (length - 10) / 2);
    // `low` starts behind the last index, so the test `low < count` fails when no entry is kept.
    // The result is then a bare 10-byte header with a count of 0.
    uint32_t low = count, high = 0;
    for (uint32_t i = 0; i < count; ++i)
      if (job.Kept(LoadBe<uint16_t>(&table[10 + 2 * i]))) low = std::min(low, i), high = i;
    Bytes narrowed(10);
    std::copy_n(table.begin(), 6, narrowed.begin());
    // With first code 0x20, eight entries and just 3 and 5 kept, the new range starts at 0x23 and
    // has three entries, the middle one 0. The length falls from 26 to 16.
    if (low <= high && low < count) {
      StoreBe<uint16_t>(&narrowed[6], static_cast<uint16_t>(first + low));
      StoreBe<uint16_t>(&narrowed[8], static_cast<uint16_t>(high - low + 1));
      for (uint32_t i = low; i <= high; ++i) {
        uint16_t glyph = LoadBe<uint16_t>(&table[10 + 2 * i]);
        AppendBe<uint16_t>(narrowed, job.Kept(glyph) ? glyph : 0);
      }
    }
    StoreBe<uint16_t>(&narrowed[2], static_cast<uint16_t>(narrowed.size()));
    table = std::move(narrowed);
  } else if (format == 4 || format == 12) {
    CmapSubtable subtable(cmap_io, offset);
    subtable.ForEach([&](uint32_t code, uint32_t glyph) {
      // Mappings to glyph 0 need not be stored, since a character without a mapping yields glyph 0
      // anyway.
      if (glyph != 0 && glyph < 0xFFFF && job.Kept(glyph)) pairs.emplace_back(code, glyph);
      return true;
    });
    Bytes rewritten = format == 4 ? BuildCmapFormat4(pairs) : BuildCmapFormat12(pairs);
    // If the new form is longer, the old table stays with the mappings of dropped glyphs in it,
    // and `rebuilt` stays false because `pairs` does not describe that table.
    if (rewritten.size() <= table.size()) {
      table = std::move(rewritten);
      rebuilt = true;
    }
  }
  return table;
}

// `offset` counts from the start of the new string storage and is set by LayOutNameStrings; the
// offset in the source is not kept.
struct NameRecord {
  uint16_t platform, encoding, language, name_id;
  Bytes text;
  uint32_t offset = 0;
};

// The string storage of the records, in their order, with their offsets into it. Sharing is settled longest first:
// a string that lies inside one placed before it (an equal one among them) shares its bytes. The strings are then
// written in record order, each behind the others where a record first uses it.
Bytes LayOutNameStrings(std::vector<NameRecord>& records) {
  struct Share {
    size_t owner;
    size_t at;  // byte position inside the owner's string
  };
  std::vector<size_t> by_length(records.size());
  for (size_t i = 0; i < by_length.size(); ++i) by_length[i] = i;
  // Longest first means that a string is placed before any shorter one that may lie inside it.
  std::ranges::stable_sort(by_length,
                           [&](size_t a, size_t b) { return records[a].text.size() > records[b].text.size(); });
  std::vector<Share> shares(records.size());
  std::vector<size_t> placed;
  for (size_t i : by_length) {
    const Bytes& text = records[i].text;
    shares[i] = {i, 0};
    // `placed` holds strings that own their bytes, so a share never leads to another share. An
    // empty text is found at position 0 of the first placed string, unless that one is empty too.
    for (size_t owner : placed) {
      const Bytes& within = records[owner].text;
      if (auto found = std::search(within.begin(), within.end(), text.begin(), text.end()); found != within.end()) {
        shares[i] = {owner, static_cast<size_t>(found - within.begin())};
        break;
      }
    }
    if (shares[i].owner == i) placed.push_back(i);
  }
  Bytes storage;
  std::vector<std::optional<uint32_t>> written(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    const size_t owner = shares[i].owner;
    // For the one-byte texts Foo, Foo Bold and Bold, the first record already writes the 8 bytes
    // of its owner, the second. The offsets become 0, 0 and 4.
    if (!written[owner]) {
      written[owner] = static_cast<uint32_t>(storage.size());
      Append(storage, records[owner].text);
    }
    records[i].offset = *written[owner] + static_cast<uint32_t>(shares[i].at);
  }
  return storage;
}

}  // namespace

FontSubsetError FontSubset_RewriteCmap(SubsetJob& job, uint32_t& first, uint32_t& last) {
  FontBufferIo& out = job.out;
  // Both stay 0 unless a rebuilt platform 3 subtable supplies them; the OS/2 step takes two zeros
  // as no range known.
  first = last = 0;
  if (FontSubsetError e = job.Copy(Tag("cmap")); e != SUBSET_OK && e != SUBSET_ERR_BAD_FORMAT) return e;
  std::optional<TableEntry> entry = job.Out(Tag("cmap"));
  if (!entry || entry->length < kCmapHeaderSize) return SUBSET_ERR_BAD_CMAP;
  Bytes old(out.bytes().begin() + entry->offset, out.bytes().begin() + entry->offset + entry->length);
  FontBufferIo cmap(old);
  uint16_t records = cmap.U16(2);
  if (kCmapHeaderSize + uint64_t{kCmapRecordSize} * records > old.size()) return SUBSET_ERR_BAD_CMAP;
  // One rewritten copy per distinct subtable, however many records share it.
  std::map<uint32_t, Bytes> subtables;
  CodeGlyphs pairs;
  for (uint32_t r = 0; r < records; ++r) {
    uint32_t at = kCmapHeaderSize + kCmapRecordSize * r;
    uint16_t platform = cmap.U16(at);
    uint32_t offset = cmap.U32(at + 4);
    if (subtables.contains(offset)) continue;
    uint32_t length = SubtableLength(old, offset);
    if (length == 0) return SUBSET_ERR_BAD_CMAP;
    if (CmapSubtable(cmap, offset).error()) return SUBSET_ERR_BAD_CMAP;
    bool rebuilt = false;
    subtables[offset] = RewriteSubtable(job, cmap, offset, length, rebuilt, pairs);
    if (rebuilt && platform == 3 && !pairs.empty()) first = pairs.front().first, last = pairs.back().first;
  }
  // Subtables in their old order, each at an even position behind the records and the one before.
  Bytes table(old.begin(), old.begin() + kCmapHeaderSize + kCmapRecordSize * records);
  std::map<uint32_t, uint32_t> moved;
  for (auto& [offset, bytes] : subtables) {
    if (table.size() % 2) table.push_back(0);
    moved[offset] = static_cast<uint32_t>(table.size());
    Append(table, bytes);
  }
  // The copy still maps the dropped glyphs, so the reported range is cleared as well and OS/2
  // keeps its fields.
  if (table.size() > old.size()) {
    // Rebuilding would grow the cmap: keep the copy.
    first = last = 0;
    return out.TakeError();
  }
  for (uint32_t r = 0; r < records; ++r) {
    uint32_t at = kCmapHeaderSize + kCmapRecordSize * r;
    // The first loop entered the offset of each record in `subtables`, so `moved` has an entry for
    // it. The old offset is read from the old bytes, not from `table`, which is being changed.
    StoreBe<uint32_t>(&table[at + 4], moved[cmap.U32(at + 4)]);
  }
  out.PutBytes(entry->offset, table);
  UpdateEntry(out, Tag("cmap"), static_cast<uint32_t>(table.size()));
  return out.TakeError();
}

FontSubsetError FontSubset_RewriteOs2(SubsetJob& job, uint32_t first, uint32_t last) {
  FontBufferIo& out = job.out;
  if (job.format == 2) {
    MarkDeleted(out, Tag("OS/2"));
    return SUBSET_OK;
  }
  std::optional<TableEntry> os2 = job.Out(Tag("OS/2"));
  if (!os2) {
    if (!job.source.Has(Tag("OS/2"))) return SUBSET_OK;
    if (job.Copy(Tag("OS/2")) != SUBSET_OK) return SUBSET_ERR_GENERIC;
    os2 = job.Out(Tag("OS/2"));
  }
  // The fields patched below lie at bytes 64 and 66, so the table must reach byte 68.
  if (!os2 || os2->length < 68) return SUBSET_ERR_GENERIC;
  if (first == 0 && last == 0) return SUBSET_OK;
  // The 16-bit fields cannot name characters beyond the Basic Multilingual Plane.
  if (out.U16(os2->offset + 64) < kSymbolFirstChar)
    out.PutU16(os2->offset + 64, static_cast<uint16_t>(std::min<uint32_t>(first, 0xFFFF)));
  // A subset from 0x20 to 0x1F600 stores 0x20 and 0xFFFF. The last character is written in each
  // case, while a stored first character of 0xF000 or above is left alone.
  out.PutU16(os2->offset + 66, static_cast<uint16_t>(std::min<uint32_t>(last, 0xFFFF)));
  UpdateEntry(out, Tag("OS/2"), os2->length);
  return out.TakeError();
}

FontSubsetError FontSubset_RewriteName(SubsetJob& job, uint16_t language) {
  FontBufferIo& out = job.out;
  if (job.format == 2) {
    MarkDeleted(out, Tag("name"));
    return SUBSET_OK;
  }
  if (FontSubsetError e = job.Copy(Tag("name"))) return e;
  std::optional<TableEntry> name = job.Out(Tag("name"));
  if (!name) return SUBSET_ERR_NO_NAME;
  if (name->length < 6) return SUBSET_ERR_BAD_NAME;
  FontBufferIo table(out.bytes().subspan(name->offset, name->length));
  uint16_t count = table.U16(2), strings = table.U16(4);
  if (count == 0) return SUBSET_ERR_BAD_NAME;
  std::vector<NameRecord> records;
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t at = 6 + 12 * uint64_t{i};
    NameRecord record{table.U16(at), table.U16(at + 2), table.U16(at + 4), table.U16(at + 6), {}};
    ByteView text = table.View(uint64_t{strings} + table.U16(at + 10), table.U16(at + 8));
    if (table.error()) return SUBSET_ERR_BAD_NAME;
    record.text.assign(text.begin(), text.end());
    records.push_back(std::move(record));
  }
  // 0 means that no language was chosen. The filter removes platform 3 records alone, and only if
  // one of them has the wanted language; otherwise all languages stay, so the platform cannot lose
  // its names altogether.
  if (language != 0 && std::ranges::any_of(records, [&](auto& r) { return r.platform == 3 && r.language == language; }))
    std::erase_if(records, [&](const NameRecord& r) { return r.platform == 3 && r.language != language; });
  // The name table format wants its records in this order, which lets readers search them.
  std::ranges::sort(records, [](const NameRecord& a, const NameRecord& b) {
    return std::tie(a.platform, a.encoding, a.language, a.name_id) <
           std::tie(b.platform, b.encoding, b.language, b.name_id);
  });
  const Bytes storage = LayOutNameStrings(records);
  // Ten records put the strings at 6 + 120 = 126.
  uint32_t string_offset = 6 + 12 * static_cast<uint32_t>(records.size());
  uint64_t length = uint64_t{string_offset} + storage.size();
  if (length > name->length || storage.size() > 0xFFFF) return out.TakeError();  // would grow: keep the copy
  Bytes rebuilt;
  // Version 0 has no language tag records, so the strings follow right behind the name records.
  AppendBe<uint16_t>(rebuilt, 0);
  AppendBe<uint16_t>(rebuilt, static_cast<uint16_t>(records.size()));
  AppendBe<uint16_t>(rebuilt, static_cast<uint16_t>(string_offset));
  for (const NameRecord& r : records) {
    for (uint16_t field : {r.platform, r.encoding, r.language, r.name_id, static_cast<uint16_t>(r.text.size()),
                           static_cast<uint16_t>(r.offset)})
      AppendBe<uint16_t>(rebuilt, field);
  }
  Append(rebuilt, storage);
  out.PutBytes(name->offset, rebuilt);
  UpdateEntry(out, Tag("name"), static_cast<uint32_t>(rebuilt.size()));
  return out.TakeError();
}

FontSubsetError FontSubset_RewritePost(SubsetJob& job) {
  FontBufferIo& out = job.out;
  if (job.format == 2) {
    MarkDeleted(out, Tag("post"));
    return SUBSET_OK;
  }
  if (!job.source.Has(Tag("post"))) return SUBSET_OK;
  if (FontSubsetError e = job.Copy(Tag("post"))) return e;
  std::optional<TableEntry> post = job.Out(Tag("post"));
  if (!post || post->length < kPostHeaderSize) return SUBSET_ERR_GENERIC;
  // Version 3 is the 32-byte header without glyph names, so a table that has it already needs no
  // change. Any other version is converted by a new version number and a shorter length.
  if (out.U32(post->offset) == kPostVersion3) return out.TakeError();
  out.PutU32(post->offset, kPostVersion3);
  UpdateEntry(out, Tag("post"), kPostHeaderSize);
  // Copy has just placed post at the write position, so the bytes of its glyph names can be handed
  // to the next table.
  job.position = post->offset + kPostHeaderSize;
  return out.TakeError();
}

}  // namespace qva::fonts
