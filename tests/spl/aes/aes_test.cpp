// MPEG audio frames found by the pipeline and the detector, judged by ffprobe's packets.
#include <string>

#include <gtest/gtest.h>

#include "spl/aes/aes_detector.h"
#include "spl/aes/aes_pipeline.h"
#include "tests/spl/frame_recorder.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"

namespace {

using namespace qva;
using namespace qva::test;
using SPL_AES::AESHdr;

const DescribeEvent kDescribe = Summarise<AESHdr>([](const AESHdr& header) {
  return std::to_string(header.sampleRate) + "/" + std::to_string(header.frameSize) + "/" +
         std::to_string(header.mode == 3 ? 1 : 2);
});

struct Sample {
  const char* name;
  std::string arguments;
};

class MpegAudioSample : public testing::TestWithParam<Sample> {
 protected:
  std::string Path() const { return Ffmpeg(GetParam().name, GetParam().arguments); }
};

TEST_P(MpegAudioSample, FramesAgreeWithFfprobe) {
  const std::string path = Path();
  const Bytes data = ReadFile(path);
  SPL_AES::AESStreamDescriptor detector;
  ASSERT_TRUE(detector.Detect(data.data(), static_cast<uint32_t>(data.size()), true));

  const std::vector<FrameEvent> events = RunPipeline<SPL_AES::AESProcessor>(data, kDescribe);
  const std::vector<Packet> packets = ProbePackets(path);
  const ProbeRow stream = Probe(path, "stream=sample_rate,channels").at(0);
  // ffprobe leaves out the Xing or Info frame, which holds no audio.
  std::vector<FrameEvent> audio;
  for (const FrameEvent& event : events) {
    if (event.position >= detector.firstAudioFrame) audio.push_back(event);
  }
  ASSERT_NO_FATAL_FAILURE(ExpectFramesAsProbed(audio, packets, stream));
  EXPECT_EQ(detector.referenceHeader.sampleRate, std::stoul(stream.at("sample_rate")));
  EXPECT_EQ(detector.firstAudioFrame, packets.front().position);
}

TEST_P(MpegAudioSample, PiecesGiveTheSameEvents) {
  const Bytes data = ReadFile(Path());
  ExpectSameEventsInPieces<SPL_AES::AESProcessor>(data, kDescribe);
  ExpectSurvivesDamage<SPL_AES::AESProcessor>(data, kDescribe);
}

TEST_P(MpegAudioSample, DetectedAtTheEndOfTheInputToo) {
  const Bytes data = ReadFile(Path());
  SPL_AES::AESStreamDescriptor detector;
  EXPECT_TRUE(detector.Detect(data.data(), static_cast<uint32_t>(data.size()), false));
  // Once the bytes are all there, a cut at any length still detects.
  detector.Rewind();
  EXPECT_TRUE(detector.Detect(data.data(), static_cast<uint32_t>(data.size() * 2 / 3), false));
}

INSTANTIATE_TEST_SUITE_P(Encoders, MpegAudioSample,
                         testing::Values(Sample{"default.mp3", TestTone(2) + "-c:a libmp3lame"},
                                         Sample{"vbr.mp3", TestTone(2) + "-c:a libmp3lame -q:a 4"},
                                         Sample{"utf16-tag.mp3",
                                                TestTone(2) + "-c:a libmp3lame -id3v2_version 3 -metadata title=Grüße"
                                                              " -metadata artist=Ærøskøbing"},
                                         Sample{"low-rate.mp3", TestTone(2, 22050) + "-c:a libmp3lame -b:a 64k"},
                                         Sample{"layer2.mp2", TestTone(2) + "-c:a mp2 -b:a 192k"}),
                         [](const testing::TestParamInfo<Sample>& sample) { return TestName(sample.param.name); });

// ISO/IEC 11172-3 and 13818-3: sizes and durations of one frame.
TEST(AESHdr, SizesAndDurationsFollowTheStandard) {
  struct Case {
    uint8_t b1, b2, b3;
    uint32_t size, duration;
  } const cases[] = {
      {0xFB, 0x90, 0x00, 417, 261224},  // MPEG-1 Layer III 128 kbit/s 44100 Hz
      {0xFB, 0x92, 0x00, 418, 261224},  // with padding
      {0xF3, 0x80, 0x00, 208, 261224},  // MPEG-2 Layer III 64 kbit/s 22050 Hz
      {0xF5, 0x84, 0x00, 384, 480000},  // MPEG-2 Layer II 64 kbit/s 24000 Hz
      {0xFF, 0xE8, 0x00, 672, 120000},  // MPEG-1 Layer I 448 kbit/s 32000 Hz
  };
  for (const Case& c : cases) {
    const uint8_t bytes[] = {0xFF, c.b1, c.b2, c.b3};
    AESHdr header;
    ASSERT_TRUE(header.Parse(bytes, 4)) << int{c.b1};
    EXPECT_EQ(header.frameSize, c.size);
    EXPECT_EQ(header.frameDuration, c.duration);
  }
}

// MPEG-1 Layer III frames of 417 bytes (128 kbit/s, 44100 Hz); `home` sets original_home.
Bytes Frames(int count, bool home = false) {
  Bytes frame = {0xFF, 0xFB, 0x90, static_cast<uint8_t>(home ? 0x04 : 0x00)};
  frame.resize(417, 0x55);
  Bytes frames;
  for (int i = 0; i < count; ++i) Append(frames, frame);
  return frames;
}

TEST(AESStreamDescriptor, RunsRestartsAndTheEndOfInput) {
  SPL_AES::AESStreamDescriptor detector;
  // A first frame that differs (as an encoder's Info frame does) starts the run again at the next frame.
  Bytes stream = Frames(1, true);
  Append(stream, Frames(7));
  ASSERT_TRUE(detector.Detect(stream.data(), static_cast<uint32_t>(stream.size()), true));
  EXPECT_EQ(detector.chainStart, 0u);
  EXPECT_EQ(detector.referenceHeader.original_home, 0);
  // Too few frames wait for more, unless the input has ended.
  const Bytes three = Frames(3);
  EXPECT_FALSE(detector.Detect(three.data(), static_cast<uint32_t>(three.size()) - 100, true));
  EXPECT_TRUE(detector.Detect(three.data(), static_cast<uint32_t>(three.size()) - 100, false));
  // Junk before the frames and a frame cut in the middle of a run: the search goes on from the next sync.
  Bytes broken = Noise(999, 3);
  Append(broken, ByteView(Frames(2)).first(600));
  const size_t run = broken.size();
  Append(broken, Frames(8));
  detector.Rewind();
  ASSERT_TRUE(detector.Detect(broken.data(), static_cast<uint32_t>(broken.size()), true));
  EXPECT_EQ(detector.chainStart, run);
  // A change of layer between frames starts the count again: the Layer II frames decide, and the reference is
  // theirs, while the run still begins with the first frame.
  Bytes layers = Frames(3);
  Bytes layer2 = {0xFF, 0xFD, 0x90, 0x00};  // Layer II, 160 kbit/s, 44100 Hz: 522 bytes
  layer2.resize(522, 0x55);
  for (int i = 0; i < 7; ++i) Append(layers, layer2);
  detector.Rewind();
  ASSERT_TRUE(detector.Detect(layers.data(), static_cast<uint32_t>(layers.size()), true));
  EXPECT_EQ(detector.referenceHeader.layer, AESHdr::kLayer2);
  EXPECT_EQ(detector.chainStart, 0u);
  const ByteView six_more = ByteView(layers).first(3 * 417 + 6 * 522);
  EXPECT_FALSE(detector.Detect(six_more.data(), static_cast<uint32_t>(six_more.size()), true));
}

TEST(AESHdr, RefusesReservedAndFreeFormatHeaders) {
  const uint8_t reserved_version[] = {0xFF, 0xEB, 0x90, 0x00};
  const uint8_t reserved_layer[] = {0xFF, 0xF9, 0x90, 0x00};
  const uint8_t reserved_rate[] = {0xFF, 0xFB, 0x9C, 0x00};
  const uint8_t free_format[] = {0xFF, 0xFB, 0x00, 0x00};
  const uint8_t bad_index[] = {0xFF, 0xFB, 0xF0, 0x00};
  for (const uint8_t* bytes : {reserved_version, reserved_layer, reserved_rate, free_format, bad_index}) {
    AESHdr header;
    EXPECT_FALSE(header.Parse(bytes, 4));
    EXPECT_FALSE(header.IsIncomplete());
  }
  AESHdr header;
  EXPECT_FALSE(header.Parse(reserved_rate, 3));
  EXPECT_TRUE(header.IsIncomplete());
}

}  // namespace
