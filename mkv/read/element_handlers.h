// Tables of child handlers: how each child element of a master fills the record being read. A master's children
// are read with ParseChildren over its table; unlisted children are stepped over. Nesting is limited by `depth`.
// The first child that fails ends the walk of its master with its result; what was stored before stays.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "mkv/read/ebml_source.h"

namespace qva::mkv {

inline constexpr int kMaxNesting = 16;
inline constexpr int32_t kTooDeep = -1;

template <class R>
using ChildHandlerFn = int32_t (*)(EbmlSource& source, const ElementHeader& element, R& record, int depth);

template <class R>
struct ChildHandler {
  uint32_t id;
  ChildHandlerFn<R> handle;
};

template <class R, size_t N>
[[nodiscard]] int32_t ParseChildren(EbmlSource& source, const ElementHeader& parent, R& record,
                                    const ChildHandler<R> (&table)[N], int depth) {
  if (depth > kMaxNesting) return kTooDeep;
  return EbmlForEachChild(source, parent.data_position, parent.end(), [&](const ElementHeader& child) -> int32_t {
    for (const ChildHandler<R>& handler : table) {
      if (handler.id == child.id) return handler.handle(source, child, record, depth + 1);
    }
    return 0;
  });
}

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class M>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
  using Class = C;
  using Type = T;
};

template <class T>
int32_t ReadValue(EbmlSource& source, const ElementHeader& element, T& out) {
  if constexpr (std::is_same_v<T, bool>) {
    uint64_t value = 0;
    int32_t result = source.ReadUint(element.size, value);
    if (result == 0) out = value != 0;
    return result;
  } else if constexpr (std::is_same_v<T, uint64_t>) {
    return source.ReadUint(element.size, out);
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return source.ReadSint(element.size, out);
  } else if constexpr (std::is_same_v<T, double>) {
    return source.ReadFloat(element.size, out);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return source.ReadString(element.size, out);
  } else {
    static_assert(sizeof(T) == 0, "no reader for this member type");
  }
}
}  // namespace detail

// Stores the element's value in a member of the record. A value that cannot be read leaves the member as it was
// and ends the walk of its master with the read's result.
template <auto Member>
int32_t Store(EbmlSource& source, const ElementHeader& element,
              typename detail::MemberOf<decltype(Member)>::Class& record, int) {
  using T = typename detail::MemberOf<decltype(Member)>::Type;
  if constexpr (detail::IsOptional<T>::value) {
    typename T::value_type value{};
    const int32_t result = detail::ReadValue(source, element, value);
    if (result == 0) record.*Member = value;
    return result;
  } else {
    T value{};
    const int32_t result = detail::ReadValue(source, element, value);
    if (result == 0) record.*Member = std::move(value);
    return result;
  }
}

// Stores a UTF-8 string element (titles, names), cut as ReadUtf8 does.
template <auto Member>
int32_t StoreUtf8(EbmlSource& source, const ElementHeader& element,
                  typename detail::MemberOf<decltype(Member)>::Class& record, int) {
  std::string value;
  const int32_t result = source.ReadUtf8(element.size, value);
  if (result == 0) record.*Member = std::move(value);
  return result;
}

}  // namespace qva::mkv
