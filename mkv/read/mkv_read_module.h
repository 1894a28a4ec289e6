// The Matroska reader as a container module (module 12): its record for the module layer. The engine's default
// module list adds it beside the writer.
#pragma once

#include "container/module_interface.h"

namespace qva::mkv {

const ModuleDescriptor* MkvReadModuleDescriptor();
// The reader has no menu table: null.
const ModuleMenuDescriptor* MkvReadMenuDescriptor();

}  // namespace qva::mkv
