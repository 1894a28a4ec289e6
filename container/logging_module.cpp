#include "container/logging_module.h"

#include <array>
#include <string>

#include "container/container_handle.h"
#include "container/query_ids.h"
#include "container/result_codes.h"
#include "util/log_file.h"
#include "util/memory.h"
#include "util/status.h"
#include "util/text.h"

namespace qva {
namespace {

constexpr const char16_t* kLogFileName = u"L1log.txt";

// The polynomial 0x04C11DB7 taken bit-reflected, which is the same as reflecting every byte and the result.
constexpr std::array<uint32_t, 256> kCrcTable = [] {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) value = value & 1 ? 0xEDB88320u ^ (value >> 1) : value >> 1;
    table[i] = value;
  }
  return table;
}();

struct LoggingHandle {
  ModuleHandle inner = nullptr;
  int32_t inner_id = 0;
  utilLog* log = nullptr;
  PoolHandle ctx = nullptr;
};

LoggingHandle& Self(ModuleHandle handle) { return *static_cast<LoggingHandle*>(handle); }

bool Traced(const LoggingHandle& handle) { return handle.log && handle.log->file; }

void Free(LoggingHandle* handle) {
  if (handle->log) utilLogClose(&handle->log);
  PoolDelete(handle, handle->ctx);
}

// Calls the wrapped module's slot with its own handle in place of this module's.
template <auto Slot, class... Args>
int32_t Forward(ModuleHandle handle, Args... args) {
  LoggingHandle& self = Self(handle);
  const ModuleDescriptor* inner = RegisteredModule(self.inner_id);
  if (!inner || !(inner->functions->*Slot)) return QVA_ERR_NULL_MODULE_FUNC;
  return (inner->functions->*Slot)(self.inner, args...);
}

template <class... Args>
void Trace(const LoggingHandle& handle, const char16_t* format, Args... args) {
  if (Traced(handle)) utilLogPrintf(handle.log, format, args...);
}

uint32_t BlockCrc(const ContainerBlock* block, int32_t result) {
  return result == 0 && block && block->data ? Crc32(block->data, block->size) : 0;
}
int64_t BlockTime(const ContainerBlock* block, int32_t result) { return result == 0 && block ? block->time : 0; }

// Opening: the wrapped module is chosen by probing; a failed open leaves nothing behind.
using OpenCall = int32_t (*)(const ModuleFunctionTable&, ModuleHandle*, const char16_t*, PoolHandle, uintptr_t,
                             uintptr_t);

int32_t OpenWrapped(ModuleHandle* out, const char16_t* name, PoolHandle ctx, int32_t mode, uintptr_t a, uintptr_t b,
                    OpenCall open, bool trace) {
  if (!out) return status::kBadArgument;
  *out = nullptr;
  int32_t id = 0;
  if (L1_SelectModule(&id, name, mode, ctx) != status::kOk || id == 0) return QVA_ERR_UNSUPPORTED_CONTAINER;
  const ModuleDescriptor* inner = RegisteredModule(id);
  auto* handle = PoolNew<LoggingHandle>(ctx);
  if (!handle) return status::kOutOfMemory;
  handle->inner_id = id;
  handle->ctx = ctx;
  int32_t result = open(*inner->functions, &handle->inner, name, ctx, a, b);
  if (result < 0) {
    // A module may hand out its handle even when the open fails; it is closed here.
    if (handle->inner && inner->functions->CloseContainer) inner->functions->CloseContainer(handle->inner);
    Free(handle);
    return result;
  }
  if (trace) {
    // The trace is written only into an existing file; a missing one is no error.
    (void)utilLogOpen(kLogFileName, {.write_byte_order_mark = 1, .append = 0}, &handle->log);
    Trace(*handle, u"OpenContainer:\nFile: %s\n", name);
  }
  *out = handle;
  return result;
}

int32_t InitModule(const ModuleRegistration*) { return 0; }

const ModuleInfo kInfo = {{1, 1, 1, 1, 1, 1}, u"logging", u"logging module."};
const ModuleInfo* GetModuleInfo() { return &kInfo; }

int32_t ProbeContainer(int32_t* score, const char16_t*, PoolHandle) {
  if (score) *score = 100;
  return 0;
}

int32_t OpenContainer(ModuleHandle* out, const char16_t* name, PoolHandle ctx) {
  return OpenWrapped(
      out, name, ctx, 0, 0, 0,
      [](const ModuleFunctionTable& table, ModuleHandle* inner, const char16_t* file, PoolHandle pool, uintptr_t,
         uintptr_t) { return table.OpenContainer ? table.OpenContainer(inner, file, pool) : QVA_ERR_NULL_MODULE_FUNC; },
      true);
}

int32_t OpenContainerEx(ModuleHandle* out, const char16_t* name, PoolHandle ctx, uintptr_t a, uintptr_t b) {
  return OpenWrapped(
      out, name, ctx, 0, a, b,
      [](const ModuleFunctionTable& table, ModuleHandle* inner, const char16_t* file, PoolHandle pool, uintptr_t x,
         uintptr_t y) {
        return table.OpenContainerEx ? table.OpenContainerEx(inner, file, pool, x, y) : QVA_ERR_NULL_MODULE_FUNC;
      },
      false);
}

int32_t CreateContainer(ModuleHandle* out, const char16_t* name, PoolHandle ctx) {
  return OpenWrapped(
      out, name, ctx, 1, 0, 0,
      [](const ModuleFunctionTable& table, ModuleHandle* inner, const char16_t* file, PoolHandle pool, uintptr_t,
         uintptr_t) {
        return table.CreateContainer ? table.CreateContainer(inner, file, pool) : QVA_ERR_NULL_MODULE_FUNC;
      },
      false);
}

// Nothing calls it; it takes an existing logging handle and reopens its wrapped container.
int32_t OpenContainerReadWrite(ModuleHandle* out, const char16_t* name, PoolHandle ctx) {
  if (!out || !*out) return status::kBadArgument;
  LoggingHandle& self = Self(*out);
  const ModuleDescriptor* inner = RegisteredModule(self.inner_id);
  if (!inner || !inner->functions->OpenContainerReadWrite) return QVA_ERR_NULL_MODULE_FUNC;
  return inner->functions->OpenContainerReadWrite(&self.inner, name, ctx);
}

int32_t CloseContainer(ModuleHandle handle) {
  LoggingHandle& self = Self(handle);
  Trace(self, u"CloseContainer Entry:\n");
  int32_t result = Forward<&ModuleFunctionTable::CloseContainer>(handle);
  Trace(self, u"CloseContainer Exit:\nQuvoError: %d\n", result);
  Free(&self);
  return result;
}

int32_t SetTitle(ModuleHandle handle, int32_t index) {
  Trace(Self(handle), u"SetTitle Entry:\nTitleIndex %d\n", index);
  int32_t result = Forward<&ModuleFunctionTable::SetTitle>(handle, index);
  Trace(Self(handle), u"SetTitle Exit:\nQuvoError: %d\n", result);
  return result;
}

int32_t SetMenu(ModuleHandle handle, int32_t index) {
  Trace(Self(handle), u"SetMenu Entry:\nMenuIndex %d\n", index);
  int32_t result = Forward<&ModuleFunctionTable::SetMenu>(handle, index);
  Trace(Self(handle), u"SetMenu Exit:\nQuvoError: %d\n", result);
  return result;
}

int32_t GetInfo(ModuleHandle handle, uint32_t qid, QueryValue* value, int32_t index) {
  if (Traced(Self(handle))) Trace(Self(handle), u"GetInfo Entry:\nQID: %s\nIndex: %d\n", QidName(qid).c_str(), index);
  int32_t result = Forward<&ModuleFunctionTable::GetInfo>(handle, qid, value, index);
  Trace(Self(handle), u"GetInfo Exit:\nQuvoError: %d\n", result);
  return result;
}

int32_t SetPosition(ModuleHandle handle, int32_t block_type, int32_t stream, int64_t* time) {
  Trace(Self(handle), u"SetPosition Entry:\nblockType: %d\nnStream: %d\nTime: %lld\n", block_type, stream,
        (long long)(time ? *time : 0));
  int32_t result = Forward<&ModuleFunctionTable::SetPosition>(handle, block_type, stream, time);
  Trace(Self(handle), u"SetPosition Exit:\nTime: %lld\nQuvoError: %d\n", (long long)(time ? *time : 0), result);
  return result;
}

int32_t SetTitleActiveStream(ModuleHandle handle, int32_t block_type, int32_t stream, int32_t active) {
  Trace(Self(handle), u"SetTitleActiveStream Entry:\nblockType: %d\nnStream: %d\nbActive: %d\n", block_type, stream,
        active);
  int32_t result = Forward<&ModuleFunctionTable::SetTitleActiveStream>(handle, block_type, stream, active);
  Trace(Self(handle), u"SetTitleActiveStream Exit:\nQuvoError: %d\n", result);
  return result;
}

int32_t ReadNextBlock(ModuleHandle handle, int32_t* block_type, int32_t* stream, ContainerBlock* block,
                      uintptr_t word) {
  Trace(Self(handle), u"ReadNextBlock Entry:\n");
  int32_t result = Forward<&ModuleFunctionTable::ReadNextBlock>(handle, block_type, stream, block, word);
  if (Traced(Self(handle)))
    Trace(Self(handle),
          u"ReadNextBlock Exit:\n*pBlockType: %d\n*pnStream: %d\nBlock Data CRC: %d\nBlock Time: %lld\n"
          u"QuvoError: %d\n",
          block_type ? *block_type : 0, stream ? *stream : 0, int32_t(BlockCrc(block, result)),
          (long long)BlockTime(block, result), result);
  return result;
}

int32_t ReadNextBlockByStream(ModuleHandle handle, int32_t block_type, int32_t stream, ContainerBlock* block) {
  Trace(Self(handle), u"ReadNextBlockByStream Entry:\nblockType: %d\nnStream: %d\n", block_type, stream);
  int32_t result = Forward<&ModuleFunctionTable::ReadNextBlockByStream>(handle, block_type, stream, block);
  if (Traced(Self(handle)))
    Trace(Self(handle), u"ReadNextBlockByStream Exit:\nBlock Data CRC: %d\nBlock Time: %lld\nQuvoError: %d\n",
          int32_t(BlockCrc(block, result)), (long long)BlockTime(block, result), result);
  return result;
}

int32_t WriteNextBlock(ModuleHandle handle, int32_t block_type, int32_t stream, ContainerBlock* block) {
  Trace(Self(handle), u"WriteNextBlock Entry:\nblockType: %d\nBlock Time: %lld\nnStream: %d\n", block_type,
        (long long)(block ? block->time : 0), stream);
  int32_t result = Forward<&ModuleFunctionTable::WriteNextBlock>(handle, block_type, stream, block);
  Trace(Self(handle), u"WriteNextBlock Exit:\nQuvoError: %d\n", result);
  return result;
}

int32_t AddStream(ModuleHandle handle, int32_t block_type, const void* format, int32_t* stream_of_type) {
  Trace(Self(handle), u"AddStream Entry:\nblockType: %d\n", block_type);
  int32_t result = Forward<&ModuleFunctionTable::AddStream>(handle, block_type, format, stream_of_type);
  Trace(Self(handle), u"AddStream Exit:\n*nStreamOfType: %d\nQuvoError: %d\n", stream_of_type ? *stream_of_type : 0,
        result);
  return result;
}

int32_t SetInfo(ModuleHandle handle, uint32_t qid, QueryValue* value, int32_t index, QueryValue* answer) {
  if (Traced(Self(handle))) Trace(Self(handle), u"SetInfo Entry:\nQID: %s\nIndex: %d\n", QidName(qid).c_str(), index);
  int32_t result = Forward<&ModuleFunctionTable::SetInfo>(handle, qid, value, index, answer);
  Trace(Self(handle), u"SetInfo Exit:\nQuvoError: %d\n", result);
  return result;
}

int32_t AddTitle(ModuleHandle handle, int32_t* title_id) {
  Trace(Self(handle), u"AddTitle Entry:\n");
  int32_t result = Forward<&ModuleFunctionTable::AddTitle>(handle, title_id);
  Trace(Self(handle), u"AddTitle Exit:\n*TitleID: %d\nQuvoError: %d\n", title_id ? *title_id : 0, result);
  return result;
}

int32_t FinishTitle(ModuleHandle handle) {
  Trace(Self(handle), u"FinishTitle Entry:\n");
  int32_t result = Forward<&ModuleFunctionTable::FinishTitle>(handle);
  Trace(Self(handle), u"FinishTitle Exit:\nQuvoError: %d\n", result);
  return result;
}

const ModuleFunctionTable kFunctions = {
    .InitModule = InitModule,
    .GetModuleInfo = GetModuleInfo,
    .ProbeContainer = ProbeContainer,
    .OpenContainer = OpenContainer,
    .CreateContainer = CreateContainer,
    .OpenContainerEx = OpenContainerEx,
    .OpenContainerReadWrite = OpenContainerReadWrite,
    .CloseContainer = CloseContainer,
    .SetTitle = SetTitle,
    .SetMenu = SetMenu,
    .GetInfo = GetInfo,
    .SetPosition = SetPosition,
    .SetTitleActiveStream = SetTitleActiveStream,
    .ReadNextBlock = ReadNextBlock,
    .ReadNextBlockByStream = ReadNextBlockByStream,
    .WriteNextBlock = WriteNextBlock,
    .AddStream = AddStream,
    .SetInfo = SetInfo,
    .AddTitle = AddTitle,
    .AddMenu = [](ModuleHandle h, uint32_t size,
                  const uint8_t* menu) { return Forward<&ModuleFunctionTable::AddMenu>(h, size, menu); },
    .AddMenuMedia = [](ModuleHandle h) { return Forward<&ModuleFunctionTable::AddMenuMedia>(h); },
    .SetMenuMedia = [](ModuleHandle h, int32_t index) { return Forward<&ModuleFunctionTable::SetMenuMedia>(h, index); },
    .SetMenuMediaPosition =
        [](ModuleHandle h, int32_t type, int32_t stream, int64_t* time) {
          return Forward<&ModuleFunctionTable::SetMenuMediaPosition>(h, type, stream, time);
        },
    .SetMenuMediaActiveStream =
        [](ModuleHandle h, int32_t type, int32_t stream, int32_t active) {
          return Forward<&ModuleFunctionTable::SetMenuMediaActiveStream>(h, type, stream, active);
        },
    .ReadNextMenuMediaBlock =
        [](ModuleHandle h, int32_t* type, int32_t* stream, ContainerBlock* block, uintptr_t word) {
          return Forward<&ModuleFunctionTable::ReadNextMenuMediaBlock>(h, type, stream, block, word);
        },
    .ReadNextMenuMediaBlockByStream =
        [](ModuleHandle h, int32_t type, int32_t stream, ContainerBlock* block) {
          return Forward<&ModuleFunctionTable::ReadNextMenuMediaBlockByStream>(h, type, stream, block);
        },
    .WriteNextMenuMediaBlock =
        [](ModuleHandle h, int32_t type, int32_t stream, ContainerBlock* block) {
          return Forward<&ModuleFunctionTable::WriteNextMenuMediaBlock>(h, type, stream, block);
        },
    .AddMenuMediaStream =
        [](ModuleHandle h, int32_t type, const void* format, int32_t* stream_of_type) {
          return Forward<&ModuleFunctionTable::AddMenuMediaStream>(h, type, format, stream_of_type);
        },
    .FinishTitle = FinishTitle,
    .FinishMenu = [](ModuleHandle h) { return Forward<&ModuleFunctionTable::FinishMenu>(h); },
    .FinishMenuMedia = [](ModuleHandle h) { return Forward<&ModuleFunctionTable::FinishMenuMedia>(h); },
};

const ModuleDescriptor kDescriptor = {kLoggingModuleId, &kInfo, &kFunctions};

}  // namespace

const ModuleDescriptor& LoggingModuleDescriptor() { return kDescriptor; }

std::u16string QidName(uint32_t qid) {
  std::u16string_view name = QueryIdToName(qid);
  if (!name.empty()) return std::u16string(name);
  char digits[24];
  utilIntToStr(int32_t(qid), digits);
  return Widen(digits);
}

uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < size; ++i) crc = kCrcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace qva
