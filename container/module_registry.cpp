/*
 * Keeps one process-wide table of container modules indexed by id, fills it at registration and
 * picks a module for a name by letting the modules score it. L1_RegisterModules has to run before
 * a look-up can find anything, since an id without a module yields null and L1_SelectModule passes
 * over it. The remaining functions work on a handle's fields or on the name text and leave the
 * table alone.
 */
#include <atomic>
#include <mutex>

#include "container/container_handle.h"
#include "container/layer_checks.h"
#include "container/result_codes.h"
#include "util/status.h"
#include "util/text.h"

namespace {

// The process-wide registry. Registration is serialised; look-ups read single pointers and need no lock.
struct ModuleRegistry {
  std::mutex registering;
  std::array<std::atomic<const ModuleDescriptor*>, kRegistrySize> modules{};
  std::array<std::atomic<const ModuleMenuDescriptor*>, kRegistrySize> menus{};
};

ModuleRegistry& Registry() {
  static ModuleRegistry registry;
  return registry;
}

bool IsLoggingModule(const ModuleInfo* info) {
  // The logging module is known by its exact extension text; a module may have no extension list at all.
  return info && info->extensions && utilWcsCmp(info->extensions, u"logging") == 0;
}

}  // namespace

namespace qva {

const ModuleDescriptor* RegisteredModule(int32_t id) {
  // The acquire load pairs with the release store in L1_RegisterModules, so a thread that sees the
  // pointer also sees what InitModule wrote before it.
  return IsLayerModuleId(id) ? Registry().modules[size_t(id)].load(std::memory_order_acquire) : nullptr;
}

}  // namespace qva

int32_t L1_RegisterModules(const ModuleRegistration* registration) {
  if (!registration || (registration->count && !registration->modules)) return qva::status::kBadArgument;
  ModuleRegistry& registry = Registry();
  std::scoped_lock lock(registry.registering);
  for (uint32_t i = 0; i < registration->count; ++i) {
    const ModuleDescriptor* module = registration->modules[i];
    if (!module || module->id < 1 || module->id >= kRegistrySize) continue;
    if (!module->functions || !module->functions->InitModule) return QVA_ERR_LAYER1_FUNC_ERR;
    // A module is published only after its InitModule succeeds. A failure ends the loop at once,
    // and entries stored earlier in the same call stay registered.
    if (module->functions->InitModule(registration) < 0) return QVA_ERR_LAYER1_MODULE_INIT;
    registry.modules[size_t(module->id)].store(module, std::memory_order_release);
    if (registration->menus) registry.menus[size_t(module->id)].store(registration->menus[i]);
  }
  return qva::status::kOk;
}

int32_t L1_SelectModule(int32_t* out_id, const char16_t* name, int32_t mode, PoolHandle ctx) {
  if (!out_id || !name) return qva::status::kBadArgument;
  *out_id = 0;
  int32_t best = 0;
  for (int32_t id = kFirstModuleId; id <= kLastModuleId; ++id) {
    const ModuleDescriptor* module = qva::RegisteredModule(id);
    if (!module) continue;
    if (!module->functions->ProbeContainer) return QVA_ERR_NULL_MODULE_FUNC;
    int32_t score = 0;
    if (module->functions->ProbeContainer(&score, name, ctx) != 0) continue;
    const ModuleInfo* info = qva::InfoOf(*module);
    if (!info || IsLoggingModule(info)) continue;
    if ((mode == 0 && !info->flags[0]) || (mode == 1 && !info->flags[1])) continue;
    // The strict comparison against a start of 0 means a score of 0 or less never wins and a tie
    // keeps the lower id: with 50 from id 10 and 50 from id 12, 10 stays. Without a winner the
    // call still returns kOk, with *out_id at 0.
    if (score > best) {
      best = score;
      *out_id = id;
    }
  }
  return qva::status::kOk;
}

int32_t L1_GetHandleModuleId(int32_t* out_id, const ContainerHandle* handle) {
  if (!handle) return QVA_ERR_INVALID_HANDLER;
  if (!out_id) return qva::status::kBadArgument;
  if (!qva::IsLayerModuleId(handle->module_id)) return QVA_ERR_BAD_MODULE_ID;
  *out_id = handle->module_id;
  return qva::status::kOk;
}

int32_t L1_InitHandle(ContainerHandle* handle) {
  if (!handle) return QVA_ERR_INVALID_HANDLER;
  handle->module_id = 0;
  handle->module = nullptr;
  handle->title_count = 0;
  handle->current_title = 0;
  return qva::status::kOk;
}

const char16_t* L1_SkipFileScheme(const char16_t* name) {
  static constexpr std::u16string_view kScheme = u"file://";
  if (name && qva::WideView(name).starts_with(kScheme)) return name + kScheme.size();
  return name;
}
