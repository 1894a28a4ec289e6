// VC-3 frames found by the pipeline and the detector, judged by ffprobe.
#include <string>

#include <gtest/gtest.h>

#include "spl/vc3/vc3_pipeline.h"
#include "tests/spl/frame_recorder.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"

namespace {

using namespace qva;
using namespace qva::test;
using SPL_VC3::VC3Hdr;

// Gives compression id, frame size, bit depth code and interlace flag, joined by slashes.
const DescribeEvent kDescribe = Summarise<VC3Hdr>([](const VC3Hdr& header) {
  return std::to_string(header.compressionId) + "/" + std::to_string(header.FrameSize()) + "/" +
         std::to_string(header.bitDepthCode) + "/" + std::to_string(header.interlaced);
});

TEST(Vc3, FramesAgreeWithFfprobe) {
  const std::string path =
      Ffmpeg("1080p.dnxhd", TestPicture(0.2, "1920x1080") + "-c:v dnxhd -b:v 36M -pix_fmt yuv422p -f dnxhd");
  const Bytes data = ReadFile(path);
  SPL_VC3::VC3StreamDescriptor detector;
  ASSERT_TRUE(detector.Detect(data.data(), static_cast<uint32_t>(data.size()), true));
  EXPECT_EQ(detector.header.compressionId, 1253u);
  // The picture size is read from ffprobe to confirm that the sample is what the compression id
  // says; the parsed header is not asked for it.
  const ProbeRow stream = Probe(path, "stream=width,height").at(0);
  EXPECT_EQ(stream.at("width"), "1920");
  EXPECT_EQ(stream.at("height"), "1080");  // CID 1253: 1920 x 1080, 8 bits, progressive
  const std::vector<Packet> packets = ProbePackets(path);
  const std::vector<FrameEvent> events = RunPipeline<SPL_VC3::VC3Processor>(data, kDescribe);
  // Has to stop the test on a mismatch, since the loop indexes both lists.
  ASSERT_EQ(events.size(), packets.size());
  for (size_t i = 0; i < packets.size(); ++i) {
    EXPECT_EQ(events[i].position, packets[i].position);
    // The frame size comes from the header alone, so agreement with the packet size shows that the
    // next frame is looked for at the right place. Code 1 is 8 bits and 0 is progressive.
    EXPECT_EQ(events[i].summary, "1253/" + std::to_string(packets[i].size) + "/1/0");
  }
  for (const ProbeRow& frame : Probe(path, "frame=pict_type")) EXPECT_EQ(frame.at("pict_type"), "I");
  ExpectSameEventsInPieces<SPL_VC3::VC3Processor>(data, kDescribe);
  ExpectSurvivesDamage<SPL_VC3::VC3Processor>(data, kDescribe);
}

TEST(VC3Hdr, UnknownCidKeepsTheLastSizeAndTimeCodeDigits) {
  // 640 bytes is the least the parser accepts; the last check shows that 639 are too few.
  Bytes header(640, 0);
  const uint8_t fixed[] = {0, 0, 2, 0x80, 1, 0, 0x80, 0xA0};
  std::copy(std::begin(fixed), std::end(fixed), header.begin());
  header[0x21] = 0x38;
  header[0x22] = 0x88;
  // The compression id is a big-endian 32-bit value at offset 0x28.
  StoreBe<uint32_t>(header.data() + 0x28, 1237);
  header[0x31] = 0x05;
  header[0x32] = 0x06;
  VC3Hdr vc3;
  ASSERT_TRUE(vc3.Parse(header.data(), 640));
  EXPECT_EQ(vc3.FrameSize(), 606208u);
  // The tens are stored already multiplied by ten: 5 units and 20 from the tens digit. The byte
  // 0x06 supplies both that digit, 2, and the drop-frame flag.
  EXPECT_EQ(vc3.frameUnits + vc3.frameTens, 25);
  EXPECT_EQ(vc3.dropFrame, 1);
  // The id 1236 has no known frame size. The same object parses again and keeps the 606208 found
  // for 1237, so its state carries over between headers.
  StoreBe<uint32_t>(header.data() + 0x28, 1236);
  ASSERT_TRUE(vc3.Parse(header.data(), 640));
  EXPECT_EQ(vc3.FrameSize(), 606208u);
  EXPECT_TRUE(VC3Hdr().Parse(header.data(), 640) && VC3Hdr().FrameSize() == 644u);
  // Changes the last byte of the header prefix, which is enough for a refusal.
  header[7] = 0xA1;
  EXPECT_FALSE(vc3.Parse(header.data(), 640));
  EXPECT_FALSE(vc3.Parse(header.data(), 639));
  // Only the short input is incomplete, as one more byte could complete it.
  EXPECT_TRUE(vc3.IsIncomplete());
}

}  // namespace
