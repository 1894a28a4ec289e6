// The subsetter's step for embedded bitmaps: the location tables (EBLC, bloc) are rebuilt for the kept glyphs and
// the data tables (EBDT, bdat) keep only their images. Glyph ids stay as they are.
#include <algorithm>
#include <map>

#include "fonts/subset_job.h"

namespace qva::fonts {
namespace {

// Rebuilds a bitmap location table and its data table together, since each new index subtable
// holds offsets into the new data. RewritePair looks up both source tables and runs one
// SbitRewriter, whose Rebuild walks the size records and hands each overlapping index subtable to
// RebuildSubtable. That method reads the old image ranges through ReadImages, appends the kept
// images to the ImageStore and emits subtables that point to them. Rebuild then lays out the
// location table, and RewritePair writes both results at the job's position. The EB tables come
// first, because bloc and bdat may end up pointing to the same result.
constexpr uint32_t kBitmapSizeRecord = 48;
constexpr uint32_t kLocationHeader = 8;
constexpr uint32_t kIndexSubHeader = 8;
constexpr uint32_t kBigGlyphMetrics = 8;
constexpr uint32_t kMaxFormat3Offset = 0xFFFF;
// A format 3 piece that would have to end before it covers this many glyph ids makes the rebuild
// fail.
constexpr uint32_t kMinFormat3Piece = 4;

// The scale table is not rewritten here; its tag is needed to delete it along with the other two.
struct TablePair {
  uint32_t location, data, scale;
};

// The image offset in the bytes is final when they are made. The subtable's own place in the
// location table is settled later by Rebuild, and nothing in the bytes depends on it.
struct IndexSubtable {
  uint16_t first, last;
  Bytes bytes;  // the index subtable, header included
};

// Copies image bytes from the source data table into the new one, sharing a run that was copied before.
class ImageStore {
 public:
  ImageStore(FontBufferIo& source, const TableEntry& data) : source_(source), data_(data) {
    // The new data table opens with the first four bytes of the old one, its version, so the first
    // image normally lands at offset 4.
    Append(bytes_, source.View(data.offset, std::min<uint32_t>(4, data.length)));
  }

  // New offset of the source run [start, end) (offsets relative to the source data table).
  std::optional<uint32_t> Run(uint64_t start, uint64_t end) {
    if (end < start || end > data_.length) return std::nullopt;
    // Sharing needs exactly the same range. After Run(4, 104) has returned 4, a second Run(4, 104)
    // returns 4 again and appends nothing, while Run(4, 54) copies its 50 bytes anew.
    auto key = std::make_pair(start, end);
    if (auto known = runs_.find(key); known != runs_.end()) return known->second;
    uint32_t offset = static_cast<uint32_t>(bytes_.size());
    Append(bytes_, source_.View(data_.offset + start, end - start));
    runs_[key] = offset;
    return offset;
  }
  // Appends bytes of the source data table without sharing.
  uint32_t Add(uint64_t start, uint64_t end) {
    // The range is not checked here: the callers pass ranges that ReadImages has already compared
    // with the data length.
    uint32_t offset = static_cast<uint32_t>(bytes_.size());
    Append(bytes_, source_.View(data_.offset + start, end - start));
    return offset;
  }
  uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }
  const Bytes& bytes() const { return bytes_; }

 private:
  FontBufferIo& source_;
  TableEntry data_;
  Bytes bytes_;
  std::map<std::pair<uint64_t, uint64_t>, uint32_t> runs_;
};

void PutHeader(Bytes& out, uint16_t index_format, uint16_t image_format, uint32_t image_offset) {
  AppendBe<uint16_t>(out, index_format);
  AppendBe<uint16_t>(out, image_format);
  AppendBe<uint32_t>(out, image_offset);
}

// Keeps index subtables at multiples of four. The header, the size records and the array elements
// in front of them have such lengths already, so padding each subtable is enough.
void Pad4(Bytes& bytes) {
  while (bytes.size() % 4) bytes.push_back(0);
}

// A subtable's own range narrows to its first and last kept glyph (`kept` ascending, not empty); one of a single
// image size stays so when no glyph between them is dropped.
bool NoneDroppedBetween(const std::vector<uint16_t>& kept) {
  // Ascending ids without repeats have no gap exactly when count and span agree: 10, 11, 12 gives
  // 3 == 12 - 10 + 1, while 10, 12 gives 2 against 3.
  return kept.size() == uint32_t{kept.back()} - kept.front() + 1u;
}

// Holds the state for one pair of tables. The image store lives as long as the rewriter, so
// subtables of different sizes can share a copied run.
class SbitRewriter {
 public:
  SbitRewriter(SubsetJob& job, const TableEntry& location, const TableEntry& data)
      : job_(job), src_(job.source), location_(location), images_(job.source, data), data_length_(data.length) {}

  FontSubsetError Rebuild(Bytes& location_out, Bytes& data_out, bool& empty);

 private:
  bool Kept(uint32_t g) const { return job_.Kept(g); }
  // Image [start, end) of each glyph of a source subtable, relative to the data table; nothing when absent.
  FontSubsetError ReadImages(uint64_t header, uint16_t first, uint16_t last,
                             std::vector<std::optional<std::pair<uint64_t, uint64_t>>>& images, uint16_t& format,
                             uint16_t& image_format, uint32_t& image_size, ByteView& metrics);
  // `lo` to `hi` must lie within `first` to `last`, because images are looked up by glyph id minus
  // `first`. A call can append no subtable, one or several.
  FontSubsetError RebuildSubtable(uint64_t header, uint16_t first, uint16_t last, uint16_t lo, uint16_t hi,
                                  std::vector<IndexSubtable>& out);

  SubsetJob& job_;
  FontBufferIo& src_;
  TableEntry location_;
  ImageStore images_;
  uint32_t data_length_;
};

// Brings the five index formats into one list, so that RebuildSubtable need not know the source
// layout. `image_size` and `metrics` are filled for formats 2 and 5 alone. The caller has checked
// that `first` is not above `last`; otherwise `n` would wrap.
FontSubsetError SbitRewriter::ReadImages(uint64_t header, uint16_t first, uint16_t last,
                                         std::vector<std::optional<std::pair<uint64_t, uint64_t>>>& images,
                                         uint16_t& format, uint16_t& image_format, uint32_t& image_size,
                                         ByteView& metrics) {
  const uint64_t end = uint64_t{location_.offset} + location_.length;
  if (header + kIndexSubHeader > end) return SUBSET_ERR_BAD_EBLC;
  format = src_.U16(header);
  image_format = src_.U16(header + 2);
  uint64_t base = src_.U32(header + 4);
  uint32_t n = uint32_t{last} - first + 1;
  images.assign(n, std::nullopt);
  // Offsets that are equal or fall mean a glyph without an image, and its entry stays empty.
  auto set = [&](uint32_t i, uint64_t start, uint64_t stop) {
    if (i < n && stop > start) images[i] = std::make_pair(base + start, base + stop);
  };
  switch (format) {
    case 1:
    case 3: {
      uint64_t width = format == 1 ? 4 : 2;
      // There is one offset more than there are glyphs, since an image ends where the next one
      // begins. Glyphs 5 to 7 in format 3 need four offsets, 8 bytes behind the 8-byte header.
      if (header + kIndexSubHeader + width * (n + 1) > end) return SUBSET_ERR_BAD_EBLC;
      auto offset = [&](uint32_t i) {
        return width == 4 ? uint64_t{src_.U32(header + 8 + 4 * uint64_t{i})}
                          : uint64_t{src_.U16(header + 8 + 2 * uint64_t{i})};
      };
      for (uint32_t i = 0; i < n; ++i) set(i, offset(i), offset(i + 1));
      break;
    }
    case 2:
      if (header + 8 + 4 + kBigGlyphMetrics > end) return SUBSET_ERR_BAD_EBLC;
      image_size = src_.U32(header + 8);
      metrics = src_.View(header + 12, kBigGlyphMetrics);
      for (uint32_t i = 0; i < n; ++i) set(i, uint64_t{image_size} * i, uint64_t{image_size} * (i + 1));
      break;
    case 4: {
      uint32_t glyphs = src_.U32(header + 8);
      // A closing pair behind the listed glyphs supplies the end of the last image, hence one pair
      // more than `glyphs`.
      if (header + 12 + 4 * (uint64_t{glyphs} + 1) > end) return SUBSET_ERR_BAD_EBLC;
      for (uint32_t k = 0; k < glyphs; ++k) {
        uint32_t g = src_.U16(header + 12 + 4 * uint64_t{k});
        if (g >= first && g <= last)
          set(g - first, src_.U16(header + 14 + 4 * uint64_t{k}), src_.U16(header + 18 + 4 * uint64_t{k}));
      }
      break;
    }
    case 5: {
      image_size = src_.U32(header + 8);
      metrics = src_.View(header + 12, kBigGlyphMetrics);
      uint32_t glyphs = src_.U32(header + 20);
      if (header + 24 + 2 * uint64_t{glyphs} > end) return SUBSET_ERR_BAD_EBLC;
      // The place in the id list selects the image, not the id itself. With the ids 5 and 9 and an
      // image size of 30, glyph 9 has bytes 30 to 60 from the base.
      for (uint32_t k = 0; k < glyphs; ++k) {
        uint32_t g = src_.U16(header + 24 + 2 * uint64_t{k});
        if (g >= first && g <= last) set(g - first, uint64_t{image_size} * k, uint64_t{image_size} * (k + 1));
      }
      break;
    }
    default: return SUBSET_ERR_BAD_EBLC;
  }
  // ImageStore::Add depends on this check, as it copies whatever range it is given.
  for (auto& image : images)
    if (image && image->second > data_length_) return SUBSET_ERR_BAD_EBLC;
  return src_.TakeError() ? SUBSET_ERR_BAD_EBLC : SUBSET_OK;
}

// Formats 1 and 3 become format 3, format 2 turns into format 5 once a glyph in between is gone,
// and formats 4 and 5 keep their format. Images enter the store before the header is written,
// because the header needs their offset.
FontSubsetError SbitRewriter::RebuildSubtable(uint64_t header, uint16_t first, uint16_t last, uint16_t lo, uint16_t hi,
                                              std::vector<IndexSubtable>& out) {
  std::vector<std::optional<std::pair<uint64_t, uint64_t>>> images;
  uint16_t format = 0, image_format = 0;
  uint32_t image_size = 0;
  ByteView metrics;
  if (FontSubsetError e = ReadImages(header, first, last, images, format, image_format, image_size, metrics)) return e;
  auto image_of = [&](uint32_t g) { return images[g - first]; };
  std::vector<uint16_t> kept;
  // Formats 1 and 3 carry an offset for each id of their range, so a kept glyph without an image
  // still counts there; the other formats leave it out. The 32-bit counter lets the loop end when
  // `hi` is 0xFFFF.
  for (uint32_t g = lo; g <= hi; ++g)
    if (Kept(g) && (format == 1 || format == 3 || image_of(g))) kept.push_back(static_cast<uint16_t>(g));
  // `out` stays as it was, which lets Rebuild drop a size that ends up without subtables.
  if (kept.empty()) return SUBSET_OK;

  if (format == 1 || format == 3) {
    // Offsets per glyph, written as format 3 pieces whose offsets fit in 16 bits.
    uint32_t g = kept.front();
    const uint32_t end = kept.back();
    while (g <= end) {
      uint32_t base = images_.size();
      IndexSubtable piece{static_cast<uint16_t>(g), 0, {}};
      std::vector<uint16_t> offsets{0};
      uint32_t running = 0;
      uint32_t start = g;
      // A dropped or imageless glyph adds an entry but no bytes. Glyph 20 with 100 bytes, 21
      // dropped and 22 with 50 bytes give the offsets 0, 100, 100, 150.
      for (; g <= end; ++g) {
        auto image = Kept(g) ? image_of(g) : std::nullopt;
        uint32_t size = image ? static_cast<uint32_t>(image->second - image->first) : 0;
        // With images of 15000 bytes, four fit (60000) and the fifth would reach 75000, so it
        // opens the next piece. With 30000 bytes the third is already too much, and a piece of two
        // glyphs is refused.
        if (running + size > kMaxFormat3Offset) {
          if (g - start < kMinFormat3Piece) return SUBSET_ERR_GENERIC;
          break;
        }
        if (image) images_.Add(image->first, image->second);
        running += size;
        offsets.push_back(static_cast<uint16_t>(running));
      }
      piece.last = static_cast<uint16_t>(g - 1);
      PutHeader(piece.bytes, 3, image_format, base);
      for (uint16_t offset : offsets) AppendBe<uint16_t>(piece.bytes, offset);
      Pad4(piece.bytes);
      out.push_back(std::move(piece));
    }
    return SUBSET_OK;
  }

  bool all_kept = format == 2 && NoneDroppedBetween(kept);
  // Images of formats 2 and 5 lie one after another: a run is shared only as a whole.
  uint64_t run_start = image_of(kept.front())->first;
  bool contiguous = true;
  // A dropped glyph leaves a gap: with format 2, size 20 and glyphs 10 and 12 kept, the images
  // cover 0 to 20 and 40 to 60 from the base, so they are copied one by one.
  for (size_t i = 1; i < kept.size(); ++i) contiguous &= image_of(kept[i])->first == image_of(kept[i - 1])->second;
  std::optional<uint32_t> base;
  if (contiguous) base = images_.Run(run_start, image_of(kept.back())->second);
  if (!base) {
    base = images_.size();
    for (uint16_t g : kept) images_.Add(image_of(g)->first, image_of(g)->second);
  }
  // Whether shared or copied singly, the images now lie back to back from `base` in the order of
  // `kept`; the positions written below depend on that.
  IndexSubtable table{kept.front(), kept.back(), {}};
  if (format == 2 && all_kept) {
    PutHeader(table.bytes, 2, image_format, *base);
    AppendBe<uint32_t>(table.bytes, image_size);
    Append(table.bytes, metrics);
  } else if (format == 2 || format == 5) {
    // With a glyph missing, an image's position no longer follows from its id, so the ids are
    // listed and the n-th id owns the n-th image.
    PutHeader(table.bytes, 5, image_format, *base);
    AppendBe<uint32_t>(table.bytes, image_size);
    Append(table.bytes, metrics);
    AppendBe<uint32_t>(table.bytes, static_cast<uint32_t>(kept.size()));
    for (uint16_t g : kept) AppendBe<uint16_t>(table.bytes, g);
  } else {
    PutHeader(table.bytes, 4, image_format, *base);
    AppendBe<uint32_t>(table.bytes, static_cast<uint32_t>(kept.size()));
    // Images of 100 and 50 bytes give the offsets 0 and 100, and the closing pair holds glyph 0
    // and the total of 150. A total above 16 bits fails instead of wrapping.
    uint32_t offset = 0;
    for (uint16_t g : kept) {
      AppendBe<uint16_t>(table.bytes, g);
      AppendBe<uint16_t>(table.bytes, static_cast<uint16_t>(offset));
      offset += static_cast<uint32_t>(image_of(g)->second - image_of(g)->first);
      if (offset > 0xFFFF) return SUBSET_ERR_GENERIC;
    }
    AppendBe<uint16_t>(table.bytes, 0);
    AppendBe<uint16_t>(table.bytes, static_cast<uint16_t>(offset));
  }
  Pad4(table.bytes);
  out.push_back(std::move(table));
  return SUBSET_OK;
}

// Reads the size count without a length check of its own; RewritePair has made sure that the
// header is there. When no size survives, `empty` is set and both outputs stay untouched.
FontSubsetError SbitRewriter::Rebuild(Bytes& location_out, Bytes& data_out, bool& empty) {
  const uint64_t at = location_.offset;
  const uint64_t end = at + location_.length;
  uint32_t sizes = src_.U32(at + 4);
  if (at + kLocationHeader + uint64_t{kBitmapSizeRecord} * sizes > end) return SUBSET_ERR_BAD_EBLC;
  struct Size {
    Bytes record;
    std::vector<IndexSubtable> subtables;
  };
  std::vector<Size> kept_sizes;
  for (uint32_t s = 0; s < sizes; ++s) {
    uint64_t record = at + kLocationHeader + uint64_t{kBitmapSizeRecord} * s;
    uint32_t start = src_.U16(record + 40), stop = src_.U16(record + 42);
    // This test also keeps the subtraction in the next line from wrapping when the glyph count is
    // 0.
    if (start >= job_.glyph_count || stop < start) continue;
    stop = std::min(stop, job_.glyph_count - 1);
    while (start <= stop && !Kept(start)) ++start;
    while (stop > start && !Kept(stop)) --stop;
    // A range of 30 to 90 with 40, 41 and 95 kept has narrowed to 40 to 41. If nothing in it is
    // kept, `start` has run past `stop` and the size is skipped.
    if (start > stop || !Kept(start)) continue;
    Size size;
    ByteView bytes = src_.View(record, kBitmapSizeRecord);
    size.record.assign(bytes.begin(), bytes.end());
    uint64_t array = at + src_.U32(record);
    uint32_t count = src_.U32(record + 8);
    if (array + 8 * uint64_t{count} > end) return SUBSET_ERR_BAD_EBLC;
    for (uint32_t t = 0; t < count; ++t) {
      uint64_t element = array + 8 * uint64_t{t};
      uint16_t first = src_.U16(element), last = src_.U16(element + 2);
      if (first > last) return SUBSET_ERR_BAD_EBLC;
      uint32_t lo = std::max<uint32_t>(first, start), hi = std::min<uint32_t>(last, stop);
      if (lo > hi) continue;
      // Subtable offsets count from the start of the array, not of the table.
      if (FontSubsetError e = RebuildSubtable(array + src_.U32(element + 4), first, last, static_cast<uint16_t>(lo),
                                              static_cast<uint16_t>(hi), size.subtables))
        return e;
    }
    if (size.subtables.empty()) continue;
    // The written subtables can cover less than `start` to `stop`, since a kept glyph may have no
    // image. Taking the first and the last one relies on their ascending order.
    StoreBe<uint16_t>(&size.record[40], size.subtables.front().first);
    StoreBe<uint16_t>(&size.record[42], size.subtables.back().last);
    kept_sizes.push_back(std::move(size));
  }
  if (FontSubsetError e = src_.TakeError()) return e;
  empty = kept_sizes.empty();
  if (empty) return SUBSET_OK;
  location_out.clear();
  Append(location_out, src_.View(at, 4));
  AppendBe<uint32_t>(location_out, static_cast<uint32_t>(kept_sizes.size()));
  size_t records_at = location_out.size();
  // The records are reserved now and filled in later, because each holds the offset of an array
  // that lies behind all of them.
  location_out.resize(records_at + kBitmapSizeRecord * kept_sizes.size());
  for (size_t s = 0; s < kept_sizes.size(); ++s) {
    Size& size = kept_sizes[s];
    uint32_t array_offset = static_cast<uint32_t>(location_out.size());
    uint32_t count = static_cast<uint32_t>(size.subtables.size());
    // Offsets count from the array, so the first subtable follows its elements. Two subtables of
    // 16 and 24 bytes get the offsets 16 and 32, and the final 56 becomes the size stored at byte
    // 4 of the record.
    uint32_t running = 8 * count;
    for (const IndexSubtable& t : size.subtables) {
      AppendBe<uint16_t>(location_out, t.first);
      AppendBe<uint16_t>(location_out, t.last);
      AppendBe<uint32_t>(location_out, running);
      running += static_cast<uint32_t>(t.bytes.size());
    }
    for (const IndexSubtable& t : size.subtables) Append(location_out, t.bytes);
    StoreBe<uint32_t>(&size.record[0], array_offset);
    StoreBe<uint32_t>(&size.record[4], running);
    StoreBe<uint32_t>(&size.record[8], count);
    std::copy(size.record.begin(), size.record.end(), location_out.begin() + records_at + kBitmapSizeRecord * s);
  }
  data_out = images_.bytes();
  return src_.TakeError();
}

// Deleting the tables also returns SUBSET_OK, so `written` is what tells the caller that rebuilt
// tables are in the output.
FontSubsetError RewritePair(SubsetJob& job, const TablePair& pair, bool& written) {
  FontBufferIo& out = job.out;
  written = false;
  std::optional<TableEntry> location = job.source.Entry(pair.location);
  std::optional<TableEntry> data = job.source.Entry(pair.data);
  auto remove = [&] {
    for (uint32_t tag : {pair.location, pair.data, pair.scale}) MarkDeleted(out, tag);
  };
  if (!location || !data || location->length < kLocationHeader || data->length == 0) {
    remove();
    return SUBSET_OK;
  }
  Bytes new_location, new_data;
  bool empty = false;
  SbitRewriter rewriter(job, *location, *data);
  if (FontSubsetError e = rewriter.Rebuild(new_location, new_data, empty)) return e;
  if (empty) {
    remove();
    return SUBSET_OK;
  }
  uint32_t location_at = PadTo4(out, job.position);
  out.PutBytes(location_at, new_location);
  SetEntry(out, pair.location, static_cast<uint32_t>(new_location.size()), location_at);
  uint32_t data_at = PadTo4(out, location_at + static_cast<uint32_t>(new_location.size()));
  out.PutBytes(data_at, new_data);
  SetEntry(out, pair.data, static_cast<uint32_t>(new_data.size()), data_at);
  job.position = data_at + static_cast<uint32_t>(new_data.size());
  written = true;
  return out.TakeError();
}

}  // namespace

FontSubsetError FontSubset_RewriteSbit(SubsetJob& job) {
  FontBufferIo& out = job.out;
  FontBufferIo& source = job.source;
  bool eb_written = false;
  if (FontSubsetError e = RewritePair(job, {Tag("EBLC"), Tag("EBDT"), Tag("EBSC")}, eb_written)) return e;
  std::optional<TableEntry> bloc = source.Entry(Tag("bloc")), bdat = source.Entry(Tag("bdat"));
  if (!bloc || !bdat || bloc->length == 0 || bdat->length == 0) {
    for (uint32_t tag : {Tag("bloc"), Tag("bdat"), Tag("bsca")}) MarkDeleted(out, tag);
    return SUBSET_OK;
  }
  bool shares = bloc->offset == source.Offset(Tag("EBLC")) || bdat->offset == source.Offset(Tag("EBDT"));
  // When bloc or bdat uses the same source bytes as its EB counterpart, both entries take over the
  // checksum, offset and length of the rebuilt EB tables, and the bitmaps are stored once. Without
  // rebuilt EB tables there is nothing to point to, and the family is deleted.
  if (shares) {
    std::optional<TableEntry> eblc = job.Out(Tag("EBLC")), ebdt = job.Out(Tag("EBDT"));
    std::optional<uint32_t> bloc_at = out.FindEntry(Tag("bloc")), bdat_at = out.FindEntry(Tag("bdat"));
    if (eb_written && eblc && ebdt && bloc_at && bdat_at) {
      out.PutEntryAt(*bloc_at, {Tag("bloc"), eblc->checksum, eblc->offset, eblc->length});
      out.PutEntryAt(*bdat_at, {Tag("bdat"), ebdt->checksum, ebdt->offset, ebdt->length});
    } else {
      for (uint32_t tag : {Tag("bloc"), Tag("bdat"), Tag("bsca")}) MarkDeleted(out, tag);
    }
    return out.TakeError();
  }
  bool written = false;
  return RewritePair(job, {Tag("bloc"), Tag("bdat"), Tag("bsca")}, written);
}

}  // namespace qva::fonts
