/*
 * Takes titles, streams and blocks from a caller to a container module, with one interleaver per
 * title in between. A create call wraps the module's container in a handle, L1_AddTitle gives a
 * title its interleaver, and L1_AddStream enters a stream in both the module and that interleaver.
 * The interleaver is then started, blocks are queued in it, and L1_FinishTitle flushes it before
 * the module finishes. Stream and block calls act on the handle's current title, which
 * L1_SelectTitle changes, so a title must be added and selected before its streams and blocks
 * arrive.
 */
#include "container/container_handle.h"
#include "container/layer_checks.h"
#include "container/query_ids.h"
#include "container/result_codes.h"
#include "util/memory.h"
#include "util/status.h"

using qva::RegisteredModule;
namespace status = qva::status;

namespace {

// The checks of the writing operations: a null handle, a bad id and an unregistered module.
const ModuleDescriptor* CheckWriter(const ContainerHandle* handle, int32_t* result) {
  return qva::CheckHandle(handle, QVA_ERR_INVALID_HANDLER, QVA_ERR_NULL_MODULE_ID, QVA_ERR_NULL_MODULE_ID, result);
}

// Makes the module's container with `create`(table, &module handle) and wraps it in a handle.
template <class Create>
int32_t CreateHandle(ContainerHandle** out, int32_t module_id, PoolHandle ctx, Create create) {
  if (!out) return status::kBadArgument;
  *out = nullptr;
  const ModuleDescriptor* module = RegisteredModule(module_id);
  if (!module) return QVA_ERR_UNSUPPORTED_CONTAINER;
  ModuleHandle module_handle = nullptr;
  // Here a nonzero result of either sign means failure, unlike opening for reading, where only
  // negative values do. The module is taken to have left nothing to close.
  if (int32_t result = create(*module->functions, &module_handle)) return result;
  auto* handle = qva::PoolNew<ContainerHandle>(ctx);
  if (!handle) {
    // Nothing could reach the module's container any more: close it.
    if (module->functions->CloseContainer) module->functions->CloseContainer(module_handle);
    return status::kFailure;
  }
  handle->module_id = module_id;
  handle->module = module_handle;
  handle->ctx = ctx;
  *out = handle;
  return status::kOk;
}

// Valid indexes are 0 to 99.
bool IsTitleIndex(int32_t index) { return index >= 0 && index < kMaxTitlesPerContainer; }

}  // namespace

// The lambda runs inside CreateHandle before it returns, so capturing `name` and `ctx` by
// reference is sound. An empty slot becomes an error code there, and no handle is made.
int32_t L1_CreateContainer(ContainerHandle** out, int32_t module_id, const char16_t* name, PoolHandle ctx) {
  return CreateHandle(out, module_id, ctx, [&](const ModuleFunctionTable& table, ModuleHandle* module) {
    return table.CreateContainer ? table.CreateContainer(module, name, ctx) : int32_t{QVA_ERR_UNDEFINED_ENTRY};
  });
}

int32_t L1_CreateContainerOnStream(ContainerHandle** out, int32_t module_id, bufstream_tt* stream, PoolHandle ctx) {
  return CreateHandle(out, module_id, ctx, [&](const ModuleFunctionTable& table, ModuleHandle* module) {
    return table.CreateContainerOnStream ? table.CreateContainerOnStream(module, stream, ctx)
                                         : int32_t{QVA_ERR_UNDEFINED_ENTRY};
  });
}

// Gives the title a fresh interleaver. The streams and queued blocks of the old one are lost, and
// pointers to it obtained through L1_GetInfo become invalid.
int32_t L1_ResetTitleInterleaver(ContainerHandle* handle, int32_t index) {
  if (!handle) return QVA_ERR_INVALID_HANDLER;
  if (!IsTitleIndex(index)) return status::kFailure;
  auto& slot = handle->interleavers[size_t(index)];
  // The old interleaver is released before the new one is allocated, so the two never take up
  // memory together. If the allocation fails the slot stays empty, and calls that need this
  // title's interleaver report failure.
  slot.reset();
  slot = qva::TryMakeUnique<qva::Interleaver>();
  return slot ? status::kOk : status::kOutOfMemory;
}

// Adding a title does not select it: after two calls title_count is 2 while current_title is still
// 0, and the second title needs L1_SelectTitle(handle, 1).
int32_t L1_AddTitle(ContainerHandle* handle) {
  int32_t result = 0;
  const ModuleDescriptor* module = CheckWriter(handle, &result);
  if (!module) return result;
  const ModuleInfo* info = qva::InfoOf(*module);
  if (!info || !info->flags[1] || !module->functions->AddTitle) return QVA_ERR_UNDEFINED_ENTRY;
  // title_count is also the next free index: at 99 the hundredth title is still accepted, at 100
  // the call fails.
  if (!IsTitleIndex(handle->title_count)) return status::kFailure;
  if (int32_t reset = L1_ResetTitleInterleaver(handle, handle->title_count)) return reset;
  // Titles are addressed by the order they were added in; the module's own title id is not kept.
  int32_t title_id = 0;
  result = module->functions->AddTitle(handle->module, &title_id);
  // The count grows only when the module accepts the title. After a refusal the next attempt uses
  // the same index and replaces the interleaver made for this one.
  if (result == status::kOk) ++handle->title_count;
  return result;
}

// Failed handle checks are all reported as kFailure here, not with their own codes.
int32_t L1_SelectTitle(ContainerHandle* handle, int32_t index) {
  int32_t result = 0;
  const ModuleDescriptor* module = CheckWriter(handle, &result);
  if (!module) return status::kFailure;
  if (!module->functions->SetTitle) return QVA_ERR_UNDEFINED_ENTRY;
  // The module switches first, and current_title follows only if that succeeds, so module and
  // layer keep pointing at the same title. The range check does not compare with title_count;
  // whether the title exists is left to the module.
  if (!IsTitleIndex(index) || module->functions->SetTitle(handle->module, index) != 0) return status::kFailure;
  handle->current_title = index;
  return status::kOk;
}

int32_t L1_SetInfo(ContainerHandle* handle, uint32_t qid, QueryValue* value, int32_t index, QueryValue* answer) {
  int32_t result = 0;
  const ModuleDescriptor* module = CheckWriter(handle, &result);
  if (!module) return result;
  if (!module->functions->SetInfo) return QVA_ERR_UNDEFINED_ENTRY;
  // The two interleaving ids are settled by the current title's interleaver and are not forwarded,
  // and `answer` stays untouched. This one ignores `value` and sets the master pacing to 0.
  if (qid == QVA_QID_INTERLEAVE_INTERVAL) {
    qva::Interleaver* interleaver = handle->CurrentInterleaver();
    return interleaver ? interleaver->SetMasterPacing(0) : status::kFailure;
  }
  // Here `index` is the number of an audio stream in the current title, and `value` must be
  // present because its flag is read.
  if (qid == QVA_QID_INTERLEAVE_AUD_STREAM_FIXED) {
    qva::Interleaver* interleaver = handle->CurrentInterleaver();
    if (!value) return status::kBadArgument;
    return interleaver ? interleaver->SetStreamFixed(int32_t(BlockType::kAudio), index, int8_t(value->data.flag))
                       : status::kFailure;
  }
  return module->functions->SetInfo(handle->module, qid, value, index, answer);
}

// Forwards every query id to the module, including those that L1_SetInfo keeps for the
// interleaver.
int32_t L1_SetModuleInfo(ContainerHandle* handle, uint32_t qid, QueryValue* value, int32_t index, QueryValue* answer) {
  int32_t result = 0;
  const ModuleDescriptor* module =
      qva::CheckHandle(handle, QVA_ERR_INVALID_HANDLER, QVA_ERR_BAD_MODULE_ID, QVA_ERR_BAD_MODULE_ID, &result);
  if (!module) return result;
  if (!module->functions->SetInfo) return QVA_ERR_NULL_MODULE_FUNC;
  return module->functions->SetInfo(handle->module, qid, value, index, answer);
}

int32_t L1_GetInfo(ContainerHandle* handle, uint32_t qid, QueryValue* value, int32_t index) {
  if (!handle) return QVA_ERR_INVALID_HANDLER;
  if (!value) return status::kBadArgument;
  int32_t result = 0;
  const ModuleDescriptor* module =
      qva::CheckHandle(handle, QVA_ERR_INVALID_HANDLER, QVA_ERR_GET_MODULE_ID, status::kFailure, &result);
  if (!module) return result;
  if (!module->functions->GetInfo) return QVA_ERR_NULL_MODULE_FUNC;
  // Answered by the layer itself, though only after the check that the module has a GetInfo slot.
  // The pointer is borrowed: the handle still owns the interleaver. It may be null alongside kOk
  // when the current title has no interleaver yet, so test the pointer as well.
  if (qid == QVA_QID_INTERLEAVER_HANDLE) {
    value->type = qva::QueryIdType(qid);
    value->data.pointer = handle->CurrentInterleaver();
    return handle->current_title < kMaxTitlesPerContainer ? status::kOk : status::kFailure;
  }
  return module->functions->GetInfo(handle->module, qid, value, index);
}

int32_t L1_AddStream(ContainerHandle* handle, int32_t block_type, const void* format) {
  if (!handle) return status::kBadArgument;
  int32_t result = 0;
  const ModuleDescriptor* module =
      qva::CheckHandle(handle, status::kBadArgument, QVA_ERR_NULL_MODULE_ID, status::kFailure, &result);
  if (!module) return result;
  if (!module->functions->AddStream) return QVA_ERR_UNDEFINED_ENTRY;
  qva::Interleaver* interleaver = handle->CurrentInterleaver();
  // Checked before the module is called, because otherwise the module would number a stream that
  // no interleaver knows.
  if (!interleaver) return status::kFailure;
  // The module and the interleaver number the streams of each kind in the same order: a refused stream is in
  // neither.
  if (int32_t refused = module->functions->AddStream(handle->module, block_type, format, nullptr)) return refused;
  return interleaver->AddStream(block_type, format);
}

// The interleaver receives the module's handle and descriptor here, which is how it can reach the
// module when blocks are due.
int32_t L1_StartInterleaver(ContainerHandle* handle) {
  int32_t result = 0;
  const ModuleDescriptor* module = CheckWriter(handle, &result);
  if (!module) return result;
  qva::Interleaver* interleaver = handle->CurrentInterleaver();
  return interleaver ? interleaver->Start(handle->module, *module, qva::InterleaverMode::kTitle) : status::kFailure;
}

// Starts the current title's interleaver, then asks the module how each video, audio and subtitle
// stream is to be interleaved and applies the answers. Streams must be added beforehand, since
// only those already listed are visited. A failure partway leaves the interleaver started and the
// earlier streams configured.
int32_t L1_ConfigureInterleaver(ContainerHandle* handle) {
  int32_t result = L1_StartInterleaver(handle);
  // Only the null-handle code keeps its identity; other errors are folded into kFailure.
  if (result != status::kOk) return result == QVA_ERR_INVALID_HANDLER ? result : status::kFailure;
  qva::Interleaver* interleaver = handle->CurrentInterleaver();
  for (auto [kind, index] : interleaver->Streams()) {
    uint32_t qid = 0;
    switch (BlockType(kind)) {
      case BlockType::kVideo: qid = QVA_QID_INTERLEAVE_VID_INFO; break;
      case BlockType::kAudio: qid = QVA_QID_INTERLEAVE_AUD_INFO; break;
      case BlockType::kSubtitle: qid = QVA_QID_INTERLEAVE_SUB_INFO; break;
      // Leaves the switch and moves the loop on to the next stream, so other kinds keep the
      // interleaver's own settings.
      default: continue;
    }
    QueryValue value{.type = qva::QueryIdType(qid)};
    // A successful answer with a null pointer is also a failure, because the record is
    // dereferenced next.
    if (L1_GetInfo(handle, qid, &value, index) != status::kOk || !value.data.pointer) return status::kFailure;
    const auto& info = *static_cast<const InterleaveInfo*>(value.data.pointer);
    if (interleaver->SetStreamInterval(kind, index, info.interval) != status::kOk ||
        interleaver->SetStreamGroup(kind, index, int32_t(info.priority_group)) != status::kOk ||
        (info.fixed == 1 && interleaver->SetStreamFixed(kind, index, 1) != status::kOk))
      return status::kFailure;
  }
  return status::kOk;
}

// Unless the interleaver sets them, the outputs hold type 0 and index -1, including when the title
// has no interleaver.
int32_t L1_GetNextStream(ContainerHandle* handle, int32_t* block_type, int32_t* index) {
  if (!handle) return QVA_ERR_INVALID_HANDLER;
  if (!block_type || !index) return status::kBadArgument;
  *block_type = 0;
  *index = -1;
  qva::Interleaver* interleaver = handle->CurrentInterleaver();
  return interleaver ? interleaver->GetNextStream(block_type, index) : status::kFailure;
}

// The block goes to the interleaver, not straight to the module; the module lookup serves only to
// validate the handle.
int32_t L1_WriteNextBlock(ContainerHandle* handle, int32_t block_type, int32_t index, ContainerBlock* block) {
  int32_t result = 0;
  if (!CheckWriter(handle, &result)) return result;
  if (!block) return status::kBadArgument;
  qva::Interleaver* interleaver = handle->CurrentInterleaver();
  return interleaver ? interleaver->PushBlock(block_type, index, *block) : status::kFailure;
}

// Must be paired with L1_WritePlacedBlock for the same stream. Both look up the current title's
// interleaver afresh, so selecting another title between them would send the record to a different
// queue.
int32_t L1_ReserveBlock(ContainerHandle* handle, int32_t block_type, int32_t index, uint32_t size,
                        qva::ByteRoom* room) {
  int32_t result = 0;
  if (!CheckWriter(handle, &result)) return result;
  if (!room) return status::kBadArgument;
  qva::Interleaver* interleaver = handle->CurrentInterleaver();
  return interleaver ? interleaver->ReserveBlock(block_type, index, size, room) : status::kFailure;
}

int32_t L1_WritePlacedBlock(ContainerHandle* handle, int32_t block_type, int32_t index, const ContainerBlock* block) {
  int32_t result = 0;
  if (!CheckWriter(handle, &result)) return result;
  if (!block) return status::kBadArgument;
  qva::Interleaver* interleaver = handle->CurrentInterleaver();
  return interleaver ? interleaver->PushPlacedBlock(block_type, index, *block) : status::kFailure;
}

int32_t L1_WriteDueBlocks(ContainerHandle* handle) {
  if (!handle) return QVA_ERR_INVALID_HANDLER;
  qva::Interleaver* interleaver = handle->CurrentInterleaver();
  return interleaver ? interleaver->WriteDue() : status::kFailure;
}

int32_t L1_EndStream(ContainerHandle* handle, int32_t block_type, int32_t index) {
  if (!handle) return QVA_ERR_INVALID_HANDLER;
  qva::Interleaver* interleaver = handle->CurrentInterleaver();
  return interleaver ? interleaver->EndStream(block_type, index) : status::kFailure;
}

int32_t L1_LeftOutBlocks(ContainerHandle* handle, int32_t block_type, int32_t index, int64_t* blocks,
                         int64_t* duration) {
  if (!handle) return QVA_ERR_INVALID_HANDLER;
  if (!blocks || !duration) return status::kBadArgument;
  const qva::Interleaver* interleaver = handle->CurrentInterleaver();
  // The interleaver answers with a bool, so a missing interleaver and a refused query both come
  // out as kFailure.
  return interleaver && interleaver->LeftOutBlocks(block_type, index, blocks, duration) ? status::kOk
                                                                                        : status::kFailure;
}

int32_t L1_FinishTitle(ContainerHandle* handle) {
  int32_t result = 0;
  const ModuleDescriptor* module = CheckWriter(handle, &result);
  if (!module) return result;
  // What is pending before the master's end is written; the rest is dropped.
  if (qva::Interleaver* interleaver = handle->CurrentInterleaver())
    if (int32_t flushed = interleaver->FlushPending()) return flushed;
  // A module without this slot has nothing to do at the end of a title, and that is no error.
  if (module->functions->FinishTitle)
    if (int32_t finished = module->functions->FinishTitle(handle->module)) return finished;
  return L1_ResetTitleInterleaver(handle, 0);
}

// Does not ask for pending blocks to be written, so L1_FinishTitle has to come first.
int32_t L1_CloseContainer(ContainerHandle* handle) {
  int32_t result = 0;
  const ModuleDescriptor* module =
      qva::CheckHandle(handle, QVA_ERR_BAD_MODULE_ID, QVA_ERR_BAD_MODULE_ID, QVA_ERR_BAD_MODULE_ID, &result);
  if (!module) return result;
  if (!module->functions->CloseContainer) return QVA_ERR_UNDEFINED_ENTRY;
  // The module is closed while the handle still holds its module handle. Past this point the
  // handle is freed even if the module reports an error, so the caller must not use it or retry;
  // when an earlier check returns, the handle remains.
  result = module->functions->CloseContainer(handle->module);
  if (handle->current_title >= kMaxTitlesPerContainer) result = status::kFailure;
  // Every title's interleaver goes with the handle.
  qva::PoolDelete(handle, handle->ctx);
  return result;
}
