// Whole files and scratch folders for tests.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "util/byte_order.h"

namespace qva::test {

Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, ByteView bytes);

// A path as the library takes it.
std::u16string Wide(const std::string& path);

// A fresh folder that is removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Path(std::string_view name = "") const { return path_ / name; }

  // Both return the new file's path.
  std::string Write(std::string_view name, ByteView bytes) const;
  std::string Write(std::string_view name, std::string_view text) const { return Write(name, AsBytes(text)); }

 private:
  std::filesystem::path path_;
};

}  // namespace qva::test
