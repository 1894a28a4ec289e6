// The handle check that every container-layer operation starts with; each operation names its own codes.
#pragma once

#include "container/container_handle.h"

namespace qva {

// The descriptor of the handle's registered module, or null with *result set to the code for the fault.
inline const ModuleDescriptor* CheckHandle(const ContainerHandle* handle, int32_t null_code, int32_t bad_id_code,
                                           int32_t unregistered_code, int32_t* result) {
  if (!handle) {
    *result = null_code;
    return nullptr;
  }
  if (!IsLayerModuleId(handle->module_id)) {
    *result = bad_id_code;
    return nullptr;
  }
  const ModuleDescriptor* module = RegisteredModule(handle->module_id);
  if (!module) *result = unregistered_code;
  return module;
}

// The module's information, through its slot when it has one.
inline const ModuleInfo* InfoOf(const ModuleDescriptor& module) {
  return module.functions->GetModuleInfo ? module.functions->GetModuleInfo() : module.info;
}

}  // namespace qva
