// The AVI or Matroska read module over an arbitrary file: open, select the first title, activate the first
// streams of each kind and read every block, asking every query and seeking on the way. One source serves both fuzzers;
// QVAMUX_FUZZ_MATROSKA picks the module.
#include <cstddef>
#include <cstdint>

#include "fuzz/scratch_file.h"

#ifdef QVAMUX_FUZZ_MATROSKA
#include "mkv/read/mkv_read_module.h"
#define READ_MODULE qva::mkv::MkvReadModuleDescriptor
#define NAME_ENDING ".mkv"
#else
#include "avi/read/avi_read_module.h"
#define READ_MODULE AviReadModuleDescriptor
#define NAME_ENDING ".avi"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qva::fuzz::ReadEveryBlock(*READ_MODULE(), qva::fuzz::WriteScratchFile(data, size, NAME_ENDING), {data, size});
  return 0;
}
