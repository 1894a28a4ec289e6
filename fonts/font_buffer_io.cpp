/*
 * Implements the growing writes, directory lookups and table bookkeeping of a font buffer. The Put
 * writes go through Room, which checks the range and extends an output before handing out a
 * pointer. A step writes a table's bytes first and then records them, because the checksum is
 * taken from the buffer. CopyFromSource, UpdateEntry and SetEntry need the tag's entry to be in
 * the output directory already, since none of them adds one.
 */
#include "fonts/font_buffer_io.h"

#include <cstring>

namespace qva::fonts {

// The end may not pass UINT32_MAX, which keeps size() and the 32-bit offsets exact. Without an
// output only ranges already inside the view are accepted. The pointer holds until the next
// growth.
uint8_t* FontBufferIo::Room(uint64_t at, uint64_t count) {
  bool refused = (view_.data() == nullptr && out_ == nullptr) || at > UINT32_MAX || count > UINT32_MAX - at ||
                 (!Fits(at, count) && out_ == nullptr);
  if (refused) {
    Fail(SUBSET_ERR_WRITE_OUT_OF_BOUNDS);
    return nullptr;
  }
  if (!Fits(at, count)) Resize(at + count);
  return const_cast<uint8_t*>(view_.data()) + at;
}

void FontBufferIo::Resize(uint64_t size) {
  if (out_ == nullptr || size > UINT32_MAX) {
    Fail(SUBSET_ERR_WRITE_OUT_OF_BOUNDS);
    return;
  }
  out_->resize(size);
  // Growing can move the storage, so the view is taken anew.
  view_ = *out_;
}

void FontBufferIo::PutBytes(uint64_t at, ByteView data) {
  if (data.empty()) return;
  // The source may lie in this buffer, which can move when it grows.
  Bytes copy(data.begin(), data.end());
  if (uint8_t* p = Room(at, copy.size())) std::memcpy(p, copy.data(), copy.size());
}

void FontBufferIo::Move(uint64_t to, uint64_t from, uint64_t count) {
  if (count == 0 || to == from) return;
  if (!Fits(from, count)) return void(Fail(SUBSET_ERR_READ_OUT_OF_BOUNDS));
  if (!Fits(to, count)) return void(Fail(SUBSET_ERR_WRITE_OUT_OF_BOUNDS));
  uint8_t* base = const_cast<uint8_t*>(view_.data());
  std::memmove(base + to, base + from, count);
}

// The first match wins. A missing tag gives nothing without an error, while a directory that runs
// past the buffer sets one.
std::optional<uint32_t> FontBufferIo::FindEntry(uint32_t tag) {
  uint16_t count = TableCount();
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t position = font_offset_ + kOffsetTableSize + uint64_t{kDirectoryEntrySize} * i;
    if (!Fits(position, kDirectoryEntrySize)) {
      Fail(SUBSET_ERR_READ_OUT_OF_BOUNDS);
      return std::nullopt;
    }
    if (U32(position) == tag) return static_cast<uint32_t>(position);
  }
  return std::nullopt;
}

TableEntry FontBufferIo::EntryAt(uint32_t position) {
  return {U32(position), U32(position + 4), U32(position + 8), U32(position + 12)};
}

void FontBufferIo::PutEntryAt(uint32_t position, const TableEntry& entry) {
  PutU32(position, entry.tag);
  PutU32(position + 4, entry.checksum);
  PutU32(position + 8, entry.offset);
  PutU32(position + 12, entry.length);
}

std::optional<TableEntry> FontBufferIo::Entry(uint32_t tag) {
  std::optional<uint32_t> position = FindEntry(tag);
  if (!position) return std::nullopt;
  TableEntry entry = EntryAt(*position);
  // A source table is usable only when it lies inside the buffer.
  if (out_ == nullptr && (entry.offset != 0 || entry.length != 0) && !Fits(entry.offset, entry.length))
    entry.offset = entry.length = 0;
  return entry;
}

uint32_t FontBufferIo::Checksum(uint64_t offset, uint64_t length) const {
  uint32_t sum = 0;
  for (uint64_t i = 0; i < length; i += 4) {
    uint32_t word = 0;
    for (uint64_t j = 0; j < 4; ++j) {
      uint64_t at = offset + i + j;
      // Length 5 sums two words, the second being its one byte shifted up by 24; bytes behind the
      // length count as zero even when the buffer holds others.
      word = word << 8 | (at < view_.size() && i + j < length ? view_[at] : 0);
    }
    sum += word;
  }
  return sum;
}

uint32_t PadTo4(FontBufferIo& out, uint32_t position) {
  uint32_t padded = Align4(position);
  for (uint32_t at = position; at < padded; ++at) out.PutU8(at, 0);
  return padded;
}

void MarkDeleted(FontBufferIo& out, uint32_t tag) {
  // Only the tag changes; later lookups no longer find this entry, so UpdateEntry and SetEntry
  // leave it alone.
  if (std::optional<uint32_t> position = out.FindEntry(tag)) out.PutU32(*position, kDeletedTag);
}

void UpdateEntry(FontBufferIo& out, uint32_t tag, uint32_t length) {
  std::optional<uint32_t> position = out.FindEntry(tag);
  if (!position) return;
  TableEntry entry = out.EntryAt(*position);
  // Padding writes zeros over up to 3 bytes behind the table, so whatever follows must be written
  // afterwards.
  PadTo4(out, entry.offset + length);
  entry.length = length;
  entry.checksum = out.Checksum(entry.offset, length);
  out.PutEntryAt(*position, entry);
}

void SetEntry(FontBufferIo& out, uint32_t tag, uint32_t length, uint32_t position) {
  std::optional<uint32_t> entry_at = out.FindEntry(tag);
  if (!entry_at) return;
  uint32_t offset = PadTo4(out, position);
  PadTo4(out, offset + length);
  out.PutEntryAt(*entry_at, {tag, out.Checksum(offset, length), offset, length});
}

FontSubsetError CopyFromSource(FontBufferIo& out, FontBufferIo& source, uint32_t tag, uint32_t& position) {
  std::optional<uint32_t> entry_at = out.FindEntry(tag);
  std::optional<TableEntry> from = source.Entry(tag);
  if (!entry_at || !from || from->length == 0) return SUBSET_ERR_BAD_FORMAT;
  uint32_t offset = PadTo4(out, position);
  out.PutBytes(offset, source.View(from->offset, from->length));
  if (FontSubsetError e = source.TakeError()) return e;
  TableEntry entry = out.EntryAt(*entry_at);
  entry.offset = offset;
  entry.length = from->length;
  out.PutEntryAt(*entry_at, entry);
  // Position 101 and length 50 give offset 104 and a new position of 154, unpadded; the next copy
  // pads it. The entry's checksum stays as it was.
  position = offset + from->length;
  return out.TakeError();
}

}  // namespace qva::fonts
