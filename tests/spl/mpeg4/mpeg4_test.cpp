// MPEG-4 Part 2 headers found by the pipeline and the detector, judged by ffprobe over streams of both encoders.
#include <bit>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "spl/mpeg4/mpeg4_pipeline.h"
#include "tests/spl/frame_recorder.h"
#include "tests/support/bit_writer.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"

namespace {

using namespace qva;
using namespace qva::test;
using SPL_MPEG4::MPEG4HdrVidObjLayer;
using SPL_MPEG4::MPEG4HdrVidObjPlane;

// A plane that is not coded gives "N" whatever its coding type says. The mask keeps the index
// within the four entries.
std::string PlaneType(const MPEG4HdrVidObjPlane& plane) {
  if (!plane.vop_coded) return "N";
  static constexpr const char* kTypes[] = {"I", "P", "B", "S"};
  return kTypes[plane.codingType & 3];
}

// A coded P plane with time increment 7 reads "P7" and a layer "176x144". Other events give an
// empty text, so they are still compared by their remaining members.
const DescribeEvent kDescribe = [](SPL::BaseEvent* event) -> std::string {
  if (auto* plane = dynamic_cast<SPL::BaseEventParser<MPEG4HdrVidObjPlane>*>(event)) {
    return PlaneType(*plane->GetPayload()) + std::to_string(plane->GetPayload()->vop_time_increment);
  }
  if (auto* layer = dynamic_cast<SPL::BaseEventParser<MPEG4HdrVidObjLayer>*>(event)) {
    return std::to_string(layer->GetPayload()->video_object_layer_width) + "x" +
           std::to_string(layer->GetPayload()->video_object_layer_height);
  }
  return "";
};

// ISO/IEC 14496-2 Table 6-12, or the extended pixel aspect ratio.
std::string PixelAspect(const MPEG4HdrVidObjLayer& layer) {
  // Index 0 and the values 6 to 14 give an empty text. An extended ratio is written as coded,
  // without reduction, so 2:2 would not equal "1:1".
  static constexpr const char* kTable[] = {"", "1:1", "12:11", "10:11", "16:11", "40:33"};
  if (layer.aspect_ratio_info == 15) return std::to_string(layer.par_width) + ":" + std::to_string(layer.par_height);
  return layer.aspect_ratio_info < 6 ? kTable[layer.aspect_ratio_info] : "";
}

// The three numbers are what the detected layer must hold. They are given by position, so
// quarter_sample needs both values before it spelled out.
struct Sample {
  const char* name;
  std::string arguments;
  uint8_t sprite_enable = 0;  // 2: global motion compensation
  uint8_t interlaced = 0;
  uint8_t quarter_sample = 0;
};

class Mpeg4Sample : public testing::TestWithParam<Sample> {};

TEST_P(Mpeg4Sample, AgreesWithFfprobe) {
  const std::string path = Ffmpeg(GetParam().name, TestPicture(1) + GetParam().arguments + " -f m4v");
  const Bytes data = ReadFile(path);
  SPL_MPEG4::MPEG4StreamDescriptor detector;
  ASSERT_TRUE(detector.Detect(data.data(), static_cast<uint32_t>(data.size())));
  const ProbeRow stream = Probe(path, "stream=width,height,sample_aspect_ratio").at(0);
  EXPECT_EQ(std::to_string(detector.layer.video_object_layer_width), stream.at("width"));
  EXPECT_EQ(std::to_string(detector.layer.video_object_layer_height), stream.at("height"));
  EXPECT_EQ(PixelAspect(detector.layer), stream.at("sample_aspect_ratio"));
  EXPECT_EQ(detector.layer.sprite_enable, GetParam().sprite_enable);
  EXPECT_EQ(detector.layer.interlaced, GetParam().interlaced);
  EXPECT_EQ(detector.layer.quarter_sample, GetParam().quarter_sample);

  // Coded planes are the decoded frames, type for type; ffprobe's packets also hold the planes that are not
  // coded (placeholders of packed streams).
  std::map<std::string, int> ours;
  size_t planes = 0;
  for (const FrameEvent& event : RunPipeline<SPL_MPEG4::MPEG4Processor>(data, kDescribe)) {
    if (event.state != SPL_MPEG4::MPEG4StateVideoObjectPlane) continue;
    // Counted before the "N" test, because the packet count below includes planes that are not
    // coded.
    ++planes;
    // Sprite planes count as P here and in ffprobe's frames, so the comparison does not depend on
    // which of the two letters a global motion picture gets.
    if (event.summary[0] != 'N') ++ours[event.summary.substr(0, 1) == "S" ? "P" : event.summary.substr(0, 1)];
  }
  std::map<std::string, int> theirs;
  for (const ProbeRow& frame : Probe(path, "frame=pict_type"))
    ++theirs[frame.at("pict_type") == "S" ? "P" : frame.at("pict_type")];
  EXPECT_EQ(ours, theirs);
  EXPECT_EQ(planes, ProbePackets(path).size());
  ExpectSameEventsInPieces<SPL_MPEG4::MPEG4Processor>(data, kDescribe);
  ExpectSurvivesDamage<SPL_MPEG4::MPEG4Processor>(data, kDescribe);
}

// GoogleTest allows only letters, digits and underscores in these names, while the sample names
// contain dots and hyphens, hence TestName.
INSTANTIATE_TEST_SUITE_P(Encoders, Mpeg4Sample,
                         testing::Values(Sample{"plain.m4v", "-c:v mpeg4"},
                                         Sample{"b-pictures.m4v", "-c:v mpeg4 -bf 2"},
                                         Sample{"xvid.m4v", "-c:v libxvid"},
                                         // With B pictures the other encoder packs them behind P pictures.
                                         Sample{"xvid-packed.m4v", "-c:v libxvid -bf 2"},
                                         Sample{"xvid-gmc.m4v", "-c:v libxvid -gmc 1 -bf 1", 2},
                                         Sample{"xvid-qpel.m4v", "-c:v libxvid -flags +qpel", 0, 0, 1},
                                         Sample{"interlaced.m4v", "-c:v mpeg4 -flags +ildct+ilme", 0, 1}),
                         [](const testing::TestParamInfo<Sample>& sample) { return TestName(sample.param.name); });

// A rectangular layer of verid 1 (ISO/IEC 14496-2 6.2.3) with the given timing.
Bytes Layer(uint32_t resolution, bool fixed_rate, uint32_t increment, uint32_t width = 176, uint32_t height = 144) {
  BitWriter bits;
  // The layer start code, random access flag, object type 1, no layer identifier (which implies
  // verid 1), square pixels, no control parameters and rectangular shape.
  bits.Bits(0x00000120, 32).Bits(0, 1).Bits(1, 8).Bits(0, 1).Bits(1, 4).Bits(0, 1).Bits(0, 2);
  bits.Bits(1, 1).Bits(resolution, 16).Bits(1, 1).Bits(fixed_rate, 1);
  // The field is as wide as the largest increment below the resolution needs: 24 takes 5 bits for
  // 25, and 29999 takes 15 for 30000. A resolution of 1 would give a width of 0, so it is set to 1
  // bit.
  if (fixed_rate) bits.Bits(increment, resolution > 1 ? std::bit_width(resolution - 1) : 1);
  // Single marker bits of 1 stand before, between and after the two sizes.
  bits.Bits(1, 1).Bits(width, 13).Bits(1, 1).Bits(height, 13).Bits(1, 1);
  // Not interlaced, overlapped motion compensation off, no sprite (one bit in verid 1), 8-bit
  // samples, first quantisation type, no complexity estimation, no resync markers, no data
  // partitioning and no scalability.
  bits.Bits(0, 1).Bits(1, 1).Bits(0, 1).Bits(0, 1).Bits(0, 1).Bits(1, 1).Bits(1, 1).Bits(0, 1).Bits(0, 1);
  bits.Align().Bits(0, 32);
  return bits.bytes();
}

TEST(MPEG4HdrVidObjLayer, TimingAndBrokenRules) {
  MPEG4HdrVidObjLayer layer;
  const Bytes fixed = Layer(25, true, 1);
  ASSERT_TRUE(layer.Parse(fixed.data(), static_cast<uint32_t>(fixed.size())));
  EXPECT_EQ(layer.timeIncrementLength, 5u);
  EXPECT_EQ(layer.fixed_vop_time_increment, 1u);
  EXPECT_EQ(layer.video_object_layer_width, 176u);
  // A resolution of 0 would divide the frame rate by zero; a size of 0 is no picture.
  const Bytes zero_resolution = Layer(0, false, 0);
  EXPECT_FALSE(layer.Parse(zero_resolution.data(), static_cast<uint32_t>(zero_resolution.size())));
  // The header was read far enough to break a rule, so it must not be reported as merely short of
  // data.
  EXPECT_FALSE(layer.IsIncomplete());
  const Bytes zero_width = Layer(25, true, 1, 0);
  EXPECT_FALSE(layer.Parse(zero_width.data(), static_cast<uint32_t>(zero_width.size())));
  // Eight bytes end 14 bits into the 16-bit resolution, so here more data could complete the
  // header.
  EXPECT_FALSE(layer.Parse(fixed.data(), 8));
  EXPECT_TRUE(layer.IsIncomplete());
}

TEST(MPEG4StreamDescriptor, NeedsAnIntraPlaneAfterTheLayer) {
  const Bytes layer = Layer(30000, true, 1001);
  BitWriter p_plane;
  // A coded P plane: type 1, no whole seconds, increment 7, rounding 0 and threshold 0. The
  // increment takes 15 bits because the layer's resolution is 30000, and another resolution would
  // need another width here.
  p_plane.Bits(0x000001B6, 32).Bits(1, 2).Bits(0, 1).Bits(1, 1).Bits(7, 15).Bits(1, 1).Bits(1, 1).Bits(0, 1).Bits(0, 3);
  p_plane.Align().Bits(0, 32);
  Bytes stream = layer;
  Append(stream, p_plane.bytes());
  SPL_MPEG4::MPEG4StreamDescriptor detector;
  EXPECT_FALSE(detector.Detect(stream.data(), static_cast<uint32_t>(stream.size())));
  Bytes intra = p_plane.bytes();
  // Byte 4 follows the start code, and its top two bits are the coding type. The rest of the plane
  // stays as it was.
  intra[4] &= 0x3F;  // vop_coding_type 0
  Append(stream, intra);
  EXPECT_TRUE(detector.Detect(stream.data(), static_cast<uint32_t>(stream.size())));
  EXPECT_EQ(detector.layer.timeIncrementLength, 15u);
  // Planes before any layer are passed over by the pipeline.
  Bytes headless = intra;
  Append(headless, stream);
  const std::vector<FrameEvent> events = RunPipeline<SPL_MPEG4::MPEG4Processor>(headless, kDescribe);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].state, SPL_MPEG4::MPEG4StateVideoObjectLayer);
}

}  // namespace
