// EBML coding of element ids, sizes and values (RFC 8794): the minimal lengths, the coded-value record every
// encoder fills, and writers that append whole elements or their parts to a byte buffer. Everything is big-endian.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <variant>

#include "mkv/element_table.h"
#include "util/byte_order.h"

namespace qva::mkv {

enum class EbmlCodedKind : uint32_t { kVint = 3, kSignedVint = 4, kUnsigned = 5, kSigned = 6, kFloat = 7 };

// The bits to write (vints with their marker bit) and how many low bytes of them are written.
struct EbmlCodedValue {
  uint64_t value = 0;
  uint32_t length = 0;  // 1 to 8
  EbmlCodedKind kind = EbmlCodedKind::kVint;
};

inline constexpr uint32_t kMaxVintLength = 8;
// The largest value a vint of `length` bytes carries; all value bits set is the reserved "unknown" pattern.
constexpr uint64_t EbmlVintMax(uint32_t length) { return (uint64_t{1} << (7 * length)) - 2; }
// RFC 8794 6.2: a size field with every value bit set is an unknown size, which a reader takes to run until an
// element that cannot be a child. Written where a size is patched in later, so that a file whose patch never
// came is still read as far as it goes.
inline constexpr uint8_t kEbmlUnknownSize[kMaxVintLength] = {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// The bias of a signed vint, which is also the largest magnitude it carries.
constexpr int64_t EbmlSignedVintBias(uint32_t length) { return (int64_t{1} << (7 * length - 1)) - 1; }

// Lengths 1 to 8. Values above EbmlVintMax(8) cannot be coded; callers never pass them.
uint32_t Ebml_VintLength(uint64_t value);
uint32_t Ebml_SignedVintLength(int64_t value);
uint32_t Ebml_UintLength(uint64_t value);
uint32_t Ebml_SintLength(int64_t value);

// `requested` is a minimum length (0 = minimal). 0, or -2 for a requested length above 8 (or, for a float, other
// than 0, 4 and 8); the record is then left unusable.
[[nodiscard]] int32_t Ebml_EncodeVint(uint64_t value, EbmlCodedValue* out, uint32_t requested);
[[nodiscard]] int32_t Ebml_EncodeSignedVint(int64_t value, EbmlCodedValue* out, uint32_t requested);
[[nodiscard]] int32_t Ebml_EncodeUint(uint64_t value, EbmlCodedValue* out, uint32_t requested);
[[nodiscard]] int32_t Ebml_EncodeSint(int64_t value, EbmlCodedValue* out, uint32_t requested);
[[nodiscard]] int32_t Ebml_EncodeFloat(double value, EbmlCodedValue* out, uint32_t requested);
constexpr uint64_t Ebml_ByteSwap64(uint64_t value) { return __builtin_bswap64(value); }

// The vint at the start of `bytes` (RFC 8794 4), with its marker bit kept (element ids) or cleared (sizes, lace
// sizes, track numbers): its length, 1 to 8, or 0, with `value` untouched, when `bytes` does not begin with a whole
// vint. A first byte of zero would begin one longer than 8 bytes, which Matroska never uses.
[[nodiscard]] uint32_t Ebml_DecodeVint(ByteView bytes, uint64_t& value, bool keep_marker);
// The length that a vint's first byte announces; 0 for a zero byte.
uint32_t Ebml_VintLengthOf(uint8_t first);

// Bytes an id takes as written: its big-endian bytes without leading zero bytes (1 for 0xEC, 4 for 0x1A45DFA3).
uint32_t Ebml_IdLength(uint64_t id);

// The value of a data element, by its data type.
using EbmlData = std::variant<uint64_t, int64_t, double, std::string_view, ByteView, bool>;

// Writers append to `out`. Each element is its id, its size as a vint, then its data.
void EbmlWriter_WriteCoded(Bytes& out, const EbmlCodedValue& coded);
void EbmlWriter_WriteId(Bytes& out, uint64_t id);
void EbmlWriter_WriteSize(Bytes& out, uint64_t size);
// A size field of exactly `length` bytes (reserved now, patched later); -2 for a length above 8 or a size that
// does not fit, before anything is written.
[[nodiscard]] int32_t EbmlWriter_WriteSizeFixed(Bytes& out, uint64_t size, uint32_t length);
void EbmlWriter_WriteUint(Bytes& out, uint64_t value);
void EbmlWriter_WriteSint(Bytes& out, int64_t value);
void EbmlWriter_WriteFloat(Bytes& out, double value);  // always single precision
void EbmlWriter_WriteDate(Bytes& out, int64_t value);
void EbmlWriter_WriteBinary(Bytes& out, ByteView data);
void EbmlWriter_WriteString(Bytes& out, std::string_view text);  // no terminator
void EbmlWriter_WriteFlag(Bytes& out, bool flag);                // false: size 0 and no data byte
// By data type; -1 (nothing written) for a master, for a type without data and for a value of the wrong kind.
[[nodiscard]] int32_t EbmlWriter_WriteData(Bytes& out, EbmlDataType type, const EbmlData& value);
[[nodiscard]] int32_t EbmlWriter_WriteElement(Bytes& out, uint64_t id, EbmlDataType type, const EbmlData& value);

// `value` as a big-endian unsigned of exactly `length` bytes, into `at`.
void Ebml_StoreUint(uint8_t* at, uint64_t value, uint32_t length);

// Writes the parts of elements at a place in memory that has room for them (kMaxEbmlPartBytes for each call but
// Copy, which takes its byte count), so
// that small elements cost no buffer growth per part. The Bytes writers above append through it.
inline constexpr uint32_t kMaxEbmlPartBytes = 9;  // a size and an integer value of up to 8 bytes
class EbmlCursor {
 public:
  explicit EbmlCursor(uint8_t* at) : at_(at) {}
  uint8_t* at() const { return at_; }

  void Coded(const EbmlCodedValue& coded) {
    Ebml_StoreUint(at_, coded.value, coded.length);
    at_ += coded.length;
  }
  void Id(uint64_t id);
  void Size(uint64_t size);
  // The value's size, then its minimal big-endian bytes.
  void Uint(uint64_t value);
  void Sint(int64_t value);
  void Copy(ByteView bytes) {
    if (!bytes.empty()) std::memcpy(at_, bytes.data(), bytes.size());
    at_ += bytes.size();
  }

 private:
  uint8_t* at_;
};

}  // namespace qva::mkv
