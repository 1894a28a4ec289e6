#include "subtitles/srt_read_module.h"

#include "container/result_codes.h"
#include "subtitles/subtitle_read_handle.h"
#include "util/memory.h"
#include "util/status.h"

namespace {

using qva::SubtitleReadHandle;

constexpr ModuleInfo kSrtReadInfo = {
    .flags = {1, 0, 1, 0, 0, 1},
    .extensions = u".srt, .ass, .ssa",
    .description = u"SRT read module.",
};

constexpr ModuleFunctionTable kSrtReadFunctions = {
    .InitModule = SrtRead_InitModule,
    .GetModuleInfo = SrtRead_GetModuleInfo,
    .ProbeContainer = SrtRead_ProbeContainer,
    .OpenContainer = SrtRead_OpenContainer,
    .CloseContainer = SrtRead_CloseContainer,
    .SetTitle = SrtRead_SetTitle,
    .GetInfo = SrtRead_GetInfo,
    .SetPosition = SrtRead_SetPosition,
    .SetTitleActiveStream = SrtRead_SetTitleActiveStream,
    .ReadNextBlock = SrtRead_ReadNextBlock,
    .ReadNextBlockByStream = SrtRead_ReadNextBlockByStream,
    .SetInfo = SrtRead_SetInfo,
};

constexpr ModuleDescriptor kSrtReadDescriptor = {
    .id = static_cast<int32_t>(ModuleId::kSrtRead),
    .info = &kSrtReadInfo,
    .functions = &kSrtReadFunctions,
};

constexpr int32_t kMatchScore = 100;

SubtitleReadHandle* HandleOf(ModuleHandle handle) { return static_cast<SubtitleReadHandle*>(handle); }

}  // namespace

const ModuleDescriptor* SrtReadModuleDescriptor() { return &kSrtReadDescriptor; }

// The module has no menu operations: its menu table is empty.
const ModuleMenuDescriptor* SrtReadMenuDescriptor() {
  static const ModuleMenuTable kEmptyMenu{};
  static const ModuleMenuDescriptor kDescriptor{int32_t(ModuleId::kSrtRead), &kEmptyMenu, 0};
  return &kDescriptor;
}

// The registration record is not needed after registration.
int32_t SrtRead_InitModule(const ModuleRegistration*) { return 0; }

const ModuleInfo* SrtRead_GetModuleInfo() { return &kSrtReadInfo; }

int32_t SrtRead_ProbeContainer(int32_t* score, const char16_t* name, PoolHandle) {
  if (!score || !name) return qva::status::kFailure;
  *score = qva::SubtitleFileKindOf(name) == qva::SubtitleFileKind::kNone ? 0 : kMatchScore;
  return 0;
}

int32_t SrtRead_OpenContainer(ModuleHandle* out, const char16_t* name, PoolHandle ctx) {
  if (!out || !name) return qva::status::kBadArgument;
  SubtitleReadHandle* handle = qva::PoolNew<SubtitleReadHandle>(ctx, ctx);
  if (!handle) return qva::status::kOutOfMemory;
  const int32_t result = handle->Open(name);
  if (result != 0) {
    qva::PoolDelete(handle, ctx);
    return result;
  }
  *out = handle;
  return 0;
}

int32_t SrtRead_CloseContainer(ModuleHandle handle) {
  if (!handle) return qva::status::kBadArgument;
  qva::PoolDelete(HandleOf(handle), HandleOf(handle)->pool());
  return 0;
}

int32_t SrtRead_SetTitle(ModuleHandle handle, int32_t) { return handle ? 0 : qva::status::kBadArgument; }

int32_t SrtRead_GetInfo(ModuleHandle handle, uint32_t qid, QueryValue* value, int32_t) {
  return handle ? HandleOf(handle)->GetInfo(qid, value) : qva::status::kBadArgument;
}

int32_t SrtRead_SetPosition(ModuleHandle handle, int32_t, int32_t, int64_t* time) {
  return handle ? HandleOf(handle)->SetPosition(time) : qva::status::kBadArgument;
}

int32_t SrtRead_SetTitleActiveStream(ModuleHandle handle, int32_t, int32_t, int32_t active) {
  if (!handle) return qva::status::kBadArgument;
  HandleOf(handle)->SetActive(active);
  return 0;
}

int32_t SrtRead_ReadNextBlock(ModuleHandle handle, int32_t* block_type, int32_t* stream, ContainerBlock* block,
                              uintptr_t) {
  if (!handle) return qva::status::kBadArgument;
  const int32_t result = HandleOf(handle)->active() ? HandleOf(handle)->ReadBlock(block) : QVA_WARN_NONFATAL;
  if (block_type) *block_type = static_cast<int32_t>(BlockType::kSubtitle);
  if (stream) *stream = 0;
  return result;
}

int32_t SrtRead_ReadNextBlockByStream(ModuleHandle handle, int32_t, int32_t, ContainerBlock* block) {
  return handle ? HandleOf(handle)->ReadBlock(block) : qva::status::kBadArgument;
}

int32_t SrtRead_SetInfo(ModuleHandle handle, uint32_t qid, QueryValue* value, int32_t, QueryValue*) {
  return handle ? HandleOf(handle)->SetInfo(qid, value) : qva::status::kBadArgument;
}
