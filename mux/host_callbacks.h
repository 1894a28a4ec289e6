// The host's callbacks as one instance uses them: always the extended set with the host context, with silent or
// process-heap stand-ins for what the host did not give, and forwarders to the plain set for instances made by
// qvaMuxNew. Also the owning types for memory from the host's allocator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "mux/qva_mux.h"

namespace qva::mux {

struct PlainCallbacks {
  qva_malloc_fn malloc = nullptr;
  qva_free_fn free = nullptr;
  qva_printf_fn err_printf = nullptr;
  qva_prg_printf_fn prg_printf = nullptr;
  qva_printf_fn wrn_printf = nullptr;
  qva_printf_fn inf_printf = nullptr;
  qva_yield_fn yield = nullptr;
};

class HostCallbacks {
 public:
  // The set of qvaMuxNewEx: every slot looked up with its "_ex" name; missing ones get stand-ins.
  static HostCallbacks FromLookupEx(callback_lookup_ex lookup, void* context);
  // The set of qvaMuxNew: forwarders to `plain`, which must outlive the set (it lives in the instance).
  static HostCallbacks ForwardingTo(const PlainCallbacks* plain);
  // Only "malloc", "free" and "err_printf" of the plain set, before an instance exists.
  static PlainCallbacks LookUpPlain(callback_lookup lookup, bool all);

  [[nodiscard]] void* Allocate(size_t size) const;
  void Free(void* p) const;
  void Error(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  void Warning(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  void Progress(int32_t percent, const char* format, ...) const __attribute__((format(printf, 3, 4)));
  // True when the host asks to stop.
  [[nodiscard]] bool Yield() const;

 private:
  qva_malloc_ex_fn malloc_ = nullptr;
  qva_free_ex_fn free_ = nullptr;
  qva_printf_ex_fn err_printf_ = nullptr;
  qva_prg_printf_ex_fn prg_printf_ = nullptr;
  qva_printf_ex_fn wrn_printf_ = nullptr;
  qva_printf_ex_fn inf_printf_ = nullptr;
  qva_yield_ex_fn yield_ = nullptr;
  void* context_ = nullptr;
};

// Formats one line of at most 1023 bytes, as every message is handed on.
constexpr size_t kMessageCapacity = 1024;

// Frees through the host's allocator.
struct HostFree {
  const HostCallbacks* callbacks = nullptr;
  void operator()(void* p) const {
    if (p) callbacks->Free(p);
  }
};

// Bytes from the host's allocator.
class HostBuffer {
 public:
  HostBuffer() = default;
  // Null on failure (or for a size above 4 GiB, which the host's allocator cannot be asked for).
  static HostBuffer Allocate(const HostCallbacks& callbacks, size_t size);

  uint8_t* data() const { return data_.get(); }
  size_t size() const { return size_; }
  explicit operator bool() const { return data_ != nullptr; }
  void reset() {
    data_.reset();
    size_ = 0;
  }

 private:
  std::unique_ptr<uint8_t, HostFree> data_;
  size_t size_ = 0;
};

// An object in memory from the host's allocator.
template <class T>
struct HostDelete {
  const HostCallbacks* callbacks = nullptr;
  void operator()(T* p) const {
    if (!p) return;
    const HostCallbacks* from = callbacks;
    p->~T();
    from->Free(p);
  }
};
template <class T>
using HostPtr = std::unique_ptr<T, HostDelete<T>>;

// Null when the host's allocator fails.
template <class T, class... Args>
HostPtr<T> HostNew(const HostCallbacks& callbacks, Args&&... args) {
  void* memory = callbacks.Allocate(sizeof(T));
  if (!memory) return HostPtr<T>(nullptr, HostDelete<T>{&callbacks});
  try {
    return HostPtr<T>(new (memory) T(std::forward<Args>(args)...), HostDelete<T>{&callbacks});
  } catch (...) {
    callbacks.Free(memory);
    throw;
  }
}

}  // namespace qva::mux
