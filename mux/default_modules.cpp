// The container modules the library registers, in registration order. Adding a module is one line here.
#include "container/container_layer.h"

namespace {

const ModuleDescriptor* const kModules[] = {
    nullptr,  // keeps the array non-empty while modules land; skipped below
};

const ModuleRegistration kRegistration = [] {
  ModuleRegistration registration;
  registration.flags = 1;
  registration.modules = kModules;
  registration.count = 0;
  for (const ModuleDescriptor* module : kModules) registration.count += module != nullptr;
  return registration;
}();

}  // namespace

const ModuleRegistration* DefaultModuleList() { return &kRegistration; }
