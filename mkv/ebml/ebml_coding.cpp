/*
 * Turns numbers, ids and data into the EBML byte form that Matroska uses, and reads
 * variable-length numbers back. Writing takes two steps: an encoder settles the bit pattern and
 * byte length in an EbmlCodedValue, then a cursor or an append function puts those bytes out. For
 * the integer encoders a requested length of 0 means the shortest form, and a larger one widens
 * the field but never cuts the value. An element is id, size, payload, so the payload's length
 * must be known before its first byte is written.
 */
#include "mkv/ebml/ebml_coding.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "util/status.h"

namespace qva::mkv {

// The search stops at kMaxVintLength even for a value above that length's limit, so the result
// alone does not show that the value fits.
uint32_t Ebml_VintLength(uint64_t value) {
  uint32_t length = 1;
  while (length < kMaxVintLength && value > EbmlVintMax(length)) ++length;
  return length;
}

uint32_t Ebml_SignedVintLength(int64_t value) {
  // Negating in unsigned arithmetic keeps INT64_MIN defined; its magnitude has no int64_t form.
  const uint64_t magnitude = value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  uint32_t length = 1;
  while (length < kMaxVintLength && magnitude > static_cast<uint64_t>(EbmlSignedVintBias(length))) ++length;
  return length;
}

uint32_t Ebml_UintLength(uint64_t value) {
  // Zero still takes one byte. 0x1FF has 9 bits, and (9 + 7) / 8 gives 2.
  return value == 0 ? 1 : static_cast<uint32_t>((std::bit_width(value) + 7) / 8);
}

uint32_t Ebml_SintLength(int64_t value) {
  uint32_t length = 8;
  if (value >= 0) {
    while (length > 1 && (static_cast<uint64_t>(value) >> (8 * (length - 1))) == 0) --length;
    // A set top bit would read back as a minus sign, so 127 takes one byte but 128 takes two, 0x00
    // 0x80.
    if (length < 8 && ((static_cast<uint64_t>(value) >> (8 * length - 1)) & 1)) ++length;
  } else {
    // Leading 0xFF bytes only repeat the sign. -127 stays at one byte, while -128 goes to two
    // because the range used here is symmetric.
    const uint64_t bits = static_cast<uint64_t>(value);
    while (length > 1 && ((bits >> (8 * (length - 1))) & 0xFF) == 0xFF) --length;
    // A negative value of n bytes lies in -(2^(8n-1) - 1) .. -1.
    if (length < 8 && value < -((int64_t{1} << (8 * length - 1)) - 1)) ++length;
  }
  return length;
}

int32_t Ebml_EncodeVint(uint64_t value, EbmlCodedValue* out, uint32_t requested) {
  if (out == nullptr || requested > kMaxVintLength) return status::kBadArgument;
  *out = {};
  const uint32_t length = std::max(Ebml_VintLength(value), requested);
  out->length = length;
  // The marker bit sits above the 7 * length value bits and tells a reader the length. Value 5 at
  // length 2 gets 0x40 << 8, giving 0x4005.
  out->value = value | ((uint64_t{0x80} >> (length - 1)) << (8 * (length - 1)));
  out->kind = EbmlCodedKind::kVint;
  return status::kOk;
}

int32_t Ebml_EncodeSignedVint(int64_t value, EbmlCodedValue* out, uint32_t requested) {
  if (out == nullptr || requested > kMaxVintLength) return status::kBadArgument;
  // The bias depends on the length, so the length is settled first and then passed on as the
  // request; a reader must subtract the bias of that same length.
  const uint32_t length = std::max(Ebml_SignedVintLength(value), requested);
  const int32_t result = Ebml_EncodeVint(static_cast<uint64_t>(value + EbmlSignedVintBias(length)), out, length);
  out->kind = EbmlCodedKind::kSignedVint;
  return result;
}

int32_t Ebml_EncodeUint(uint64_t value, EbmlCodedValue* out, uint32_t requested) {
  if (out == nullptr || requested > kMaxVintLength) return status::kBadArgument;
  *out = {.value = value, .length = std::max(Ebml_UintLength(value), requested), .kind = EbmlCodedKind::kUnsigned};
  return status::kOk;
}

int32_t Ebml_EncodeSint(int64_t value, EbmlCodedValue* out, uint32_t requested) {
  if (out == nullptr || requested > kMaxVintLength) return status::kBadArgument;
  *out = {.value = static_cast<uint64_t>(value),
          .length = std::max(Ebml_SintLength(value), requested),
          .kind = EbmlCodedKind::kSigned};
  return status::kOk;
}

// A request of 0 means 4 bytes, so a double loses precision unless 8 is asked for. Other lengths
// fail and leave the output as it was.
int32_t Ebml_EncodeFloat(double value, EbmlCodedValue* out, uint32_t requested) {
  if (out == nullptr) return status::kBadArgument;
  if (requested == 0 || requested == 4) {
    *out = {.value = std::bit_cast<uint32_t>(static_cast<float>(value)), .length = 4, .kind = EbmlCodedKind::kFloat};
  } else if (requested == 8) {
    *out = {.value = std::bit_cast<uint64_t>(value), .length = 8, .kind = EbmlCodedKind::kFloat};
  } else {
    return status::kBadArgument;
  }
  return status::kOk;
}

// An EBML id already contains its length marker, so its plain byte count is its length: 0x1A45DFA3
// takes 4.
uint32_t Ebml_IdLength(uint64_t id) { return Ebml_UintLength(id); }

uint32_t Ebml_VintLengthOf(uint8_t first) { return first == 0 ? 0 : uint32_t(std::countl_zero(first)) + 1; }

// Returns the bytes used, or 0 with `value` untouched when the input is empty, cut short or starts
// with a zero byte. Bytes 0x40 0x05 give 5, or 0x4005 with the marker kept, as ids need. An
// all-ones size comes back as an ordinary number, so the caller must recognise it.
uint32_t Ebml_DecodeVint(ByteView bytes, uint64_t& value, bool keep_marker) {
  if (bytes.empty()) return 0;
  const uint32_t length = Ebml_VintLengthOf(bytes[0]);
  if (length == 0 || bytes.size() < length) return 0;
  uint64_t v = keep_marker ? bytes[0] : bytes[0] & (0xFFu >> length);
  for (uint32_t i = 1; i < length; ++i) v = v << 8 | bytes[i];
  value = v;
  return length;
}

void Ebml_StoreUint(uint8_t* at, uint64_t value, uint32_t length) {
  // The low `length` bytes of the big-endian form.
  uint8_t bytes[8];
  StoreBe<uint64_t>(bytes, value);
  // `length` must not exceed 8, or the copy would start before the array. Higher bytes are dropped
  // silently.
  std::memcpy(at, bytes + 8 - length, length);
}

void EbmlCursor::Id(uint64_t id) {
  EbmlCodedValue coded;
  (void)Ebml_EncodeUint(id, &coded, 0);
  Coded(coded);
}

void EbmlCursor::Size(uint64_t size) {
  EbmlCodedValue coded;
  (void)Ebml_EncodeVint(size, &coded, 0);
  Coded(coded);
}

// Encoding comes first because the size field needs the payload length: 300 becomes 0x82 0x01
// 0x2C.
void EbmlCursor::Uint(uint64_t value) {
  EbmlCodedValue coded;
  (void)Ebml_EncodeUint(value, &coded, 0);
  Size(coded.length);
  Coded(coded);
}

void EbmlCursor::Sint(int64_t value) {
  EbmlCodedValue coded;
  (void)Ebml_EncodeSint(value, &coded, 0);
  Size(coded.length);
  Coded(coded);
}

namespace {

// Appends what `write` puts at a cursor, which takes at most kMaxEbmlPartBytes.
template <typename Write>
void AppendPart(Bytes& out, Write write) {
  const size_t start = out.size();
  out.resize(start + kMaxEbmlPartBytes);
  // The pointer is taken after the resize, which may move the buffer; `write` must not change
  // `out` itself. The last resize trims the unused room.
  EbmlCursor cursor(out.data() + start);
  write(cursor);
  out.resize(static_cast<size_t>(cursor.at() - out.data()));
}

}  // namespace

void EbmlWriter_WriteCoded(Bytes& out, const EbmlCodedValue& coded) {
  AppendPart(out, [&](EbmlCursor& cursor) { cursor.Coded(coded); });
}

void EbmlWriter_WriteId(Bytes& out, uint64_t id) {
  AppendPart(out, [&](EbmlCursor& cursor) { cursor.Id(id); });
}

void EbmlWriter_WriteSize(Bytes& out, uint64_t size) {
  AppendPart(out, [&](EbmlCursor& cursor) { cursor.Size(size); });
}

int32_t EbmlWriter_WriteSizeFixed(Bytes& out, uint64_t size, uint32_t length) {
  // An oversized value is refused here because Ebml_EncodeVint would widen the field instead of
  // failing. Size 5 at length 4 gives 0x10000005.
  if (length == 0 || length > kMaxVintLength || size > EbmlVintMax(length)) return status::kBadArgument;
  EbmlCodedValue coded;
  if (const int32_t result = Ebml_EncodeVint(size, &coded, length); result != status::kOk) return result;
  EbmlWriter_WriteCoded(out, coded);
  return status::kOk;
}

void EbmlWriter_WriteUint(Bytes& out, uint64_t value) {
  AppendPart(out, [&](EbmlCursor& cursor) { cursor.Uint(value); });
}

void EbmlWriter_WriteSint(Bytes& out, int64_t value) {
  AppendPart(out, [&](EbmlCursor& cursor) { cursor.Sint(value); });
}

void EbmlWriter_WriteFloat(Bytes& out, double value) {
  EbmlCodedValue coded;
  (void)Ebml_EncodeFloat(value, &coded, 4);
  EbmlWriter_WriteSize(out, coded.length);
  EbmlWriter_WriteCoded(out, coded);
}

void EbmlWriter_WriteDate(Bytes& out, int64_t value) {
  EbmlWriter_WriteSize(out, 8);
  AppendBe<uint64_t>(out, static_cast<uint64_t>(value));
}

// Empty data leaves just the size byte 0x80. `data` must not point into `out`, whose storage can
// move as it grows.
void EbmlWriter_WriteBinary(Bytes& out, ByteView data) {
  EbmlWriter_WriteSize(out, data.size());
  Append(out, data);
}

void EbmlWriter_WriteString(Bytes& out, std::string_view text) { EbmlWriter_WriteBinary(out, AsBytes(text)); }

void EbmlWriter_WriteFlag(Bytes& out, bool flag) {
  // False is a size of 0 with no payload, unlike EbmlWriter_WriteUint(0), which writes a zero
  // byte.
  EbmlWriter_WriteSize(out, flag ? 1 : 0);
  if (flag) out.push_back(1);
}

// The held alternative must match the type exactly, with no conversion: an int64_t given for
// kUnsigned fails. Dates take int64_t, and text types accept either view. A mismatch writes
// nothing.
int32_t EbmlWriter_WriteData(Bytes& out, EbmlDataType type, const EbmlData& value) {
  const auto* u = std::get_if<uint64_t>(&value);
  const auto* s = std::get_if<int64_t>(&value);
  const auto* f = std::get_if<double>(&value);
  const auto* text = std::get_if<std::string_view>(&value);
  const auto* bytes = std::get_if<ByteView>(&value);
  const auto* flag = std::get_if<bool>(&value);
  switch (type) {
    case EbmlDataType::kUnsigned:
      if (!u) return status::kFailure;
      EbmlWriter_WriteUint(out, *u);
      return status::kOk;
    case EbmlDataType::kSigned:
      if (!s) return status::kFailure;
      EbmlWriter_WriteSint(out, *s);
      return status::kOk;
    case EbmlDataType::kDate:
      if (!s) return status::kFailure;
      EbmlWriter_WriteDate(out, *s);
      return status::kOk;
    case EbmlDataType::kFloat:
      if (!f) return status::kFailure;
      EbmlWriter_WriteFloat(out, *f);
      return status::kOk;
    case EbmlDataType::kUtf8:
    case EbmlDataType::kAscii:
      if (text)
        EbmlWriter_WriteString(out, *text);
      else if (bytes)
        EbmlWriter_WriteBinary(out, *bytes);
      else
        return status::kFailure;
      return status::kOk;
    case EbmlDataType::kBinary:
      if (!bytes) return status::kFailure;
      EbmlWriter_WriteBinary(out, *bytes);
      return status::kOk;
    case EbmlDataType::kFlag:
      if (!flag) return status::kFailure;
      EbmlWriter_WriteFlag(out, *flag);
      return status::kOk;
    default: return status::kFailure;
  }
}

int32_t EbmlWriter_WriteElement(Bytes& out, uint64_t id, EbmlDataType type, const EbmlData& value) {
  const size_t start = out.size();
  EbmlWriter_WriteId(out, id);
  const int32_t result = EbmlWriter_WriteData(out, type, value);
  // The id is already in the buffer when the data is refused, so it is cut off again.
  if (result != status::kOk) out.resize(start);
  return result;
}

}  // namespace qva::mkv
