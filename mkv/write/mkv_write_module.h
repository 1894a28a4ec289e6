// The Matroska writer as a container module (module 13): its record for the module layer, with the function
// table and the tag builder's menu table.
#pragma once

#include "container/module_interface.h"

namespace qva::mkv {

const ModuleDescriptor* MkvWriteModuleDescriptor();
const ModuleMenuDescriptor* MkvWriteMenuDescriptor();

}  // namespace qva::mkv
