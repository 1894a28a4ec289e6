// What the container layer keeps for one open container, and the registry look-ups its operations share.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "container/container_layer.h"
#include "container/interleaver.h"

inline constexpr int32_t kFirstModuleId = 1;
inline constexpr int32_t kLastModuleId = 16;     // the ids the layer addresses
inline constexpr int32_t kRegistrySize = 50;     // registration accepts ids 1 to 49
inline constexpr int32_t kLoggingModuleId = 16;  // every container opened for reading goes through it

struct ContainerHandle {
  int32_t module_id = 0;
  ModuleHandle module = nullptr;
  int32_t title_count = 0;
  int32_t current_title = 0;
  std::array<std::unique_ptr<qva::Interleaver>, kMaxTitlesPerContainer> interleavers;
  PoolHandle ctx = nullptr;

  // The current title's interleaver, or null.
  qva::Interleaver* CurrentInterleaver() const {
    return current_title >= 0 && current_title < kMaxTitlesPerContainer ? interleavers[size_t(current_title)].get()
                                                                        : nullptr;
  }
};

namespace qva {

// The module registered under `id` (1 to 16), or null.
const ModuleDescriptor* RegisteredModule(int32_t id);

inline bool IsLayerModuleId(int32_t id) { return id >= kFirstModuleId && id <= kLastModuleId; }

}  // namespace qva
