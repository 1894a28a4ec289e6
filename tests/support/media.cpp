/*
 * Makes test inputs: media files produced by shell commands and cached on disk, and byte buffers
 * with tags, noise or damage. Ffmpeg wraps MakeMedia, and TestPicture and TestTone supply input
 * arguments for its command line. The random helpers take a seed, so that a failing test can be
 * repeated with the same bytes.
 */
#include "tests/support/media.h"

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>

#include "tests/support/tools.h"

namespace qva::test {

std::string MakeMedia(const std::string& name, const std::string& command) {
  namespace fs = std::filesystem;
  // The folder is named by the command's hash, so a changed command makes a new file instead of
  // finding the old one, and equal names from different commands stay apart.
  const fs::path folder = fs::path(QVAMUX_MEDIA_DIR) / std::to_string(std::hash<std::string>{}(command));
  const fs::path path = folder / name;
  if (fs::exists(path)) return path;

  // Tests run side by side: the file appears under its name only when it is whole, and is never replaced.
  fs::create_directories(folder);
  // The thread id keeps simultaneous drafts apart. The name comes last so that its extension
  // survives, from which ffmpeg picks the container.
  const fs::path draft = folder / (std::to_string(gettid()) + "-" + name);
  constexpr std::string_view kPlaceholder = "{out}";
  std::string expanded = command;
  for (size_t at; (at = expanded.find(kPlaceholder)) != std::string::npos;) {
    expanded.replace(at, kPlaceholder.size(), draft);
  }
  Shell("(" + expanded + ") 2>&1");
  std::error_code another_test_was_first;
  // Unlike a rename, a hard link fails if the name exists. That error is dropped, since the file
  // already there came from the same command.
  fs::create_hard_link(draft, path, another_test_was_first);
  fs::remove(draft);
  return path;
}

std::string Ffmpeg(const std::string& name, const std::string& arguments) {
  return MakeMedia(name, "ffmpeg -v error -y " + arguments + " {out}");
}

std::string TestPicture(double seconds, const std::string& size, const std::string& rate) {
  return " -f lavfi -i testsrc2=size=" + size + ":rate=" + rate + ":duration=" + std::to_string(seconds) + " ";
}

std::string TestTone(double seconds, int sample_rate) {
  return " -f lavfi -i 'aevalsrc=0.4*sin(2*PI*(330+40*t)*t)|0.4*sin(2*PI*523*t):sample_rate=" +
         std::to_string(sample_rate) + ":duration=" + std::to_string(seconds) + "' ";
}

std::string OutputPath(const std::string& name) {
  const std::filesystem::path folder(QVAMUX_OUTPUT_DIR);
  std::filesystem::create_directories(folder);
  return folder / name;
}

// Overwrites up to count bytes in [begin, end), which must lie within bytes; an empty range
// changes nothing. Positions may repeat. Since no byte of 0 to 3 is written, the damage cannot
// itself form an H.264 start code or emulation prevention sequence.
Bytes DamagedWithin(ByteView bytes, size_t begin, size_t end, size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes copy(bytes.begin(), bytes.end());
  for (size_t i = 0; i < count && begin < end; ++i) {
    uint8_t& byte = copy[begin + random() % (end - begin)];
    // 4 to 255, never the byte's own value.
    uint32_t value = 4 + random() % (byte < 4 ? 252 : 251);
    // For a byte of 10 the draw is 4 to 254; 10 and above move up by one, giving 4 to 9 and 11 to
    // 255.
    if (byte >= 4 && value >= byte) ++value;
    byte = static_cast<uint8_t>(value);
  }
  return copy;
}

Bytes Noise(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  // Keeps the low eight bits of each draw; the standard fixes the mt19937 sequence for a seed.
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

namespace {

// ID3v2 sizes are synchsafe: seven bits in each of four bytes.
void AppendSynchsafe(Bytes& to, size_t value) {
  // The highest seven bits go first: 300 is 2 * 128 + 44 and becomes 0, 0, 2, 44.
  for (int shift = 21; shift >= 0; shift -= 7) to.push_back(static_cast<uint8_t>((value >> shift) & 0x7F));
}

}  // namespace

// Builds a tag of exactly size bytes, header included, so size must be at least 10 and leave room
// for the title frame.
Bytes Id3v2Tag(size_t size, const std::string& title) {
  constexpr size_t kHeaderSize = 10;
  constexpr uint8_t kUtf8 = 3;
  Bytes tag = {'I', 'D', '3', 4, 0, 0};
  AppendSynchsafe(tag, size - kHeaderSize);
  if (!title.empty()) {
    tag.insert(tag.end(), {'T', 'I', 'T', '2'});
    // The extra byte is the text encoding that precedes the title.
    AppendSynchsafe(tag, title.size() + 1);
    tag.insert(tag.end(), {0, 0, kUtf8});
    tag.insert(tag.end(), title.begin(), title.end());
  }
  // Zero padding fills the rest, matching the size already written in the header.
  tag.resize(size, 0);
  return tag;
}

Bytes Apev2Tag(ByteView binary) {
  constexpr uint32_t kVersion = 2000;
  constexpr uint32_t kContainsHeader = 1u << 31;
  constexpr uint32_t kIsHeader = 1u << 29;
  constexpr uint32_t kBinaryItem = 1u << 1;  // item flags bits 2-1: 1, binary
  const auto le32 = [](Bytes& to, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) to.push_back(static_cast<uint8_t>(value >> shift));
  };
  static constexpr char kKey[] = "Cover Art (Front)";
  Bytes item;
  le32(item, static_cast<uint32_t>(binary.size()));
  le32(item, kBinaryItem);
  item.insert(item.end(), kKey, kKey + sizeof kKey);  // the key and its terminating zero
  item.insert(item.end(), binary.begin(), binary.end());
  constexpr uint32_t kHeaderSize = 32;
  // The tag size counts the items and the footer, not the header.
  const auto header = [&](uint32_t flags) {
    Bytes bytes = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
    le32(bytes, kVersion);
    // For 10 bytes of binary the item takes 4 + 4 + 18 + 10 = 36, so this field holds 68 while the
    // whole tag is 100 bytes long.
    le32(bytes, static_cast<uint32_t>(item.size()) + kHeaderSize);
    le32(bytes, 1);
    le32(bytes, flags);
    bytes.resize(kHeaderSize, 0);
    return bytes;
  };
  Bytes tag = header(kContainsHeader | kIsHeader);
  tag.insert(tag.end(), item.begin(), item.end());
  const Bytes footer = header(kContainsHeader);
  tag.insert(tag.end(), footer.begin(), footer.end());
  return tag;
}

// Unlike DamagedWithin, this may hit anywhere and write any value, even the one already there, so
// count is only an upper limit on the bytes changed.
Bytes Damaged(ByteView bytes, size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes copy(bytes.begin(), bytes.end());
  for (size_t i = 0; i < count && !copy.empty(); ++i) {
    const size_t position = random() % copy.size();
    copy[position] = static_cast<uint8_t>(random());
  }
  return copy;
}

}  // namespace qva::test
