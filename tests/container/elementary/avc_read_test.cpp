// The raw H.264 file reader against ffprobe on mkvmerge's file of the same stream, and against the decoder.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "container/elementary/elementary_modules.h"
#include "container/query_ids.h"
#include "container/result_codes.h"
#include "container/stream_formats.h"
#include "tests/container/elementary/module_harness.h"
#include "tests/support/built_h264.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"
#include "tests/support/tools.h"

namespace qva::test {
namespace {

struct AvcCase {
  const char* name;
  std::string arguments;
};

const AvcCase kCases[] = {
    {"default.264", TestPicture(2) + "-c:v libx264 -preset fast"},
    {"no-b.264", TestPicture(2) + "-c:v libx264 -bf 0"},
    {"interlaced.264", TestPicture(2, "176x144", "25") + "-c:v libx264 -flags +ildct+ilme -x264-params tff=1"},
    {"422.264", TestPicture(2) + "-pix_fmt yuv422p -c:v libx264 -profile:v high422"},
    // 1080 lines are coded as 1088; 4:2:2 crops in single lines where 4:2:0 crops in pairs (H.264 7.4.2.1.1).
    {"422-1080p.264", TestPicture(0.2, "1920x1080") + "-pix_fmt yuv422p -c:v libx264 -preset fast -profile:v high422"},
    {"aspect.264", TestPicture(2, "320x240") + "-vf setsar=64/45 -c:v libx264"},
    // Noise that cannot be compressed: more than the reader's 10 MB window.
    {"large.264",
     "-f lavfi -i nullsrc=s=1280x720:r=25:d=0.44 -vf geq=lum='random(1)*255':cb=128:cr=128 "
     "-c:v libx264 -preset ultrafast -qp 0"},
};

// Annex B again: the decoder sees the same stream.
Bytes AnnexB(const std::vector<ReadBlock>& blocks) {
  Bytes out;
  for (const ReadBlock& block : blocks) {
    for (size_t at = 0; at + 4 <= block.data.size();) {
      uint32_t size = LoadBe<uint32_t>(&block.data[at]);
      Append(out, Bytes{0, 0, 0, 1});
      Append(out, ByteView(block.data).subspan(at + 4, size));
      at += 4 + size;
    }
  }
  return out;
}

TEST(AvcRead, AccessUnitsAgreeWithFfprobeAndDecodeToTheSourcePictures) {
  TempDir dir;
  for (const AvcCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = Ffmpeg(c.name, c.arguments + " -f h264");
    const std::string mkv = MakeMedia(std::string(c.name) + ".mkv", "mkvmerge -q -o {out} " + path);
    std::vector<Packet> packets = ProbePackets(mkv, "-select_streams v:0");
    ModuleReader reader(AvcReadModuleDescriptor(), path, BlockType::kVideo);
    ASSERT_EQ(reader.open_result, 0);
    ASSERT_EQ(reader.title_result, 0);
    int32_t end = 0;
    std::vector<ReadBlock> blocks = reader.All(&end);
    EXPECT_EQ(end, QVA_ERR_END_OF_STREAM);
    ASSERT_EQ(blocks.size(), packets.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(blocks[i].key, packets[i].key) << i;
      EXPECT_NEAR(blocks[i].time / 1e7 - blocks[0].time / 1e7, *packets[i].pts - *packets[0].pts, 0.0011) << i;
    }
    ProbeRow stream = Probe(path, "stream=width,height,sample_aspect_ratio")[0];
    VideoStreamFormat format;
    QueryValue value{.size = sizeof format, .data = {.pointer = &format}};
    ASSERT_EQ(reader.functions().GetInfo(reader.handle(), QVA_QID_VID_STREAM_FORMAT, &value, 0), 0);
    EXPECT_EQ(format.width, std::stoul(stream["width"]));
    EXPECT_EQ(format.height, std::stoul(stream["height"]));
    if (stream["sample_aspect_ratio"] != "1:1" && stream["sample_aspect_ratio"] != "N/A") {
      const std::string& sar = stream["sample_aspect_ratio"];
      const double ratio = std::stod(sar) / std::stod(sar.substr(sar.find(':') + 1));
      EXPECT_NEAR(double(format.display_width) / format.display_height, ratio * format.width / format.height, 0.01);
    }
    const std::string copy = dir.Write("copy.264", AnnexB(blocks));
    EXPECT_EQ(DecodedFrames(copy, "v:0"), DecodedFrames(path, "v:0"));
  }
}

TEST(AvcRead, DecoderConfigurationHoldsTheParameterSets) {
  const std::string path = Ffmpeg(kCases[0].name, kCases[0].arguments + " -f h264");
  ModuleReader reader(AvcReadModuleDescriptor(), path, BlockType::kVideo);
  const ModuleFunctionTable& f = reader.functions();
  QueryValue size{};
  ASSERT_EQ(f.GetInfo(reader.handle(), QVA_QID_VIDEO_CODEC_PRIVATE_DATA_SIZE, &size, 0), 0);
  Bytes record(size.data.u32);
  QueryValue data{.size = uint32_t(record.size()), .data = {.pointer = record.data()}};
  ASSERT_EQ(f.GetInfo(reader.handle(), QVA_QID_VIDEO_CODEC_PRIVATE_DATA, &data, 0), 0);
  // mkvmerge writes the same AVCDecoderConfigurationRecord as codec private data.
  const std::string mkv = MakeMedia("default.264.mkv", "mkvmerge -q -o {out} " + path);
  const std::string hex = JsonQuery("mkvmerge -J " + mkv, "d['tracks'][0]['properties']['codec_private_data']");
  std::string ours;
  for (uint8_t b : record) {
    char text[3];
    std::snprintf(text, sizeof text, "%02x", b);
    ours += text;
  }
  EXPECT_EQ(ours, hex);
  data.size = uint32_t(record.size() - 1);
  EXPECT_EQ(f.GetInfo(reader.handle(), QVA_QID_VIDEO_CODEC_PRIVATE_DATA, &data, 0), QVA_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(f.GetInfo(reader.handle(), QVA_QID_VIDEO_CODEC_PRIVATE_DATA, &data, 1), QVA_ERR_INVALID_STREAM);
  EXPECT_EQ(f.GetInfo(reader.handle(), QVA_QID_LACEINFO, &data, 0), QVA_ERR_INVALID_QUERY_ID);

  // A rewind starts again with the first access unit and its time.
  ReadBlock first, again;
  ASSERT_EQ(reader.Next(first), 0);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(reader.Next(again), 0);
  int64_t time = 0;
  ASSERT_EQ(reader.Seek(&time), 0);
  ASSERT_EQ(reader.Next(again), 0);
  EXPECT_EQ(again.data, first.data);
  EXPECT_EQ(again.time, first.time);
  // A block too small for the access unit takes nothing from the stream.
  ReadBlock small;
  EXPECT_EQ(reader.Next(small, 16), QVA_ERR_BLOCK_BUFFER_TOO_SMALL);
  ReadBlock second;
  ASSERT_EQ(reader.Next(second), 0);
  EXPECT_GT(second.data.size(), 16u);
}

// Before any parameter set has been read (a file of two bytes has none), the parameter-set queries answer
// that there are no bytes, and copy none.
TEST(AvcRead, ParameterSetQueriesBeforeAnySetCopyNothing) {
  TempDir dir;
  const std::string path = dir.Write("none.264", Bytes{0x00, 0x00});
  const std::u16string name = Wide(path);
  const ModuleFunctionTable& f = *AvcReadModuleDescriptor()->functions;
  ModuleHandle handle = nullptr;
  ASSERT_EQ(f.OpenContainer(&handle, name.c_str(), nullptr), 0);
  for (auto [size_qid, data_qid] :
       {std::pair{QVA_QID_SPS_SIZE, QVA_QID_SPS_DATA}, {QVA_QID_PPS_SIZE, QVA_QID_PPS_DATA}}) {
    QueryValue size{};
    ASSERT_EQ(f.GetInfo(handle, size_qid, &size, 0), 0);
    EXPECT_EQ(size.data.u32, 0u);
    uint8_t buffer[4] = {7, 7, 7, 7};
    QueryValue data{.size = sizeof buffer, .data = {.pointer = buffer}};
    EXPECT_EQ(f.GetInfo(handle, data_qid, &data, 0), 0);
    EXPECT_EQ(buffer[0], 7);
  }
  EXPECT_EQ(f.CloseContainer(handle), 0);
}

TEST(AvcRead, ProbingByNameEnding) {
  const std::pair<const char16_t*, int32_t> names[] = {{u"a.H264", 100}, {u"a.264 ", 100}, {u"a.AVC", 100},
                                                       {u"a.h26", 0},    {u"a.2640", 0},   {u".264", 0}};
  for (auto [name, expected] : names) {
    int32_t score = -1;
    EXPECT_EQ(AvcReadModuleDescriptor()->functions->ProbeContainer(&score, name, nullptr), 0);
    EXPECT_EQ(score, expected);
  }
}

TEST(AvcRead, DamagedFilesEndInAnErrorCode) {
  TempDir dir;
  const Bytes file = ReadFile(Ffmpeg(kCases[0].name, kCases[0].arguments + " -f h264"));
  std::vector<Bytes> variants;
  for (size_t cut : {size_t{0}, size_t{5}, size_t{40}, file.size() / 3})
    variants.emplace_back(file.begin(), file.begin() + cut);
  for (uint32_t seed = 1; seed <= 8; ++seed) variants.push_back(Damaged(file, 30, seed));
  for (const Bytes& variant : variants) {
    const std::string path = dir.Write("v.264", variant);
    ModuleReader reader(AvcReadModuleDescriptor(), path, BlockType::kVideo);
    if (reader.title_result != 0) continue;
    int32_t end = 0;
    reader.All(&end, 5000);
    EXPECT_NE(end, 0);
  }
}

// memory_management_control_operation 5 restarts the order count (H.264 8.2.1): the sixth picture in decode order
// is shown sixth, at 0.20 s, and the pictures after it follow it. Parameter sets after the last picture join no
// block: the blocks are the pictures that ffmpeg decodes.
TEST(AvcRead, PicturesAfterAnOrderResetAndTrailingParameterSets) {
  TempDir dir;
  Bytes stream = BuiltH264(Mmco5Group());
  Append(stream, BuiltH264ParameterSets());
  const std::string path = dir.Write("mmco5.264", stream);
  const std::vector<ProbeRow> frames = Probe(path, "frame=pkt_pos");
  ModuleReader reader(AvcReadModuleDescriptor(), path, BlockType::kVideo);
  ASSERT_EQ(reader.title_result, 0);
  int32_t end = 0;
  const std::vector<ReadBlock> blocks = reader.All(&end);
  EXPECT_EQ(end, QVA_ERR_END_OF_STREAM);
  ASSERT_EQ(blocks.size(), frames.size());
  const int64_t shown_at[] = {0, 2, 1, 4, 3, 5, 7, 6, 9, 8, 10};
  ASSERT_EQ(blocks.size(), std::size(shown_at));
  for (size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(blocks[i].time, shown_at[i] * 400'000) << i;
    EXPECT_EQ(blocks[i].duration, 400'000) << i;
  }
  // The last block holds the last picture's slice and nothing after it.
  const Bytes alone = BuiltH264({Mmco5Group().back()});
  const size_t slice_at = 6 + BuiltH264ParameterSets().size();  // behind the delimiter and the parameter sets
  EXPECT_EQ(AnnexB({blocks.back()}), Bytes(alone.begin() + slice_at, alone.end()));
}

// The three colour planes of a picture each start at macroblock 0 (H.264 7.4.3): one block per picture.
TEST(AvcRead, ColourPlanesAreOneBlock) {
  TempDir dir;
  std::vector<BuiltH264Picture> pictures = {{'I', true, 0, 0}};
  for (uint32_t k = 1; k < 5; ++k) pictures.push_back({'P', true, k, 2 * k});
  const std::string path = dir.Write("planes.264", BuiltH264(pictures, {.separate_colour_planes = true}));
  ModuleReader reader(AvcReadModuleDescriptor(), path, BlockType::kVideo);
  ASSERT_EQ(reader.title_result, 0);
  const std::vector<ReadBlock> blocks = reader.All();
  ASSERT_EQ(blocks.size(), pictures.size());
  for (size_t k = 0; k < blocks.size(); ++k) {
    EXPECT_EQ(blocks[k].time, static_cast<int64_t>(k) * 400'000) << k;
    size_t slices = 0;
    for (size_t at = 0; at + 4 < blocks[k].data.size(); at += 4 + LoadBe<uint32_t>(&blocks[k].data[at]))
      slices += (blocks[k].data[at + 4] & 0x1F) <= 5;
    EXPECT_EQ(slices, 3u) << k;
  }
}

}  // namespace
}  // namespace qva::test
