// Layouts that our writers never make but readers meet: 'rec ' lists, index chunks and foreign chunks inside
// 'movi', and streams that start inactive.
#include <gtest/gtest.h>

#include "container/query_ids.h"
#include "tests/avi/read/avi_read_harness.h"
#include "tests/support/files.h"
#include "tests/support/media.h"

namespace qva::test {
namespace {

constexpr int32_t kAudio = 1, kVideo = 2;

Bytes Chunk(std::string_view code, const Bytes& data) {
  Bytes out;
  AppendLe<uint32_t>(out, FourCc(code));
  AppendLe<uint32_t>(out, uint32_t(data.size()));
  Append(out, data);
  if (data.size() % 2) out.push_back(0);
  return out;
}

Bytes List(std::string_view code, std::string_view type, const Bytes& children) {
  Bytes data;
  AppendLe<uint32_t>(data, FourCc(type));
  Append(data, children);
  return Chunk(code, data);
}

// A file of one video stream at 25 frames per second whose movi holds `movi` and whose idx1 holds `idx1`.
Bytes VideoFile(const Bytes& movi, const Bytes& idx1) {
  Bytes strh(56, 0);
  StoreLe<uint32_t>(strh.data(), FourCc("vids"));
  StoreLe<uint32_t>(strh.data() + 20, 1);   // scale
  StoreLe<uint32_t>(strh.data() + 24, 25);  // rate
  Bytes strf(40, 0);
  StoreLe<uint32_t>(strf.data(), 40);
  StoreLe<uint32_t>(strf.data() + 16, FourCc("FMP4"));
  Bytes strl = Chunk("strh", strh);
  Append(strl, Chunk("strf", strf));
  Bytes hdrl = Chunk("avih", Bytes(56, 0));
  Append(hdrl, List("LIST", "strl", strl));
  Bytes riff = List("LIST", "hdrl", hdrl);
  Append(riff, List("LIST", "movi", movi));
  if (!idx1.empty()) Append(riff, Chunk("idx1", idx1));
  return List("RIFF", "AVI ", riff);
}

TEST(AviReadLayout, RecListsAreEnteredAndForeignChunksSkipped) {
  Bytes rec = Chunk("00dc", Bytes(10, 1));
  Append(rec, Chunk("00dc", Bytes(11, 2)));
  Bytes movi = Chunk("00dc", Bytes(9, 3));
  Append(movi, List("LIST", "rec ", rec));
  Append(movi, Chunk("ix00", Bytes(24, 0)));
  Append(movi, Chunk("JUNK", Bytes(5, 0)));
  Append(movi, Chunk("07wb", Bytes(4, 0)));  // no such stream
  Append(movi, Chunk("00dc", Bytes(12, 4)));
  TempDir dir;
  const std::string path = dir.Write("rec.avi", VideoFile(movi, {}));
  AviReadDriver reader;
  ASSERT_EQ(reader.Open(path), 0);
  ASSERT_EQ(reader.Select(0), int32_t(0x40000002u));  // no index
  const std::vector<ReadBlock> blocks = reader.ReadAll();
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(reader.last, int32_t(0xC000001Au));
  for (size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(blocks[i].size, 9 + i);
    EXPECT_EQ(blocks[i].time, int64_t(i) * 400'000);
  }
  // The file-order walk keeps answering the end.
  EXPECT_TRUE(reader.ReadAll().empty());
  EXPECT_EQ(reader.last, int32_t(0xC000001Au));
}

TEST(AviReadLayout, InactiveStreamsKeepTheirCountsWhileOthersAreRead) {
  const std::string path = Ffmpeg("inactive.avi", TestPicture(2) + TestTone(2) + " -c:v mpeg4 -c:a pcm_s16le");
  const std::vector<ReadBlock> expected = ExpectedBlocks(path, {kVideo, kAudio});
  AviReadDriver reader;
  ASSERT_EQ(reader.Open(path), 0);
  ASSERT_EQ(reader.table().SetTitle(reader.handle(), 0), 0);
  ASSERT_EQ(reader.table().SetTitleActiveStream(reader.handle(), kAudio, 0, 1), 0);
  EXPECT_EQ(reader.table().SetTitleActiveStream(reader.handle(), kAudio, 8, 1), int32_t(0xC0000008u));
  const std::vector<ReadBlock> audio = reader.ReadAll(20);
  ASSERT_EQ(audio.size(), 20u);
  for (const ReadBlock& block : audio) EXPECT_EQ(block.kind, kAudio);
  // Video joins in: its next block has the time of its place in the file.
  ASSERT_EQ(reader.table().SetTitleActiveStream(reader.handle(), kVideo, 0, 1), 0);
  const std::vector<ReadBlock> rest = reader.ReadAll();
  const std::vector<ReadBlock> video = OfStream(expected, kVideo, 0);
  const std::vector<ReadBlock> got = OfStream(rest, kVideo, 0);
  ASSERT_FALSE(got.empty());
  const size_t skipped = video.size() - got.size();
  EXPECT_GT(skipped, 0u);
  EXPECT_EQ(Compare(got, std::vector<ReadBlock>(video.begin() + long(skipped), video.end())),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace qva::test
