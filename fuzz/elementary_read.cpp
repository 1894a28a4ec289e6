// The read modules of bare elementary-stream files (raw H.264, AC-3, MPEG audio) over an arbitrary file: open,
// select the title, read every block. The first byte picks the module; the rest is the file.
#include <cstddef>
#include <cstdint>

#include "container/elementary/elementary_modules.h"
#include "fuzz/scratch_file.h"

namespace {

struct Reader {
  const ModuleDescriptor* (*module)();
  const char* ending;
};

constexpr Reader kReaders[] = {
    {AvcReadModuleDescriptor, ".h264"},
    {Ac3ReadModuleDescriptor, ".ac3"},
    {MpaReadModuleDescriptor, ".mp3"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const Reader& reader = kReaders[data[0] % std::size(kReaders)];
  qva::fuzz::ReadEveryBlock(*reader.module(), qva::fuzz::WriteScratchFile(data + 1, size - 1, reader.ending),
                            {data, size});
  return 0;
}
