// The MPEG audio and AC-3 file modules against ffprobe's packets of ffmpeg-made files.
#include <cstring>

#include <gtest/gtest.h>

#include "container/elementary/elementary_modules.h"
#include "container/query_ids.h"
#include "container/result_codes.h"
#include "container/stream_formats.h"
#include "spl/aes/aes_header.h"
#include "tests/container/elementary/module_harness.h"
#include "tests/support/eac3_frames.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"
#include "util/status.h"

namespace qva::test {
namespace {

struct AudioCase {
  const char* name;
  std::string arguments;
  const ModuleDescriptor* (*reader)();
  const ModuleDescriptor* (*writer)();
};

std::vector<AudioCase> Cases() {
  const std::string tone = TestTone(3);
  return {
      {"cbr.mp3", tone + "-c:a libmp3lame -b:a 320k", MpaReadModuleDescriptor, MpaWriteModuleDescriptor},
      {"vbr.mp3", tone + "-c:a libmp3lame -q:a 2", MpaReadModuleDescriptor, MpaWriteModuleDescriptor},
      {"cover.mp3",
       tone + "-f lavfi -i color=red:s=32x32:d=1 -map 0:a -map 1:v -frames:v 1 -c:v png -disposition:v attached_pic "
              "-c:a libmp3lame -id3v2_version 3 -metadata title=Tone",
       MpaReadModuleDescriptor, MpaWriteModuleDescriptor},
      {"id3v1.mp3", tone + "-c:a libmp3lame -write_id3v1 1 -metadata title=Tone", MpaReadModuleDescriptor,
       MpaWriteModuleDescriptor},
      {"low.mp3", TestTone(3, 22050) + "-c:a libmp3lame -b:a 64k", MpaReadModuleDescriptor, MpaWriteModuleDescriptor},
      {"layer2.mp2", tone + "-c:a mp2 -b:a 192k", MpaReadModuleDescriptor, MpaWriteModuleDescriptor},
      {"cd.ac3", TestTone(3, 44100) + "-c:a ac3 -b:a 192k", Ac3ReadModuleDescriptor, Ac3WriteModuleDescriptor},
      {"wide.ac3", tone + "-ac 6 -c:a ac3 -b:a 448k", Ac3ReadModuleDescriptor, Ac3WriteModuleDescriptor},
  };
}

// One MPEG audio layer III, one layer II and one AC-3 file of a constant rate.
std::vector<AudioCase> ConstantRateCases() {
  std::vector<AudioCase> cases = Cases();
  std::erase_if(cases, [](const AudioCase& c) {
    return std::string(c.name) != "cbr.mp3" && std::string(c.name) != "layer2.mp2" && std::string(c.name) != "cd.ac3";
  });
  return cases;
}

// ffprobe leaves the Xing or Info frame of a variable MP3 out of its packets.
bool IsInfoFrame(const Bytes& frame) {
  SPL_AES::AESHdr header;
  return frame.size() >= 4 && header.Parse(frame.data(), static_cast<uint32_t>(frame.size())) &&
         SPL_AES::XingTagOffset(frame.data(), static_cast<uint32_t>(frame.size()), header) != 0;
}

TEST(AudioModules, FramesSeeksAndCopiesAgreeWithFfprobe) {
  TempDir dir;
  for (const AudioCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string path = Ffmpeg(c.name, c.arguments);
    const Bytes file = ReadFile(path);
    const std::vector<Packet> packets = ProbePackets(path, "-select_streams a:0");
    ModuleReader reader(c.reader(), path, BlockType::kAudio);
    ASSERT_EQ(reader.open_result, 0);
    int32_t end = 0;
    std::vector<ReadBlock> blocks = reader.All(&end);
    EXPECT_EQ(end, status::kEndOfData);
    const size_t skip = !blocks.empty() && IsInfoFrame(blocks[0].data) ? 1 : 0;
    ASSERT_EQ(blocks.size() - skip, packets.size());
    for (size_t i = 0; i < packets.size(); ++i) {
      const Bytes& frame = blocks[i + skip].data;
      ASSERT_EQ(frame.size(), packets[i].size) << i;
      ASSERT_EQ(0, std::memcmp(frame.data(), file.data() + packets[i].position, frame.size())) << i;
      EXPECT_EQ(blocks[i + skip].time, blocks[skip].time + int64_t(i) * blocks[skip].duration);
    }

    // A seek lands on a frame boundary: the next block is the packet that starts at the time reached.
    for (int64_t wanted : {int64_t{0}, int64_t{7'000'000}, int64_t{15'500'000}, int64_t{25'000'000}}) {
      int64_t time = wanted;
      ASSERT_EQ(reader.Seek(&time), 0) << wanted;
      EXPECT_LE(std::abs(time - wanted), 2 * blocks[skip].duration) << wanted;
      ReadBlock block;
      ASSERT_EQ(reader.Next(block), 0);
      EXPECT_EQ(block.time, time);
      const size_t index = static_cast<size_t>(time / blocks[0].duration);
      ASSERT_LT(index, blocks.size());
      EXPECT_EQ(block.data, blocks[index].data) << wanted;
    }

    // Reader into writer gives back the frames as stored.
    const std::string copy = dir.Path(std::string("copy") + std::strchr(c.name, '.'));
    const ModuleFunctionTable& w = *c.writer()->functions;
    ModuleHandle out = nullptr;
    std::u16string name = Wide(copy);
    ASSERT_EQ(w.CreateContainer(&out, name.c_str(), nullptr), 0);
    for (ReadBlock& b : blocks) {
      ContainerBlock block{.data = b.data.data(), .size = uint32_t(b.data.size()), .capacity = uint32_t(b.data.size())};
      ASSERT_EQ(w.WriteNextBlock(out, 1, 0, &block), 0);
    }
    ASSERT_EQ(w.CloseContainer(out), 0);
    Bytes copied = ReadFile(copy);
    Bytes expected;
    for (const ReadBlock& b : blocks) Append(expected, b.data);
    EXPECT_EQ(copied, expected);
    EXPECT_EQ(std::search(file.begin(), file.end(), copied.begin(), copied.end()) - file.begin(),
              packets.front().position - (skip ? int64_t(blocks[0].data.size()) : 0));
  }
}

TEST(AudioModules, StreamFormatsDescribeTheFiles) {
  struct Expected {
    const char* name;
    uint16_t tag, channels;
    uint32_t rate;
    uint16_t block_align, extra;
  } expected[] = {
      {"cbr.mp3", 0x55, 2, 48000, 1, 12},    {"vbr.mp3", 0x55, 2, 48000, 1152, 12},
      {"low.mp3", 0x55, 2, 22050, 1, 12},    {"layer2.mp2", 0x50, 2, 48000, 1, 22},
      {"cd.ac3", 0x2000, 2, 44100, 1532, 0}, {"wide.ac3", 0x2000, 6, 48000, 1536, 0},
  };
  for (const AudioCase& c : Cases()) {
    for (const Expected& e : expected) {
      if (std::strcmp(e.name, c.name) != 0) continue;
      SCOPED_TRACE(c.name);
      const std::string path = Ffmpeg(c.name, c.arguments);
      ModuleReader reader(c.reader(), path, BlockType::kAudio);
      AudioStreamFormat format;
      QueryValue value{.size = sizeof format, .data = {.pointer = &format}};
      ASSERT_EQ(reader.functions().GetInfo(reader.handle(), QVA_QID_AUD_STREAM_FORMAT, &value, 0), 0);
      EXPECT_EQ(format.format_tag, e.tag);
      EXPECT_EQ(format.channels, e.channels);
      EXPECT_EQ(format.sample_rate, e.rate);
      EXPECT_EQ(format.extra_size, e.extra);
      // The byte rate of the whole file, by ffprobe's bit rate of the stream.
      const double bit_rate = std::stod(Probe(path, "stream=bit_rate", "-select_streams a:0")[0]["bit_rate"]);
      EXPECT_NEAR(format.bytes_per_second, bit_rate / 8, bit_rate / 8 * 0.02);
      if (std::strstr(c.name, "vbr") == nullptr)
        EXPECT_EQ(format.block_align, e.block_align);
      else
        EXPECT_EQ(format.block_align, 1152);
      EXPECT_EQ(reader.functions().GetInfo(reader.handle(), QVA_QID_AUD_STREAM_FORMAT, &value, 1),
                QVA_ERR_INVALID_STREAM);
      value.size = 287;
      EXPECT_EQ(reader.functions().GetInfo(reader.handle(), QVA_QID_AUD_STREAM_FORMAT, &value, 0),
                QVA_ERR_BUFFER_TOO_SMALL);
    }
  }
}

TEST(AudioModules, ProbingAndWriterQueries) {
  struct Probe {
    const ModuleDescriptor* (*module)();
    const char16_t* name;
    int32_t score;
  } probes[] = {
      {MpaReadModuleDescriptor, u"a.mp3", 100},  {MpaReadModuleDescriptor, u"a.MP3", 0},
      {MpaReadModuleDescriptor, u"a.mp3 ", 100}, {MpaWriteModuleDescriptor, u"a.mp3 ", 0},
      {MpaReadModuleDescriptor, u".mp3", 0},     {MpaReadModuleDescriptor, u"mp3", 0},
      {Ac3ReadModuleDescriptor, u"a.ac3", 100},  {Ac3WriteModuleDescriptor, u"a.mp3", 0},
  };
  for (const Probe& p : probes) {
    int32_t score = -1;
    EXPECT_EQ(p.module()->functions->ProbeContainer(&score, p.name, nullptr), 0);
    EXPECT_EQ(score, p.score) << std::string(p.name, p.name + std::char_traits<char16_t>::length(p.name));
  }
  TempDir dir;
  const ModuleFunctionTable& w = *MpaWriteModuleDescriptor()->functions;
  ModuleHandle out = nullptr;
  std::u16string name = Wide(dir.Path("a.mp3"));
  ASSERT_EQ(w.CreateContainer(&out, name.c_str(), nullptr), 0);
  AudioStreamFormat format;
  QueryValue value{.type = 11, .size = sizeof format, .data = {.pointer = &format}}, answer;
  EXPECT_EQ(w.SetInfo(out, QVA_QID_AUD_STREAM_FORMAT, &value, 0, &answer), 0);
  EXPECT_EQ(answer.type, 5);
  EXPECT_EQ(w.SetInfo(out, QVA_QID_AUD_STREAM_FORMAT, &value, 1, &answer), QVA_ERR_INVALID_STREAM);
  value.size = 287;
  EXPECT_EQ(w.SetInfo(out, QVA_QID_AUD_STREAM_FORMAT, &value, 0, &answer), QVA_ERR_BUFFER_TOO_SMALL);
  int64_t time = 0;
  EXPECT_EQ(w.SetPosition(out, 1, 0, &time), -1);
  EXPECT_EQ(w.AddStream(out, 1, &format, nullptr), 0);
  EXPECT_EQ(w.CloseContainer(out), 0);
}

// Cut and damaged files end with an error code: never a fault, a hang or a frame with stale bytes.
TEST(AudioModules, DamagedFilesEndInAnErrorCode) {
  TempDir dir;
  for (const AudioCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Bytes file = ReadFile(Ffmpeg(c.name, c.arguments));
    std::vector<Bytes> variants;
    for (size_t cut : {size_t{0}, size_t{3}, size_t{200}, file.size() / 2 + 1, file.size() - 5})
      variants.emplace_back(file.begin(), file.begin() + std::min(cut, file.size()));
    for (uint32_t seed = 1; seed <= 6; ++seed) variants.push_back(Damaged(file, 40, seed));
    for (const Bytes& variant : variants) {
      const std::string path = dir.Write(std::string("v") + std::strchr(c.name, '.'), variant);
      ModuleReader reader(c.reader(), path, BlockType::kAudio);
      int32_t end = 0;
      std::vector<ReadBlock> blocks = reader.All(&end, 20000);
      EXPECT_NE(end, 0);
      for (const ReadBlock& b : blocks)
        EXPECT_NE(std::search(variant.begin(), variant.end(), b.data.begin(), b.data.end()), variant.end());
      int64_t time = 9'000'000;
      static_cast<void>(reader.Seek(&time));
    }
  }
}

// One frame whose sync word is lost: every other frame of ffprobe's packets of the clean file is read, at the time
// it had, and seeks reach the frames after the damage. (ffprobe itself takes a false sync inside the damaged MPEG
// audio frame for a frame.)
TEST(AudioModules, FramesAfterADamagedFrameAreReadAndReached) {
  TempDir dir;
  for (const AudioCase& c : ConstantRateCases()) {
    SCOPED_TRACE(c.name);
    const std::string clean = Ffmpeg(c.name, c.arguments);
    std::vector<Packet> frames = ProbePackets(clean);
    const size_t lost = frames.size() / 3;
    Bytes bytes = ReadFile(clean);
    bytes[frames[lost].position] = bytes[frames[lost].position + 1] = 0;
    const std::string path = dir.Write(std::string("damaged") + std::strchr(c.name, '.'), bytes);

    ModuleReader reader(c.reader(), path, BlockType::kAudio);
    ASSERT_EQ(reader.open_result, 0);
    int32_t end = 0;
    const std::vector<ReadBlock> blocks = reader.All(&end);
    EXPECT_EQ(end, status::kEndOfData);
    const size_t skip = !blocks.empty() && IsInfoFrame(blocks[0].data) ? 1 : 0;
    ASSERT_EQ(blocks.size() - skip, frames.size() - 1);
    const int64_t duration = blocks[0].duration;
    for (size_t j = 0, i = skip; j < frames.size(); ++j) {
      if (j == lost) continue;
      ASSERT_EQ(blocks[i].data.size(), frames[j].size) << j;
      ASSERT_EQ(0, std::memcmp(blocks[i].data.data(), bytes.data() + frames[j].position, frames[j].size)) << j;
      // The lost frame keeps its place in time.
      EXPECT_EQ(blocks[i].time, int64_t(j + skip) * duration) << j;
      ++i;
    }
    // Seeks past the damage land on the frames there.
    for (const size_t target : {lost + 1, lost + 20, frames.size() - 2}) {
      int64_t time = int64_t(target + skip) * duration;
      ASSERT_EQ(reader.Seek(&time), 0) << target;
      EXPECT_EQ(time, int64_t(target + skip) * duration) << target;
      ReadBlock block;
      ASSERT_EQ(reader.Next(block), 0) << target;
      EXPECT_EQ(block.data, Bytes(bytes.begin() + frames[target].position,
                                  bytes.begin() + frames[target].position + frames[target].size))
          << target;
    }
  }
}

// A file of another format is refused with -1, and bytes after the last frame that are no tag end the frames
// with -9, as the end of the file does.
TEST(AudioModules, OtherFormatsFailAndTrailingJunkEnds) {
  TempDir dir;
  const std::string eac3 = Ffmpeg("plus.eac3", TestTone(1) + "-c:a eac3 -f eac3");
  ModuleReader ac3(Ac3ReadModuleDescriptor(), eac3, BlockType::kAudio);
  ASSERT_EQ(ac3.open_result, 0);
  AudioStreamFormat format{};
  QueryValue value{};
  value.data.pointer = &format;
  value.size = sizeof format;
  EXPECT_EQ(ac3.functions().GetInfo(ac3.handle(), QVA_QID_AUD_STREAM_FORMAT, &value, 0), status::kFailure);
  ReadBlock block;
  EXPECT_EQ(ac3.Next(block), status::kFailure);
  EXPECT_EQ(ac3.Next(block), status::kFailure);

  for (const AudioCase& c : Cases()) {
    if (std::string(c.name) != "cbr.mp3" && std::string(c.name) != "cd.ac3") continue;
    SCOPED_TRACE(c.name);
    const std::string clean = Ffmpeg(c.name, c.arguments);
    const size_t count = ProbePackets(clean).size();
    Bytes bytes = ReadFile(clean);
    Append(bytes, Noise(300, 9));
    ModuleReader reader(c.reader(), dir.Write(std::string("junk") + std::strchr(c.name, '.'), bytes),
                        BlockType::kAudio);
    int32_t end = 0;
    const std::vector<ReadBlock> blocks = reader.All(&end);
    EXPECT_EQ(blocks.size() - (!blocks.empty() && IsInfoFrame(blocks[0].data) ? 1 : 0), count);
    EXPECT_EQ(end, status::kEndOfData);
  }
}

}  // namespace
}  // namespace qva::test

namespace qva::test {
namespace {

// Frames with an ID3v2 tag before and after the first one (a tag between HLS packed-audio segments, a tag
// written by a second tagger), read against ffprobe's packets of the clean file: every frame, each at its time,
// and seeks that land on the frame of the time asked for.
TEST(AudioModules, FramesAroundTagsKeepTheirPlaceTimeAndSeek) {
  TempDir dir;
  for (const AudioCase& c : ConstantRateCases()) {
    SCOPED_TRACE(c.name);
    const std::string clean = Ffmpeg(c.name, c.arguments);
    const std::vector<Packet> frames = ProbePackets(clean);
    const Bytes bytes = ReadFile(clean);
    const auto frame = [&](size_t i) {
      return Bytes(bytes.begin() + frames[i].position, bytes.begin() + frames[i].position + long(frames[i].size));
    };
    Bytes tagged = Id3v2Tag(300, "Title");
    Append(tagged, frame(0));
    Append(tagged, Id3v2Tag(5000, "Second"));
    for (size_t i = 1; i < frames.size(); ++i) Append(tagged, frame(i));
    const std::string path = dir.Write(std::string("tagged") + std::strchr(c.name, '.'), tagged);

    ModuleReader reader(c.reader(), path, BlockType::kAudio);
    ASSERT_EQ(reader.open_result, 0);
    int32_t end = 0;
    const std::vector<ReadBlock> blocks = reader.All(&end);
    EXPECT_EQ(end, status::kEndOfData);
    ASSERT_EQ(blocks.size(), frames.size());
    const double first = frames[0].pts.value_or(0);
    for (size_t i = 0; i < frames.size(); ++i) {
      ASSERT_EQ(blocks[i].data, frame(i)) << i;
      // ffprobe's times are rounded to its time base; a frame is 24 ms or more.
      EXPECT_NEAR(double(blocks[i].time), (frames[i].pts.value_or(0) - first) * 1e7, 1e4) << i;
    }
    // At a constant rate a seek goes to the first frame at or after the time's byte position, half a frame before
    // the target here; the tags hold no time.
    for (const size_t target : {size_t{1}, size_t{20}, frames.size() - 2}) {
      int64_t time = blocks[target].time - blocks[target].duration / 2;
      ASSERT_EQ(reader.Seek(&time), 0) << target;
      EXPECT_EQ(time, blocks[target].time) << target;
      ReadBlock block;
      ASSERT_EQ(reader.Next(block), 0) << target;
      EXPECT_EQ(block.data, frame(target)) << target;
    }
  }
}

// AC-3 5.1 with the back pair of 7.1 in a dependent E-AC-3 substream after each frame (A/52 Annex E): each AC-3
// frame with the dependent frame after it is one block of 1536 samples, 32 ms at 48 kHz.
TEST(AudioModules, Ac3WithDependentSubstreamsReadsEachProgramFrameAsOneBlock) {
  TempDir dir;
  const Bytes core = ReadFile(Ffmpeg("tone448.ac3", TestTone(2) + "-c:a ac3 -ac 6 -b:a 448k"));
  const Bytes dependent = Eac3Syncframe(1, 0, 256, 3, 2, kBackPairLocation);
  constexpr size_t kCoreFrame = 1792;  // 448 kbit/s at 48 kHz (A/52 Table 5.18)
  constexpr int64_t kFrameTime = 320'000;
  Bytes stream;
  std::vector<Bytes> units;
  for (size_t at = 0; at + kCoreFrame <= core.size(); at += kCoreFrame) {
    Bytes unit(core.begin() + long(at), core.begin() + long(at + kCoreFrame));
    Append(unit, dependent);
    Append(stream, unit);
    units.push_back(unit);
  }
  ModuleReader reader(Ac3ReadModuleDescriptor(), dir.Write("7.1.ac3", stream), BlockType::kAudio);
  ASSERT_EQ(reader.open_result, 0);
  int32_t end = 0;
  const std::vector<ReadBlock> blocks = reader.All(&end);
  EXPECT_EQ(end, status::kEndOfData);
  ASSERT_EQ(blocks.size(), units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    ASSERT_EQ(blocks[i].data, units[i]) << i;
    EXPECT_EQ(blocks[i].time, int64_t(i) * kFrameTime) << i;
    EXPECT_EQ(blocks[i].duration, kFrameTime) << i;
  }
  // At a constant rate a seek goes to the first block at or after the time's byte position: 1 s is 31.25 blocks.
  int64_t time = 10'000'000;
  ASSERT_EQ(reader.Seek(&time), 0);
  EXPECT_EQ(time, 32 * kFrameTime);
  ReadBlock block;
  ASSERT_EQ(reader.Next(block), 0);
  EXPECT_EQ(block.data, units[32]);
}

}  // namespace
}  // namespace qva::test
