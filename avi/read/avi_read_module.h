// The record of the AVI read module (module 10, "AVI 1.0 and AVI 2.0 read module."), by which the container layer
// registers it.
#pragma once

#include "container/module_interface.h"

const ModuleDescriptor* AviReadModuleDescriptor();
const ModuleMenuDescriptor* AviReadMenuDescriptor();
