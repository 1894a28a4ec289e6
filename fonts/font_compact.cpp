#include "fonts/font_compact.h"

#include <algorithm>
#include <map>

#include "fonts/base_table.h"
#include "fonts/cmap_subtable.h"
#include "fonts/font_buffer_io.h"
#include "fonts/source_font.h"

namespace qva::fonts {
namespace {

constexpr uint16_t kDropped = 0xFFFF;
constexpr uint32_t kShortLocaLimit = 0x1FFFF;
constexpr uint32_t kMaxCmapSegments = 8191;
constexpr uint16_t kUnicodeBmpEncoding = 1;  // platform 3
constexpr uint16_t kUnicodeFullEncoding = 10;
constexpr uint32_t kChecksumMagic = 0xB1B0AFBA;

// The order in which the compacted font's tables are placed; others are not carried over.
constexpr uint32_t kPlacementOrder[] = {
    Tag("BASE"), Tag("EBDT"), Tag("EBLC"), Tag("GDEF"), Tag("GPOS"), Tag("GSUB"), Tag("JSTF"), Tag("OS/2"),
    Tag("PCLT"), Tag("cmap"), Tag("cvt "), Tag("fpgm"), Tag("glyf"), Tag("head"), Tag("hmtx"), Tag("hhea"),
    Tag("kern"), Tag("loca"), Tag("maxp"), Tag("name"), Tag("post"), Tag("prep"), Tag("vmtx"), Tag("vhea"),
};

// A table copy being rewritten, big-endian as in the file.
struct Table {
  Bytes bytes;
  uint16_t U16(size_t at) const { return at + 2 <= bytes.size() ? LoadBe<uint16_t>(&bytes[at]) : 0; }
  uint32_t U32(size_t at) const { return at + 4 <= bytes.size() ? LoadBe<uint32_t>(&bytes[at]) : 0; }
  void Put16(size_t at, uint16_t v) {
    if (at + 2 <= bytes.size()) StoreBe<uint16_t>(&bytes[at], v);
  }
  void Put32(size_t at, uint32_t v) {
    if (at + 4 <= bytes.size()) StoreBe<uint32_t>(&bytes[at], v);
  }
  bool empty() const { return bytes.empty(); }
};

// One index subtable of a bitmap size: its glyph range, where its header lies in EBLC, and what that header says.
struct BitmapIndex {
  uint16_t first = 0, last = 0;
  size_t header = 0;
  uint16_t index_format = 0, image_format = 0;
  uint32_t base = 0;
};

// An index subtable as rewritten, with the new ids of its first and last glyph.
struct BitmapSubtable {
  uint16_t first, last;
  Bytes bytes;
};

class Compactor {
 public:
  Compactor(Bytes& font, std::span<const uint8_t> keep, uint16_t glyph_count)
      : font_(font), io_(font), keep_(keep), glyph_count_(glyph_count) {}

  FontCompactError Run();

 private:
  Table& T(const char (&tag)[5]) { return tables_[Tag(tag)]; }
  uint16_t New(uint32_t old) const { return old < map_.size() ? map_[old] : kDropped; }

  FontCompactError Load();
  void BuildMap();
  FontCompactError RenumberBitmaps();
  FontCompactError RenumberBitmapSize(const Table& eblc, Table& ebdt, size_t record, Bytes& out) const;
  FontCompactError RenumberOffsetIndex(const Table& eblc, const BitmapIndex& index,
                                       std::vector<std::pair<uint16_t, uint32_t>>& images,
                                       std::optional<BitmapSubtable>& result) const;
  FontCompactError RenumberRangeIndex(const Table& eblc, const BitmapIndex& index,
                                      std::vector<std::pair<uint16_t, uint32_t>>& images,
                                      std::optional<BitmapSubtable>& result) const;
  FontCompactError RenumberListIndex(const Table& eblc, const BitmapIndex& index,
                                     std::vector<std::pair<uint16_t, uint32_t>>& images,
                                     std::optional<BitmapSubtable>& result) const;
  void RenumberComposites(Table& ebdt, const BitmapIndex& index,
                          const std::vector<std::pair<uint16_t, uint32_t>>& images) const;
  FontCompactError RebuildCmap();
  void PackGlyphs();
  void PackMetrics(const char (&table)[5], const char (&header)[5]);
  void RenumberKern();
  void RenumberBase();
  void CompressMetrics(const char (&table)[5], const char (&header)[5]);
  FontCompactError Assemble(Bytes& out);

  Bytes& font_;
  FontBufferIo io_;
  std::span<const uint8_t> keep_;
  uint16_t glyph_count_;
  std::map<uint32_t, Table> tables_;
  std::vector<uint32_t> loca_;                                      // glyph_count_ + 1 long offsets
  std::vector<std::pair<uint16_t, uint16_t>> hmetrics_, vmetrics_;  // per glyph (advance, bearing)
  std::vector<uint16_t> map_;                                       // old id -> new id or kDropped
  uint32_t kept_ = 0;
};

FontCompactError Compactor::Load() {
  for (uint32_t tag : kPlacementOrder) {
    std::optional<TableEntry> entry = io_.Entry(tag);
    if (!entry || entry->length == 0) continue;
    ByteView bytes = io_.View(entry->offset, entry->length);
    if (io_.TakeError()) return COMPACT_ERR_TABLE_COPY;
    tables_[tag].bytes.assign(bytes.begin(), bytes.end());
  }
  Table& head = T("head");
  Table& maxp = T("maxp");
  if (head.bytes.size() < 54 || maxp.bytes.size() < 6 || T("glyf").empty() || T("loca").empty())
    return COMPACT_ERR_TABLE_ABSENT;
  uint16_t num_glyphs = maxp.U16(4);
  if (num_glyphs == 0 || num_glyphs > glyph_count_) return COMPACT_ERR_TABLE_ABSENT;
  glyph_count_ = num_glyphs;
  bool long_loca = head.U16(50) != 0;
  const Table& loca = T("loca");
  if (loca.bytes.size() < (size_t{num_glyphs} + 1) * (long_loca ? 4 : 2)) return COMPACT_ERR_TABLE_COPY;
  loca_.resize(size_t{num_glyphs} + 1);
  uint32_t glyf_length = static_cast<uint32_t>(T("glyf").bytes.size());
  for (uint32_t g = 0; g <= num_glyphs; ++g) {
    uint32_t offset = long_loca ? loca.U32(4 * g) : uint32_t{loca.U16(2 * g)} * 2;
    loca_[g] = std::min(std::max(offset, g ? loca_[g - 1] : 0), glyf_length);
  }
  // Metrics expanded to one (advance, bearing) per glyph.
  auto expand = [&](const char(&table)[5], const char(&header)[5], std::vector<std::pair<uint16_t, uint16_t>>& out) {
    const Table& metrics = T(table);
    const Table& head_table = T(header);
    if (metrics.empty() || head_table.bytes.size() < 36) return;
    uint32_t long_count = std::min<uint32_t>(head_table.U16(34), num_glyphs);
    if (long_count == 0) return;
    out.resize(num_glyphs);
    for (uint32_t g = 0; g < num_glyphs; ++g) {
      if (g < long_count)
        out[g] = {metrics.U16(4 * g), metrics.U16(4 * g + 2)};
      else
        out[g] = {out[long_count - 1].first, metrics.U16(4 * long_count + 2 * (g - long_count))};
    }
  };
  expand("hmtx", "hhea", hmetrics_);
  expand("vmtx", "vhea", vmetrics_);
  return COMPACT_OK;
}

void Compactor::BuildMap() {
  map_.assign(glyph_count_, kDropped);
  for (uint32_t g = 0; g < glyph_count_; ++g)
    if (g < keep_.size() && keep_[g] != 0) map_[g] = static_cast<uint16_t>(kept_++);
}

FontCompactError Compactor::RenumberBitmaps() {
  Table& eblc = T("EBLC");
  Table& ebdt = T("EBDT");
  if (eblc.empty() || ebdt.empty()) {
    tables_.erase(Tag("EBLC"));
    tables_.erase(Tag("EBDT"));
    return COMPACT_OK;
  }
  // The location table is rebuilt: each size's subtables with new ids, dropped glyphs removed.
  Bytes out(eblc.bytes.begin(), eblc.bytes.begin() + std::min<size_t>(8, eblc.bytes.size()));
  uint32_t sizes = eblc.U32(4);
  if (8 + 48 * uint64_t{sizes} > eblc.bytes.size()) return COMPACT_ERR_OVERFLOW;
  out.resize(8 + 48 * size_t{sizes});
  for (uint32_t s = 0; s < sizes; ++s) {
    size_t record = 8 + 48 * size_t{s};
    std::copy_n(eblc.bytes.begin() + record, 48, out.begin() + record);
    if (FontCompactError e = RenumberBitmapSize(eblc, ebdt, record, out); e != COMPACT_OK) return e;
  }
  eblc.bytes = std::move(out);
  return COMPACT_OK;
}

// One bitmapSizeTable: its index subtables renumbered and appended to `out`, its record there pointed at them.
FontCompactError Compactor::RenumberBitmapSize(const Table& eblc, Table& ebdt, size_t record, Bytes& out) const {
  size_t array = eblc.U32(record);
  uint32_t count = eblc.U32(record + 8);
  if (array + 8 * uint64_t{count} > eblc.bytes.size()) return COMPACT_ERR_OVERFLOW;
  std::vector<BitmapSubtable> subs;
  for (uint32_t t = 0; t < count; ++t) {
    size_t element = array + 8 * size_t{t};
    BitmapIndex index{eblc.U16(element), eblc.U16(element + 2), array + eblc.U32(element + 4)};
    if (index.first > index.last || index.header + 8 > eblc.bytes.size()) return COMPACT_ERR_OVERFLOW;
    index.index_format = eblc.U16(index.header);
    index.image_format = eblc.U16(index.header + 2);
    index.base = eblc.U32(index.header + 4);
    std::vector<std::pair<uint16_t, uint32_t>> images;  // new id, offset from base
    std::optional<BitmapSubtable> sub;
    FontCompactError e = COMPACT_OK;
    if (index.index_format == 1 || index.index_format == 3)
      e = RenumberOffsetIndex(eblc, index, images, sub);
    else if (index.index_format == 2)
      e = RenumberRangeIndex(eblc, index, images, sub);
    else if (index.index_format == 4 || index.index_format == 5)
      e = RenumberListIndex(eblc, index, images, sub);
    else
      e = COMPACT_ERR_OVERFLOW;
    if (e != COMPACT_OK) return e;
    if (!sub) continue;
    while (sub->bytes.size() % 4) sub->bytes.push_back(0);
    subs.push_back(std::move(*sub));
    RenumberComposites(ebdt, index, images);
  }
  if (subs.empty()) return COMPACT_ERR_GLYPH_MAP_FULL;
  uint32_t array_offset = static_cast<uint32_t>(out.size());
  uint32_t running = 8 * static_cast<uint32_t>(subs.size());
  for (const BitmapSubtable& sub : subs) {
    AppendBe<uint16_t>(out, sub.first);
    AppendBe<uint16_t>(out, sub.last);
    AppendBe<uint32_t>(out, running);
    running += static_cast<uint32_t>(sub.bytes.size());
  }
  for (const BitmapSubtable& sub : subs) Append(out, sub.bytes);
  StoreBe<uint32_t>(&out[record], array_offset);
  StoreBe<uint32_t>(&out[record + 4], running);
  StoreBe<uint32_t>(&out[record + 8], static_cast<uint32_t>(subs.size()));
  StoreBe<uint16_t>(&out[record + 40], subs.front().first);
  StoreBe<uint16_t>(&out[record + 42], subs.back().last);
  return COMPACT_OK;
}

// An index subtable's header with a new index format.
void AppendBitmapIndexHeader(Bytes& sub, uint16_t index_format, const BitmapIndex& index) {
  AppendBe<uint16_t>(sub, index_format);
  AppendBe<uint16_t>(sub, index.image_format);
  AppendBe<uint32_t>(sub, index.base);
}

// Index formats 1 and 3: an offset per glyph of the range. The kept glyphs are written as format 4 (id, offset
// pairs) where the offsets fit 16 bits, else as format 1 over their own range.
FontCompactError Compactor::RenumberOffsetIndex(const Table& eblc, const BitmapIndex& index,
                                                std::vector<std::pair<uint16_t, uint32_t>>& images,
                                                std::optional<BitmapSubtable>& result) const {
  uint32_t n = uint32_t{index.last} - index.first + 1;
  size_t width = index.index_format == 1 ? 4 : 2;
  if (index.header + 8 + width * (n + 1) > eblc.bytes.size()) return COMPACT_ERR_OVERFLOW;
  auto offset = [&](uint32_t i) {
    return width == 4 ? eblc.U32(index.header + 8 + 4 * i) : uint32_t{eblc.U16(index.header + 8 + 2 * i)};
  };
  bool fits16 = true;
  for (uint32_t i = 0; i <= n; ++i) fits16 &= offset(i) <= 0xFFFF;
  std::vector<uint32_t> kept_offsets;  // the end offset of each kept image
  for (uint32_t i = 0; i < n; ++i) {
    uint16_t id = New(index.first + i);
    if (id == kDropped) continue;
    images.emplace_back(id, offset(i));
    kept_offsets.push_back(offset(i + 1));
  }
  if (images.empty()) return COMPACT_OK;
  // Both forms derive each image's size from the next offset: valid only where kept images are adjacent, as the
  // subsetter leaves them.
  for (size_t i = 0; i + 1 < images.size(); ++i)
    if (kept_offsets[i] != images[i + 1].second) return COMPACT_ERR_GLYPH_MAP_FULL;
  Bytes sub;
  if (index.index_format == 3 || fits16) {
    AppendBitmapIndexHeader(sub, 4, index);
    AppendBe<uint32_t>(sub, static_cast<uint32_t>(images.size()));
    for (auto [id, offset_value] : images) {
      AppendBe<uint16_t>(sub, id);
      AppendBe<uint16_t>(sub, static_cast<uint16_t>(offset_value));
    }
    AppendBe<uint16_t>(sub, 0);
    AppendBe<uint16_t>(sub, static_cast<uint16_t>(kept_offsets.back()));
  } else {
    AppendBitmapIndexHeader(sub, 1, index);
    for (auto [id, offset_value] : images) AppendBe<uint32_t>(sub, offset_value);
    AppendBe<uint32_t>(sub, kept_offsets.back());
  }
  result = BitmapSubtable{images.front().first, images.back().first, std::move(sub)};
  return COMPACT_OK;
}

// Index format 2: one image size for a range, which must survive whole and in order.
FontCompactError Compactor::RenumberRangeIndex(const Table& eblc, const BitmapIndex& index,
                                               std::vector<std::pair<uint16_t, uint32_t>>& images,
                                               std::optional<BitmapSubtable>& result) const {
  uint16_t new_first = New(index.first), new_last = New(index.last);
  if (new_first == kDropped || new_last == kDropped ||
      uint32_t{new_last} - new_first != uint32_t{index.last} - index.first)
    return COMPACT_ERR_GLYPH_MAP_FULL;
  // Every image has the subtable's one size, one after another.
  const uint32_t image_size = eblc.U32(index.header + 8);
  for (uint32_t i = 0; i <= uint32_t{index.last} - index.first; ++i)
    images.emplace_back(static_cast<uint16_t>(new_first + i), image_size * i);
  Bytes sub(eblc.bytes.begin() + index.header, eblc.bytes.begin() + std::min(index.header + 20, eblc.bytes.size()));
  result = BitmapSubtable{new_first, new_last, std::move(sub)};
  return COMPACT_OK;
}

// Index formats 4 and 5: a list of glyph ids (with offsets in format 4), of which the kept ones stay.
FontCompactError Compactor::RenumberListIndex(const Table& eblc, const BitmapIndex& index,
                                              std::vector<std::pair<uint16_t, uint32_t>>& images,
                                              std::optional<BitmapSubtable>& result) const {
  const bool with_offsets = index.index_format == 4;
  size_t count_at = with_offsets ? index.header + 8 : index.header + 20;
  uint32_t glyphs = eblc.U32(count_at);
  size_t list = count_at + 4;
  size_t entry = with_offsets ? 4 : 2;
  if (list + entry * (uint64_t{glyphs} + with_offsets) > eblc.bytes.size()) return COMPACT_ERR_OVERFLOW;
  std::vector<std::pair<uint16_t, uint16_t>> kept;  // new id, offset (format 4)
  for (uint32_t k = 0; k < glyphs; ++k) {
    uint16_t id = New(eblc.U16(list + entry * k));
    if (id == kDropped) continue;
    kept.emplace_back(id, with_offsets ? eblc.U16(list + 4 * k + 2) : 0);
    // Format 5's images all have the one size, in the order of the list.
    images.emplace_back(id, with_offsets ? uint32_t{kept.back().second} : eblc.U32(index.header + 8) * k);
  }
  if (kept.empty()) return COMPACT_OK;
  Bytes sub;
  if (with_offsets) {
    AppendBitmapIndexHeader(sub, 4, index);
    AppendBe<uint32_t>(sub, static_cast<uint32_t>(kept.size()));
    for (auto [id, offset] : kept) AppendBe<uint16_t>(sub, id), AppendBe<uint16_t>(sub, offset);
    AppendBe<uint16_t>(sub, 0);
    AppendBe<uint16_t>(sub, eblc.U16(list + 4 * size_t{glyphs} + 2));
  } else {
    sub.assign(eblc.bytes.begin() + index.header, eblc.bytes.begin() + index.header + 20);
    AppendBe<uint32_t>(sub, static_cast<uint32_t>(kept.size()));
    for (auto [id, unused] : kept) AppendBe<uint16_t>(sub, id);
  }
  result = BitmapSubtable{kept.front().first, kept.back().first, std::move(sub)};
  return COMPACT_OK;
}

// Composite images (formats 8 and 9) name their components by glyph id.
void Compactor::RenumberComposites(Table& ebdt, const BitmapIndex& index,
                                   const std::vector<std::pair<uint16_t, uint32_t>>& images) const {
  if (index.image_format != 8 && index.image_format != 9) return;
  for (auto [id, offset] : images) {
    size_t at = size_t{index.base} + offset + (index.image_format == 8 ? 6 : 8);
    uint16_t components = at + 2 <= ebdt.bytes.size() ? ebdt.U16(at) : 0;
    for (uint32_t c = 0; c < components; ++c) {
      size_t code = at + 2 + 4 * size_t{c};
      uint16_t renumbered = New(ebdt.U16(code));
      ebdt.Put16(code, renumbered == kDropped ? 0 : renumbered);
    }
  }
}

FontCompactError Compactor::RebuildCmap() {
  Table& cmap = T("cmap");
  if (cmap.empty()) return COMPACT_OK;
  FontBufferIo io(cmap.bytes);
  Bytes mac;  // (1, 0) format 0
  CodeGlyphs bmp, full;
  bool have_bmp = false, have_full = false;
  // A symbol font's map is (3, 0): its encoding tells renderers to look its characters up from U+F000 on.
  uint16_t bmp_encoding = kUnicodeBmpEncoding;
  uint16_t records = io.U16(2);
  for (uint32_t r = 0; r < records; ++r) {
    uint16_t platform = io.U16(4 + 8 * r), encoding = io.U16(6 + 8 * r);
    uint32_t offset = io.U32(8 + 8 * r);
    if (io.TakeError() || offset >= cmap.bytes.size()) break;
    CmapSubtable subtable(io, offset);
    CodeGlyphs* target = nullptr;
    if (platform == 1 && encoding == 0 && subtable.format() == 0 && mac.empty() && offset + 262 <= cmap.bytes.size()) {
      mac.assign(cmap.bytes.begin() + offset, cmap.bytes.begin() + offset + 262);
      for (size_t code = 0; code < 256; ++code) {
        uint16_t id = New(mac[6 + code]);
        mac[6 + code] = id > 255 ? 0 : static_cast<uint8_t>(id);  // kDropped included
      }
      continue;
    }
    if (platform == 3 && subtable.format() == 4 && !have_bmp)
      target = &bmp, have_bmp = true, bmp_encoding = encoding;
    else if (platform == 3 && subtable.format() == 12 && !have_full)
      target = &full, have_full = true;
    if (!target) continue;
    subtable.ForEach([&](uint32_t code, uint32_t glyph) {
      uint16_t id = New(glyph);
      if (id != kDropped && id != 0) target->emplace_back(code, id);
      return true;
    });
  }
  // A font with only a full-repertoire subtable still gets the BMP subtable that every renderer reads.
  if (!have_bmp && have_full) {
    for (auto pair : full)
      if (pair.first < 0xFFFF) bmp.push_back(pair);
    have_bmp = true;
  }
  bool needs_full = have_full && std::ranges::any_of(full, [](auto& p) { return p.first > 0xFFFF; });
  std::vector<std::pair<std::pair<uint16_t, uint16_t>, Bytes>> subtables;
  if (!mac.empty()) subtables.emplace_back(std::pair<uint16_t, uint16_t>{1, 0}, std::move(mac));
  if (have_bmp) {
    std::erase_if(bmp, [](auto& p) { return p.first >= 0xFFFF; });
    Bytes format4 = BuildCmapFormat4(bmp);
    uint32_t segments = LoadBe<uint16_t>(&format4[6]) / 2;
    if (segments > kMaxCmapSegments || format4.size() > 0xFFFF) return COMPACT_ERR_OVERFLOW;
    subtables.emplace_back(std::pair<uint16_t, uint16_t>{3, bmp_encoding}, std::move(format4));
  }
  if (needs_full) subtables.push_back({{3, kUnicodeFullEncoding}, BuildCmapFormat12(full)});
  Bytes out;
  AppendBe<uint16_t>(out, 0);
  AppendBe<uint16_t>(out, static_cast<uint16_t>(subtables.size()));
  uint32_t offset = 4 + 8 * static_cast<uint32_t>(subtables.size());
  for (auto& [ids, bytes] : subtables) {
    AppendBe<uint16_t>(out, ids.first);
    AppendBe<uint16_t>(out, ids.second);
    AppendBe<uint32_t>(out, offset);
    offset += static_cast<uint32_t>(bytes.size());
  }
  for (auto& [ids, bytes] : subtables) Append(out, bytes);
  cmap.bytes = std::move(out);
  return COMPACT_OK;
}

void Compactor::PackGlyphs() {
  Table& glyf = T("glyf");
  Bytes packed;
  std::vector<uint32_t> loca{0};
  for (uint32_t g = 0; g < glyph_count_; ++g) {
    if (map_[g] == kDropped) continue;
    size_t start = packed.size();
    packed.insert(packed.end(), glyf.bytes.begin() + loca_[g], glyf.bytes.begin() + loca_[g + 1]);
    ByteView glyph(packed.data() + start, packed.size() - start);
    // Components are renumbered; a dropped component becomes glyph 0.
    std::vector<size_t> fields;
    ForEachComponent(glyph, [&](size_t at, uint16_t) { fields.push_back(start + at); });
    for (size_t at : fields) {
      uint16_t id = New(LoadBe<uint16_t>(&packed[at]));
      StoreBe<uint16_t>(&packed[at], id == kDropped ? 0 : id);
    }
    if (packed.size() % 2) packed.push_back(0);
    loca.push_back(static_cast<uint32_t>(packed.size()));
  }
  glyf.bytes = std::move(packed);
  loca_ = std::move(loca);
}

void Compactor::PackMetrics(const char (&table)[5], const char (&header)[5]) {
  std::vector<std::pair<uint16_t, uint16_t>>& metrics = table[0] == 'h' ? hmetrics_ : vmetrics_;
  if (metrics.empty()) {
    tables_.erase(Tag(table));
    return;
  }
  std::vector<std::pair<uint16_t, uint16_t>> kept;
  for (uint32_t g = 0; g < glyph_count_; ++g)
    if (map_[g] != kDropped) kept.push_back(metrics[g]);
  metrics = std::move(kept);
  T(header).Put16(34, static_cast<uint16_t>(kept_));
}

void Compactor::CompressMetrics(const char (&table)[5], const char (&header)[5]) {
  const std::vector<std::pair<uint16_t, uint16_t>>& metrics = table[0] == 'h' ? hmetrics_ : vmetrics_;
  if (metrics.empty()) return;
  // Trailing glyphs that repeat the advance before them keep only their bearings.
  size_t same = 0;
  for (size_t i = metrics.size() - 1; i > 0 && metrics[i].first == metrics[i - 1].first; --i) ++same;
  size_t long_count = same >= 2 ? metrics.size() - same : metrics.size();
  Bytes out;
  for (size_t i = 0; i < metrics.size(); ++i) {
    if (i < long_count) AppendBe<uint16_t>(out, metrics[i].first);
    AppendBe<uint16_t>(out, metrics[i].second);
  }
  T(table).bytes = std::move(out);
  T(header).Put16(34, static_cast<uint16_t>(long_count));
}

void Compactor::RenumberKern() {
  Table& kern = T("kern");
  if (kern.empty()) return;
  // Only the version 0 layout with format 0 subtables is carried over.
  if (kern.U16(0) != 0) {
    tables_.erase(Tag("kern"));
    return;
  }
  Bytes out(4);
  uint16_t tables = kern.U16(2), written = 0;
  size_t read = 4;
  for (uint16_t t = 0; t < tables && read + 14 <= kern.bytes.size(); ++t) {
    uint16_t coverage = kern.U16(read + 4), pairs = kern.U16(read + 6);
    size_t size = (coverage >> 8) == 0 ? 14 + 6 * size_t{pairs} : kern.U16(read + 2);
    if (size < 6 || read + size > kern.bytes.size()) break;
    if ((coverage >> 8) == 0) {
      std::vector<std::tuple<uint16_t, uint16_t, uint16_t>> kept;
      for (uint32_t p = 0; p < pairs; ++p) {
        size_t pair = read + 14 + 6 * size_t{p};
        uint16_t left = New(kern.U16(pair)), right = New(kern.U16(pair + 2));
        if (left != kDropped && right != kDropped) kept.emplace_back(left, right, kern.U16(pair + 4));
      }
      std::ranges::sort(kept);
      if (!kept.empty()) {
        uint16_t n = static_cast<uint16_t>(kept.size());
        uint16_t selector = BitLength16(n);
        uint16_t range = static_cast<uint16_t>(6u << selector);
        AppendBe<uint16_t>(out, 0);
        AppendBe<uint16_t>(out, static_cast<uint16_t>(std::min<size_t>(14 + 6 * size_t{n}, 0xFFFF)));
        AppendBe<uint16_t>(out, coverage);
        AppendBe<uint16_t>(out, n);
        AppendBe<uint16_t>(out, range);
        AppendBe<uint16_t>(out, selector);
        AppendBe<uint16_t>(out, static_cast<uint16_t>(6 * n - range));
        for (auto [left, right, value] : kept)
          AppendBe<uint16_t>(out, left), AppendBe<uint16_t>(out, right), AppendBe<uint16_t>(out, value);
        ++written;
      }
    }
    read += size;
  }
  if (written == 0) {
    tables_.erase(Tag("kern"));
    return;
  }
  StoreBe<uint16_t>(&out[2], written);
  kern.bytes = std::move(out);
}

void Compactor::RenumberBase() {
  Table& base = T("BASE");
  if (base.empty()) return;
  FontBufferIo io(base.bytes);
  ForEachBaseReferenceGlyph(io, 0, [&](uint64_t at) {
    uint16_t id = New(io.U16(at));
    base.Put16(at, id == kDropped ? 0 : id);
  });
}

FontCompactError Compactor::Assemble(Bytes& out) {
  Table& head = T("head");
  bool short_loca = T("glyf").bytes.size() < kShortLocaLimit;
  Bytes loca;
  for (uint32_t offset : loca_) {
    if (short_loca)
      AppendBe<uint16_t>(loca, static_cast<uint16_t>(offset / 2));
    else
      AppendBe<uint32_t>(loca, offset);
  }
  T("loca").bytes = std::move(loca);
  head.Put16(50, short_loca ? 0 : 1);
  head.Put32(8, 0);
  T("maxp").Put16(4, static_cast<uint16_t>(kept_));
  std::vector<uint32_t> present;
  for (uint32_t tag : kPlacementOrder)
    if (auto it = tables_.find(tag); it != tables_.end() && !it->second.empty()) present.push_back(tag);
  const uint32_t n = static_cast<uint32_t>(present.size());
  std::vector<TableEntry> entries;
  // The directory, then 16 spare bytes, then the tables.
  out.assign(Align4(28 + 16 * n), 0);
  for (uint32_t tag : present) {
    const Bytes& bytes = tables_[tag].bytes;
    uint32_t offset = static_cast<uint32_t>(out.size());
    Append(out, bytes);
    while (out.size() % 4) out.push_back(0);
    FontBufferIo io(out);
    entries.push_back({tag, io.Checksum(offset, bytes.size()), offset, static_cast<uint32_t>(bytes.size())});
  }
  std::ranges::sort(entries, {}, &TableEntry::tag);
  uint16_t selector = BitLength16(n);
  uint16_t range = static_cast<uint16_t>(16u << selector);
  StoreBe<uint32_t>(&out[0], 0x00010000);
  StoreBe<uint16_t>(&out[4], static_cast<uint16_t>(n));
  StoreBe<uint16_t>(&out[6], range);
  StoreBe<uint16_t>(&out[8], selector);
  StoreBe<uint16_t>(&out[10], static_cast<uint16_t>(16 * n - range));
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t* entry = &out[12 + 16 * i];
    StoreBe<uint32_t>(entry, entries[i].tag);
    StoreBe<uint32_t>(entry + 4, entries[i].checksum);
    StoreBe<uint32_t>(entry + 8, entries[i].offset);
    StoreBe<uint32_t>(entry + 12, entries[i].length);
  }
  FontBufferIo io(out);
  auto head_entry = std::ranges::find(entries, Tag("head"), &TableEntry::tag);
  StoreBe<uint32_t>(&out[head_entry->offset + 8], kChecksumMagic - io.Checksum(0, out.size()));
  return COMPACT_OK;
}

FontCompactError Compactor::Run() {
  if (FontCompactError e = Load()) return e;
  BuildMap();
  if (kept_ == 0) return COMPACT_ERR_TABLE_ABSENT;
  if (RenumberBitmaps() != COMPACT_OK) {
    // An index that cannot be rebuilt costs the embedded bitmaps, not the font.
    tables_.erase(Tag("EBLC"));
    tables_.erase(Tag("EBDT"));
  }
  if (FontCompactError e = RebuildCmap()) return e;
  PackMetrics("hmtx", "hhea");
  PackMetrics("vmtx", "vhea");
  PackGlyphs();
  RenumberKern();
  RenumberBase();
  CompressMetrics("hmtx", "hhea");
  CompressMetrics("vmtx", "vhea");
  Bytes out;
  if (FontCompactError e = Assemble(out)) return e;
  font_ = std::move(out);
  return COMPACT_OK;
}

}  // namespace

FontCompactError FontCompact_Run(Bytes& font, std::span<const uint8_t> keep, uint16_t glyph_count) {
  Compactor compactor(font, keep, glyph_count);
  return compactor.Run();
}

}  // namespace qva::fonts
