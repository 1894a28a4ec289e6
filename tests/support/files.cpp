/*
 * Reads and writes whole files and keeps a scratch folder for a test, turning a failed read, write
 * or folder creation into an exception.
 */
#include "tests/support/files.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace qva::test {

Bytes ReadFile(const std::string& path) {
  Bytes bytes(std::filesystem::file_size(path));
  std::ifstream file(path, std::ios::binary);
  if (!file.read(reinterpret_cast<char*>(bytes.data()), std::ssize(bytes)))
    throw std::runtime_error("cannot read " + path);
  return bytes;
}

void WriteFile(const std::string& path, ByteView bytes) {
  std::ofstream file(path, std::ios::binary);
  // Flushing before the check also catches errors that show only when the buffer is emptied.
  if (!(file << AsText(bytes) << std::flush)) throw std::runtime_error("cannot write " + path);
}

std::u16string Wide(const std::string& path) { return std::filesystem::path(path).u16string(); }

TempDir::TempDir() {
  std::string pattern = std::filesystem::temp_directory_path() / "qvamux-XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern then holds the real name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error_code, remove_all reports a failure there instead of throwing from the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(std::string_view name, ByteView bytes) const {
  WriteFile(Path(name), bytes);
  return Path(name);
}

}  // namespace qva::test
