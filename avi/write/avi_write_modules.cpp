// The function tables of the AVI write modules: thin adapters over AviWriter. No exception leaves them; every
// operation ends by handing gathered bytes to the output, so a failed write fails the call that made it.
#include "avi/write/avi_write_modules.h"

#include <memory>
#include <new>
#include <string_view>

#include "avi/write/avi_writer.h"
#include "util/guarded.h"
#include "util/status.h"

namespace qva::avi {
namespace {

// Runs an operation on the writer behind a handle, then flushes its output, so that what the operation wrote
// (headers, indexes, patches) is out when it returns and a failed write fails the call that made it.
template <auto Method, typename... Args>
int32_t Run(ModuleHandle handle, Args... args) {
  if (handle == nullptr) return status::kBadArgument;
  auto& writer = *static_cast<AviWriter*>(handle);
  return Guarded([&] {
    const int32_t result = (writer.*Method)(args...);
    const int32_t flushed = writer.Flush();
    return result != 0 ? result : flushed;
  });
}

// Runs an operation without flushing: the chunks of consecutive blocks are gathered and handed to the output in
// large pieces. A failed write of gathered bytes fails a later block, or FinishTitle at the latest.
template <auto Method, typename... Args>
int32_t Gather(ModuleHandle handle, Args... args) {
  if (handle == nullptr) return status::kBadArgument;
  auto& writer = *static_cast<AviWriter*>(handle);
  return Guarded([&] { return (writer.*Method)(args...); });
}

template <AviWriteVersion kVersion, auto Open, typename Source>
int32_t Create(ModuleHandle* out, Source source, PoolHandle ctx) {
  if (out == nullptr) return status::kBadArgument;
  *out = nullptr;
  return Guarded([&] {
    auto writer = std::make_unique<AviWriter>(kVersion);
    if (const int32_t result = ((*writer).*Open)(source, ctx); result != 0) return result;
    *out = writer.release();
    return status::kOk;
  });
}

int32_t InitModule(const ModuleRegistration*) { return status::kOk; }

// Score 100 for a name ending in ".avi" or ".quvo" (trailing blanks aside), else 0.
int32_t ProbeContainer(int32_t* score, const char16_t* name, PoolHandle) {
  if (score == nullptr || name == nullptr) return status::kFailure;
  *score = 0;
  std::u16string_view text(name);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  const size_t dot = text.rfind(u'.');
  if (dot == std::u16string_view::npos || dot == 0) return status::kOk;
  const std::u16string_view extension = text.substr(dot);
  if (extension == u".quvo" || extension == u".avi") *score = 100;
  return status::kOk;
}

int32_t CloseContainer(ModuleHandle handle) {
  if (handle == nullptr) return status::kBadArgument;
  // The writer is freed whatever the close answers.
  std::unique_ptr<AviWriter> writer(static_cast<AviWriter*>(handle));
  return Guarded([&] { return writer->Close(); });
}

int32_t SetTitle(ModuleHandle handle, int32_t title) {
  if (handle == nullptr) return status::kBadArgument;
  return title == 0 ? status::kOk : status::kFailure;
}

int32_t SetInfo(ModuleHandle handle, uint32_t qid, QueryValue* value, int32_t index, QueryValue*) {
  return Run<&AviWriter::SetInfo>(handle, qid, static_cast<const QueryValue*>(value), index);
}

int32_t FinishMenu(ModuleHandle) { return status::kOk; }

template <AviWriteVersion kVersion>
constexpr ModuleFunctionTable MakeTable() {
  return ModuleFunctionTable{
      .InitModule = InitModule,
      .GetModuleInfo = nullptr,
      .ProbeContainer = ProbeContainer,
      .CreateContainer = Create<kVersion, &AviWriter::CreateFile, const char16_t*>,
      .CreateContainerOnStream = Create<kVersion, &AviWriter::AttachHost, bufstream_tt*>,
      .OpenContainerReadWrite = Create<kVersion, &AviWriter::OpenReadWrite, const char16_t*>,
      .CloseContainer = CloseContainer,
      .SetTitle = SetTitle,
      .GetInfo = Gather<&AviWriter::GetInfo, uint32_t, QueryValue*, int32_t>,
      .WriteNextBlock = Gather<&AviWriter::WriteNextBlock, int32_t, int32_t, ContainerBlock*>,
      .AddStream = Run<&AviWriter::AddStream, int32_t, const void*, int32_t*>,
      .SetInfo = SetInfo,
      .AddTitle = Run<&AviWriter::AddTitle, int32_t*>,
      .AddMenu = Run<&AviWriter::AddMenu, uint32_t, const uint8_t*>,
      .AddMenuMedia = Run<&AviWriter::AddMenuMedia>,
      .WriteNextMenuMediaBlock = Gather<&AviWriter::WriteNextMenuMediaBlock, int32_t, int32_t, ContainerBlock*>,
      .AddMenuMediaStream = Run<&AviWriter::AddStream, int32_t, const void*, int32_t*>,
      .FinishTitle = Run<&AviWriter::FinishTitle>,
      .FinishMenu = FinishMenu,
      .FinishMenuMedia = Run<&AviWriter::FinishMenuMedia>,
  };
}

const ModuleInfo kAvi1Info{
    .flags = {0, 1, 0, 1, 0, 0}, .extensions = u".avi, quvo", .description = u"AVI 1.0 write module."};
const ModuleInfo kAvi2Info{.flags = {0, 1, 0, 0, 0, 0}, .extensions = u"", .description = u"AVI 2.0 write module."};

const ModuleInfo* Avi1Info() { return &kAvi1Info; }
const ModuleInfo* Avi2Info() { return &kAvi2Info; }

ModuleFunctionTable WithInfo(ModuleFunctionTable table, const ModuleInfo* (*info)()) {
  table.GetModuleInfo = info;
  return table;
}

const ModuleFunctionTable kAvi1Table = WithInfo(MakeTable<AviWriteVersion::kAvi1>(), Avi1Info);
const ModuleFunctionTable kAvi2Table = WithInfo(MakeTable<AviWriteVersion::kAvi2>(), Avi2Info);

const ModuleDescriptor kAvi1Descriptor{int32_t(ModuleId::kAvi1Write), &kAvi1Info, &kAvi1Table};
const ModuleDescriptor kAvi2Descriptor{int32_t(ModuleId::kAvi2Write), &kAvi2Info, &kAvi2Table};
const ModuleMenuDescriptor kAvi1MenuDescriptor{int32_t(ModuleId::kAvi1Write), nullptr, 1};
const ModuleMenuDescriptor kAvi2MenuDescriptor{int32_t(ModuleId::kAvi2Write), nullptr, 1};

}  // namespace
}  // namespace qva::avi

const ModuleDescriptor* Avi1WriteModuleDescriptor() { return &qva::avi::kAvi1Descriptor; }
const ModuleDescriptor* Avi2WriteModuleDescriptor() { return &qva::avi::kAvi2Descriptor; }
const ModuleMenuDescriptor* Avi1WriteMenuDescriptor() { return &qva::avi::kAvi1MenuDescriptor; }
const ModuleMenuDescriptor* Avi2WriteMenuDescriptor() { return &qva::avi::kAvi2MenuDescriptor; }
