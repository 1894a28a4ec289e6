// Bounds-checked big-endian access to a TrueType font in memory, and the operations on its table directory. Every
// read and write is checked before it touches memory; the first failure is kept (sticky), reads that fail give 0,
// so a step reads a record field by field and asks for the error once.
#pragma once

#include <cstdint>
#include <optional>

#include "fonts/font_error.h"
#include "util/byte_order.h"

namespace qva::fonts {

// A tag as the big-endian number of its four bytes: the order in which directories are sorted.
constexpr uint32_t Tag(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
         uint32_t(uint8_t(text[3]));
}

// Marks a directory entry whose table a step removed; such entries are left out when the directory is finished.
inline constexpr uint32_t kDeletedTag = 0x01010101;

struct TableEntry {
  uint32_t tag = 0;
  uint32_t checksum = 0;
  uint32_t offset = 0;
  uint32_t length = 0;
};

inline constexpr uint32_t kOffsetTableSize = 12;
inline constexpr uint32_t kDirectoryEntrySize = 16;

class FontBufferIo {
 public:
  // A read-only source font whose offset table is at `font_offset`.
  explicit FontBufferIo(ByteView data, uint32_t font_offset = 0) : view_(data), font_offset_(font_offset) {}
  // A growable output font.
  explicit FontBufferIo(Bytes* output) : out_(output), view_(*output) {}

  uint32_t size() const { return static_cast<uint32_t>(view_.size()); }
  uint32_t font_offset() const { return font_offset_; }
  ByteView bytes() const { return view_; }
  bool Fits(uint64_t at, uint64_t count) const { return at <= view_.size() && count <= view_.size() - at; }

  uint8_t U8(uint64_t at) { return Fits(at, 1) ? view_[at] : Fail(SUBSET_ERR_READ_OUT_OF_BOUNDS); }
  uint16_t U16(uint64_t at) { return Fits(at, 2) ? LoadBe<uint16_t>(&view_[at]) : Fail(SUBSET_ERR_READ_OUT_OF_BOUNDS); }
  int16_t S16(uint64_t at) { return static_cast<int16_t>(U16(at)); }
  uint32_t U32(uint64_t at) { return Fits(at, 4) ? LoadBe<uint32_t>(&view_[at]) : Fail(SUBSET_ERR_READ_OUT_OF_BOUNDS); }
  // The bytes, or an empty view with the error set.
  ByteView View(uint64_t at, uint64_t count) {
    if (Fits(at, count)) return view_.subspan(at, count);
    Fail(SUBSET_ERR_READ_OUT_OF_BOUNDS);
    return {};
  }

  // Writes grow an output as needed; a read-only buffer refuses them.
  void PutU8(uint64_t at, uint8_t value) {
    if (uint8_t* p = Room(at, 1)) *p = value;
  }
  void PutU16(uint64_t at, uint16_t value) {
    if (uint8_t* p = Room(at, 2)) StoreBe<uint16_t>(p, value);
  }
  void PutU32(uint64_t at, uint32_t value) {
    if (uint8_t* p = Room(at, 4)) StoreBe<uint32_t>(p, value);
  }
  void PutBytes(uint64_t at, ByteView data);
  // Byte move inside this buffer that is right for overlapping ranges.
  void Move(uint64_t to, uint64_t from, uint64_t count);
  // Cuts or extends (with zeros) an output to `size` bytes.
  void Resize(uint64_t size);

  FontSubsetError error() const { return error_; }
  // The error so far, which is then cleared.
  FontSubsetError TakeError() {
    FontSubsetError e = error_;
    error_ = SUBSET_OK;
    return e;
  }
  uint8_t Fail(FontSubsetError e) {
    if (error_ == SUBSET_OK) error_ = e;
    return 0;
  }

  // Directory of the font (relative to the font offset).
  uint16_t TableCount() { return U16(font_offset_ + 4); }
  // Position of the entry of `tag`, or nothing.
  std::optional<uint32_t> FindEntry(uint32_t tag);
  std::optional<TableEntry> Entry(uint32_t tag);
  TableEntry EntryAt(uint32_t position);
  void PutEntryAt(uint32_t position, const TableEntry& entry);
  uint32_t Offset(uint32_t tag) { return Entry(tag).value_or(TableEntry{}).offset; }
  uint32_t Length(uint32_t tag) { return Entry(tag).value_or(TableEntry{}).length; }
  bool Has(uint32_t tag) { return Length(tag) != 0 && Offset(tag) != 0; }

  // Sum of big-endian u32 over [offset, offset + length rounded up to 4); bytes past the end count as zero.
  uint32_t Checksum(uint64_t offset, uint64_t length) const;

 private:
  uint8_t* Room(uint64_t at, uint64_t count);

  Bytes* out_ = nullptr;
  ByteView view_;
  uint32_t font_offset_ = 0;
  FontSubsetError error_ = SUBSET_OK;
};

constexpr uint32_t Align4(uint64_t n) { return static_cast<uint32_t>((n + 3) & ~uint64_t{3}); }
// floor(log2(n)), 0 below 2.
constexpr uint16_t BitLength16(uint32_t n) {
  uint16_t bits = 0;
  while (n >= 2) n >>= 1, ++bits;
  return bits;
}

// Output directory operations. `position` is a write position, padded to 4 with zero bytes first.
uint32_t PadTo4(FontBufferIo& out, uint32_t position);
void MarkDeleted(FontBufferIo& out, uint32_t tag);
// Pads the table behind its end, stores its length and checksum (offset as it is).
void UpdateEntry(FontBufferIo& out, uint32_t tag, uint32_t length);
// Stores offset = position (padded to 4), length and checksum.
void SetEntry(FontBufferIo& out, uint32_t tag, uint32_t length, uint32_t position);
// Copies a source table to the padded position and advances `position` behind it. SUBSET_ERR_BAD_FORMAT when the
// output has no entry or the source no table.
FontSubsetError CopyFromSource(FontBufferIo& out, FontBufferIo& source, uint32_t tag, uint32_t& position);

}  // namespace qva::fonts
