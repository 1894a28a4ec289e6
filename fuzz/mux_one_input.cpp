// A whole mux of one arbitrary input file in file mode, through the public interface: format detection, the
// parser manager and its ring, the parsers, the engine and a container writer. The first byte picks the container;
// the rest is the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/scratch_file.h"
#include "mux/qva_mux.h"

namespace {

constexpr int32_t kContainers[] = {QVA_CONTAINER_MKV, QVA_CONTAINER_AVI2, QVA_CONTAINER_AVI1};

// No callbacks: the library's own heap, and its messages go nowhere.
void* Lookup(const char*) { return nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::u16string input = qva::fuzz::WriteScratchFile(data + 1, size - 1, ".input");
  const std::u16string output = qva::fuzz::WriteScratchFile(nullptr, 0, ".output");

  qva_m_settings settings{};
  settings.module_id = kContainers[data[0] % std::size(kContainers)];
  qva_mux_tt* mux = qvaMuxNew(Lookup, &settings);
  if (!mux) return 0;
  qva_init_settings init{};
  init.flags = QVA_FLAG_UTF16;
  bool ok = qvaMuxInitFile(mux, &init, output.c_str()) == 0;
  if (ok) {
    qva_stream_settings stream{};
    stream.names.flags = QVA_FLAG_UTF16;
    ok = qvaMuxAddFile(mux, &stream, input.c_str()) == 0;
  }
  if (ok) ok = qvaMuxFileMux(mux) == 0;
  (void)qvaMuxDone(mux, ok ? 0 : 1);
  qvaMuxFree(mux);
  return 0;
}
