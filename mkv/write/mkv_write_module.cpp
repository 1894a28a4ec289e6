// The function table of the Matroska writer: thin adapters that check the handle and turn exceptions into
// results before calling the writer.
#include "mkv/write/mkv_write_module.h"

#include <memory>
#include <new>
#include <string_view>

#include "mkv/write/mkv_writer.h"
#include "mkv/write/tag_builder.h"
#include "util/guarded.h"
#include "util/status.h"

namespace qva::mkv {
namespace {

constexpr int32_t kLive = -1;
constexpr int32_t kProbeMatch = 100;

// The writer is a member, so it lives exactly as long as the handle the caller holds.
struct MkvWriteHandle {
  int32_t state = kLive;
  MkvWriter writer;
};

MkvWriteHandle* Live(ModuleHandle handle) {
  auto* writer = static_cast<MkvWriteHandle*>(handle);
  return writer != nullptr && writer->state == kLive ? writer : nullptr;
}

// Calls the writer of a live handle; `missing` for a null handle, -1 for one that is not live.
template <typename Call>
int32_t WithWriter(ModuleHandle handle, int32_t missing, Call call) {
  // Null is tested apart from the live check because the table's functions answer it differently:
  // some pass kBadArgument as `missing`, others kFailure.
  if (handle == nullptr) return missing;
  MkvWriteHandle* live = Live(handle);
  if (live == nullptr) return status::kFailure;
  return Guarded([&] { return call(live->writer); });
}

int32_t InitModule(const ModuleRegistration*) { return status::kOk; }

constexpr ModuleInfo kInfo = {{0, 1, 0, 0, 0, 0}, u".mkv, mks, mka", u"MKV write module."};
const ModuleInfo* GetModuleInfo() { return &kInfo; }

// Scores by name alone, without opening anything. Trailing spaces are cut first, so "a.mkv  "
// scores 100. The comparison is exact, so "a.MKV" and "a.mks" score 0, and so does a bare ".mkv",
// whose dot is at index 0. The return value is kOk in these cases too; the answer is in *score.
int32_t ProbeContainer(int32_t* score, const char16_t* name, PoolHandle) {
  if (score == nullptr || name == nullptr) return status::kFailure;
  *score = 0;
  std::u16string_view text(name);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  const size_t dot = text.rfind(u'.');
  if (dot != std::u16string_view::npos && dot != 0 && text.substr(dot) == u".mkv") *score = kProbeMatch;
  return status::kOk;
}

// Shared by both ways of creating a container. The unique_ptr owns the handle until `open` has
// succeeded; on an error code or an exception the writer is destroyed and *out keeps its old
// value.
template <typename Open>
int32_t Create(ModuleHandle* out, Open open) {
  if (out == nullptr) return status::kBadArgument;
  return Guarded([&] {
    auto handle = std::make_unique<MkvWriteHandle>();
    if (const int32_t result = open(handle->writer); result != status::kOk) return result;
    *out = handle.release();
    return status::kOk;
  });
}

int32_t CreateContainer(ModuleHandle* out, const char16_t* name, PoolHandle) {
  // A null name is not an error here: the caller gets a live handle, but no file has been created.
  return Create(out, [&](MkvWriter& writer) { return name == nullptr ? status::kOk : writer.CreateFile(name); });
}

int32_t CreateContainerOnStream(ModuleHandle* out, bufstream_tt* stream, PoolHandle) {
  return Create(out, [&](MkvWriter& writer) { return writer.Attach(stream); });
}

// Closes the writer before the delete so that the result can be returned; a destructor could not
// report it. Closing does not finish a title: Cues, index and Tags are written by FinishTitle,
// which has to be called earlier.
int32_t CloseContainer(ModuleHandle handle) {
  MkvWriteHandle* live = Live(handle);
  if (live == nullptr) return status::kFailure;
  const int32_t result = live->writer.Close();
  live->state = 0;
  delete live;
  return result;
}

int32_t SetTitle(ModuleHandle handle, int32_t index) {
  return WithWriter(handle, status::kBadArgument, [&](MkvWriter& writer) { return writer.SetTitle(index); });
}

int32_t GetInfo(ModuleHandle handle, uint32_t qid, QueryValue* value, int32_t index) {
  // Tested before the handle, so a null value gives kBadArgument even when the handle is not live.
  if (value == nullptr) return status::kBadArgument;
  return WithWriter(handle, status::kBadArgument, [&](MkvWriter& writer) { return writer.GetInfo(qid, value, index); });
}

int32_t WriteNextBlock(ModuleHandle handle, int32_t block_type, int32_t stream, ContainerBlock* block) {
  return WithWriter(handle, status::kFailure,
                    [&](MkvWriter& writer) { return writer.WriteNextBlock(block_type, stream, block); });
}

// The last argument is ignored and nothing is stored through it, so a caller must not expect a
// stream number there.
int32_t AddStream(ModuleHandle handle, int32_t block_type, const void* format, int32_t*) {
  return WithWriter(handle, status::kFailure, [&](MkvWriter& writer) { return writer.AddStream(block_type, format); });
}

int32_t SetInfo(ModuleHandle handle, uint32_t qid, QueryValue* value, int32_t index, QueryValue* answer) {
  if (value == nullptr) return status::kBadArgument;
  return WithWriter(handle, status::kBadArgument,
                    [&](MkvWriter& writer) { return writer.SetInfo(qid, value, index, answer); });
}

// What is stored in *title_id is the number of titles after the call, not an index: the first
// title gives 1, while SetTitle selects it with 0.
int32_t AddTitle(ModuleHandle handle, int32_t* title_id) {
  return WithWriter(handle, status::kFailure, [&](MkvWriter& writer) { return writer.AddTitle(title_id); });
}

int32_t FinishTitle(ModuleHandle handle) {
  return WithWriter(handle, status::kFailure, [&](MkvWriter& writer) { return writer.FinishTitle(); });
}

// The stubs accept a call and drop it, without looking at their arguments. StubOpen therefore
// returns kOk but leaves the caller's handle as it was, and menu data passed to the others does
// not reach the output.
int32_t Stub(ModuleHandle) { return status::kOk; }
int32_t StubOpen(ModuleHandle*, const char16_t*, PoolHandle) { return status::kOk; }
int32_t StubAddMenu(ModuleHandle, uint32_t, const uint8_t*) { return status::kOk; }
int32_t StubWriteBlock(ModuleHandle, int32_t, int32_t, ContainerBlock*) { return status::kOk; }
int32_t StubAddStream(ModuleHandle, int32_t, const void*, int32_t*) { return status::kOk; }

constexpr ModuleFunctionTable kFunctions = {
    .InitModule = InitModule,
    .GetModuleInfo = GetModuleInfo,
    .ProbeContainer = ProbeContainer,
    .CreateContainer = CreateContainer,
    .CreateContainerOnStream = CreateContainerOnStream,
    .OpenContainerReadWrite = StubOpen,
    .CloseContainer = CloseContainer,
    .SetTitle = SetTitle,
    .GetInfo = GetInfo,
    .WriteNextBlock = WriteNextBlock,
    .AddStream = AddStream,
    .SetInfo = SetInfo,
    .AddTitle = AddTitle,
    .AddMenu = StubAddMenu,
    .AddMenuMedia = Stub,
    .WriteNextMenuMediaBlock = StubWriteBlock,
    .AddMenuMediaStream = StubAddStream,
    .FinishTitle = FinishTitle,
    .FinishMenu = Stub,
    .FinishMenuMedia = Stub,
};

constexpr ModuleDescriptor kDescriptor = {static_cast<int32_t>(ModuleId::kMkvWrite), &kInfo, &kFunctions};
const ModuleMenuDescriptor kMenuDescriptor = {static_cast<int32_t>(ModuleId::kMkvWrite), &MkvTagBuilderTable(), 1};

}  // namespace

// The pointer is borrowed from the handle and dangles once CloseContainer has deleted it.
MkvWriter* MkvWriterFromHandle(ModuleHandle handle) {
  MkvWriteHandle* live = Live(handle);
  return live != nullptr ? &live->writer : nullptr;
}

const ModuleDescriptor* MkvWriteModuleDescriptor() { return &kDescriptor; }
const ModuleMenuDescriptor* MkvWriteMenuDescriptor() { return &kMenuDescriptor; }

}  // namespace qva::mkv
