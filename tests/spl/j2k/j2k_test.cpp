// JPEG 2000 codestreams found by the pipeline and the detector, judged by ffprobe.
#include <string>

#include <gtest/gtest.h>

#include "spl/j2k/j2k_pipeline.h"
#include "tests/spl/frame_recorder.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"

namespace {

using namespace qva;
using namespace qva::test;
using SPL_J2K::J2kHdrSIZ;

// The picture size is the reference grid less the image offset. A 176x144 picture of three
// components reads "176x144/3", the form the test builds from ffprobe's row.
const DescribeEvent kDescribe = Summarise<J2kHdrSIZ>([](const J2kHdrSIZ& siz) {
  return std::to_string(siz.Xsiz - siz.XOsiz) + "x" + std::to_string(siz.Ysiz - siz.YOsiz) + "/" +
         std::to_string(siz.Csiz);
});

TEST(J2k, CodestreamsAgreeWithFfprobe) {
  for (const std::string pixels : {"yuv420p", "gray"}) {
    const std::string path =
        Ffmpeg(pixels + ".j2k", TestPicture(0.4) + "-c:v jpeg2000 -pix_fmt " + pixels + " -f rawvideo");
    const Bytes data = ReadFile(path);
    SPL_J2K::J2kStreamDescriptor detector;
    ASSERT_TRUE(detector.Detect(data.data(), static_cast<uint32_t>(data.size()), true));
    const std::vector<ProbeRow> frames = Probe(path, "frame=pict_type,width,height", "-f j2k_pipe");
    const std::vector<FrameEvent> events = RunPipeline<SPL_J2K::J2kProcessor>(data, kDescribe);
    ASSERT_EQ(events.size(), frames.size());
    const std::string components = pixels == "gray" ? "1" : "3";
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(frames[i].at("pict_type"), "I");
      EXPECT_EQ(events[i].summary, frames[i].at("width") + "x" + frames[i].at("height") + "/" + components);
    }
    // Lsiz counts itself and 3 bytes for each component, but not the marker: 41 for gray and 47
    // for yuv420p.
    EXPECT_EQ(detector.siz.Lsiz, 38 + 3 * std::stoi(components));
    // Chroma of yuv420p is sampled at every second column and row, so only gray has a step of 1
    // throughout.
    EXPECT_EQ(detector.siz.unsubsampled, pixels == "gray");
    ExpectSameEventsInPieces<SPL_J2K::J2kProcessor>(data, kDescribe);
    ExpectSurvivesDamage<SPL_J2K::J2kProcessor>(data, kDescribe);
    // One codestream is not enough when strict.
    const uint32_t first = static_cast<uint32_t>(events.size() > 1 ? events[1].position : data.size());
    EXPECT_FALSE(detector.Detect(data.data(), first, true));
    EXPECT_TRUE(detector.Detect(data.data(), first, false));
  }
}

TEST(J2kHdrSIZ, ComponentListMustBeWhole) {
  // SIZ of 5 components, with Rsiz 0.
  Bytes siz = {0xFF, 0x4F, 0xFF, 0x51, 0, 38 + 15, 0, 0};
  // Grid size, image offset, tile size and tile offset, each as a pair of x and y.
  for (const uint32_t value : {64u, 48u, 0u, 0u, 64u, 48u, 0u, 0u}) AppendBe<uint32_t>(siz, value);
  AppendBe<uint16_t>(siz, 5);
  // Each component has 8 bits (coded as 7) and steps of 1, except that the fifth has a vertical
  // step of 2.
  for (int c = 0; c < 5; ++c) Append(siz, Bytes{7, 1, static_cast<uint8_t>(c == 4 ? 2 : 1)});
  J2kHdrSIZ header;
  ASSERT_TRUE(header.Parse(siz.data(), static_cast<uint32_t>(siz.size())));
  EXPECT_EQ(header.unsubsampled, 0);  // the fifth counts in the maxima
  EXPECT_EQ(header.components[3].YRsiz, 1);
  EXPECT_FALSE(header.Parse(siz.data(), static_cast<uint32_t>(siz.size() - 1)));
  // A list cut by one byte may still be completed by more data, whereas the bad Rsiz below is
  // final and must not be reported as incomplete.
  EXPECT_TRUE(header.IsIncomplete());
  // The low byte of Rsiz, after two markers and Lsiz of 2 bytes each.
  siz[7] = 5;  // Rsiz above 4
  EXPECT_FALSE(header.Parse(siz.data(), static_cast<uint32_t>(siz.size())));
  EXPECT_FALSE(header.IsIncomplete());
}

}  // namespace
