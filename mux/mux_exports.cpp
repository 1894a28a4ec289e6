// The fourteen exported functions: argument checks with their messages, then the engine. No exception leaves
// them: running out of memory is a failure like any other.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "mux/engine.h"
#include "mux/qva_mux.h"
#include "mux/version.h"

// The complete type behind the handle that the exported functions take and return. It adds no
// state to MuxInstance, so a handle goes to the engine as it is.
struct qva_mux_instance : qva::mux::MuxInstance {
  using MuxInstance::MuxInstance;
};

namespace qva::mux {
namespace {

// What both settings checks answer when the settings pointer is null, before any module id is
// looked at.
constexpr uint32_t kNoSettings = 0x95000;

// Runs `body` and passes its result through; an exception becomes a message, a failed instance and
// the `failure` value. That value differs by function: 1 for most callers, -1 for qvaMuxAddTitle.
template <class Fn, class Result>
Result Guarded(MuxInstance* instance, Result failure, Fn body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    if (instance) instance->host.Error("Out of memory.");
  } catch (...) {
    if (instance) instance->host.Error("Internal failure.");
  }
  // The mark outlasts the call: qvaMuxFileMux and the input messages refuse a failed instance. A
  // body that merely returns a failure is not marked here.
  if (instance) instance->failed = true;
  return failure;
}

// The text goes through "%s", so a percent sign in it is not read as a format. Without a host
// printer the message is dropped.
void PlainError(const PlainCallbacks& plain, const char* text) {
  if (plain.err_printf) plain.err_printf("%s", text);
}

// Allocation from the process heap when the host gave no allocator.
void* HeapAllocate(const PlainCallbacks& plain, size_t size) {
  // The host's allocator takes a 32-bit size, so `size` must fit in 32 bits.
  return plain.malloc ? plain.malloc(uint32_t(size)) : std::malloc(size);
}
void HeapFree(const PlainCallbacks& plain, void* p) {
  if (plain.free)
    plain.free(p);
  else
    std::free(p);
}

// Frees an instance made by either creation function, through the allocator it was made with.
void DestroyInstance(qva_mux_instance* instance) {
  // Copied out first, because the callbacks live inside the object that the destructor ends and
  // the memory that is then freed. A forwarding instance's `host` reads `plain` in that same
  // memory, so its block is released through the copied plain set instead.
  const PlainCallbacks plain = instance->plain;
  const HostCallbacks host = instance->host;
  const bool forwarding = instance->forwarding;
  instance->~qva_mux_instance();
  if (forwarding)
    HeapFree(plain, instance);
  else
    host.Free(instance);
}

// Shared by qvaMuxDone, which returns the result, and qvaMuxFree, which drops it because it must
// go on to release the memory.
int32_t FinishInstance(qva_mux_instance* instance, bool abort) {
  return Guarded(instance, int32_t{1}, [&] { return MuxFinish(*instance, abort); });
}

}  // namespace
}  // namespace qva::mux

using namespace qva::mux;

namespace {

// The extended information function.
int32_t MuxGetLibInfo(uint32_t query, void* out) {
  // `out` comes without a size, so the caller must provide room for the answer: 4 bytes for the
  // number, 11 for the version, 15 for the platform.
  if (!out) return 1;
  switch (query) {
    case QVA_LIB_INFO_ONE: {
      const uint32_t one = 1;
      std::memcpy(out, &one, sizeof one);
      return 0;
    }
    case QVA_LIB_INFO_VERSION: {
      char text[32];
      int n = std::snprintf(text, sizeof text, "%d.%02d.%d.%04d", kVersion.major, kVersion.minor, kVersion.patch,
                            kVersion.build);
      // The answer has a fixed width: 1.02.3.0045 is 11 characters. A version that prints longer,
      // such as one with a two-digit major number, is refused rather than cut.
      if (n != 11) return 1;
      // Neither text is copied with its terminating zero; the caller has to end the string itself.
      std::memcpy(out, text, 11);
      return 0;
    }
    case QVA_LIB_INFO_PLATFORM: {
      static constexpr char kPlatform[] = "ZQPLATFORM_IA32";
      std::memcpy(out, kPlatform, sizeof kPlatform - 1);
      return 0;
    }
    default: return 1;
  }
}
}  // namespace

extern "C" {

// Maps a preset to a container choice and its display name. Null is returned both for a missing
// `choice_out` and for choice 3, so a caller tells them apart by `choice_out`, not by the name.
QVA_MUX_API const char* qvaMuxDefaults(int32_t* choice_out, int32_t preset) {
  if (!choice_out) return nullptr;
  const auto p = uint32_t(preset);
  if (p == 0x8000 || p == 0x8010 || p == 0x8020 || p == 0x8030) {
    *choice_out = 0;
    return "AVI-1, QVA Muxer";
  }
  if (p == 0x8040) {
    *choice_out = 1;
    return "AVI-2, QVA Muxer";
  }
  // The ranges have gaps: 0x8605 gives choice 3, but 0x8660 lies between 0x8640 and 0x8661 and
  // falls through to choice 2, as does any preset not listed.
  if ((p >= 0x8600 && p <= 0x8609) || p == 0x8640 || (p >= 0x8661 && p <= 0x866B) || (p >= 0x8671 && p <= 0x8673) ||
      p == 0x8680 || p == 0x8681 || p == 0x8690) {
    *choice_out = 3;
    return nullptr;
  }
  *choice_out = 2;
  return "MKV, QVA Muxer";
}

QVA_MUX_API uint32_t qvaMuxChkSettings(callback_lookup lookup, const qva_m_settings* settings, uint32_t) {
  PlainCallbacks plain = HostCallbacks::LookUpPlain(lookup, false);
  if (!settings) {
    PlainError(plain, "Invalid qva_m_settings parameter");
    return kNoSettings;
  }
  // The forwarders read the local `plain`, so `report` must not be kept beyond this call.
  HostCallbacks report = HostCallbacks::ForwardingTo(&plain);
  return MuxCheckModuleId(&report, settings);
}

QVA_MUX_API uint32_t qvaMuxChkSettingsEx(callback_lookup_ex lookup, void* host_context, const qva_m_settings* settings,
                                         uint32_t) {
  HostCallbacks report = HostCallbacks::FromLookupEx(lookup, host_context);
  if (!settings) {
    report.Error("Invalid qva_m_settings parameter");
    return kNoSettings;
  }
  return MuxCheckModuleId(&report, settings);
}

// Builds the instance in three steps, each with its own undo: the memory, the object in it, then
// the engine's setup. Null means that whatever was done has been undone.
QVA_MUX_API qva_mux_tt* qvaMuxNew(callback_lookup lookup, const qva_m_settings* settings) {
  PlainCallbacks plain = HostCallbacks::LookUpPlain(lookup, true);
  if (!settings) {
    PlainError(plain, "Invalid qva_m_settings parameter");
    return nullptr;
  }
  void* memory = HeapAllocate(plain, sizeof(qva_mux_instance));
  if (!memory) {
    char text[128];
    std::snprintf(text, sizeof text, "Unable to allocate %d bytes for a muxer instance", int(sizeof(qva_mux_instance)));
    PlainError(plain, text);
    return nullptr;
  }
  qva_mux_instance* instance = nullptr;
  try {
    // The forwarders read the plain set in the instance, so the set is placed before they are made.
    instance = new (memory) qva_mux_instance(HostCallbacks{});
    // Set ahead of MuxInitInstance, since DestroyInstance needs both `plain` and `forwarding` to
    // release the block if the setup fails.
    instance->plain = plain;
    instance->forwarding = true;
    instance->host = HostCallbacks::ForwardingTo(&instance->plain);
    if (MuxInitInstance(*instance, *settings) == 0) return instance;
  } catch (...) {
    PlainError(plain, "Out of memory.");
  }
  // `instance` is still null when the constructor threw; then there is no object to destroy and
  // just the raw block goes back.
  if (instance)
    DestroyInstance(instance);
  else
    HeapFree(plain, memory);
  return nullptr;
}

// Works like qvaMuxNew, but the host's set is complete from the start, so the object is
// constructed with it and the block comes from the host's own allocator.
QVA_MUX_API qva_mux_tt* qvaMuxNewEx(callback_lookup_ex lookup, void* host_context, const qva_m_settings* settings) {
  HostCallbacks set = HostCallbacks::FromLookupEx(lookup, host_context);
  if (!settings) {
    set.Error("Invalid qva_m_settings parameter");
    return nullptr;
  }
  void* memory = set.Allocate(sizeof(qva_mux_instance));
  if (!memory) {
    set.Error("Unable to allocate %d bytes for a muxer instance", int(sizeof(qva_mux_instance)));
    return nullptr;
  }
  qva_mux_instance* instance = nullptr;
  try {
    instance = new (memory) qva_mux_instance(set);
    if (MuxInitInstance(*instance, *settings) == 0) return instance;
  } catch (...) {
    // Reported through the local set, because `instance` may not exist at this point.
    set.Error("Out of memory.");
  }
  if (instance)
    DestroyInstance(instance);
  else
    set.Free(memory);
  return nullptr;
}

// Finishes without abort before releasing, even if qvaMuxDone was called earlier. The handle must
// not be used afterwards.
QVA_MUX_API void qvaMuxFree(qva_mux_tt* instance) {
  if (!instance) return;
  (void)FinishInstance(instance, false);
  DestroyInstance(instance);
}

QVA_MUX_API int32_t qvaMuxInitStream(qva_mux_tt* instance, const qva_init_settings* init, bufstream_tt* output) {
  if (!instance) return 1;
  if (instance->initialised) {
    instance->host.Error("Muxer already initialized.");
    return 1;
  }
  if (!output) {
    instance->host.Error("Invalid output bufstream parameter.");
    return 1;
  }
  // Of the last two arguments one is null, which tells the engine whether it writes to a stream or
  // a file. `init` is passed on unchecked, null included.
  return Guarded(instance, int32_t{1}, [&] { return MuxOpenOutput(*instance, init, output, nullptr); });
}

QVA_MUX_API int32_t qvaMuxInitFile(qva_mux_tt* instance, const qva_init_settings* init, const void* file_name) {
  if (!instance) return 1;
  if (instance->initialised) {
    instance->host.Error("Muxer already initialized.");
    return 1;
  }
  if (!file_name) {
    instance->host.Error("Invalid output filename.");
    return 1;
  }
  return Guarded(instance, int32_t{1}, [&] { return MuxOpenOutput(*instance, init, nullptr, file_name); });
}

QVA_MUX_API int32_t qvaMuxAddTitle(qva_mux_tt* instance, const qva_title_settings* settings) {
  if (!instance) return -1;
  // `settings` may be null here; the engine gets it as it is.
  return Guarded(instance, int32_t{-1}, [&] { return MuxCreateTitle(*instance, settings); });
}

// Needs an initialised muxer that is not in file mode; qvaMuxAddFile is the counterpart for file
// names.
QVA_MUX_API int32_t qvaMuxAddStream(qva_mux_tt* instance, const qva_stream_settings* settings, bufstream_tt* input) {
  if (!instance) return 1;
  if (!instance->initialised) {
    instance->host.Error("Muxer has not been initialized.");
    return 1;
  }
  if (instance->file_mode) {
    instance->host.Error("Muxer is in file mode.");
    return 1;
  }
  if (!settings) {
    instance->host.Error("Invalid qva_stream_settings parameter.");
    return 1;
  }
  if (!input) {
    instance->host.Error("Invalid bufstream_tt parameter.");
    return 1;
  }
  return Guarded(instance, int32_t{1}, [&] { return MuxAddInput(*instance, *settings, input, nullptr); });
}

QVA_MUX_API int32_t qvaMuxAddFile(qva_mux_tt* instance, const qva_stream_settings* settings, const void* file_name) {
  if (!instance) return 1;
  if (!instance->initialised) {
    instance->host.Error("Muxer has not been initialized.");
    return 1;
  }
  // A finished instance passes this test in either mode, so the engine answers for it.
  if (!instance->file_mode && !instance->finished) {
    instance->host.Error("Muxer is in stream mode.");
    return 1;
  }
  if (!file_name) {
    instance->host.Error("Invalid input filename");
    return 1;
  }
  if (!settings) {
    instance->host.Error("Invalid settings parameter");
    return 1;
  }
  return Guarded(instance, int32_t{1}, [&] { return MuxAddInput(*instance, *settings, nullptr, file_name); });
}

QVA_MUX_API int32_t qvaMuxFileMux(qva_mux_tt* instance) {
  if (!instance) return 1;
  if (instance->finished || !instance->initialised) {
    // When both conditions hold, the finished message wins.
    instance->host.Error(instance->finished ? "Muxer has already been finished." : "Muxer has not been initialized.");
    return 1;
  }
  if (!instance->file_mode) {
    instance->host.Error("Muxer is in stream mode.");
    return 1;
  }
  // A run that already failed is refused without a further message.
  if (instance->failed) return 1;
  return Guarded(instance, int32_t{1}, [&] { return MuxRunFileMode(*instance); });
}

QVA_MUX_API int32_t qvaMuxDone(qva_mux_tt* instance, int32_t abort) {
  if (!instance) return 1;
  return FinishInstance(instance, abort != 0);
}

// The caller must cast the address back to a function taking a uint32_t query and a void* and
// returning int32_t. An index other than 1 gives null.
QVA_MUX_API void* qvaMuxGetAPIExt(uint32_t index) {
  return index == 1 ? reinterpret_cast<void*>(&MuxGetLibInfo) : nullptr;
}

}  // extern "C"
