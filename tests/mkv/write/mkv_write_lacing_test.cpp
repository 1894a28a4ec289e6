// Laced MP3, AC-3 and AAC come back frame for frame and byte for byte, with times that do not drift.
#include <gtest/gtest.h>

#include "container/query_ids.h"
#include "container/result_codes.h"
#include "mkv/write/audio_lacing.h"
#include "tests/mkv/write/mkv_write_harness.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"
#include "tests/support/tools.h"

namespace qva::test {
namespace {

struct LaceCase {
  const char* name;
  std::string source;
  uint16_t tag;
  uint32_t rate;
  uint32_t mode;  // 1 to 3; 4 also checks that blocks keep their size; 0 writes every block by itself
  const char* extension;
};

TEST(MkvWriteLacing, LacedFramesComeBackByteForByteWithoutDrift) {
  const LaceCase cases[] = {
      {"mp3", Ffmpeg("lace.mp3", TestTone(30, 44100) + "-c:a libmp3lame -b:a 128k -write_xing 0"), 0x55, 44100, 3,
       "mp3"},
      {"ac3", Ffmpeg("lace48.ac3", TestTone(30, 48000) + "-c:a ac3 -b:a 192k"), 0x2000, 48000, 1, "ac3"},
      // At 44.1 kHz AC-3 frames alternate between two sizes.
      {"ac3_44", Ffmpeg("lace44.ac3", TestTone(30, 44100) + "-c:a ac3 -b:a 192k"), 0x2000, 44100, 2, "ac3"},
      {"aac", Ffmpeg("lace.m4a", TestTone(30, 48000) + "-c:a aac -b:a 96k"), 0xFF, 48000, 3, "aac"},
      {"ac3_checked", Ffmpeg("lace48.ac3", TestTone(30, 48000) + "-c:a ac3 -b:a 192k"), 0x2000, 48000, 4, "ac3"},
      {"ac3_unlaced", Ffmpeg("lace48.ac3", TestTone(30, 48000) + "-c:a ac3 -b:a 192k"), 0x2000, 48000, 0, "ac3"},
  };
  TempDir dir;
  for (const LaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.Path(std::string(c.name) + ".mkv");
    const std::vector<SourcePacket> packets = SourcePackets(c.source);
    const Bytes config = c.tag == 0xFF ? SourceExtradata(c.source, "a:0") : Bytes{};
    MkvWriteSession session;
    ASSERT_EQ(session.Create(out), 0);
    ASSERT_EQ(session.SetFlag(QVA_QID_MKV_SET_WRITE_HIERARCHICAL_INDEX, 0), 0);
    ASSERT_EQ(session.AddTitle(), 0);
    const AudioStreamFormat format = AudioFormat(c.tag, c.rate, 2, config);
    ASSERT_EQ(session.AddStream(BlockType::kAudio, &format), 0);
    uint8_t lace[8] = {};
    StoreLe<uint32_t>(lace, c.mode);
    lace[4] = 8;
    ASSERT_EQ(session.SetBytes(QVA_QID_LACEINFO, lace), 0);
    for (const SourcePacket& packet : packets) ASSERT_EQ(session.Write(BlockType::kAudio, 0, packet), 0);
    ASSERT_EQ(session.Finish(), 0);
    ASSERT_EQ(session.Close(), 0);

    EXPECT_EQ(JsonQuery("mkvmerge -J '" + out + "'", "d['tracks'][0]['properties'].get('codec_id')"),
              c.tag == 0xFF   ? "A_AAC"
              : c.tag == 0x55 ? "A_MPEG/L3"
                              : "A_AC3");
    const std::vector<Packet> original = ProbePackets(c.source);
    const std::vector<Packet> written = ProbePackets(out);
    ASSERT_EQ(written.size(), original.size());
    for (size_t i = 0; i < written.size(); ++i) ASSERT_EQ(written[i].crc, original[i].crc) << "frame " << i;
    // Every Block holds a lace of eight frames but the last; without lacing each holds one.
    const std::string info = Shell("mkvinfo -a '" + out + "'");
    size_t laced = 0;
    for (size_t at = 0; (at = info.find("Frame with size", at)) != std::string::npos; ++at) ++laced;
    EXPECT_EQ(laced, packets.size());
    EXPECT_EQ(info.find("Block: track number 1, 8 frame(s)") != std::string::npos, c.mode != 0);
    EXPECT_EQ(info.find("Block: track number 1, 1 frame(s)") != std::string::npos, c.mode == 0);
    // Every lace starts where the samples before it say, up to 30 s in: no drift from rounding frame durations.
    // (ffmpeg shows the AAC source's negative first time a millisecond late, so the first lace is left out.)
    const double frame_seconds = double(c.tag == 0xFF ? 1024 : c.tag == 0x55 ? 1152 : 1536) / c.rate;
    for (size_t i = 8; i < written.size(); i += 8) {
      ASSERT_TRUE(written[i].pts && original[0].pts);
      EXPECT_NEAR(*written[i].pts, *original[0].pts + double(i) * frame_seconds, 0.001) << "frame " << i;
    }
    if (c.tag != 0xFF) {
      const std::string track = dir.Path(std::string(c.name) + "." + c.extension);
      Shell("mkvextract '" + out + "' tracks 0:'" + track + "'");
      Bytes frames;
      for (const SourcePacket& packet : packets) Append(frames, packet.data);
      EXPECT_EQ(ReadFile(track), frames);
    }
  }
}

TEST(MkvLacing, LaceSizesAreCodedTheShortestWay) {
  using mkv::LacingKind;
  const std::vector<uint32_t> xiph_sizes = {300, 255, 100};
  EXPECT_EQ(mkv::MkvLace_XiphHeaderSize(xiph_sizes), 4u);
  EXPECT_EQ(mkv::MkvLace_EbmlHeaderBound(xiph_sizes), 16u);
  EXPECT_EQ(mkv::MkvLace_ChooseLacing(std::vector<uint32_t>{1536, 1536, 1536, 1536}), LacingKind::kFixed);
  EXPECT_EQ(mkv::MkvLace_ChooseLacing(std::vector<uint32_t>{417, 418, 417, 418}), LacingKind::kEbml);
  Bytes header;
  mkv::MkvLace_WriteHeader(header, LacingKind::kXiph, std::vector<uint32_t>{255, 510, 7});
  EXPECT_EQ(header, (Bytes{2, 255, 0, 255, 255, 0}));
}

TEST(MkvLacing, FramesAreCheckedAgainstTheirBlock) {
  std::vector<mkv::AudioFrame> frames;
  // An MPEG-1 layer III header at 128 kbit/s, 44.1 kHz: 417 bytes, of which only 100 are there.
  Bytes truncated(100);
  truncated[0] = 0xFF;
  truncated[1] = 0xFB;
  truncated[2] = 0x90;
  EXPECT_EQ(mkv::SplitAudioFrames(0x55, 0, truncated, &frames), -1);
  Bytes two(834, 0);
  two[0] = 0xFF, two[1] = 0xFB, two[2] = 0x90;
  two[417] = 0xFF, two[418] = 0xFB, two[419] = 0x90;
  ASSERT_EQ(mkv::SplitAudioFrames(0x55, 0, two, &frames), 0);
  EXPECT_EQ(frames.size(), 2u);
  EXPECT_EQ(mkv::SplitAudioFrames(0x2001, 0, two, &frames), static_cast<int32_t>(0xC000003E));
  EXPECT_EQ(mkv::SplitAudioFrames(0xFF, 48000, {}, &frames), -1);
  mkv::LaceQueue queue(1, 0, 0x55, 0);
  EXPECT_EQ(queue.Fill(two, 0), -2);

  // Mode 4 takes blocks within a byte of the first one's size: 417 bytes, then 418 (padded), not 522 (160 kbit/s).
  Bytes padded = two;
  padded.resize(418);
  padded[2] = 0x92;
  Bytes wider(522);
  wider[0] = 0xFF, wider[1] = 0xFB, wider[2] = 0xA0;
  mkv::LaceQueue checked(4, 8, 0x55, 0);
  EXPECT_EQ(checked.Fill(ByteView(two).first(417), 0), 0);
  EXPECT_EQ(checked.Fill(padded, 261'224), 0);
  EXPECT_EQ(checked.Fill(wider, 522'449), -1);
  mkv::LaceQueue unchecked(3, 8, 0x55, 0);
  EXPECT_EQ(unchecked.Fill(ByteView(two).first(417), 0), 0);
  EXPECT_EQ(unchecked.Fill(wider, 261'224), 0);
}

// DTS and E-AC-3 cannot be laced: their blocks are refused with the code that says so, not a bare failure.
TEST(MkvWriteLacing, FormatsThatCannotBeLacedAreRefusedWithTheirCode) {
  TempDir dir;
  for (uint16_t tag : {uint16_t{0x2001}, uint16_t{0x27}}) {
    MkvWriteSession session;
    ASSERT_EQ(session.Create(dir.Path("refused.mkv")), 0);
    ASSERT_EQ(session.AddTitle(), 0);
    const AudioStreamFormat format = AudioFormat(tag, 48000, 2);
    ASSERT_EQ(session.AddStream(BlockType::kAudio, &format), 0);
    uint8_t lace[5] = {1, 0, 0, 0, 4};
    ASSERT_EQ(session.SetBytes(QVA_QID_LACEINFO, lace), 0);
    EXPECT_EQ(session.Write(BlockType::kAudio, 0, {.duration = 320'000, .data = Noise(1024)}),
              int32_t(QVA_ERR_LACING_AUD_TYPE_INVALID))
        << tag;
  }
}

}  // namespace
}  // namespace qva::test
