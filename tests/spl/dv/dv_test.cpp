// DV frames found by the pipeline and the detector, judged by ffprobe.
#include <string>

#include <gtest/gtest.h>

#include "spl/dv/dv_pipeline.h"
#include "tests/spl/frame_recorder.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"

namespace {

using namespace qva;
using namespace qva::test;
using SPL_DV::DVInfo;

// Builds the same string that the test assembles from ffprobe's rows, with the same order and
// separators, so one comparison covers every field. A PAL frame reads
// "720x576/4:3/144000/48000/2".
const DescribeEvent kDescribe = Summarise<DVInfo>([](const DVInfo& info) {
  return std::to_string(info.width) + "x" + std::to_string(info.height) + "/" + std::to_string(info.aspectNumerator) +
         ":" + std::to_string(info.aspectDenominator) + "/" + std::to_string(info.frameSize) + "/" +
         std::to_string(info.sampleRate) + "/" + std::to_string(info.channels);
});

// The two halves of an ffmpeg command line: the test puts the tone between them, because ffmpeg
// applies options to the file that follows them. The picture and tone must come first as inputs,
// and `output` must stay with the output file.
struct Sample {
  const char* name;
  std::string input;
  std::string output;
};

class DvSample : public testing::TestWithParam<Sample> {};

// Two frames: the scan inside a frame is offered again with every piece, so one-byte pieces cost a frame per byte.
TEST_P(DvSample, FramesAgreeWithFfprobe) {
  const std::string path = Ffmpeg(GetParam().name, GetParam().input + TestTone(0.08) + GetParam().output +
                                                       " -c:v dvvideo -c:a pcm_s16le -ar 48000 -ac 2 -f dv");
  const Bytes data = ReadFile(path);
  SPL_DV::DVStreamDescriptor detector;
  ASSERT_TRUE(detector.Detect(data.data(), static_cast<uint32_t>(data.size()), true));
  const ProbeRow video = Probe(path, "stream=width,height,display_aspect_ratio", "-select_streams v").at(0);
  const ProbeRow audio = Probe(path, "stream=sample_rate,channels", "-select_streams a").at(0);
  // Only video packets are listed, so their count, positions and sizes can stand for whole DV
  // frames, sound included.
  const std::vector<Packet> packets = ProbePackets(path, "-select_streams v");
  const std::vector<FrameEvent> events = RunPipeline<SPL_DV::DVProcessor>(data, kDescribe);
  // Must stop the test on a mismatch, since the loop below indexes `events` by packet number.
  ASSERT_EQ(events.size(), packets.size());
  for (size_t i = 0; i < packets.size(); ++i) {
    EXPECT_EQ(events[i].position, packets[i].position);
    EXPECT_EQ(events[i].summary, video.at("width") + "x" + video.at("height") + "/" + video.at("display_aspect_ratio") +
                                     "/" + std::to_string(packets[i].size) + "/" + audio.at("sample_rate") + "/" +
                                     audio.at("channels"));
  }
  ExpectSameEventsInPieces<SPL_DV::DVProcessor>(data, kDescribe);
  // Needs at least two clean events, which 0.08 s at 25 frames a second just provides (0.08 x 25 =
  // 2).
  ExpectSurvivesDamage<SPL_DV::DVProcessor>(data, kDescribe);
}

INSTANTIATE_TEST_SUITE_P(
    Systems, DvSample,
    testing::Values(Sample{"pal.dv", TestPicture(0.08, "720x576", "25"), "-pix_fmt yuv420p"},
                    Sample{"pal-wide.dv", TestPicture(0.08, "720x576", "25"), "-pix_fmt yuv420p -aspect 16:9"},
                    Sample{"ntsc.dv", TestPicture(0.08, "720x480", "30000/1001"), "-pix_fmt yuv411p"}),
    [](const testing::TestParamInfo<Sample>& sample) { return TestName(sample.param.name); });

}  // namespace
