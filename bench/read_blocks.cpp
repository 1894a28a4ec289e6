// read_blocks: reads every block of every stream of a file's first title through the container layer, which picks
// the read module for the file's format, and prints what it read. The benchmark times it against a peer that
// reads the same file's packets.
//
//   read_blocks FILE
//
// Exit status: 0 when the file was read to its end, 1 on any failure, 2 for bad usage.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "avi/read/avi_read_module.h"
#include "container/container_layer.h"
#include "container/logging_module.h"
#include "container/query_ids.h"
#include "container/result_codes.h"
#include "mkv/read/mkv_read_module.h"
#include "util/unicode.h"

namespace {

// Grows the block's buffer (geometrically, keeping its contents) when a block does not fit.
struct BlockBuffer {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(1 << 20);

  static int32_t Grow(void* context, ContainerBlock* block, uint32_t needed) {
    auto& self = *static_cast<BlockBuffer*>(context);
    self.bytes.resize(std::max<size_t>(needed, 2 * self.bytes.size()));
    block->data = self.bytes.data();
    block->capacity = static_cast<uint32_t>(self.bytes.size());
    return 0;
  }
};

int32_t Count(ContainerHandle* handle, uint32_t qid) {
  QueryValue value{};
  return L1_GetInfo(handle, qid, &value, 0) == 0 ? static_cast<int32_t>(value.data.count) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_blocks FILE\n");
    return 2;
  }
  const ModuleDescriptor* readers[] = {AviReadModuleDescriptor(), qva::mkv::MkvReadModuleDescriptor(),
                                       &qva::LoggingModuleDescriptor()};
  const ModuleRegistration registration{.modules = readers, .count = 3};
  if (L1_RegisterModules(&registration) != 0) return 1;

  const std::u16string name = qva::ToUtf16(argv[1]);
  ContainerHandle* handle = nullptr;
  if (L1_OpenContainer(&handle, name.c_str(), nullptr) < 0 || L1_SetTitle(handle, 0) < 0) {
    std::fprintf(stderr, "read_blocks: cannot open %s\n", argv[1]);
    return 1;
  }
  const struct {
    BlockType kind;
    uint32_t count_qid;
  } kinds[] = {{BlockType::kVideo, QVA_QID_NUM_TITLEMEDIA_VIDEOMEDIA},
               {BlockType::kAudio, QVA_QID_NUM_TITLEMEDIA_AUDIOMEDIA},
               {BlockType::kSubtitle, QVA_QID_NUM_TITLEMEDIA_SUBTITLEMEDIA}};
  int32_t streams = 0;
  for (const auto& kind : kinds) {
    for (int32_t i = 0; i < Count(handle, kind.count_qid); ++i, ++streams) {
      if (L1_SetTitleActiveStream(handle, int32_t(kind.kind), i, 1) < 0) return 1;
    }
  }

  BlockBuffer buffer;
  ContainerBlock block;
  block.data = buffer.bytes.data();
  block.capacity = static_cast<uint32_t>(buffer.bytes.size());
  block.grow = BlockBuffer::Grow;
  block.grow_context = &buffer;
  uint64_t blocks = 0;
  uint64_t bytes = 0;
  int32_t result = 0;
  for (;;) {
    int32_t type = 0;
    int32_t stream = 0;
    block.payload_offset = 0;
    result = L1_ReadNextBlock(handle, &type, &stream, &block, 0);
    if (result != 0) break;
    ++blocks;
    bytes += block.size;
  }
  (void)L1_CloseContainer(handle);
  std::printf("%d streams, %llu blocks, %llu bytes\n", streams, static_cast<unsigned long long>(blocks),
              static_cast<unsigned long long>(bytes));
  if (result != QVA_ERR_END_OF_STREAM) {
    std::fprintf(stderr, "read_blocks: reading %s stopped with %d\n", argv[1], result);
    return 1;
  }
  return 0;
}
