// DTS core frames and DTS-HD frames found by the pipelines and the detectors, judged by ffprobe's packets and by
// frames built to ETSI TS 102 114.
#include <string>

#include <gtest/gtest.h>

#include "spl/dts/dts_detector.h"
#include "spl/dts/dts_pipeline.h"
#include "tests/spl/dts/dts_fixtures.h"
#include "tests/spl/frame_recorder.h"
#include "tests/support/bit_writer.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"

namespace {

using namespace qva;
using namespace qva::test;
using SPL_DTS::DTSHDFrame;
using SPL_DTS::DTSHdr;

const DescribeEvent kCore = Summarise<DTSHdr>([](const DTSHdr& header) {
  return std::to_string(header.sampleRate) + "/" + std::to_string(header.GetFrameSize()) + "/" +
         std::to_string(header.GetChannels() + (header.LFF == 1 || header.LFF == 2 ? 1 : 0));
});

const DescribeEvent kFrame = Summarise<DTSHDFrame>([](const DTSHDFrame& frame) {
  return std::to_string(frame.GetSampleRate()) + "/" + std::to_string(frame.GetFrameSize()) + "/" +
         std::to_string(frame.GetFrameDuration());
});

TEST(Dts, FramesOfTheEncoderAgreeWithFfprobe) {
  for (const int rate : {44100, 48000}) {
    const std::string path =
        Ffmpeg("tone" + std::to_string(rate) + ".dts", TestTone(2, rate) + "-ac 6 -c:a dca -strict experimental");
    const Bytes data = ReadFile(path);
    SPL_DTS::DTSStreamDescriptor detector;
    ASSERT_TRUE(detector.Detect(data.data(), static_cast<uint32_t>(data.size()), true)) << rate;
    SPL_DTS::DTSHDStreamDescriptor hd;
    EXPECT_TRUE(hd.Detect(data.data(), static_cast<uint32_t>(data.size()), true));  // a core-only stream

    const std::vector<FrameEvent> events = RunPipeline<SPL_DTS::DTSProcessor>(data, kCore);
    const std::vector<Packet> packets = ProbePackets(path);
    const ProbeRow stream = Probe(path, "stream=sample_rate,channels").at(0);
    ASSERT_NO_FATAL_FAILURE(ExpectFramesAsProbed(events, packets, stream));
    // The frames' own byte rate, not the nominal rate of the RATE code. ffmpeg's frames hold 16 blocks of 32
    // samples (NBLKS 15, ETSI TS 102 114 5.3.1), which ffprobe's packet duration shows.
    constexpr uint32_t kSamplesPerFrame = 16 * 32;
    EXPECT_NEAR(packets[0].duration, double(kSamplesPerFrame) / rate, 1e-4);
    EXPECT_EQ(detector.referenceHeader.GetByteRate(), packets[0].size * static_cast<uint32_t>(rate) / kSamplesPerFrame);
    ExpectSameEventsInPieces<SPL_DTS::DTSProcessor>(data, kCore);
    ExpectSurvivesDamage<SPL_DTS::DTSProcessor>(data, kCore);
    ExpectSameEventsInPieces<SPL_DTS::DTSHDProcessor>(data, kFrame);
  }
}

TEST(DtsHd, CoreAndSubstreamMakeOneFrame) {
  // The core of 2013 bytes is padded to a 4-byte boundary before its substream.
  Bytes unit = CoreFrame(2013);
  unit.resize(2016, 0);
  Append(unit, Substream(0, 3000, true));
  Bytes stream;
  for (int i = 0; i < 6; ++i) Append(stream, unit);

  SPL_DTS::DTSStreamDescriptor core_only;
  EXPECT_FALSE(core_only.Detect(stream.data(), static_cast<uint32_t>(stream.size()), true));
  SPL_DTS::DTSHDStreamDescriptor detector;
  ASSERT_TRUE(detector.Detect(stream.data(), static_cast<uint32_t>(stream.size()), true));
  EXPECT_EQ(detector.referenceHeader.GetFrameSize(), 5016u);
  EXPECT_EQ(detector.referenceHeader.substreams[0].assetDescriptors[0].nuTotalNumChs, 8);
  EXPECT_EQ(detector.referenceHeader.substreams[0].assetDescriptors[0].nuBitResolution, 24);

  const std::vector<FrameEvent> events = RunPipeline<SPL_DTS::DTSHDProcessor>(stream, kFrame);
  ASSERT_EQ(events.size(), 6u);
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].position, static_cast<int64_t>(i * 5016));
    EXPECT_EQ(events[i].summary, "48000/5016/106667");
  }
  ExpectSameEventsInPieces<SPL_DTS::DTSHDProcessor>(stream, kFrame);
  ExpectSurvivesDamage<SPL_DTS::DTSHDProcessor>(stream, kFrame);

  // Cut 100 bytes before the end of the substream, the frame waits for the rest.
  DTSHDFrame frame;
  EXPECT_FALSE(frame.Parse(unit.data(), 4916, nullptr, false));
  EXPECT_TRUE(frame.IsIncomplete());
}

TEST(DtsHd, SubstreamsWithoutCoreKeepTheirStaticFields) {
  // The first substream gives the static fields; the later ones leave them out.
  Bytes stream = Substream(0, 1000, true, 3);
  for (int i = 0; i < 5; ++i) Append(stream, Substream(0, 1000, false));
  stream.insert(stream.end(), 3, 0);  // padding after the last frame ends it

  SPL_DTS::DTSHDStreamDescriptor detector;
  ASSERT_TRUE(detector.Detect(stream.data(), static_cast<uint32_t>(stream.size()), true));
  const std::vector<FrameEvent> events = RunPipeline<SPL_DTS::DTSHDProcessor>(stream, kFrame);
  ASSERT_EQ(events.size(), 6u);
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].position, static_cast<int64_t>(i * 1000));
    EXPECT_EQ(events[i].summary, "48000/1000/426667");  // 4 x 512 samples
  }
  ExpectSameEventsInPieces<SPL_DTS::DTSHDProcessor>(stream, kFrame);

  // Without any static fields yet, a coreless substream does not parse.
  DTSHDFrame frame;
  EXPECT_FALSE(frame.Parse(stream.data() + 1000, 2000));
  // Nor does one whose CRC is wrong, or a substream of index 1 before index 0 in one frame.
  Bytes damaged = Substream(0, 1000, true);
  damaged[10] ^= 0x10;
  EXPECT_FALSE(frame.Parse(damaged.data(), 1000));
  Bytes backwards = Substream(1, 500, true);
  Append(backwards, Substream(0, 500, true));
  EXPECT_FALSE(frame.Parse(backwards.data(), 1000, nullptr, false));
}

// The wide header form (bHeaderSizeType 1): 12 bits of header size and 20 of substream size. Its fixed fields run
// to 10 bytes, so 9 bytes of it are a header still arriving, and a piece that ends there loses no frame.
TEST(DtsHd, WideSubstreamHeadersParseAndWaitForTheirBytes) {
  Bytes coreless = Substream(0, 1000, true, 0, true);
  for (int i = 0; i < 5; ++i) Append(coreless, Substream(0, 1000, false, 0, true));
  coreless.insert(coreless.end(), 3, 0);
  Bytes unit = CoreFrame(2012);
  Append(unit, Substream(0, 3000, true, 0, true));
  Bytes with_core;
  for (int i = 0; i < 6; ++i) Append(with_core, unit);

  struct Case {
    const char* what;
    const Bytes& stream;
    uint32_t frame_size;
    const char* summary;
  };
  const Case cases[] = {
      {"substreams alone", coreless, 1000, "48000/1000/106667"},
      {"core and substream", with_core, 5012, "48000/5012/106667"},
  };
  for (const Case& c : cases) {
    SPL_DTS::DTSHDStreamDescriptor detector;
    ASSERT_TRUE(detector.Detect(c.stream.data(), static_cast<uint32_t>(c.stream.size()), true)) << c.what;
    const std::vector<FrameEvent> events = RunPipeline<SPL_DTS::DTSHDProcessor>(c.stream, kFrame);
    ASSERT_EQ(events.size(), 6u) << c.what;
    for (size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].position, static_cast<int64_t>(i * c.frame_size)) << c.what;
      EXPECT_EQ(events[i].summary, c.summary) << c.what;
    }
    ExpectSameEventsInPieces<SPL_DTS::DTSHDProcessor>(c.stream, kFrame);
  }
  for (uint32_t cut = 4; cut < 28; ++cut) {
    SPL_DTS::DTSHDSubStreamHeader header;
    EXPECT_FALSE(header.Parse(coreless.data(), cut)) << cut << " bytes";
    EXPECT_TRUE(header.IsIncomplete()) << cut << " bytes";
  }
}

TEST(DTSHdr, RatesSizesAndRefusals) {
  DTSHdr header;
  const Bytes frame = CoreFrame(2013);
  ASSERT_TRUE(header.Parse(frame.data(), 16));
  EXPECT_EQ(header.GetFrameDuration(), 106667);
  EXPECT_EQ(header.bitrate, 768000u);
  EXPECT_EQ(header.GetChannels(), 5u);
  EXPECT_EQ(header.LFF, 1);
  EXPECT_EQ(header.GetSourceBits(), 24u);
  const Bytes open_rate = CoreFrame(2013, 31);
  ASSERT_TRUE(header.Parse(open_rate.data(), 16));
  EXPECT_EQ(header.bitrate, 1509745u);
  EXPECT_FALSE(header.Parse(frame.data(), 6));
  EXPECT_TRUE(header.IsIncomplete());
  // Little-endian words are not a sync; the 14-bit form is recognised but not unpacked.
  const uint8_t little[] = {0xFE, 0x7F, 0x01, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(header.Parse(little, sizeof little));
  EXPECT_FALSE(header.IsIncomplete());
  const uint8_t fourteen[] = {0x1F, 0xFF, 0xE8, 0x00, 0x07, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(header.Parse(fourteen, sizeof fourteen));
  EXPECT_EQ(header.fourteenBit, 1);
}

}  // namespace
