#include "fuzz/scratch_file.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "container/query_ids.h"
#include "container/result_codes.h"
#include "util/memory.h"

namespace qva::fuzz {
namespace {

// A RAM-backed folder when there is one: the fuzzers write a file per input.
std::filesystem::path ScratchFolder() {
  std::error_code error;
  if (std::filesystem::is_directory("/dev/shm", error)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

constexpr int32_t kBlockKinds[] = {1, 2, 3};  // audio, video, subtitle
constexpr int32_t kStreamsPerKind = 4;
constexpr int kMaxBlocks = 20000;
// Reading goes on after a failed read, as a host that skips a bad block does, until this many have failed.
constexpr int kMaxFailedReads = 16;
constexpr uint32_t kExtraCapacity = 5000;  // as the container layer gives
// Block buffers start at one of these sizes; the readers must grow them, or refuse, for larger frames.
constexpr uint32_t kStartCapacities[] = {1 << 16, 4096, 64, 1};
// What a query's data points at for text and record queries; every record of the interface fits.
constexpr uint32_t kQueryRecordBytes = 1 << 16;
// Indexes that queries and seeks ask about beside 0: the next stream, the last kept one, the first beyond, none.
constexpr int32_t kOddIndexes[] = {1, 7, 8, -1, 0x7FFFFFFF};
// Times that seeks ask for beside those near the blocks read, and that time queries ask about, in 100-ns units.
constexpr int64_t kOddTimes[] = {0, -1, 1, 10'000'000, int64_t{1} << 62, INT64_MAX, INT64_MIN};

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

// The host's choices, taken from the end of the fuzzer's input backwards as the fuzzer's data providers take
// them, so that a mutation steers them and a shorter input keeps the choices it still holds. Once the input is
// used up every choice is 0, and 0 is always what a plain host does.
class HostChoices {
 public:
  explicit HostChoices(std::span<const uint8_t> input) : rest_(input) {}
  // 0 to count - 1, from as many bytes as the count needs.
  uint32_t Below(uint32_t count) {
    uint64_t value = 0;
    for (uint64_t range = count > 0 ? count - 1 : 0; range > 0 && !rest_.empty(); range >>= 8) {
      value = value << 8 | rest_.back();
      rest_ = rest_.first(rest_.size() - 1);
    }
    return count > 0 ? uint32_t(value % count) : 0;
  }
  bool OneIn(uint32_t count) { return count > 0 && Below(count) == count - 1; }
  template <class T, size_t N>
  T Pick(const T (&values)[N]) {
    return values[Below(N)];
  }
  int32_t Index() { return OneIn(4) ? Pick(kOddIndexes) : 0; }

 private:
  std::span<const uint8_t> rest_;
};

// The caller's block buffer, of exactly its capacity so that the sanitizers see a write past it. It grows on
// request, keeping its contents, but a quarter of the requests are answered by a host that lies or refuses.
class BlockBuffer {
 public:
  explicit BlockBuffer(HostChoices& choices) : choices_(choices) { Resize(choices.Pick(kStartCapacities)); }

  // A block over the buffer; `with_grow` false gives the readers no grow operation.
  void Prepare(ContainerBlock& block, bool with_grow) {
    block = ContainerBlock{.data = bytes_.get(), .capacity = capacity_};
    if (with_grow) {
      block.grow = Grow;
      block.grow_context = this;
    }
    block.extra = extra_;
    block.extra_capacity = kExtraCapacity;
  }

 private:
  static int32_t Grow(void* context, ContainerBlock* block, uint32_t needed) {
    auto& self = *static_cast<BlockBuffer*>(context);
    switch (self.choices_.Below(16)) {
      case 12: return 0;                        // answers 0 and does not grow
      case 13: self.Resize(needed / 2); break;  // grows less than asked, and answers 0
      case 14: self.Resize(needed > 0 ? needed - 1 : 0); break;
      case 15: return -1;  // refuses
      default: self.Resize(needed); break;
    }
    block->data = self.bytes_.get();
    block->capacity = self.capacity_;
    return 0;
  }

  void Resize(uint32_t capacity) {
    if (capacity <= capacity_) return;
    auto grown = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    if (capacity_ > 0) std::memcpy(grown.get(), bytes_.get(), capacity_);
    bytes_ = std::move(grown);
    capacity_ = capacity;
  }

  HostChoices& choices_;
  std::unique_ptr<uint8_t[]> bytes_;
  uint32_t capacity_ = 0;
  uint8_t extra_[kExtraCapacity] = {};
};

// Every query of the interface, each about an index of the choices' picking. Text answers that the module
// allocated are freed, as a host does.
void AskEveryQuery(const ModuleFunctionTable& f, ModuleHandle handle, HostChoices& choices) {
  if (!f.GetInfo) return;
  static const auto record = std::make_unique<uint8_t[]>(kQueryRecordBytes);
  for (const QueryIdEntry& query : QueryIdNames()) {
    const uint8_t type = QueryIdType(query.id);
    const bool points = type == uint8_t(QueryValueType::kText) || type == uint8_t(QueryValueType::kBuffer);
    QueryValue value{.type = type};
    if (points) {
      std::memset(record.get(), 0, kQueryRecordBytes);
      value.size = kQueryRecordBytes;
      value.data.pointer = record.get();
    } else {
      value.data.i64 = choices.OneIn(2) ? 0 : choices.Pick(kOddTimes);
    }
    const int32_t result = f.GetInfo(handle, query.id, &value, choices.Index());
    const bool allocated = QueryValueType(value.type) == QueryValueType::kText && value.data.pointer != nullptr &&
                           value.data.pointer != record.get();
    if (result == 0 && allocated) (void)utilStrFreeDefault(value.data.pointer);
  }
}

// Moves a stream, and with it the reading, to a time near the last block read or one of the odd ones.
void Seek(const ModuleFunctionTable& f, ModuleHandle handle, HostChoices& choices, int64_t last_time) {
  int64_t time =
      choices.OneIn(2) ? choices.Pick(kOddTimes) : last_time + int64_t(choices.Below(40'000'000)) - 20'000'000;
  if (f.SetPosition) (void)f.SetPosition(handle, choices.Pick(kBlockKinds), choices.Index(), &time);
}

void ReadBlocks(const ModuleFunctionTable& f, ModuleHandle handle, HostChoices& choices) {
  BlockBuffer buffer(choices);
  const bool with_grow = !choices.OneIn(4);
  const int ask_at = int(choices.Below(64));
  int failed = 0;
  int64_t last_time = 0;
  for (int i = 0; i < kMaxBlocks && failed < kMaxFailedReads; ++i) {
    if (i == ask_at) AskEveryQuery(f, handle, choices);
    if (choices.OneIn(32)) Seek(f, handle, choices, last_time);
    ContainerBlock block;
    buffer.Prepare(block, with_grow);
    int32_t result = 0;
    if (f.ReadNextBlockByStream && choices.OneIn(8)) {
      result = f.ReadNextBlockByStream(handle, choices.Pick(kBlockKinds), choices.Index(), &block);
    } else {
      int32_t kind = 0, stream = 0;
      result = f.ReadNextBlock(handle, &kind, &stream, &block, 0);
    }
    if (result == int32_t(QVA_ERR_END_OF_STREAM) && !choices.OneIn(4)) break;
    if (result != 0) ++failed;
    if (result == 0) last_time = block.time;
  }
}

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

void ReadEveryBlock(const ModuleDescriptor& module, const std::u16string& name, std::span<const uint8_t> input,
                    const Configure& configure) {
  const ModuleFunctionTable& f = *module.functions;
  HostChoices choices(input);
  ModuleHandle handle = nullptr;
  // A module may hand out its handle with a failed open, for the caller to close.
  const int32_t opened = f.OpenContainer(&handle, name.c_str(), nullptr);
  if (!handle) return;
  if (opened == 0) {
    if (configure) configure(f, handle);
    AskEveryQuery(f, handle, choices);
  }
  if (opened == 0 && f.SetTitle(handle, 0) == 0) {
    for (int32_t kind : kBlockKinds) {
      for (int32_t stream = 0; stream < kStreamsPerKind; ++stream)
        (void)f.SetTitleActiveStream(handle, kind, stream, 1);
    }
    AskEveryQuery(f, handle, choices);
    ReadBlocks(f, handle, choices);
  }
  (void)f.CloseContainer(handle);
}

}  // namespace qva::fuzz
