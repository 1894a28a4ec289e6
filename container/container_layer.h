// The container layer: the only road from the engine (and from the subtitle font path) to a container module. It
// keeps the process-wide registry of modules, chooses a module for a name, wraps each open container in a
// `ContainerHandle`, forwards every operation to the module's slot, and for writing places one interleaver per
// title between the caller and the module's WriteNextBlock.
#pragma once

#include <cstdint>

#include "container/module_interface.h"
#include "util/ring_buf.h"

namespace qva {
class Interleaver;
}

inline constexpr int kMaxTitlesPerContainer = 100;

struct ContainerHandle;

// Registration and choice.
[[nodiscard]] int32_t L1_Init(const ModuleRegistration* registration);
[[nodiscard]] int32_t L1_RegisterModules(const ModuleRegistration* registration);
// mode 0 read, 1 write.
[[nodiscard]] int32_t L1_SelectModule(int32_t* out_id, const char16_t* name, int32_t mode, PoolHandle ctx);
[[nodiscard]] int32_t L1_GetHandleModuleId(int32_t* out_id, const ContainerHandle* handle);
[[nodiscard]] int32_t L1_InitHandle(ContainerHandle* handle);
const char16_t* L1_SkipFileScheme(const char16_t* name);
// The twelve built-in modules, in registration order (defined beside the engine, which knows them all).
const ModuleRegistration* DefaultModuleList();

// Writing.
[[nodiscard]] int32_t L1_CreateContainer(ContainerHandle** out, int32_t module_id, const char16_t* name,
                                         PoolHandle ctx);
[[nodiscard]] int32_t L1_CreateContainerOnStream(ContainerHandle** out, int32_t module_id, bufstream_tt* stream,
                                                 PoolHandle ctx);
[[nodiscard]] int32_t L1_AddTitle(ContainerHandle* handle);
[[nodiscard]] int32_t L1_SelectTitle(ContainerHandle* handle, int32_t index);
[[nodiscard]] int32_t L1_ResetTitleInterleaver(ContainerHandle* handle, int32_t index);
[[nodiscard]] int32_t L1_SetInfo(ContainerHandle* handle, uint32_t qid, QueryValue* value, int32_t index,
                                 QueryValue* answer);
[[nodiscard]] int32_t L1_SetModuleInfo(ContainerHandle* handle, uint32_t qid, QueryValue* value, int32_t index,
                                       QueryValue* answer);
[[nodiscard]] int32_t L1_GetInfo(ContainerHandle* handle, uint32_t qid, QueryValue* value, int32_t index);
[[nodiscard]] int32_t L1_AddStream(ContainerHandle* handle, int32_t block_type, const void* format);
[[nodiscard]] int32_t L1_StartInterleaver(ContainerHandle* handle);
[[nodiscard]] int32_t L1_ConfigureInterleaver(ContainerHandle* handle);
[[nodiscard]] int32_t L1_GetNextStream(ContainerHandle* handle, int32_t* block_type, int32_t* index);
[[nodiscard]] int32_t L1_WriteNextBlock(ContainerHandle* handle, int32_t block_type, int32_t index,
                                        ContainerBlock* block);
// L1_WriteNextBlock in two steps, for a caller that builds the block's bytes in the interleaver's queue rather than
// hand over a copy: room for up to `size` bytes, then the block's record, whose size says how many it filled.
[[nodiscard]] int32_t L1_ReserveBlock(ContainerHandle* handle, int32_t block_type, int32_t index, uint32_t size,
                                      qva::ByteRoom* room);
[[nodiscard]] int32_t L1_WritePlacedBlock(ContainerHandle* handle, int32_t block_type, int32_t index,
                                          const ContainerBlock* block);
[[nodiscard]] int32_t L1_WriteDueBlocks(ContainerHandle* handle);
[[nodiscard]] int32_t L1_EndStream(ContainerHandle* handle, int32_t block_type, int32_t index);
// What the master video's end leaves out of a stream of the current title (Interleaver::LeftOutBlocks): blocks,
// and their duration in 100-ns units. Asked before L1_FinishTitle, which drops the rest.
[[nodiscard]] int32_t L1_LeftOutBlocks(ContainerHandle* handle, int32_t block_type, int32_t index, int64_t* blocks,
                                       int64_t* duration);
[[nodiscard]] int32_t L1_FinishTitle(ContainerHandle* handle);
[[nodiscard]] int32_t L1_CloseContainer(ContainerHandle* handle);

// Reading (through the logging module, which picks the real reader).
[[nodiscard]] int32_t L1_OpenContainerEx(ContainerHandle** out, const char16_t* name, PoolHandle ctx, uintptr_t a,
                                         uintptr_t b);
[[nodiscard]] int32_t L1_OpenContainer(ContainerHandle** out, const char16_t* name, PoolHandle ctx);
[[nodiscard]] int32_t L1_SetTitle(ContainerHandle* handle, int32_t index);
[[nodiscard]] int32_t L1_SetTitleActiveStream(ContainerHandle* handle, int32_t block_type, int32_t index,
                                              int32_t active);
[[nodiscard]] int32_t L1_ReadNextBlock(ContainerHandle* handle, int32_t* block_type, int32_t* index,
                                       ContainerBlock* block, uintptr_t word);
[[nodiscard]] int32_t L1_SetReaderInfo(ContainerHandle* handle, uint32_t qid, QueryValue* value, int32_t index,
                                       QueryValue* answer);
[[nodiscard]] int32_t L1_InitReadBlock(ContainerBlock* block, uint32_t capacity);
void L1_FreeReadBlock(ContainerBlock* block);

// Shared helpers.
[[nodiscard]] int32_t AacSampleRateToIndex(uint8_t* index, uint32_t rate);
[[nodiscard]] int32_t AacSampleRateFromIndex(uint32_t index, uint32_t* rate);
// record: five 32-bit words {Matroska codec code of the AAC variant, channel configuration, core sampling rate,
// output (SBR) sampling rate, format tag}; record_size must be 20.
[[nodiscard]] int32_t MakeAacSbrAudioSpecificConfig(uint8_t* out, int32_t* size, int32_t flag, const void* record,
                                                    int32_t record_size);
// kind out: 2 UTF-16, 3 UTF-8, 0 none. Answers 0xFFFE or 0xFEFF, 0xEFBBBF, 0, or -1 when the file cannot be read.
[[nodiscard]] int32_t DetectTextFileEncoding(const char16_t* name, uint32_t* kind);
