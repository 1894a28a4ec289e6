// The function table of the AVI read module: thin adapters over AviReader. No exception leaves them.
#include "avi/read/avi_read_module.h"

#include <memory>
#include <new>
#include <string_view>

#include "avi/read/avi_reader.h"
#include "container/result_codes.h"
#include "util/file.h"
#include "util/guarded.h"
#include "util/status.h"

namespace qva::avi {
namespace {

// Exposes AviReader as a table of plain functions working on an opaque handle that is the reader
// itself. OpenEx creates it and CloseContainer deletes it, so a handle must not be used after
// that. The calls in between go through Run, which refuses a null handle and makes the call inside
// Guarded. The title and its menu-media section share one set of templates, told apart by the
// accessor given as template argument.
template <typename Operation>
int32_t Run(ModuleHandle handle, Operation&& operation) {
  if (handle == nullptr) return status::kBadArgument;
  return Guarded([&] { return operation(*static_cast<AviReader*>(handle)); });
}

int32_t InitModule(const ModuleRegistration*) { return status::kOk; }

// Score 100 for a file that starts "RIFF", a size, "AVI "; a name that cannot be opened is judged by its ending.
int32_t ProbeContainer(int32_t* score, const char16_t* name, PoolHandle) {
  // The score is written only after this test, so a null argument leaves nothing changed.
  if (score == nullptr || name == nullptr) return status::kFailure;
  *score = 0;
  utilFile* file = nullptr;
  if (utilFileOpen(name, 1, &file) == status::kOk) {
    uint8_t head[12] = {};
    uint32_t got = 0;
    const int32_t read = utilFileRead(file, head, sizeof head, &got);
    utilFileClose(file);
    // A file shorter than 12 bytes is a failure with score 0, while a longer one with other
    // contents is a success with score 0.
    if (read != status::kOk || got < sizeof head) return status::kFailure;
    // Bytes 4 to 7 hold the RIFF size and are skipped; the form type follows at byte 8.
    if (std::string_view(reinterpret_cast<const char*>(head), 4) == "RIFF" &&
        std::string_view(reinterpret_cast<const char*>(head + 8), 4) == "AVI ")
      *score = 100;
    return status::kOk;
  }
  std::u16string_view text(name);
  const size_t dot = text.rfind(u'.');
  // A name without a dot, or with its last dot at the very start like ".avi", has no ending to
  // judge and keeps score 0.
  if (dot == std::u16string_view::npos || dot == 0) return status::kOk;
  std::u16string_view extension = text.substr(dot);
  while (!extension.empty() && extension.back() == u' ') extension.remove_suffix(1);
  // Compared exactly, so just the spellings listed match: "clip.AVI" scores 100 and "clip.Avi"
  // scores 0. Spaces at the end have been cut already.
  for (const std::u16string_view known : {u".quvo", u".avi", u".AVI", u".QUVO", u".qvbt", u".QVBT"})
    if (extension == known) *score = 100;
  return status::kOk;
}

int32_t OpenEx(ModuleHandle* out, const char16_t* name, PoolHandle ctx, uintptr_t a, uintptr_t b) {
  if (out == nullptr || name == nullptr) return status::kBadArgument;
  *out = nullptr;
  return Guarded([&] {
    // Held by a unique_ptr until the parse returns, so an exception frees the reader and the
    // caller's handle stays null.
    auto reader = std::make_unique<AviReader>(ctx);
    const int32_t result = reader->Open(name, a, b);
    // The handle is handed out whatever the parse answered, so that the caller can close it.
    *out = reader.release();
    return result;
  });
}

int32_t Open(ModuleHandle* out, const char16_t* name, PoolHandle ctx) { return OpenEx(out, name, ctx, 0, 0); }

// Accepts the handle of a failed open as well, which is how a reader whose parse failed gets
// freed.
int32_t CloseContainer(ModuleHandle handle) {
  if (handle == nullptr) return status::kBadArgument;
  delete static_cast<AviReader*>(handle);
  return status::kOk;
}

int32_t SetTitle(ModuleHandle handle, int32_t index) {
  return Run(handle, [&](AviReader& r) { return r.SetTitle(index); });
}
// Takes any index without using it; only a null handle is refused.
int32_t SetMenu(ModuleHandle handle, int32_t) { return handle == nullptr ? status::kBadArgument : status::kOk; }
int32_t GetInfo(ModuleHandle handle, uint32_t qid, QueryValue* value, int32_t index) {
  if (value == nullptr) return status::kBadArgument;
  return Run(handle, [&](AviReader& r) { return r.GetInfo(qid, value, index); });
}
int32_t SetInfo(ModuleHandle handle, uint32_t qid, QueryValue* value, int32_t index, QueryValue*) {
  if (value == nullptr) return status::kBadArgument;
  return Run(handle, [&](AviReader& r) { return r.SetInfo(qid, value, index); });
}

// Which picks the streams to act on: title() for the main calls, menu_media() for the menu ones. A
// new call of this kind needs one template and two table entries.
template <AviTitle& (AviReader::*Which)()>
int32_t SetPosition(ModuleHandle handle, int32_t kind, int32_t stream, int64_t* time) {
  if (time == nullptr) return status::kBadArgument;
  return Run(handle, [&](AviReader& r) { return r.SetPosition((r.*Which)(), kind, stream, time); });
}
template <AviTitle& (AviReader::*Which)()>
int32_t SetActive(ModuleHandle handle, int32_t kind, int32_t stream, int32_t active) {
  return Run(handle, [&](AviReader& r) { return r.SetActive((r.*Which)(), kind, stream, active); });
}
template <AviTitle& (AviReader::*Which)()>
int32_t ReadNext(ModuleHandle handle, int32_t* kind, int32_t* stream, ContainerBlock* block, uintptr_t) {
  // The three outputs are tested before Run, so the reader never gets a null one.
  if (kind == nullptr || stream == nullptr || block == nullptr) return status::kBadArgument;
  return Run(handle, [&](AviReader& r) { return r.ReadNext((r.*Which)(), kind, stream, block); });
}
template <AviTitle& (AviReader::*Which)()>
int32_t ReadNextByStream(ModuleHandle handle, int32_t kind, int32_t stream, ContainerBlock* block) {
  if (block == nullptr) return status::kBadArgument;
  return Run(handle, [&](AviReader& r) { return r.ReadNextOfStream((r.*Which)(), kind, stream, block); });
}
int32_t SetMenuMedia(ModuleHandle handle, int32_t index) {
  return Run(handle, [&](AviReader& r) { return r.SetMenuMedia(index); });
}

// The descriptors at the end point back into this same object, so it must stay one static object;
// a copy would still point to the original.
const ModuleRecord kRecord = {
    .info = {.flags = {1, 0, 1, 0, 1, 0},
             .extensions = u".avi, .quvo",
             .description = u"AVI 1.0 and AVI 2.0 read module."},
    .functions =
        {
            .InitModule = InitModule,
            .GetModuleInfo = [] { return &kRecord.info; },
            .ProbeContainer = ProbeContainer,
            .OpenContainer = Open,
            .OpenContainerEx = OpenEx,
            .CloseContainer = CloseContainer,
            .SetTitle = SetTitle,
            .SetMenu = SetMenu,
            .GetInfo = GetInfo,
            .SetPosition = SetPosition<&AviReader::title>,
            .SetTitleActiveStream = SetActive<&AviReader::title>,
            .ReadNextBlock = ReadNext<&AviReader::title>,
            .ReadNextBlockByStream = ReadNextByStream<&AviReader::title>,
            .SetInfo = SetInfo,
            .SetMenuMedia = SetMenuMedia,
            .SetMenuMediaPosition = SetPosition<&AviReader::menu_media>,
            .SetMenuMediaActiveStream = SetActive<&AviReader::menu_media>,
            .ReadNextMenuMediaBlock = ReadNext<&AviReader::menu_media>,
            .ReadNextMenuMediaBlockByStream = ReadNextByStream<&AviReader::menu_media>,
        },
    .menu = {},
    .descriptor = {.id = int32_t(ModuleId::kAviRead), .info = &kRecord.info, .functions = &kRecord.functions},
    .menu_descriptor = {.id = int32_t(ModuleId::kAviRead), .table = nullptr, .is_static = 1},
};

}  // namespace
}  // namespace qva::avi

// Points into static storage: it stays valid for the whole run and must not be freed.
const ModuleDescriptor* AviReadModuleDescriptor() { return &qva::avi::kRecord.descriptor; }
const ModuleMenuDescriptor* AviReadMenuDescriptor() { return &qva::avi::kRecord.menu_descriptor; }
