/*
 * Lists a directory in two stages: opening only normalises and stores the path, and the first
 * utilDirReadNext reads and sorts the whole listing, which later calls hand out one entry at a
 * time. A handle therefore shows the directory as it was at that first read.
 */
#include "util/directory.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "util/file.h"
#include "util/memory.h"
#include "util/status.h"
#include "util/text.h"
#include "util/unicode.h"

namespace fs = std::filesystem;
using qva::status::kBadArgument;
using qva::status::kOk;

namespace {

bool AddEntry(std::vector<utilDirEntry>& entries, std::u16string_view name, bool is_directory) {
  // At most 259 units fit, as the last one is kept for the terminator.
  if (name.size() >= kDirEntryNameUnits) return false;
  utilDirEntry& entry = entries.emplace_back();
  std::ranges::copy(name, entry.name);
  entry.is_directory = is_directory;
  return true;
}

// Reads the whole listing; false when the directory cannot be read.
bool ReadListing(utilDir& dir) {
  std::error_code error;
  std::string path = dir.path.empty() ? "/" : qva::SystemPath(dir.path.c_str());
  fs::directory_iterator it(path, error);
  if (error) return false;
  std::vector<utilDirEntry> entries;
  AddEntry(entries, u".", true);
  AddEntry(entries, u"..", true);
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) return false;
    // An entry whose kind cannot be read is listed as no directory instead of failing the listing.
    std::error_code kind_error;
    AddEntry(entries, qva::ToUtf16(it->path().filename().native()), it->is_directory(kind_error));
  }
  // A failed increment also turns the iterator into the end iterator, so the loop can stop on an
  // error.
  if (error) return false;
  std::sort(entries.begin() + 2, entries.end(),
            [](const utilDirEntry& a, const utilDirEntry& b) { return utilWcsCmp(a.name, b.name) < 0; });
  dir.entries = std::move(entries);
  return true;
}

}  // namespace

int32_t utilDirOpenEx(const char16_t* path, utilDir** out, PoolHandle pool) {
  if (out) *out = nullptr;
  if (!out || !path) return kBadArgument;
  std::u16string directory(qva::WideView(path));
  if (directory.size() > 1 && (directory.back() == u'/' || directory.back() == u'\\')) directory.pop_back();
  if (directory == u"." || directory == u".\\" || directory.empty()) directory = u".";
  // The root is stored as an empty path, and only after the step above, which would turn it into
  // the current directory.
  if (directory == u"/") directory.clear();
  auto* dir = qva::PoolNew<utilDir>(pool);
  if (!dir) return qva::status::kOutOfMemory;
  dir->pool = pool;
  dir->path = std::move(directory);
  *out = dir;
  return kOk;
}

int32_t utilDirOpen(const char16_t* path, utilDir** out) { return utilDirOpenEx(path, out, nullptr); }

int32_t utilDirReadNext(utilDir* dir, utilDirEntry* entry) {
  if (!dir || !entry) return kBadArgument;
  *entry = {};
  if (!dir->started) {
    // Set before the read, so a failed listing is not tried again and the next call reports the
    // end.
    dir->started = true;
    if (!ReadListing(*dir)) return kBadArgument;
  }
  if (dir->next < dir->entries.size()) *entry = dir->entries[dir->next++];
  return kOk;
}

int32_t utilDirClose(utilDir* dir) {
  if (dir) qva::PoolDelete(dir, dir->pool);
  return kOk;
}
