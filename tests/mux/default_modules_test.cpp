// The library's default module list: every module it carries is registered under its id, and the registry finds
// each reader and writer by a file's name.
#include <gtest/gtest.h>

#include "container/container_handle.h"
#include "container/container_layer.h"

namespace qva::mux {
namespace {

TEST(DefaultModules, EveryModuleIsRegisteredAndFoundByName) {
  ASSERT_EQ(L1_RegisterModules(DefaultModuleList()), 0);
  for (ModuleId id : {ModuleId::kMpaRead, ModuleId::kMpaWrite, ModuleId::kAc3Read, ModuleId::kAc3Write,
                      ModuleId::kAvi1Write, ModuleId::kAviRead, ModuleId::kAvi2Write, ModuleId::kMkvRead,
                      ModuleId::kMkvWrite, ModuleId::kSrtRead, ModuleId::kAvcRead, ModuleId::kLogging})
    EXPECT_NE(RegisteredModule(int32_t(id)), nullptr) << int(id);

  // Mode 0 reads, 1 writes. Both AVI writers take ".avi"; the tie goes to the lower id (the AVI 2.0 writer is
  // chosen by its id alone), and the logging module is never chosen by name.
  struct Row {
    const char16_t* name;
    int32_t mode;
    ModuleId expected;
  };
  const Row rows[] = {Row{u"a.avi", 0, ModuleId::kAviRead}, Row{u"a.avi", 1, ModuleId::kAvi1Write},
                      Row{u"a.mkv", 0, ModuleId::kMkvRead}, Row{u"a.mkv", 1, ModuleId::kMkvWrite},
                      Row{u"a.srt", 0, ModuleId::kSrtRead}, Row{u"a.ass", 0, ModuleId::kSrtRead},
                      Row{u"a.mp3", 0, ModuleId::kMpaRead}, Row{u"a.mp3", 1, ModuleId::kMpaWrite},
                      Row{u"a.ac3", 0, ModuleId::kAc3Read}, Row{u"a.ac3", 1, ModuleId::kAc3Write},
                      Row{u"a.h264", 0, ModuleId::kAvcRead}};
  for (const Row& row : rows) {
    int32_t id = -1;
    ASSERT_EQ(L1_SelectModule(&id, row.name, row.mode, nullptr), 0);
    EXPECT_EQ(id, int32_t(row.expected)) << "row " << (&row - rows);
  }
}

}  // namespace
}  // namespace qva::mux
