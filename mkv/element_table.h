// The two fixed vocabularies of the Matroska modules: the EBML data types that element definitions and value
// writers share, and the table of elements that the reading side recognises by id (with the family's extension
// elements: the enhanced and master track links, attachment times and the hierarchical index).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qva::mkv {

enum class EbmlDataType : uint32_t {
  kMaster = 1,
  kUnsigned = 5,
  kSigned = 6,
  kFloat = 7,
  kUtf8 = 8,
  kAscii = 9,
  kFlag = 10,  // one byte 0 or 1; a false flag is written with size 0
  kBinary = 11,
  kDate = 12,  // signed nanoseconds since 2001-01-01T00:00:00 UTC
};

// What a value node of the element tree stores.
enum class EbmlValueKind : uint32_t {
  kUnsigned = 0,
  kSigned = 1,
  kFloat = 2,
  kAscii = 3,
  kUtf8 = 4,
  kBinary = 5,
  kDate = 6,
};

// The value kind of a data type; none for a flag (which has no kind of its own) and for codes that name no type.
std::optional<EbmlValueKind> EbmlDataType_ToValueKind(uint32_t type);
// Bytes of storage a value of that kind takes: 4 for a float, 8 for the others.
uint32_t EbmlValue_SizeOfKind(EbmlValueKind kind);

struct EbmlElementEntry {
  uint32_t id;  // with its marker bits, as written
  EbmlDataType type;
  std::u16string_view name;  // diagnostic label only
};

// Every record, in table order. Record 0 {0, master, UNKNOWN} describes an element that matches no other record.
std::span<const EbmlElementEntry> MkvElementTable();
const EbmlElementEntry& MkvElementUnknown();

}  // namespace qva::mkv
