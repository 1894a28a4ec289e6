/*
 * Collects table sections from pieces, holds table entries that are found by a pair of keys, and
 * classifies descriptors by their tag. A section begins with an AddSectionData call that has
 * `first` set, which reads the header to learn the total length; later calls fill the buffer up to
 * that total. Entries hold descriptors, which SetDescriptorBytes cuts out of a raw loop as copies,
 * and each descriptor built from bytes works out its kind on construction. The program stream
 * tables build on the same classes.
 */
#include "spl/ts/psi_table.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "spl/core/bitstream_reader.h"

namespace SPL_TS {
namespace {

// Each slot holds the effect of one leading byte, shifted out from the top bit by bit. The 1 of
// slot 1 reaches the top after seven shifts, and the eighth leaves just the polynomial,
// 0x04C11DB7.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i << 24;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    table[i] = crc;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// Adds to a list: a copy is appended, or with `replace` takes the place of the first of the same tag.
void AddTo(SPL::TSDescriptorsList& list, const SPL::TSDescriptorBase& descriptor, bool replace) {
  if (replace) {
    const auto same = std::find_if(list.begin(), list.end(),
                                   [&](const SPL::TSDescriptorBase& d) { return d.GetTag() == descriptor.GetTag(); });
    if (same != list.end()) {
      *same = descriptor;
      return;
    }
  }
  list.push_back(descriptor);
}

}  // namespace

// Run over data with its big-endian CRC at the end, the register finishes at zero, so `count` must
// include those four bytes. An empty range is refused.
bool Crc32Mpeg2Check(const uint8_t* bytes, uint32_t count) {
  if (count == 0) return false;
  uint32_t crc = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < count; ++i) crc = (crc << 8) ^ kCrcTable[(crc >> 24) ^ bytes[i]];
  return crc == 0;
}

void TSTableEntry::Reset() {
  BaseHeaderSimple::Reset();
  headerBytes.clear();
  descriptorBytes.clear();
  descriptors.clear();
  secondDescriptors.clear();
}

// Where raw loop bytes exist, the descriptors are built again from them; otherwise both lists are
// copied. Without the early return, Reset would wipe the source of a self-assignment.
void TSTableEntry::Assign(const TSTableEntry& other) {
  if (&other == this) return;
  Reset();
  headerBytes = other.headerBytes;
  key1 = other.key1;
  key2 = other.key2;
  if (!other.descriptorBytes.empty()) {
    const qva::Bytes loop = other.descriptorBytes;
    SetDescriptorBytes(loop.data(), static_cast<uint32_t>(loop.size()));
  } else {
    descriptors = other.descriptors;
    secondDescriptors = other.secondDescriptors;
  }
}

void TSTableEntry::Serialize(qva::Bytes& out) const { qva::Append(out, headerBytes); }

void TSTableEntry::SetDescriptorBytes(const uint8_t* data, uint32_t size) {
  // Only the loop is replaced: the header bytes that Assign copied stay.
  descriptorBytes.assign(data, data + size);
  descriptors.clear();
  for (uint32_t at = 0; size - at > 2;) {
    // A span is the two header bytes plus the length byte's value, so a length of 4 gives 6. One
    // that runs past the end stops the loop, which also keeps size - at from wrapping.
    const uint32_t span = data[at + 1] + 2u;
    if (span > size - at) break;
    descriptors.emplace_back(data + at, span, true);
    at += span;
  }
}

// The entries are destroyed here, so pointers obtained from FindEntry must not be used afterwards.
// The section buffer is left alone.
void TSTable::Reset() {
  BaseHeaderSimple::Reset();
  descriptors.clear();
  secondDescriptors.clear();
  entries.clear();
}

// Only the base part is reset, so entries and descriptors gathered from earlier sections stay.
bool TSTable::ParseSectionHeader(const uint8_t* data, uint32_t size) {
  BaseHeaderSimple::Reset();
  if (size < 8) return Conclude(SPL::ParseResult::kIncomplete);
  SPL::BitstreamReader bits(false);
  bits.SetData(data, size);
  table_id = static_cast<uint8_t>(bits.ReadBits(8));
  section_syntax_indicator = static_cast<uint8_t>(bits.ReadBits(1));
  private_indicator = static_cast<uint8_t>(bits.ReadBits(1));
  bits.SkipBits(2);
  section_length = static_cast<uint16_t>(bits.ReadBits(12));
  table_id_extension = static_cast<uint16_t>(bits.ReadBits(16));
  bits.SkipBits(2);
  version_number = static_cast<uint8_t>(bits.ReadBits(5));
  current_next_indicator = static_cast<uint8_t>(bits.ReadBits(1));
  section_number = static_cast<uint8_t>(bits.ReadBits(8));
  last_section_number = static_cast<uint8_t>(bits.ReadBits(8));
  return Conclude(SPL::ParseResult::kValid);
}

// `size` goes in as the bytes offered and comes out as the bytes taken. With section_length 13 the
// total is 16: a first piece of 10 is taken whole, and of a next piece of 20 only 6. True means
// that the piece was accepted, not that the section is complete.
bool TSTable::AddSectionData(const uint8_t* data, uint32_t& size, bool first) {
  if (first) {
    if (!ParseSectionHeader(data, size)) return false;
    // The header parse concluded as valid, but the rest of the section may still be to come.
    Invalidate();
    // Three bytes come before the part that section_length counts.
    sectionTotal = section_length + 3u;
    sectionBuffer.clear();
    sectionBuffer.reserve(sectionTotal + 4);
    size = std::min(sectionTotal, size);
    sectionBuffer.assign(data, data + size);
    return true;
  }
  // A later piece is refused when no first piece has filled the buffer.
  if (sectionBuffer.empty() || sectionBuffer.size() > sectionTotal) {
    Invalidate();
    return false;
  }
  size = std::min(static_cast<uint32_t>(sectionTotal - sectionBuffer.size()), size);
  sectionBuffer.insert(sectionBuffer.end(), data, data + size);
  return true;
}

// A stored second key of 0 matches any `key2`: an entry (5, 0) answers a lookup of (5, 7), while
// an entry (5, 7) does not answer (5, 0). The first match in order wins, and the table keeps
// ownership of the result.
TSTableEntry* TSTable::FindEntry(uint16_t key1, uint16_t key2) const {
  for (const auto& entry : entries) {
    if (entry->GetKey1() == key1 && (entry->GetKey2() == key2 || entry->GetKey2() == 0)) return entry.get();
  }
  return nullptr;
}

// The entry must have been added before; false means that none matches the keys.
bool TSTable::AddEntryDescriptor(uint16_t key1, uint16_t key2, const SPL::TSDescriptorBase& descriptor, bool second,
                                 bool replace) {
  TSTableEntry* entry = FindEntry(key1, key2);
  if (entry == nullptr) return false;
  AddTo(second ? entry->secondDescriptors : entry->descriptors, descriptor, replace);
  return true;
}

bool TSTable::AppendEntryDescriptor(uint16_t key1, uint16_t key2, const SPL::TSDescriptorBase& descriptor,
                                    bool second) {
  return AddEntryDescriptor(key1, key2, descriptor, second, false);
}

bool TSTable::AddDescriptor(const SPL::TSDescriptorBase& descriptor, bool second, bool replace) {
  AddTo(second ? secondDescriptors : descriptors, descriptor, replace);
  return true;
}

// The keys only choose which entry to replace and are not written into the new one, whose own keys
// serve later lookups. Without `replace` a duplicate is appended, and FindEntry keeps returning
// the earlier one.
bool TSTable::AddEntry(uint16_t key1, uint16_t key2, std::unique_ptr<TSTableEntry> entry, bool replace) {
  if (replace) {
    for (auto& held : entries) {
      if (held->GetKey1() == key1 && (held->GetKey2() == key2 || held->GetKey2() == 0)) {
        held = std::move(entry);
        return true;
      }
    }
  }
  entries.push_back(std::move(entry));
  return true;
}

}  // namespace SPL_TS

namespace SPL {

TSDescriptorBase::TSDescriptorBase(const uint8_t* data, uint32_t size, bool copy)
    : bytes_(MemBuf::Create(data, size, copy)) {
  // With fewer than two bytes, tag and length keep their defaults.
  if (bytes_ && bytes_->size() >= 2) {
    tag = bytes_->data()[0];
    length = bytes_->data()[1];
  }
  Classify();
}

TSDescriptorBase::TSDescriptorBase(const TSDescriptorBase& other)
    : tag(other.tag), length(other.length), kind(other.kind), bytesTag(other.bytesTag) {
  if (other.bytes_) bytes_ = MemBuf::Create(other.bytes_->data(), other.bytes_->size(), true);
}

TSDescriptorBase& TSDescriptorBase::operator=(const TSDescriptorBase& other) {
  if (&other != this) {
    // The copy is complete before any member changes, so an allocation that throws leaves this
    // object as it was.
    TSDescriptorBase copy(other);
    tag = copy.tag;
    length = copy.length;
    kind = copy.kind;
    bytesTag = copy.bytesTag;
    bytes_ = std::move(copy.bytes_);
  }
  return *this;
}

// Takes just the two header bytes and leaves the payload in the reader. Classify is not run here.
bool TSDescriptorBase::Parse(BitstreamReader& bits) {
  Reset();
  tag = static_cast<uint8_t>(bits.ReadBits(8));
  length = static_cast<uint8_t>(bits.ReadBits(8));
  return true;
}

void TSDescriptorBase::Reset() {
  kind = 0;
  bytesTag = 0;
  tag = 0;
  length = 0;
}

// A tag that is not listed leaves kind 0. Tags 0x6A and 0x7A share the kind of a registration that
// names AC-3.
void TSDescriptorBase::Classify() {
  bytesTag = GetTag();
  kind = 0;
  const uint8_t* data = bytes_ ? bytes_->data() : nullptr;
  const uint32_t size = GetSize();
  switch (bytesTag) {
    case 0x05:  // registration_descriptor: format_identifier in stream order
      // The identifier's four bytes start at offset 2, so both the stated length and the bytes
      // held must reach over them.
      if (GetLength() >= 4 && size >= 6) {
        if (std::memcmp(data + 2, "AC-3", 4) == 0) kind = 3;
        if (std::memcmp(data + 2, "BSSD", 4) == 0) kind = 13;
        if (std::memcmp(data + 2, "VC-1", 4) == 0) kind = 17;
      }
      break;
    case 0x6A:
    case 0x7A: kind = 3; break;
    case 0x59: kind = 27; break;
    case 0x1C: kind = 4; break;
    case 0x83: kind = 1; break;
    case 0x40: kind = 16; break;
  }
}

// Appends the held bytes unchanged, tag and length included; without a buffer nothing is added.
void TSDescriptorBase::Serialize(qva::Bytes& out) const {
  if (bytes_) out.insert(out.end(), bytes_->data(), bytes_->data() + bytes_->size());
}

}  // namespace SPL
