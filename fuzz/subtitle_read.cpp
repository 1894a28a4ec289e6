// The subtitle read module over an arbitrary SRT, SSA or ASS file, its cues handed out as text or rendered to
// bitmaps with an installed font. The first byte picks the file kind and the output; the rest is the file.
#include <cstddef>
#include <cstdint>

#include "container/query_ids.h"
#include "fuzz/scratch_file.h"
#include "subtitles/srt_read_module.h"

namespace {

constexpr const char* kEndings[] = {".srt", ".ass", ".ssa"};
// The renderer's own default is a Windows path; the project's tests render with this font.
constexpr char16_t kFont[] = u"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  const bool text = (choice & 0x80) != 0;
  qva::fuzz::ReadEveryBlock(*SrtReadModuleDescriptor(),
                            qva::fuzz::WriteScratchFile(data + 1, size - 1, kEndings[(choice & 0x7F) % 3]),
                            {data, size}, [text](const ModuleFunctionTable& f, ModuleHandle handle) {
                              QueryValue output{.type = 2, .size = 1, .data = {.flag = uint8_t(text)}};
                              (void)f.SetInfo(handle, QVA_QID_SET_SRT_OUTPUT_TEXT, &output, 0, nullptr);
                              QueryValue font{.type = 10, .size = 0, .data = {.text = kFont}};
                              (void)f.SetInfo(handle, QVA_QID_SET_QSC_FONTFILE, &font, 0, nullptr);
                            });
  return 0;
}
