// Directory listings: every entry of one directory, "." and ".." first, then the others sorted by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "util/pool_handle.h"

inline constexpr size_t kDirEntryNameUnits = 260;

struct utilDirEntry {
  char16_t name[kDirEntryNameUnits] = {};  // empty: the listing has ended
  int32_t is_directory = 0;
};

struct utilDir {
  utilDir* self = this;
  PoolHandle pool = nullptr;
  std::u16string path;  // the directory, without a trailing separator
  bool started = false;
  std::vector<utilDirEntry> entries;
  size_t next = 0;
};

// A trailing "/" or "\" is dropped; ".\" and "./" name the current directory. The listing is read at the first
// utilDirReadNext. -2 for null arguments.
[[nodiscard]] int32_t utilDirOpenEx(const char16_t* path, utilDir** out, PoolHandle pool);
[[nodiscard]] int32_t utilDirOpen(const char16_t* path, utilDir** out);
// The next entry; an empty name with 0 ends the listing; -2 when the directory cannot be read (empty name).
// Names longer than the entry can hold are passed over.
[[nodiscard]] int32_t utilDirReadNext(utilDir* dir, utilDirEntry* entry);
int32_t utilDirClose(utilDir* dir);
