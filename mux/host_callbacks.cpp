/*
 * Gives the multiplexer one way to call its host, whichever callback set the host supplied.
 * Extended callbacks are looked up by name and called directly with the host's context; plain ones
 * go through forwarders whose context is the PlainCallbacks record. Both factories fill every
 * slot, so the methods call through without null checks. Messages are formatted here first and
 * reach the host as the argument of "%s".
 */
#include "mux/host_callbacks.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace qva::mux {
namespace {

// Stand-ins for callbacks the host did not give.
void* HeapMallocEx(void*, uint32_t size) { return std::malloc(size ? size : 1); }
void HeapFreeEx(void*, void* p) { std::free(p); }
void SilentPrintfEx(void*, const char*, ...) {}
void SilentPrgPrintfEx(void*, int32_t, const char*, ...) {}
int32_t NeverYieldEx(void*) { return 0; }

// Forwarders to the plain set; the context is the instance's PlainCallbacks.
const PlainCallbacks& Plain(void* context) { return *static_cast<const PlainCallbacks*>(context); }

// Tests only its own callback, as ForwardFree does. The two agree on the heap because LookUpPlain
// leaves both pointers set or both null. Zero bytes are requested as one, since malloc(0) may
// return null, which would look like a failure.
void* ForwardMalloc(void* context, uint32_t size) {
  const PlainCallbacks& plain = Plain(context);
  return plain.malloc ? plain.malloc(size) : std::malloc(size ? size : 1);
}
void ForwardFree(void* context, void* p) {
  const PlainCallbacks& plain = Plain(context);
  if (plain.free)
    plain.free(p);
  else
    std::free(p);
}

// The plain callbacks take a format; the formatted text goes as an argument of "%s", so that a '%' in a message
// (a file name, say) can never be read as a conversion by the host.
__attribute__((format(printf, 2, 0))) void FormatAndCall(qva_printf_fn target, const char* format, va_list args) {
  if (!target) return;
  char text[kMessageCapacity];
  // vsnprintf cuts longer text to 1023 bytes and always terminates it.
  std::vsnprintf(text, sizeof text, format, args);
  target("%s", text);
}

__attribute__((format(printf, 2, 3))) void ForwardErrPrintf(void* context, const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatAndCall(Plain(context).err_printf, format, args);
  va_end(args);
}
__attribute__((format(printf, 2, 3))) void ForwardWrnPrintf(void* context, const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatAndCall(Plain(context).wrn_printf, format, args);
  va_end(args);
}
__attribute__((format(printf, 2, 3))) void ForwardInfPrintf(void* context, const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatAndCall(Plain(context).inf_printf, format, args);
  va_end(args);
}
__attribute__((format(printf, 3, 4))) void ForwardPrgPrintf(void* context, int32_t percent, const char* format, ...) {
  const PlainCallbacks& plain = Plain(context);
  if (!plain.prg_printf) return;
  char text[kMessageCapacity];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  plain.prg_printf(percent, "%s", text);
}
int32_t ForwardYield(void* context) {
  const PlainCallbacks& plain = Plain(context);
  return plain.yield ? plain.yield() : 0;
}

// The context comes last here but is passed first to the lookup. The plain lookup has none, so its
// pack is empty and only the name is passed. A null lookup yields null for every name.
template <class Fn, class Lookup, class... Context>
Fn Look(Lookup lookup, const char* name, Context... context) {
  return lookup ? reinterpret_cast<Fn>(lookup(context..., name)) : nullptr;
}

}  // namespace

// Without `all`, the other four callbacks stay null, which the forwarders take as no output and no
// request to stop.
PlainCallbacks HostCallbacks::LookUpPlain(callback_lookup lookup, bool all) {
  PlainCallbacks plain;
  plain.malloc = Look<qva_malloc_fn>(lookup, "malloc");
  plain.free = Look<qva_free_fn>(lookup, "free");
  plain.err_printf = Look<qva_printf_fn>(lookup, "err_printf");
  // Allocation and freeing must come from one heap: both are the process heap unless the host gives both.
  if (!plain.malloc || !plain.free) plain.malloc = nullptr, plain.free = nullptr;
  if (all) {
    plain.prg_printf = Look<qva_prg_printf_fn>(lookup, "prg_printf");
    plain.wrn_printf = Look<qva_printf_fn>(lookup, "wrn_printf");
    plain.inf_printf = Look<qva_printf_fn>(lookup, "inf_printf");
    plain.yield = Look<qva_yield_fn>(lookup, "yield");
  }
  return plain;
}

HostCallbacks HostCallbacks::FromLookupEx(callback_lookup_ex lookup, void* context) {
  HostCallbacks set;
  set.context_ = context;
  set.malloc_ = Look<qva_malloc_ex_fn>(lookup, "malloc_ex", context);
  set.free_ = Look<qva_free_ex_fn>(lookup, "free_ex", context);
  set.err_printf_ = Look<qva_printf_ex_fn>(lookup, "err_printf_ex", context);
  set.prg_printf_ = Look<qva_prg_printf_ex_fn>(lookup, "prg_printf_ex", context);
  set.wrn_printf_ = Look<qva_printf_ex_fn>(lookup, "wrn_printf_ex", context);
  set.inf_printf_ = Look<qva_printf_ex_fn>(lookup, "inf_printf_ex", context);
  set.yield_ = Look<qva_yield_ex_fn>(lookup, "yield_ex", context);
  // Replaced as a pair: if the host gave only "malloc_ex", its memory would otherwise end up in
  // std::free.
  if (!set.malloc_ || !set.free_) set.malloc_ = HeapMallocEx, set.free_ = HeapFreeEx;
  if (!set.err_printf_) set.err_printf_ = SilentPrintfEx;
  if (!set.prg_printf_) set.prg_printf_ = SilentPrgPrintfEx;
  if (!set.wrn_printf_) set.wrn_printf_ = SilentPrintfEx;
  if (!set.inf_printf_) set.inf_printf_ = SilentPrintfEx;
  if (!set.yield_) set.yield_ = NeverYieldEx;
  return set;
}

// The record is read at each call, not copied, so callbacks filled in later take effect. The
// const_cast only fits the untyped context slot; Plain() restores the const.
HostCallbacks HostCallbacks::ForwardingTo(const PlainCallbacks* plain) {
  HostCallbacks set;
  set.context_ = const_cast<PlainCallbacks*>(plain);
  set.malloc_ = ForwardMalloc;
  set.free_ = ForwardFree;
  set.err_printf_ = ForwardErrPrintf;
  set.prg_printf_ = ForwardPrgPrintf;
  set.wrn_printf_ = ForwardWrnPrintf;
  set.inf_printf_ = ForwardInfPrintf;
  set.yield_ = ForwardYield;
  return set;
}

void* HostCallbacks::Allocate(size_t size) const {
  // The host takes a 32-bit size. Without this check a request for 4294967312 bytes would be cut
  // to 16 and appear to succeed.
  if (size > std::numeric_limits<uint32_t>::max()) return nullptr;
  return malloc_(context_, static_cast<uint32_t>(size));
}

void HostCallbacks::Free(void* p) const {
  if (p) free_(context_, p);
}

// On a plain set the finished text is formatted a second time by the forwarder, which is harmless
// because it travels as the argument of "%s": "50%" arrives as "50%".
void HostCallbacks::Error(const char* format, ...) const {
  char text[kMessageCapacity];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  err_printf_(context_, "%s", text);
}

void HostCallbacks::Warning(const char* format, ...) const {
  char text[kMessageCapacity];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  wrn_printf_(context_, "%s", text);
}

void HostCallbacks::Progress(int32_t percent, const char* format, ...) const {
  char text[kMessageCapacity];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  prg_printf_(context_, percent, "%s", text);
}

bool HostCallbacks::Yield() const { return yield_(context_) != 0; }

// The deleter keeps the address of `callbacks`, so that set must outlive the buffer and stay in
// place. On failure the size remains 0, in step with the null data.
HostBuffer HostBuffer::Allocate(const HostCallbacks& callbacks, size_t size) {
  HostBuffer buffer;
  buffer.data_ =
      std::unique_ptr<uint8_t, HostFree>(static_cast<uint8_t*>(callbacks.Allocate(size)), HostFree{&callbacks});
  if (buffer.data_) buffer.size_ = size;
  return buffer;
}

}  // namespace qva::mux
