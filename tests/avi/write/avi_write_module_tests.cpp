// The AVI 1.0 and AVI 2.0 write modules, driven through their function tables and judged by ffprobe, ffmpeg and a
// walk of the written RIFF tree.
#include <cmath>

#include <gtest/gtest.h>

#include "avi/write/avi_write_modules.h"
#include "container/query_ids.h"
#include "tests/avi/write/avi_write_harness.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"
#include "tests/support/tools.h"

namespace qva::test {
namespace {

// Encodes short test pictures and tones with ffmpeg, splits them into frames, turns these into
// blocks merged by frame duration, and feeds them to a module through ModuleDriver. Each test body
// runs once per module descriptor, with avi2() selecting the checks that differ. The calls follow
// a fixed order: create the output, apply settings, add a title, add its streams, write the
// blocks, finish the title, close. Only then is the output read back, and its packets, names,
// indexes and times are compared with the frames that went in.
constexpr double kVideoFrame = 1.0 / 25;
// An AC-3 frame holds 1536 samples, which is 32 ms at 48 kHz, so five audio blocks span the 160 ms
// of four pictures. The value holds for 48 kHz audio only.
constexpr double kAc3Frame = 1536.0 / 48000;

// Without B-frames the stored order is also the display order, and -g 12 gives a mix of key and
// other pictures. The raw m4v format adds no container bytes, so the joined frames can be compared
// with a stream copy.
std::string Mpeg4File() {
  return Ffmpeg("avi_write_mpeg4.m4v", TestPicture(4) + "-c:v mpeg4 -bf 0 -g 12 -q:v 6 -f m4v");
}
std::string Ac3File() { return Ffmpeg("avi_write_tone.ac3", TestTone(4) + "-c:a ac3 -b:a 192k -f ac3"); }

// The index counts within one kind, so the first video and the first audio stream both use 0. The
// frame order is kept.
std::vector<Block> StreamBlocks(const std::vector<Frame>& frames, BlockType kind, int32_t index) {
  std::vector<Block> blocks;
  for (const Frame& frame : frames) blocks.push_back({kind, index, frame.data, frame.key ? kBlockKeyFrame : 0u});
  return blocks;
}

Bytes Concatenated(const std::vector<Frame>& frames) {
  Bytes all;
  for (const Frame& frame : frames) Append(all, frame.data);
  return all;
}

// ffmpeg knows no "QV50"; the decoder is named before the input.
Bytes CopiedOut(const std::string& avi, const std::string& map, const std::string& format, const TempDir& dir) {
  // The name depends on the format alone, so a second call with the same format and directory
  // overwrites the first copy.
  const std::string out = dir.Path("copy." + format);
  // With -c copy nothing is encoded again, so the packets come out as the AVI file delivers them.
  Shell("ffmpeg -v error -y -c:v mpeg4 -i '" + avi + "' -map " + map + " -c copy -f " + format + " '" + out + "'");
  return ReadFile(out);
}

class AviWriters : public ::testing::TestWithParam<const ModuleDescriptor*> {
 protected:
  // Descriptors are compared by address, which relies on the descriptor function returning the
  // same pointer at every call.
  bool avi2() const { return GetParam() == Avi2WriteModuleDescriptor(); }
};

// Writes one title of MPEG-4 Part 2 video and AC-3 audio.
void WriteMpeg4Ac3(ModuleDriver& driver, const std::vector<Block>& blocks) {
  // A failing ASSERT leaves only this helper, and the calling test goes on. Video is added before
  // audio, which makes it stream 0 in the callers' checks.
  ASSERT_EQ(driver.AddTitle(), 0);
  ASSERT_EQ(driver.AddVideo(Mpeg4Video(176, 144)), 0);
  ASSERT_EQ(driver.AddAudio(Ac3Audio()), 0);
  ASSERT_EQ(driver.WriteAll(blocks), 0);
  ASSERT_EQ(driver.FinishTitle(), 0);
  ASSERT_EQ(driver.Close(), 0);
}

TEST_P(AviWriters, CopyReturnsTheInputBytesAndHostStreamMatchesFile) {
  const std::vector<Frame> video = Frames(Mpeg4File());
  const std::vector<Frame> audio = Frames(Ac3File());
  // Guards the comparisons below, which two empty streams would pass.
  ASSERT_GT(video.size(), 50u);
  ASSERT_GT(audio.size(), 50u);
  const std::vector<Block> blocks = Interleave(
      {StreamBlocks(video, BlockType::kVideo, 0), StreamBlocks(audio, BlockType::kAudio, 0)}, {kVideoFrame, kAc3Frame});
  TempDir dir;
  const std::string path = dir.Path("out.avi");
  {
    // The inner scope destroys the driver before the file is read back.
    ModuleDriver driver(GetParam());
    ASSERT_EQ(driver.CreateOnFile(path), 0);
    WriteMpeg4Ac3(driver, blocks);
  }
  EXPECT_EQ(CopiedOut(path, "0:v", "m4v", dir), Concatenated(video));
  EXPECT_EQ(CopiedOut(path, "0:a", "ac3", dir), Concatenated(audio));
  const std::vector<ProbeRow> streams = Probe(path, "stream=codec_type,codec_name");
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0].at("codec_type"), "video");
  EXPECT_EQ(streams[1].at("codec_name"), "ac3");
  EXPECT_EQ(DecodedFrames(path, "v:0", "-c:v mpeg4").size(), video.size());

  // The second run gets the same blocks through a host stream. For equal bytes, the output must
  // not depend on the run or the target, such as on a clock time or a path.
  HostOutput host;
  {
    ModuleDriver driver(GetParam());
    ASSERT_EQ(driver.CreateOnHost(host), 0);
    WriteMpeg4Ac3(driver, blocks);
  }
  EXPECT_EQ(host.bytes(), ReadFile(path));
  const IndexCheck check = CheckIndexes(host.bytes());
  // The message is evaluated only when the expectation fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(check.faults.empty()) << check.faults.front();
  // The sum serves both modules: AVI 1.0 lists its chunks in the idx1, while AVI 2.0 by default
  // uses index type 2, which has standard indexes and no idx1. Each block must be listed once.
  EXPECT_EQ(check.idx1_entries + check.odml_entries, blocks.size());
}

// Nothing checks the lengths here, so each text must fit its array in StreamNameProp.
StreamNameProp Name(std::u16string_view language, std::u16string_view second, std::u16string_view third) {
  StreamNameProp name;
  std::copy(language.begin(), language.end(), name.language);
  std::copy(second.begin(), second.end(), name.code2);
  std::copy(third.begin(), third.end(), name.code3);
  return name;
}

std::string ChunkText(const RiffNode& node, const Bytes& file) { return std::string(AsText(node.Data(file))); }

TEST_P(AviWriters, WritesSubtitlesNamesInStreamOrderInfoTextsAndProfile) {
  TempDir dir;
  const std::string path = dir.Path("named.avi");
  ModuleDriver driver(GetParam());
  ASSERT_EQ(driver.CreateOnFile(path), 0);
  // Both modules accept this text, but only AVI 2.0 writes it out; the end of the test expects no
  // INFO list from AVI 1.0.
  ASSERT_EQ(driver.SetText(QVA_QID_SET_TOOL_VERSION, u"Muxer 1.2.3"), 0);
  if (avi2()) {
    EXPECT_EQ(driver.SetText(QVA_QID_PROFILE_NAME, u"heron"), -1);  // names compare exactly
    ASSERT_EQ(driver.SetText(QVA_QID_PROFILE_NAME, u"Heron"), 0);
    // The setting is accepted, yet it does not decide the position for title blocks: the query
    // after WriteAll returns 2.
    ASSERT_EQ(driver.SetU32(QVA_QID_SET_INDEX_POS, 1), 0);
  }
  ASSERT_EQ(driver.AddTitle(), 0);
  // A name set before its stream is added is kept for it.
  ASSERT_EQ(driver.SetName(BlockType::kSubtitle, 0, Name(u"fre", u"", u"")), 0);
  // Audio first: the 'strl' lists follow the stream numbers, whatever the kinds.
  ASSERT_EQ(driver.AddAudio(Ac3Audio()), 0);
  ASSERT_EQ(driver.AddVideo(Mpeg4Video(176, 144)), 0);
  ASSERT_EQ(driver.AddSubtitle(BitmapSubtitles()), 0);
  ASSERT_EQ(driver.SetName(BlockType::kAudio, 0, Name(u"eng", u"abc", u"3")), 0);
  ASSERT_EQ(driver.SetName(BlockType::kVideo, 0, Name(u"eng", u"abc", u"main")), 0);
  EXPECT_EQ(driver.SetName(BlockType::kAudio, 7, Name(u"ger", u"", u"")), 0);  // for a stream not added
  // The limits belong to the kind, not to the streams added so far: audio takes 0 to 7, so 8 is
  // refused, and video takes only 0.
  EXPECT_EQ(driver.SetName(BlockType::kAudio, 8, Name(u"eng", u"", u"")), -1);
  EXPECT_EQ(driver.SetName(BlockType::kVideo, 1, Name(u"eng", u"", u"")), -1);

  const std::vector<Frame> video = Frames(Mpeg4File());
  const std::vector<Frame> audio = Frames(Ac3File());
  std::vector<Block> subtitles;
  // The sizes run from 301 to 305 bytes, so odd chunks, which RIFF pads to an even length, occur
  // beside even ones.
  for (int i = 0; i < 5; ++i) subtitles.push_back({BlockType::kSubtitle, 0, Noise(301 + i, i), kBlockKeyFrame});
  // The lists come in another order than the streams were added. Kind and index, not the place in
  // this call, lead a block to its stream.
  const std::vector<Block> blocks =
      Interleave({StreamBlocks(video, BlockType::kVideo, 0), StreamBlocks(audio, BlockType::kAudio, 0), subtitles},
                 {kVideoFrame, kAc3Frame, 0.7});
  ASSERT_EQ(driver.WriteAll(blocks), 0);
  // Once blocks have begun, the header is sized: later streams and names are refused.
  EXPECT_EQ(driver.AddAudio(Ac3Audio()), -1);
  EXPECT_EQ(driver.SetName(BlockType::kVideo, 0, Name(u"deu", u"", u"")), -1);
  if (avi2()) {
    // Type 4 is a usable value before a title is added; here it is refused because blocks have
    // begun.
    EXPECT_EQ(driver.SetU32(QVA_QID_SET_INDX_TYPE, 4), -1);
    // Title blocks always write their standard indexes after the data.
    QueryValue position{};
    ASSERT_EQ(driver.table().GetInfo(driver.handle(), QVA_QID_GET_INDEX_POS, &position, 0), 0);
    EXPECT_EQ(position.data.u32, 2u);
  }
  ASSERT_EQ(driver.FinishTitle(), 0);
  ASSERT_EQ(driver.Close(), 0);

  const Bytes file = ReadFile(path);
  const RiffTree tree = WalkRiff(file);
  ASSERT_TRUE(tree.ok);
  const RiffNode* hdrl = tree.riffs.at(0).Find("hdrl");
  ASSERT_NE(hdrl, nullptr);
  const std::vector<const RiffNode*> strls = hdrl->All("strl");
  ASSERT_EQ(strls.size(), 3u);
  // The third part is normalised: "3" is padded to "03", and "main" below is cut to "mai". Empty
  // parts vanish with their separators, which leaves just "fre" for the subtitles.
  EXPECT_EQ(ChunkText(*strls[0]->Find("strn"), file), "Audio - eng-abc;03");
  EXPECT_EQ(ChunkText(*strls[1]->Find("strn"), file), "Video - eng-abc;mai");
  EXPECT_EQ(ChunkText(*strls[2]->Find("strn"), file), "Subtitle - fre");
  // Offset 16 in a BITMAPINFOHEADER is the compression code, after the size, width, height, plane
  // count and bit count (4 + 4 + 4 + 2 + 2 bytes).
  EXPECT_EQ(CodeText(LoadLe<uint32_t>(strls[2]->Find("strf")->Data(file).data() + 16)), "QVSB");
  const IndexCheck check = CheckIndexes(file);
  EXPECT_TRUE(check.faults.empty()) << check.faults.front();

  // ffmpeg names the streams by their chunk ids: stream 0 is the audio.
  const std::vector<ProbeRow> streams = Probe(path, "stream=codec_type");
  ASSERT_EQ(streams.size(), 3u);
  EXPECT_EQ(streams[0].at("codec_type"), "audio");
  EXPECT_EQ(streams[1].at("codec_type"), "video");
  const size_t audio_packets = ProbePackets(path, "-select_streams a:0").size();
  EXPECT_EQ(audio_packets, audio.size());

  const RiffNode* info = tree.riffs.at(0).Find("INFO");
  if (!avi2()) {
    EXPECT_EQ(info, nullptr);
    return;
  }
  ASSERT_NE(info, nullptr);
  // INFO texts are stored with their terminating zero, unlike the stream names above. The explicit
  // length keeps that zero in the expected string: nine characters and the zero make 10.
  EXPECT_EQ(ChunkText(*info->Find("IQFV"), file), std::string("QVA 2.0.0\0", 10));
  EXPECT_EQ(ChunkText(*info->Find("ISFT"), file), std::string("Muxer 1.2.3\0", 12));
  EXPECT_EQ(ChunkText(*info->Find("IQPN"), file), std::string("Heron\0", 6));
  // ffprobe reports ISFT as "software" and the other two under their chunk ids, without the
  // terminating zero.
  const ProbeRow tags = Probe(path, "format_tags=software,IQFV,IQPN").at(0);
  EXPECT_EQ(tags.at("TAG:software"), "Muxer 1.2.3");
  EXPECT_EQ(tags.at("TAG:IQFV"), "QVA 2.0.0");
  EXPECT_EQ(tags.at("TAG:IQPN"), "Heron");
}

std::vector<Frame> AdtsPayloads(const std::string& path) {
  std::vector<Frame> frames = Frames(path);
  for (Frame& frame : frames) {
    // ISO/IEC 13818-7 6.2: a 7-byte header, 9 with a CRC.
    if (frame.data.size() > 9 && frame.data[0] == 0xFF && (frame.data[1] & 0xF0) == 0xF0) {
      // The lowest bit of the second byte is set when there is no CRC: 0xF1 gives 7 bytes, 0xF0
      // gives 9. The size test above ensures that some payload remains after the erase.
      const size_t header = (frame.data[1] & 1) ? 7 : 9;
      frame.data.erase(frame.data.begin(), frame.data.begin() + header);
    }
  }
  return frames;
}

TEST_P(AviWriters, VbrMp3AndSurroundAacDecodeWholeTimeRightAndSeek) {
  // Variable bit rate makes the frames differ in size, so a time worked out from a constant byte
  // rate would drift.
  const std::string mp3 = Ffmpeg("avi_write_vbr.mp3", TestTone(20, 44100) + "-c:a libmp3lame -q:a 1 -f mp3");
  const std::string aac =
      Ffmpeg("avi_write_51.aac",
             TestTone(20, 48000) + "-af 'pan=5.1|c0=c0|c1=c1|c2=c0|c3=c1|c4=c0|c5=c1' -c:a aac -b:a 320k -f adts");
  const std::vector<Frame> mp3_frames = Frames(mp3);
  const std::vector<Frame> aac_frames = AdtsPayloads(aac);
  // Twenty seconds make about 766 MP3 frames of 1152 samples and 938 AAC frames of 1024, so these
  // bounds catch a truncated encode.
  ASSERT_GT(mp3_frames.size(), 700u);
  ASSERT_GT(aac_frames.size(), 900u);
  const double mp3_frame = 1152.0 / 44100;
  const double aac_frame = 1024.0 / 48000;

  TempDir dir;
  const std::string path = dir.Path("audio.avi");
  {
    ModuleDriver driver(GetParam());
    ASSERT_EQ(driver.CreateOnFile(path), 0);
    ASSERT_EQ(driver.AddTitle(), 0);
    ASSERT_EQ(driver.AddAudio(Mp3Audio(44100)), 0);
    ASSERT_EQ(driver.AddAudio(AacAudio(48000, 6)), 0);
    // Both are frame-wise: the interleaver must hand them over whole.
    for (int index : {0, 1}) {
      QueryValue value{};
      ASSERT_EQ(driver.table().GetInfo(driver.handle(), QVA_QID_INTERLEAVE_AUD_INFO, &value, index), 0);
      const auto* info = static_cast<const InterleaveInfo*>(value.data.pointer);
      EXPECT_EQ(info->fixed, 1u);
      EXPECT_EQ(info->interval, 5000000);
      EXPECT_EQ(info->priority_group, 5u);
    }
    ASSERT_EQ(driver.WriteAll(Interleave(
                  {StreamBlocks(mp3_frames, BlockType::kAudio, 0), StreamBlocks(aac_frames, BlockType::kAudio, 1)},
                  {mp3_frame, aac_frame})),
              0);
    ASSERT_EQ(driver.FinishTitle(), 0);
    ASSERT_EQ(driver.Close(), 0);
  }
  // Both sides are decoded, so frames that a decoder drops or adds count alike. The AAC source has
  // a single stream, hence a:0 there against a:1 in the AVI file.
  EXPECT_EQ(DecodedFrames(path, "a:0").size(), DecodedFrames(mp3, "a:0").size());
  EXPECT_EQ(DecodedFrames(path, "a:1").size(), DecodedFrames(aac, "a:0").size());
  const std::vector<ProbeRow> streams = Probe(path, "stream=channels,duration");
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[1].at("channels"), "6");
  for (const auto& [stream, frames, frame] :
       {std::tuple{"a:0", mp3_frames.size(), mp3_frame}, std::tuple{"a:1", aac_frames.size(), aac_frame}}) {
    const std::vector<Packet> packets = ProbePackets(path, std::string("-select_streams ") + stream);
    ASSERT_EQ(packets.size(), frames);
    // The last packet must end at the frame count times the frame duration, within one frame, so
    // an error that builds up over the file shows here.
    EXPECT_NEAR(packets.back().pts.value() + packets.back().duration, frames * frame, frame) << stream;
  }
  // Seeking lands on the audio chunk of the asked time.
  for (const double target : {5.0, 12.5}) {
    // "%+#1" reads a single packet after the seek. It may come from either stream, so the
    // tolerance is the sum of both frame durations, about 47 ms.
    const std::vector<Packet> after = ProbePackets(path, "-read_intervals " + std::to_string(target) + "%+#1");
    ASSERT_FALSE(after.empty());
    EXPECT_NEAR(after.front().pts.value(), target, aac_frame + mp3_frame) << target;
  }
}

INSTANTIATE_TEST_SUITE_P(Modules, AviWriters,
                         ::testing::Values(Avi1WriteModuleDescriptor(), Avi2WriteModuleDescriptor()),
                         [](const auto& param) {
                           // Replaces the default numeric suffixes in the test names; googletest
                           // requires these names to be unique and alphanumeric.
                           return param.param == Avi1WriteModuleDescriptor() ? "Avi1" : "Avi2";
                         });

}  // namespace
}  // namespace qva::test
