// The container modules the library registers, in registration order. Adding a module is one line in kModules.
#include <array>
#include <cstddef>

#include "avi/read/avi_read_module.h"
#include "avi/write/avi_write_modules.h"
#include "container/container_layer.h"
#include "container/elementary/elementary_modules.h"
#include "container/logging_module.h"
#include "mkv/read/mkv_read_module.h"
#include "mkv/write/mkv_write_module.h"
#include "subtitles/srt_read_module.h"

namespace {

// The entries hold functions, not descriptor pointers, so the table can be constexpr and nothing
// is asked of a module until DefaultList is built.
struct ModuleEntry {
  const ModuleDescriptor* (*descriptor)();
  const ModuleMenuDescriptor* (*menu)();  // null for the logging module, which has none
};

// Registered in this order: 8, 10, 11, 5, 6, 3, 4, 14, 12, 13, 15, 16.
constexpr ModuleEntry kModules[] = {
    {Avi1WriteModuleDescriptor, Avi1WriteMenuDescriptor},
    {AviReadModuleDescriptor, AviReadMenuDescriptor},
    {Avi2WriteModuleDescriptor, Avi2WriteMenuDescriptor},
    {Ac3ReadModuleDescriptor, Ac3ReadMenuDescriptor},
    {Ac3WriteModuleDescriptor, Ac3WriteMenuDescriptor},
    {MpaReadModuleDescriptor, MpaReadMenuDescriptor},
    {MpaWriteModuleDescriptor, MpaWriteMenuDescriptor},
    {SrtReadModuleDescriptor, SrtReadMenuDescriptor},
    {qva::mkv::MkvReadModuleDescriptor, qva::mkv::MkvReadMenuDescriptor},
    {qva::mkv::MkvWriteModuleDescriptor, qva::mkv::MkvWriteMenuDescriptor},
    {AvcReadModuleDescriptor, AvcReadMenuDescriptor},
    {[] { return &qva::LoggingModuleDescriptor(); }, nullptr},
};
constexpr std::size_t kCount = std::size(kModules);

// Fills two parallel arrays, where index i means the same module in both. `registration` points
// into the object's own arrays, so the object must stay where it was built: a copy's pointers
// would still lead to the first one's arrays.
struct DefaultList {
  DefaultList() {
    for (std::size_t i = 0; i < kCount; ++i) {
      descriptors[i] = kModules[i].descriptor();
      // A module without a menu keeps its slot as null, so later indices stay aligned. The logging
      // module is the last of 12 entries: menus[11] is null and count remains 12.
      menus[i] = kModules[i].menu ? kModules[i].menu() : nullptr;
    }
    registration.flags = 1;
    registration.modules = descriptors.data();
    registration.menus = menus.data();
    registration.count = kCount;
  }
  std::array<const ModuleDescriptor*, kCount> descriptors{};
  std::array<const ModuleMenuDescriptor*, kCount> menus{};
  ModuleRegistration registration;
};

}  // namespace

const ModuleRegistration* DefaultModuleList() {
  // Built on the first call, and once even if threads race; later calls return the same pointer.
  static const DefaultList list;
  return &list.registration;
}
