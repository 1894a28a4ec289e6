/*
 * Opens a container through the logging module and forwards the reader's calls to that module's
 * slots. L1_OpenContainerEx stores the logging module's id in the handle, so later calls look that
 * module up again and pass it the stored module handle. Each forwarding call checks the handle
 * first, then the slot, and returns the module's result unchanged. The block helpers stand apart:
 * they allocate and free the two buffers that a block carries through repeated reads.
 */
#include "container/container_handle.h"
#include "container/layer_checks.h"
#include "container/result_codes.h"
#include "util/memory.h"
#include "util/status.h"

namespace status = qva::status;

namespace {

inline constexpr uint32_t kReadBlockExtraBytes = 5000;

// The checks of the reading operations.
const ModuleDescriptor* CheckReader(const ContainerHandle* handle, int32_t* result) {
  return qva::CheckHandle(handle, QVA_ERR_INVALID_HANDLER, QVA_ERR_GET_MODULE_ID, status::kFailure, result);
}

}  // namespace

// On failure `*out` is null, provided `out` itself is not. Zero or a positive module result counts
// as open and is passed on, so callers should test for a negative value.
int32_t L1_OpenContainerEx(ContainerHandle** out, const char16_t* name, PoolHandle ctx, uintptr_t a, uintptr_t b) {
  if (!out) return QVA_ERR_INVALID_HANDLER;
  *out = nullptr;
  if (!name) return status::kBadArgument;
  name = L1_SkipFileScheme(name);
  const ModuleDescriptor* logging = qva::RegisteredModule(kLoggingModuleId);
  if (!logging) return QVA_ERR_UNSUPPORTED_CONTAINER;
  const ModuleFunctionTable& table = *logging->functions;
  if (!table.OpenContainer && !table.OpenContainerEx) return QVA_ERR_NULL_MODULE_FUNC;
  // The handle is allocated before the module opens anything, so running out of memory here leaves
  // no open container to close.
  auto* handle = qva::PoolNew<ContainerHandle>(ctx);
  if (!handle) return status::kOutOfMemory;
  ModuleHandle module = nullptr;
  // The logging module picks the real reader.
  int32_t result = a != 0 && table.OpenContainerEx ? table.OpenContainerEx(&module, name, ctx, a, b)
                   : table.OpenContainer           ? table.OpenContainer(&module, name, ctx)
                                                   : table.OpenContainerEx(&module, name, ctx, a, b);
  if (result < 0) {
    // The module has released what it made; the caller holds no open container.
    qva::PoolDelete(handle, ctx);
    return result;
  }
  handle->module_id = kLoggingModuleId;
  handle->module = module;
  handle->ctx = ctx;
  *out = handle;
  return result;
}

int32_t L1_OpenContainer(ContainerHandle** out, const char16_t* name, PoolHandle ctx) {
  return L1_OpenContainerEx(out, name, ctx, 0, 0);
}

int32_t L1_SetTitle(ContainerHandle* handle, int32_t index) {
  int32_t result = 0;
  const ModuleDescriptor* module = CheckReader(handle, &result);
  if (!module) return result;
  if (!module->functions->SetTitle) return QVA_ERR_NULL_MODULE_FUNC;
  return module->functions->SetTitle(handle->module, index);
}

int32_t L1_SetTitleActiveStream(ContainerHandle* handle, int32_t block_type, int32_t index, int32_t active) {
  int32_t result = 0;
  const ModuleDescriptor* module = CheckReader(handle, &result);
  if (!module) return result;
  if (!module->functions->SetTitleActiveStream) return QVA_ERR_NULL_MODULE_FUNC;
  return module->functions->SetTitleActiveStream(handle->module, block_type, index, active);
}

int32_t L1_ReadNextBlock(ContainerHandle* handle, int32_t* block_type, int32_t* index, ContainerBlock* block,
                         uintptr_t word) {
  int32_t result = 0;
  const ModuleDescriptor* module = CheckReader(handle, &result);
  if (!module) return result;
  if (!module->functions->ReadNextBlock) return QVA_ERR_NULL_MODULE_FUNC;
  return module->functions->ReadNextBlock(handle->module, block_type, index, block, word);
}

// Goes through L1_SetModuleInfo rather than L1_SetInfo, so the interleaving query ids are not
// intercepted and reach the module too.
int32_t L1_SetReaderInfo(ContainerHandle* handle, uint32_t qid, QueryValue* value, int32_t index, QueryValue* answer) {
  if (!handle) return QVA_ERR_INVALID_HANDLER;
  return L1_SetModuleInfo(handle, qid, value, index, answer);
}

// Overwrites the block without freeing it, so a block that still owns buffers must go through
// L1_FreeReadBlock first.
int32_t L1_InitReadBlock(ContainerBlock* block, uint32_t capacity) {
  if (!block) return status::kBadArgument;
  *block = {};
  block->data = static_cast<uint8_t*>(utilMemAlloc(capacity, nullptr));
  block->extra = static_cast<uint8_t*>(utilMemAlloc(kReadBlockExtraBytes, nullptr));
  // A capacity of 0 may leave `data` null without being an error; the extra buffer is required in
  // either case.
  if ((capacity && !block->data) || !block->extra) {
    L1_FreeReadBlock(block);
    return status::kOutOfMemory;
  }
  block->capacity = capacity;
  block->extra_capacity = kReadBlockExtraBytes;
  return status::kOk;
}

void L1_FreeReadBlock(ContainerBlock* block) {
  if (!block) return;
  utilMemFree(block->data, nullptr);
  utilMemFree(block->extra, nullptr);
  *block = {};
}
