// VC-1 headers in the start-code form of SMPTE 421M Annex E, built by hand: no encoder here writes VC-1.
#include <string>

#include <gtest/gtest.h>

#include "spl/vc1/vc1_pipeline.h"
#include "tests/spl/frame_recorder.h"
#include "tests/spl/vc1/vc1_fixtures.h"
#include "tests/support/bit_writer.h"

namespace {

using namespace qva;
using namespace qva::test;
using SPL_VC1::VC1HdrPictureLayer;
using SPL_VC1::VC1HdrSequenceLayer;

// Sums up a picture as type/TFCNTR/RPTFRM, so "2/5/2" is a P picture with counter 5 and repeat
// count 2. Other events give an empty string and are compared by their remaining fields.
const DescribeEvent kDescribe = [](SPL::BaseEvent* event) -> std::string {
  if (auto* picture = dynamic_cast<SPL::BaseEventParser<VC1HdrPictureLayer>*>(event)) {
    const VC1HdrPictureLayer& p = *picture->GetPayload();
    return std::to_string(p.pictureType) + "/" + std::to_string(p.TFCNTR) + "/" + std::to_string(p.RPTFRM);
  }
  return "";
};

TEST(Vc1, SequenceEntryPointAndFrames) {
  // Its counter of 9 must not turn up in any summary below. Without the sequence header the parser
  // cannot know which fields the picture carries.
  Bytes stream = Vc1Frame(6, 3, 9);  // before any sequence header: passed over
  Append(stream, Vc1SequenceHeader());
  Append(stream, Vc1EntryPoint());
  Append(stream, Vc1Frame(6, 3, 1));   // I
  Append(stream, Vc1Frame(0, 1, 2));   // P
  Append(stream, Vc1Frame(2, 2, 3));   // B
  Append(stream, Vc1Frame(14, 4, 4));  // BI
  Append(stream, Vc1Frame(15, 4, 0));  // skipped: no TFCNTR, which keeps its last value
  Append(stream, Vc1Frame(0, 1, 5));

  SPL_VC1::VC1StreamDescriptor detector;
  ASSERT_TRUE(detector.Detect(stream.data(), static_cast<uint32_t>(stream.size())));
  const VC1HdrSequenceLayer& sequence = detector.sequence;
  // The field holds half the width less one: (359 + 1) * 2 = 720. The display size is stored less
  // one only, so 479 stands for 480 lines.
  EXPECT_EQ(sequence.MAX_CODED_WIDTH, 359);
  EXPECT_EQ(sequence.DISP_VERT_SIZE, 479);
  // The header carries only aspect code 3, which the parser turns into 10:11.
  EXPECT_EQ(sequence.ASPECT_HORIZ_SIZE, 10);
  EXPECT_EQ(sequence.ASPECT_VERT_SIZE, 11);
  EXPECT_EQ(sequence.FRAMERATENR, 4);
  // The emulation-prevention bytes between the zero bucket values are removed.
  EXPECT_EQ(sequence.HRD_RATE[1], 1);
  EXPECT_EQ(sequence.HRD_BUFFER[1], 5);
  EXPECT_EQ(detector.entryPoint.HRD_FULL[1], 0x40);
  EXPECT_EQ(detector.picture.pictureType, VC1HdrPictureLayer::kI);

  std::vector<std::string> pictures;
  const std::vector<FrameEvent> events = RunPipeline<SPL_VC1::VC1Processor>(stream, kDescribe);
  for (const FrameEvent& event : events) {
    if (event.state == SPL_VC1::VC1StatePicture) pictures.push_back(event.summary);
  }
  // The fifth picture is the skipped one: it shows counter 4 from the picture before it, but its
  // own repeat count. Seven frames went in and six come out.
  EXPECT_EQ(pictures, (std::vector<std::string>{"1/1/2", "2/2/2", "3/3/2", "4/4/2", "5/4/2", "2/5/2"}));
  // Confirms that the leading frame raised no event at all.
  EXPECT_EQ(events.front().state, SPL_VC1::VC1StateSequence);
  ExpectSameEventsInPieces<SPL_VC1::VC1Processor>(stream, kDescribe);
  ExpectSurvivesDamage<SPL_VC1::VC1Processor>(stream, kDescribe);
}

TEST(VC1HdrSequenceLayer, RefusesReservedProfileLevelAndFormat) {
  VC1HdrSequenceLayer sequence;
  // A header with a display extension waits for 33 bytes, which the next unit provides.
  Bytes header = Vc1SequenceHeader();
  Append(header, Vc1EntryPoint());
  ASSERT_TRUE(sequence.Parse(header.data(), static_cast<uint32_t>(header.size())));
  Bytes level5 = header;
  // Byte 4 follows the four-byte start code and holds the profile in bits 7-6, the level in bits
  // 5-3 and the chroma format in bits 2-1. Each mask clears one field, so that every refusal below
  // has a single cause.
  level5[4] = (level5[4] & 0xC7) | (5 << 3);
  EXPECT_FALSE(sequence.Parse(level5.data(), static_cast<uint32_t>(level5.size())));
  Bytes format2 = header;
  format2[4] = (format2[4] & 0xF9) | (2 << 1);
  EXPECT_FALSE(sequence.Parse(format2.data(), static_cast<uint32_t>(format2.size())));
  Bytes profile2 = header;
  profile2[4] = (profile2[4] & 0x3F) | 0x80;
  EXPECT_FALSE(sequence.Parse(profile2.data(), static_cast<uint32_t>(profile2.size())));
  // A reserved value stays wrong however many bytes follow, so the parser must not wait for more.
  // The 20-byte cut below is the opposite case.
  EXPECT_FALSE(sequence.IsIncomplete());
  EXPECT_FALSE(sequence.Parse(header.data(), 20));
  EXPECT_TRUE(sequence.IsIncomplete());
}

TEST(VC1HdrPictureLayer, FieldPicturesTakeTheFirstFieldsType) {
  VC1HdrSequenceLayer sequence;
  // The sequence has to be interlaced, because only then does a picture begin with the frame
  // coding mode.
  Bytes header = Vc1SequenceHeader(true);
  Append(header, Vc1EntryPoint());
  ASSERT_TRUE(sequence.Parse(header.data(), static_cast<uint32_t>(header.size())));
  BitWriter bits;
  // FPTYPE 5 stands for a B field followed by a BI field, so the picture counts as B. The trailing
  // ones are filler after the fields under test.
  bits.Bits(3, 2).Bits(5, 3).Bits(7, 8).Bits(1, 1).Bits(0, 1).Bits(0xFFFF, 16);  // FCM 11, FPTYPE 5, TFF, RFF
  const Bytes frame = Vc1Unit(0x0D, bits);
  VC1HdrPictureLayer picture;
  ASSERT_TRUE(picture.Parse(frame.data(), static_cast<uint32_t>(frame.size()), sequence));
  EXPECT_EQ(picture.frameCodingMode, VC1HdrPictureLayer::kFieldInterlace);
  EXPECT_EQ(picture.pictureType, VC1HdrPictureLayer::kB);
  EXPECT_EQ(picture.TFF, 1);
}

}  // namespace
