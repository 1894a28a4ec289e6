#include "fuzz/scratch_file.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <vector>

namespace qva::fuzz {
namespace {

// A RAM-backed folder when there is one: the fuzzers write a file per input.
std::filesystem::path ScratchFolder() {
  std::error_code error;
  if (std::filesystem::is_directory("/dev/shm", error)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

constexpr int32_t kBlockKinds[] = {1, 2, 3};  // video, audio, subtitle
constexpr int32_t kStreamsPerKind = 4;
constexpr int kMaxBlocks = 20000;
constexpr uint32_t kBlockCapacity = 8 << 20;
constexpr uint32_t kExtraCapacity = 5000;  // as the container layer gives

// The scratch files go when the fuzzer exits.
class ScratchFiles {
 public:
  ~ScratchFiles() {
    for (const std::string& path : paths_) std::remove(path.c_str());
  }
  void Add(const std::string& path) { paths_.insert(path); }

 private:
  std::set<std::string> paths_;
};

}  // namespace

std::u16string WriteScratchFile(const uint8_t* data, size_t size, const std::string& ending) {
  const std::string path = (ScratchFolder() / ("qvamux-fuzz-" + std::to_string(getpid()) + ending)).string();
  static ScratchFiles files;
  files.Add(path);
  if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  return std::u16string(path.begin(), path.end());  // the name is ASCII
}

void ReadEveryBlock(const ModuleDescriptor& module, const std::u16string& name, const Configure& configure) {
  const ModuleFunctionTable& f = *module.functions;
  ModuleHandle handle = nullptr;
  // A module may hand out its handle with a failed open, for the caller to close.
  const int32_t opened = f.OpenContainer(&handle, name.c_str(), nullptr);
  if (!handle) return;
  if (opened == 0 && configure) configure(f, handle);
  if (opened == 0 && f.SetTitle(handle, 0) == 0) {
    for (int32_t kind : kBlockKinds) {
      for (int32_t stream = 0; stream < kStreamsPerKind; ++stream)
        (void)f.SetTitleActiveStream(handle, kind, stream, 1);
    }
    static std::vector<uint8_t> buffer(kBlockCapacity);
    static std::vector<uint8_t> extra(kExtraCapacity);
    for (int i = 0; i < kMaxBlocks; ++i) {
      ContainerBlock block{.data = buffer.data(), .capacity = kBlockCapacity};
      block.extra = extra.data();
      block.extra_capacity = kExtraCapacity;
      int32_t kind = 0, stream = 0;
      if (f.ReadNextBlock(handle, &kind, &stream, &block, 0) != 0) break;
    }
  }
  (void)f.CloseContainer(handle);
}

}  // namespace qva::fuzz
