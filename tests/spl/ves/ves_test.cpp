// MPEG-1/2 video headers found by the pipeline and the detector, judged by ffprobe.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "spl/ves/ves_pipeline.h"
#include "tests/spl/frame_recorder.h"
#include "tests/support/bit_writer.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"

namespace {

using namespace qva;
using namespace qva::test;
using SPL_VES::VESPictureHdr;
using SPL_VES::VESSeqHdr;

const DescribeEvent kDescribe = [](SPL::BaseEvent* event) -> std::string {
  if (auto* picture = dynamic_cast<SPL::BaseEventParser<VESPictureHdr>*>(event)) {
    // The picture type is the index into the string: 1 to 4 pick I, P, B and D. A P picture with
    // temporal reference 5 becomes "P5".
    return std::string(1, " IPBD"[picture->GetPayload()->pictureType]) +
           std::to_string(picture->GetPayload()->temporal_reference);
  }
  if (auto* sequence = dynamic_cast<SPL::BaseEventParser<VESSeqHdr>*>(event)) {
    return std::to_string(sequence->GetPayload()->horizontal_size_value) + "x" +
           std::to_string(sequence->GetPayload()->vertical_size_value);
  }
  return "";
};

// One encoder run. The name serves as the output file and, through TestName, as the name of the
// test; the arguments follow those of the test picture.
struct Sample {
  const char* name;
  std::string arguments;
  bool mpeg2;
  const char* display_aspect;  // MPEG-2: of aspect_ratio_information; MPEG-1: the pixel aspect
};

class VesSample : public testing::TestWithParam<Sample> {};

TEST_P(VesSample, AgreesWithFfprobe) {
  const std::string path = Ffmpeg(GetParam().name, TestPicture(1, "352x288") + GetParam().arguments);
  const Bytes data = ReadFile(path);
  SPL_VES::VESStreamDetector detector;
  ASSERT_TRUE(detector.Detect(data.data(), static_cast<uint32_t>(data.size()), true));
  // MPEG-2 differs from MPEG-1 here by its sequence extension, so a valid one in an MPEG-1 file
  // would mean that the detector took the wrong standard.
  EXPECT_EQ(detector.sequenceExtension.IsValid(), GetParam().mpeg2);
  const ProbeRow stream = Probe(path, "stream=width,height,display_aspect_ratio,sample_aspect_ratio").at(0);
  EXPECT_EQ(std::to_string(detector.sequenceHeader.horizontal_size_value), stream.at("width"));
  EXPECT_EQ(std::to_string(detector.sequenceHeader.vertical_size_value), stream.at("height"));
  // Indexed by aspect_ratio_information. Codes 0 and 1 name no display aspect and are left empty,
  // which is why the test first asserts a code of at least 2.
  static constexpr const char* kMpeg2Aspects[] = {"", "", "4:3", "16:9", "221:100"};
  const uint8_t aspect = detector.sequenceHeader.aspect_ratio_information;
  if (GetParam().mpeg2) {
    ASSERT_GE(aspect, 2);
    EXPECT_EQ(kMpeg2Aspects[aspect], stream.at("display_aspect_ratio"));
  } else {
    // In MPEG-1 the code describes the shape of a pixel instead of the picture. With square
    // pixels, 352x288 is displayed at 352:288 = 11:9, the value in the samples.
    EXPECT_EQ(aspect, 1);  // square pixels
    EXPECT_EQ(stream.at("sample_aspect_ratio"), "1:1");
  }
  EXPECT_STREQ(GetParam().display_aspect, stream.at("display_aspect_ratio").c_str());

  std::map<char, int> ours;
  for (const FrameEvent& event : RunPipeline<SPL_VES::VESProcessor>(data, kDescribe)) {
    // Only picture headers are counted. Sequence events also have a summary, and its first
    // character would be counted as a picture type.
    if (event.state == SPL_VES::VESStatePictureHeader) ++ours[event.summary[0]];
  }
  std::map<char, int> theirs;
  for (const ProbeRow& frame : Probe(path, "frame=pict_type")) ++theirs[frame.at("pict_type")[0]];
  // The pipeline meets pictures in decoding order and ffprobe lists them in presentation order,
  // which differ with B pictures. Counts per type can be compared without sorting.
  EXPECT_EQ(ours, theirs);
  ExpectSameEventsInPieces<SPL_VES::VESProcessor>(data, kDescribe);
  ExpectSurvivesDamage<SPL_VES::VESProcessor>(data, kDescribe);
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, VesSample,
    testing::Values(Sample{"plain.m1v", "-c:v mpeg1video -f mpeg1video", false, "11:9"},
                    Sample{"b-pictures.m1v", "-c:v mpeg1video -bf 2 -f mpeg1video", false, "11:9"},
                    Sample{"plain.m2v", "-c:v mpeg2video -aspect 4:3 -f mpeg2video", true, "4:3"},
                    Sample{"wide-b-pictures.m2v", "-c:v mpeg2video -bf 2 -aspect 16:9 -f mpeg2video", true, "16:9"},
                    Sample{"interlaced.m2v", "-c:v mpeg2video -flags +ildct+ilme -top 1 -aspect 4:3 -f mpeg2video",
                           true, "4:3"}),
    [](const testing::TestParamInfo<Sample>& sample) { return TestName(sample.param.name); });

// Builds a header for 720x576 with aspect code 3 and frame rate code 3. Without the matrix it has
// 96 bits, or 12 bytes; the 64 matrix bytes raise that to 76.
Bytes SequenceHeader(bool intra_matrix) {
  BitWriter bits;
  bits.Bits(0x000001B3, 32).Bits(720, 12).Bits(576, 12).Bits(3, 4).Bits(3, 4).Bits(0x3FFFF, 18).Bits(1, 1);
  bits.Bits(112, 10).Bits(0, 1).Bits(intra_matrix, 1);
  if (intra_matrix) bits.Bits(0, 64 * 8);
  bits.Bits(0, 1).Align();
  return bits.bytes();
}

TEST(VESSeqHdr, RatesAndTheIntraMatrix) {
  VESSeqHdr header;
  const Bytes plain = SequenceHeader(false);
  ASSERT_TRUE(header.Parse(plain.data(), static_cast<uint32_t>(plain.size())));
  // Frame rate code 3 is 25 frames per second, and 1/25 s is 400000 units of 100 ns.
  EXPECT_EQ(header.frameDuration, 400000);
  // The bit rate field counts units of 400 bits per second: 0x3FFFF is 262143, and 262143 * 400 =
  // 104857200.
  EXPECT_EQ(header.bitRate, 104857200u);
  const Bytes matrix = SequenceHeader(true);
  ASSERT_EQ(matrix.size(), 76u);
  // The same object parses the longer header, so the flag for the matrix is read anew each time.
  EXPECT_TRUE(header.Parse(matrix.data(), 76));
  // Cut inside the matrix, the header waits for the rest instead of being dropped.
  EXPECT_FALSE(header.Parse(matrix.data(), 40));
  EXPECT_TRUE(header.IsIncomplete());
}

// The indication byte has an escape bit, three profile bits and four level bits. For 0x48 these
// are 0, 100 and 1000, which the parser reports as profile 2 and level 2. In 0x85 the escape bit
// is set, so profile and level are not split in this way.
TEST(VESSeqExt, ProfileAndLevel) {
  struct Case {
    uint8_t indication;
    uint32_t profile, level;
  } const cases[] = {{0x48, 2, 2}, {0x44, 2, 4}, {0x85, 6, 2}, {0x15, 2, 5}};
  for (const Case& c : cases) {
    BitWriter bits;
    // Only the indication varies between the cases. The marker bit further on has to be 1, as in
    // any valid extension.
    bits.Bits(0x000001B5, 32).Bits(1, 4).Bits(c.indication, 8).Bits(1, 1).Bits(1, 2).Bits(0, 4).Bits(0, 12);
    bits.Bits(1, 1).Bits(0, 8).Bits(0, 1).Bits(0, 7).Align();
    SPL_VES::VESSeqExt extension;
    ASSERT_TRUE(extension.Parse(bits.bytes().data(), static_cast<uint32_t>(bits.bytes().size())));
    EXPECT_EQ(extension.profile, c.profile) << int{c.indication};
    EXPECT_EQ(extension.level, c.level) << int{c.indication};
  }
}

}  // namespace
