// Kept apart from the registry so that a program that registers its own modules does not need the default list.
#include <mutex>

#include "container/container_layer.h"

int32_t L1_Init(const ModuleRegistration* registration) {
  if (registration) return L1_RegisterModules(registration);
  // Every muxer instance asks for the defaults; they are registered once, whichever thread asks first.
  static std::once_flag once;
  static int32_t result = 0;
  std::call_once(once, [] { result = L1_RegisterModules(DefaultModuleList()); });
  return result;
}
