// AC-3 and E-AC-3 syncframes found by the pipeline and the detector, judged by ffprobe's packets and by
// syncframes built to ATSC A/52 Annex E.
#include <string>

#include <gtest/gtest.h>

#include "spl/ac3/ac3_detector.h"
#include "spl/ac3/ac3_pipeline.h"
#include "tests/spl/frame_recorder.h"
#include "tests/support/bit_writer.h"
#include "tests/support/eac3_frames.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"

namespace {

using namespace qva;
using namespace qva::test;
using SPL_AC3::AC3Hdr;

// The summary reads rate/size/channels/strmtyp.substreamid, so "48000/512/2/1.0" is a 512-byte
// frame of a dependent substream. The last part is what tells apart the substreams that share one
// stream.
const DescribeEvent kDescribe = Summarise<AC3Hdr>([](const AC3Hdr& header) {
  return std::to_string(header.sampleRate) + "/" + std::to_string(header.frameSize) + "/" +
         std::to_string(header.channelCount) + "/" + std::to_string(header.strmtyp) + "." +
         std::to_string(header.substreamid);
});

struct Sample {
  const char* name;
  std::string arguments;
  // Checked against NominalBitrate() of the detector's reference header, not against the rate
  // worked out from the frame size.
  uint32_t nominal_bitrate;  // of the first frame
};

class Ac3Sample : public testing::TestWithParam<Sample> {};

TEST_P(Ac3Sample, FramesAgreeWithFfprobe) {
  const std::string path = Ffmpeg(GetParam().name, GetParam().arguments);
  const Bytes data = ReadFile(path);
  SPL_AC3::AC3StreamDescriptor detector;
  ASSERT_TRUE(detector.Detect(data.data(), static_cast<uint32_t>(data.size()), true));
  EXPECT_EQ(detector.referenceHeader.NominalBitrate(), GetParam().nominal_bitrate);

  const std::vector<FrameEvent> events = RunPipeline<SPL_AC3::AC3Processor>(data, kDescribe);
  const std::vector<Packet> packets = ProbePackets(path);
  const ProbeRow stream = Probe(path, "stream=sample_rate,channels").at(0);
  // ffprobe's rows carry no substream fields, so "/0.0" is handed over for the end of the
  // summaries: strmtyp 0, substreamid 0. A fatal mismatch ends the test here, before the slower
  // runs in pieces and with damage.
  ASSERT_NO_FATAL_FAILURE(ExpectFramesAsProbed(events, packets, stream, "", "/0.0"));
  ExpectSameEventsInPieces<SPL_AC3::AC3Processor>(data, kDescribe);
  ExpectSurvivesDamage<SPL_AC3::AC3Processor>(data, kDescribe);
}

// The last argument names each case after its file. googletest takes only letters, digits and
// underscores there, so a name such as "tone.eac3" has to go through TestName.
INSTANTIATE_TEST_SUITE_P(Encoders, Ac3Sample,
                         testing::Values(
                             // At 44.1 kHz the frame sizes alternate (834 and 836 bytes at 192 kbit/s).
                             Sample{"tone44100.ac3", TestTone(2, 44100) + "-c:a ac3 -b:a 192k", 192000},
                             Sample{"tone48000.ac3", TestTone(2) + "-c:a ac3 -ac 6", 448000},
                             Sample{"tone.eac3", TestTone(2) + "-c:a eac3 -b:a 192k", 192000}),
                         [](const testing::TestParamInfo<Sample>& sample) { return TestName(sample.param.name); });

TEST(Eac3, DependentSubstreamsAreFramesOfTheirOwn) {
  // 7.1 as an independent 5.1 substream followed by a dependent substream with the two back channels.
  const Bytes independent = Eac3Syncframe(0, 0, 768, 3, 7);
  // The arguments are strmtyp, substreamid, frame size in bytes, numblkscod and acmod. Only this
  // frame has strmtyp 1, and its size differs from the other's so that a mix-up shows in the
  // positions.
  const Bytes dependent = Eac3Syncframe(1, 0, 512, 3, 2);
  Bytes stream;
  for (int i = 0; i < 8; ++i) {
    Append(stream, independent);
    Append(stream, dependent);
  }
  SPL_AC3::AC3StreamDescriptor detector;
  ASSERT_TRUE(detector.Detect(stream.data(), static_cast<uint32_t>(stream.size()), true));
  // The reference must come from the independent substream. Taken from the dependent one, it would
  // have 2 channels and strmtyp 1.
  EXPECT_EQ(detector.referenceHeader.channelCount, 6);
  EXPECT_EQ(detector.referenceHeader.strmtyp, 0);

  const std::vector<FrameEvent> events = RunPipeline<SPL_AC3::AC3Processor>(stream, kDescribe);
  ASSERT_EQ(events.size(), 16u);
  for (size_t i = 0; i < events.size(); ++i) {
    // One pair takes 768 + 512 = 1280 bytes. Event 3 is the dependent frame of the second pair: 1
    // * 1280 + 768 = 2048.
    EXPECT_EQ(events[i].position, static_cast<int64_t>((i / 2) * 1280 + (i % 2) * 768));
    EXPECT_EQ(events[i].summary, i % 2 == 0 ? "48000/768/6/0.0" : "48000/512/2/1.0");
  }
  ExpectSameEventsInPieces<SPL_AC3::AC3Processor>(stream, kDescribe);
}

TEST(AC3Hdr, SizesRatesAndDurations) {
  // One header object goes through several Parse calls, so each call has to replace what the
  // previous frame left, such as 6 channels by 2.
  AC3Hdr header;
  const Bytes eac3 = Eac3Syncframe(0, 0, 768, 3, 7);
  ASSERT_TRUE(header.Parse(eac3.data(), static_cast<uint32_t>(eac3.size())));
  EXPECT_EQ(header.frameSize, 768);
  // Durations are in 100-ns units. Six blocks of 256 samples at 48000 Hz last 32 ms, which is
  // 320000, and 768 * 8 bits in 32 ms make 192000 bit/s.
  EXPECT_EQ(header.frameDuration, 320000);
  EXPECT_EQ(header.bitrate, 192000u);
  EXPECT_EQ(header.channelCount, 6);
  EXPECT_EQ(header.BlockCount(), 6u);
  const Bytes one_block = Eac3Syncframe(0, 0, 768, 0, 0);
  ASSERT_TRUE(header.Parse(one_block.data(), static_cast<uint32_t>(one_block.size())));
  // numblkscod 0 means a single block: 256 / 48000 s is 53333.3 units, cut to 53333.
  EXPECT_EQ(header.frameDuration, 53333);
  EXPECT_EQ(header.BlockCount(), 1u);
  EXPECT_EQ(header.channelCount, 2);

  // AC-3, 44100 Hz, frmsizecod 0: 69 words at 31696 bit/s, nominally 32 kbit/s.
  BitWriter ac3;
  // The fields are syncword, crc1, fscod (1 is 44100 Hz), frmsizecod, bsid, bsmod, acmod (2 is
  // stereo), dsurmod and lfeon. With the line below they come to 77 bits, so the header fills 10
  // bytes.
  ac3.Bits(0x0B77, 16).Bits(0, 16).Bits(1, 2).Bits(0, 6).Bits(8, 5).Bits(0, 3).Bits(2, 3).Bits(0, 2).Bits(0, 1);
  ac3.Bits(27, 5).Bits(0, 1).Bits(0, 1).Bits(0, 16);
  ASSERT_TRUE(header.Parse(ac3.bytes().data(), static_cast<uint32_t>(ac3.bytes().size())));
  EXPECT_EQ(header.frameSize, 138);
  // 138 bytes are 1104 bits, and 1104 * 44100 / 1536 is 31696.9, cut to 31696. The nominal rate
  // comes from frmsizecod instead, which is why the two differ.
  EXPECT_EQ(header.bitrate, 31696u);
  EXPECT_EQ(header.NominalBitrate(), 32000u);
  EXPECT_EQ(header.frameDuration, 348299);
  // The byte-swapped twin gives the same values.
  Bytes swapped = ac3.bytes();
  // Each 16-bit word is turned round, so the sync becomes 77 0B. The bound i + 1 keeps the swap
  // inside the buffer if the size is odd.
  for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
  AC3Hdr twin;
  ASSERT_TRUE(twin.Parse(swapped.data(), static_cast<uint32_t>(swapped.size())));
  EXPECT_EQ(twin.bigEndian, 0);
  EXPECT_EQ(twin.frameSize, 138);
  EXPECT_EQ(twin.channelCount, 2);
  // A cut header waits; a reserved fscod does not.
  EXPECT_FALSE(header.Parse(ac3.bytes().data(), 9));
  // Nine of the ten header bytes agree with a valid frame so far, so the caller is told to come
  // back with more.
  EXPECT_TRUE(header.IsIncomplete());
  Bytes reserved = ac3.bytes();
  // fscod is the top two bits of byte 4. Setting both gives the reserved value 3, which no further
  // bytes can mend, so the incomplete state left by the previous call has to be cleared.
  reserved[4] |= 0xC0;
  EXPECT_FALSE(header.Parse(reserved.data(), static_cast<uint32_t>(reserved.size())));
  EXPECT_FALSE(header.IsIncomplete());
}

TEST(AC3Hdr, MixingMetadataIsSteppedOver) {
  BitWriter bits;
  // frmsiz 383 stands for (383 + 1) * 2 = 768 bytes, the size the frame is padded to below. With
  // acmod 2, no LFE and strmtyp 0, the downmix level fields are absent and the program scale flags
  // follow mixmdate directly.
  bits.Bits(0x0B77, 16).Bits(0, 2).Bits(0, 3).Bits(383, 11).Bits(0, 2).Bits(3, 2).Bits(2, 3).Bits(0, 1);
  bits.Bits(16, 5).Bits(31, 5).Bits(0, 1);
  // mixdef 3 announces mixdeflen, here at its largest value 31, and then 8 * (31 + 2) = 264 bits
  // of mixdata.
  bits.Bits(1, 1).Bits(0, 1).Bits(0, 1).Bits(3, 2).Bits(31, 5).Bits(0, 264).Bits(0, 1);  // mixmdate .. mixdata
  bits.Bits(1, 1).Bits(5, 3);                                                            // infomdate, bsmod
  Bytes frame = bits.bytes();
  frame.resize(768, 0);
  AC3Hdr header;
  ASSERT_TRUE(header.Parse(frame.data(), static_cast<uint32_t>(frame.size())));
  // bsmod lies right behind the mixing data, so 5 comes out only if exactly that many bits were
  // skipped. One bit short, infomdate would read as the 0 before it and bsmod would not be
  // reached.
  EXPECT_EQ(header.bsmod, 5);
}

}  // namespace
