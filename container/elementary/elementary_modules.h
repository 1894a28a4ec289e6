// The container modules for bare elementary-stream files: raw H.264 (read), MPEG audio and AC-3 (read and write).
#pragma once

#include "container/module_interface.h"

const ModuleDescriptor* MpaReadModuleDescriptor();
const ModuleDescriptor* MpaWriteModuleDescriptor();
const ModuleDescriptor* Ac3ReadModuleDescriptor();
const ModuleDescriptor* Ac3WriteModuleDescriptor();
const ModuleDescriptor* AvcReadModuleDescriptor();
// The empty menu table that each of them registers.
const ModuleMenuDescriptor* MpaReadMenuDescriptor();
const ModuleMenuDescriptor* MpaWriteMenuDescriptor();
const ModuleMenuDescriptor* Ac3ReadMenuDescriptor();
const ModuleMenuDescriptor* Ac3WriteMenuDescriptor();
const ModuleMenuDescriptor* AvcReadMenuDescriptor();
