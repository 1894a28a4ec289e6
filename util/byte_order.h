// Byte views, and integers of a stated byte order read from and written to them.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qva {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline ByteView AsBytes(std::string_view text) { return {reinterpret_cast<const uint8_t*>(text.data()), text.size()}; }
inline std::string_view AsText(ByteView bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// `kSize` is the width in bytes, for fields narrower than their type. The caller has checked the bounds.
template <std::integral T, size_t kSize = sizeof(T)>
constexpr T LoadBe(const uint8_t* bytes) {
  uint64_t value = 0;
#pragma GCC unroll 8
  for (size_t i = 0; i < kSize; ++i) value |= uint64_t{bytes[i]} << (8 * (kSize - 1 - i));
  return static_cast<T>(value);
}

template <std::integral T, size_t kSize = sizeof(T)>
constexpr T LoadLe(const uint8_t* bytes) {
  uint64_t value = 0;
#pragma GCC unroll 8
  for (size_t i = 0; i < kSize; ++i) value |= uint64_t{bytes[i]} << (8 * i);
  return static_cast<T>(value);
}

// The width is always spelt out (`StoreBe<uint16_t>(at, n)`), never taken from the argument.
template <std::integral T, size_t kSize = sizeof(T)>
constexpr void StoreBe(uint8_t* bytes, std::type_identity_t<T> value) {
#pragma GCC unroll 8
  for (size_t i = 0; i < kSize; ++i)
    bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * (kSize - 1 - i)));
}

template <std::integral T, size_t kSize = sizeof(T)>
constexpr void StoreLe(uint8_t* bytes, std::type_identity_t<T> value) {
#pragma GCC unroll 8
  for (size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
}

inline void Append(Bytes& out, ByteView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

template <std::integral T, size_t kSize = sizeof(T)>
void AppendBe(Bytes& out, std::type_identity_t<T> value) {
  out.resize(out.size() + kSize);
  StoreBe<T, kSize>(out.data() + out.size() - kSize, value);
}

template <std::integral T, size_t kSize = sizeof(T)>
void AppendLe(Bytes& out, std::type_identity_t<T> value) {
  out.resize(out.size() + kSize);
  StoreLe<T, kSize>(out.data() + out.size() - kSize, value);
}

// A four-character code with its first character in the lowest byte; shorter codes are padded with zero bytes.
constexpr uint32_t FourCc(std::string_view code) {
  uint32_t value = 0;
  for (size_t i = 0; i < code.size() && i < 4; ++i) value |= uint32_t{static_cast<uint8_t>(code[i])} << (8 * i);
  return value;
}

}  // namespace qva
