// The records of the two AVI write modules, by which the container layer registers them: module 8, "AVI 1.0 write
// module.", and module 11, "AVI 2.0 write module.".
#pragma once

#include "container/module_interface.h"

const ModuleDescriptor* Avi1WriteModuleDescriptor();
const ModuleDescriptor* Avi2WriteModuleDescriptor();
const ModuleMenuDescriptor* Avi1WriteMenuDescriptor();
const ModuleMenuDescriptor* Avi2WriteMenuDescriptor();
