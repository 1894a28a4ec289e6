// The subtitle read module (module 14): SRT, SSA and ASS files as containers of one title with one subtitle
// stream, handed out as one block per entry: the entry's UTF-8 text in text mode, or in bitmap mode (the default)
// the entry rendered and coded as a bitmap subtitle packet.
#pragma once

#include <cstdint>

#include "container/module_interface.h"

// The module's record for the registry.
const ModuleDescriptor* SrtReadModuleDescriptor();
const ModuleMenuDescriptor* SrtReadMenuDescriptor();

// The operations of the module's table.
int32_t SrtRead_InitModule(const ModuleRegistration* registration);
const ModuleInfo* SrtRead_GetModuleInfo();
int32_t SrtRead_ProbeContainer(int32_t* score, const char16_t* name, PoolHandle ctx);
int32_t SrtRead_OpenContainer(ModuleHandle* out, const char16_t* name, PoolHandle ctx);
int32_t SrtRead_CloseContainer(ModuleHandle handle);
int32_t SrtRead_SetTitle(ModuleHandle handle, int32_t title_index);
int32_t SrtRead_GetInfo(ModuleHandle handle, uint32_t qid, QueryValue* value, int32_t index);
int32_t SrtRead_SetPosition(ModuleHandle handle, int32_t block_type, int32_t stream, int64_t* time);
int32_t SrtRead_SetTitleActiveStream(ModuleHandle handle, int32_t block_type, int32_t stream, int32_t active);
int32_t SrtRead_ReadNextBlock(ModuleHandle handle, int32_t* block_type, int32_t* stream, ContainerBlock* block,
                              uintptr_t word);
int32_t SrtRead_ReadNextBlockByStream(ModuleHandle handle, int32_t block_type, int32_t stream, ContainerBlock* block);
int32_t SrtRead_SetInfo(ModuleHandle handle, uint32_t qid, QueryValue* value, int32_t index, QueryValue* answer);
