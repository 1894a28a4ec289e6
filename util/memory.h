// Memory of the utility layer: zero-filled blocks from the process heap or, when the caller passes a pool, from
// that pool's arena (util/pool.h); and the owning types that give such memory back to where it came from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "util/pool_handle.h"

// Size 0 gives null; otherwise `size` zero-filled bytes, or null when memory runs out.
[[nodiscard]] void* utilMemAlloc(size_t size, PoolHandle pool);
// -2 for null, else 0.
int32_t utilMemFree(void* pointer, PoolHandle pool);

// Room for n UTF-16 units.
[[nodiscard]] char16_t* utilWcsAlloc(size_t n, PoolHandle pool);
[[nodiscard]] char16_t* utilWcsAllocDefault(size_t n);
// Frees a string of this layer: -1 for null or when freeing fails, else 0.
int32_t utilStrFree(void* text, PoolHandle pool);
int32_t utilStrFreeDefault(void* text);

namespace qva {

// Gives memory of utilMemAlloc back to its pool.
struct PoolFree {
  PoolHandle pool = nullptr;
  void operator()(void* pointer) const { utilMemFree(pointer, pool); }
};

// An array of trivially copyable elements in pool memory.
template <class T>
using PoolArray = std::unique_ptr<T[], PoolFree>;

template <class T>
[[nodiscard]] PoolArray<T> PoolAllocArray(size_t count, PoolHandle pool) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (count > SIZE_MAX / sizeof(T)) return PoolArray<T>(nullptr, PoolFree{pool});
  return PoolArray<T>(static_cast<T*>(utilMemAlloc(count * sizeof(T), pool)), PoolFree{pool});
}

// An object constructed in pool memory, and its destruction back to the same pool. Null when memory runs out or
// the constructor throws.
template <class T, class... Args>
[[nodiscard]] T* PoolNew(PoolHandle pool, Args&&... args) noexcept {
  void* place = utilMemAlloc(sizeof(T), pool);
  if (!place) return nullptr;
  try {
    return ::new (place) T(std::forward<Args>(args)...);
  } catch (...) {
    utilMemFree(place, pool);
    return nullptr;
  }
}

template <class T>
void PoolDelete(T* object, PoolHandle pool) noexcept {
  if (!object) return;
  object->~T();
  utilMemFree(object, pool);
}

// A heap object made without letting std::bad_alloc escape: null when memory runs out.
template <class T, class... Args>
[[nodiscard]] std::unique_ptr<T> TryMakeUnique(Args&&... args) noexcept {
  try {
    return std::make_unique<T>(std::forward<Args>(args)...);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace qva
