// AAC frames in ADTS and LOAS/LATM found by the pipelines and the detector, judged by ffprobe's packets.
#include <string>

#include <gtest/gtest.h>

#include "spl/aac/aac_detector.h"
#include "spl/aac/aac_pipeline.h"
#include "tests/spl/frame_recorder.h"
#include "tests/support/bit_writer.h"
#include "tests/support/files.h"
#include "tests/support/latm_other_data.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"

namespace {

using namespace qva;
using namespace qva::test;
using SPL_AAC::AACHdr;
using SPL_AAC::LOASAudioSyncStreamHdr;

const DescribeEvent kAdts = Summarise<AACHdr>([](const AACHdr& header) {
  return std::to_string(header.sampleRate) + "/" + std::to_string(header.aac_frame_length) + "/" +
         std::to_string(header.channelCount);
});

const DescribeEvent kLoas = Summarise<LOASAudioSyncStreamHdr>([](const LOASAudioSyncStreamHdr& header) {
  const auto& config = header.streamMuxConfig.audioSpecificConfig.at(0);
  return std::to_string(config.samplingFrequency) + "/" + std::to_string(header.FrameSize()) + "/" +
         std::to_string(config.channelConfiguration);
});

// The events agree with ffprobe's packets on position and size, and with its stream on rate and channels
// (`channels` given where the frames leave the layout to a program_config_element).
void ExpectProbeAgrees(const std::string& path, const std::vector<FrameEvent>& events,
                       const std::string& channels = "") {
  ExpectFramesAsProbed(events, ProbePackets(path), Probe(path, "stream=sample_rate,channels").at(0), channels);
}

struct Sample {
  const char* name;
  std::string command;
  std::string channels;  // what the headers say, when ffprobe's count comes from elsewhere
};

class AdtsSample : public testing::TestWithParam<Sample> {};

TEST_P(AdtsSample, FramesAgreeWithFfprobe) {
  const std::string path = MakeMedia(GetParam().name, GetParam().command);
  const Bytes data = ReadFile(path);
  SPL_AAC::AACStreamDescriptor detector;
  ASSERT_TRUE(detector.Detect(data.data(), static_cast<uint32_t>(data.size()), true));
  EXPECT_EQ(detector.chainStart, 0u);
  ASSERT_GT(detector.GetProbeSize(), 7u);
  ExpectProbeAgrees(path, RunPipeline<SPL_AAC::AACProcessor>(data, kAdts), GetParam().channels);
  ExpectSameEventsInPieces<SPL_AAC::AACProcessor>(data, kAdts);
  ExpectSurvivesDamage<SPL_AAC::AACProcessor>(data, kAdts);
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, AdtsSample,
    testing::Values(Sample{"stereo.aac", "ffmpeg -v error" + TestTone(2) + "-c:a aac -f adts {out}"},
                    // Top rates exceed the 768 bytes per channel that guard the search.
                    Sample{"mono-top-rate.aac",
                           "ffmpeg -v error" + TestTone(2) + "-ac 1 -c:a aac -b:a 400k -f adts {out}"},
                    // 5.1 decoded from AC-3 has its side channels where no channel_configuration puts them: the
                    // frames say 0 and carry a program_config_element.
                    Sample{"from-ac3-5.1.aac",
                           "ffmpeg -v error" + TestTone(1) +
                               "-ac 6 -c:a ac3 -f ac3 - | ffmpeg -v error -f ac3 -i - -c:a aac -f adts {out}",
                           "0"}),
    [](const testing::TestParamInfo<Sample>& sample) { return TestName(sample.param.name); });

TEST(Loas, FramesAgreeWithFfprobe) {
  for (const int rate : {44100, 48000}) {
    const std::string path = Ffmpeg("tone" + std::to_string(rate) + ".latm", TestTone(2, rate) + "-c:a aac -f latm");
    const Bytes data = ReadFile(path);
    SPL_AAC::AACStreamDescriptor detector;
    ASSERT_TRUE(detector.DetectLOAS(data.data(), static_cast<uint32_t>(data.size()), true));
    EXPECT_EQ(detector.referenceHeader.sampleRate, static_cast<uint32_t>(rate));
    EXPECT_EQ(detector.referenceHeader.channelCount, 2);
    EXPECT_FALSE(detector.Detect(data.data(), static_cast<uint32_t>(data.size()), true));
    ExpectProbeAgrees(path, RunPipeline<SPL_AAC::LOASProcessor>(data, kLoas));
    ExpectSameEventsInPieces<SPL_AAC::LOASProcessor>(data, kLoas);
    ExpectSurvivesDamage<SPL_AAC::LOASProcessor>(data, kLoas);
  }
}

// otherDataLenTmp follows every otherDataLenEsc bit (ISO/IEC 14496-3 1.7.3): a configuration with other data leaves
// the fields after it, the CRC and each frame's payload length, where ffmpeg wrote them.
TEST(Loas, OtherDataLeavesThePayloadLengthsInPlace) {
  const LatmRewrite rewrite =
      WithLatmOtherData(ReadFile(Ffmpeg("tone48000.latm", TestTone(2, 48000) + "-c:a aac -f latm")));
  ASSERT_GT(rewrite.payload_lengths.size(), 20u);
  LOASAudioSyncStreamHdr header;  // one header for every frame, as the consumer keeps it
  size_t at = 0;
  for (const uint32_t length : rewrite.payload_lengths) {
    ASSERT_TRUE(header.Parse(rewrite.bytes.data() + at, static_cast<uint32_t>(rewrite.bytes.size() - at)));
    ASSERT_EQ(header.payloadLengthInfos.at(0).MuxSlotLengthBytes.at(0), length) << "frame at " << at;
    at += header.FrameSize();
  }
}

Bytes AdtsHeader(uint32_t length, uint32_t channels, uint32_t blocks = 0, uint32_t rate_index = 3) {
  BitWriter bits;
  bits.Bits(0xFFF, 12).Bits(0, 1).Bits(0, 2).Bits(1, 1).Bits(1, 2).Bits(rate_index, 4).Bits(0, 1).Bits(channels, 3);
  bits.Bits(0, 4).Bits(length, 13).Bits(0x7FF, 11).Bits(blocks, 2);
  return bits.bytes();
}

TEST(AACHdr, LengthRulesAndDurations) {
  AACHdr header;
  // A frame cannot be shorter than its header; the search limit adds the header to 768 bytes per channel.
  EXPECT_FALSE(header.Parse(AdtsHeader(6, 2).data(), 7));
  EXPECT_TRUE(header.Parse(AdtsHeader(7, 2).data(), 7));
  EXPECT_TRUE(header.Parse(AdtsHeader(1543, 2).data(), 7));
  EXPECT_FALSE(header.Parse(AdtsHeader(1544, 2).data(), 7));
  EXPECT_TRUE(header.Parse(AdtsHeader(1544, 2).data(), 7, true));
  EXPECT_TRUE(header.Parse(AdtsHeader(8000, 0).data(), 7));
  EXPECT_EQ(header.channelCount, 0);
  ASSERT_TRUE(header.Parse(AdtsHeader(100, 7).data(), 7));
  EXPECT_EQ(header.channelCount, 8);
  ASSERT_TRUE(header.Parse(AdtsHeader(100, 2, 0).data(), 7));
  EXPECT_EQ(header.frameDuration, 213333);
  ASSERT_TRUE(header.Parse(AdtsHeader(100, 2, 3).data(), 7));
  EXPECT_EQ(header.frameDuration, 853332);
  for (const uint32_t index : {12u, 15u}) EXPECT_FALSE(header.Parse(AdtsHeader(100, 2, 0, index).data(), 7));
  // Bytes that could still begin a header wait for more.
  EXPECT_FALSE(header.Parse(AdtsHeader(100, 2).data(), 6));
  EXPECT_TRUE(header.IsIncomplete());
  const uint8_t lone_sync[] = {0xFF};
  EXPECT_FALSE(header.Parse(lone_sync, 1));
  EXPECT_TRUE(header.IsIncomplete());
}

TEST(AACStreamDescriptor, SeesThroughAStrayByteAndAnId3Tag) {
  Bytes stream = {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 3, 'x', 'y', 'z'};
  const size_t tag_end = stream.size();
  stream.push_back(0x42);  // a stray byte before the first frame
  Bytes frame = AdtsHeader(64, 2);
  frame.resize(64, 0x11);
  for (int i = 0; i < 8; ++i) Append(stream, frame);
  SPL_AAC::AACStreamDescriptor detector;
  EXPECT_TRUE(detector.Detect(stream.data(), static_cast<uint32_t>(stream.size()), true));
  EXPECT_EQ(detector.chainStart, tag_end + 1);
  EXPECT_TRUE(detector.Detect(stream.data(), static_cast<uint32_t>(stream.size()), false));
  // Noise holds no run of frames.
  const Bytes noise = Noise(1 << 16);
  EXPECT_FALSE(detector.Detect(noise.data(), static_cast<uint32_t>(noise.size()), true));
  EXPECT_FALSE(detector.Detect(noise.data(), static_cast<uint32_t>(noise.size()), false));
}

}  // namespace
