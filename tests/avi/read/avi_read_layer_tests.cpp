// The container layer chooses the AVI read module for an AVI file and reads it through it.
#include <gtest/gtest.h>

#include "avi/read/avi_read_module.h"
#include "container/container_layer.h"
#include "container/logging_module.h"
#include "container/query_ids.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"

namespace qva::test {
namespace {

TEST(AviReadLayer, TheLayerPicksTheReaderAndReadsEveryPacket) {
  // Both modules are registered, so opening the file succeeds only if the layer itself settles on
  // one that can read AVI.
  const ModuleDescriptor* list[] = {AviReadModuleDescriptor(), &LoggingModuleDescriptor()};
  ModuleRegistration registration{.modules = list, .count = 2};
  ASSERT_EQ(L1_RegisterModules(&registration), 0);
  const std::string path = Ffmpeg("layer.avi", TestPicture(2) + TestTone(2) + " -c:v mpeg4 -c:a libmp3lame");
  size_t packets = 0;
  // Empty packets are left out here because the read loop below leaves out empty blocks.
  for (const Packet& packet : ProbePackets(path)) packets += packet.size > 0 ? 1 : 0;

  const std::u16string name = Wide(path);
  ContainerHandle* handle = nullptr;
  ASSERT_EQ(L1_OpenContainer(&handle, name.c_str(), nullptr), 0);
  ASSERT_EQ(L1_SetTitle(handle, 0), 0);
  // Kind 2 is video and 1 is audio. Both must be active, or the blocks of one would be missing
  // from the total.
  ASSERT_EQ(L1_SetTitleActiveStream(handle, 2, 0, 1), 0);
  ASSERT_EQ(L1_SetTitleActiveStream(handle, 1, 0, 1), 0);
  ContainerBlock block;
  // The layer sets up this block with 1 MiB, and L1_FreeReadBlock must release it.
  ASSERT_EQ(L1_InitReadBlock(&block, 1 << 20), 0);
  size_t read = 0;
  int32_t type = 0, stream = 0;
  while (L1_ReadNextBlock(handle, &type, &stream, &block, 0) == 0) read += block.size > 0 ? 1 : 0;
  // EXPECT rather than ASSERT, so that a wrong count still lets the block be freed and the
  // container closed.
  EXPECT_EQ(read, packets);
  L1_FreeReadBlock(&block);
  EXPECT_EQ(L1_CloseContainer(handle), 0);
}

}  // namespace
}  // namespace qva::test
