// H.264 parsing of encoder output, judged by ffmpeg's trace_headers and by ffprobe's packets and frames.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "spl/h264/h264_detector.h"
#include "spl/h264/h264_picture_order.h"
#include "tests/spl/feed.h"
#include "tests/spl/h264/h264_events.h"
#include "tests/spl/presentation_order.h"
#include "tests/spl/trace_headers.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"

namespace qva::test {
namespace {

using namespace SPL_H264;

// The name also becomes the name of the output file, so each case needs a different one.
struct X264Case {
  const char* name;
  std::string options;  // libx264 options after the test picture
};

std::string X264(const X264Case& c, double seconds = 1.2, const std::string& size = "176x144") {
  return Ffmpeg(std::string(c.name) + ".h264", TestPicture(seconds, size) + c.options + " -c:v libx264 -f h264");
}

// The encoder's own command line, as users run it.
std::string X264Baseline17() {
  // Here x264 itself writes the stream from frames piped in by ffmpeg, whereas the X264 cases come
  // out of ffmpeg's own h264 output.
  return MakeMedia("baseline_keyint17.h264",
                   "ffmpeg -v error " + TestPicture(3.2) +
                       " -pix_fmt yuv420p -f yuv4mpegpipe - | x264 --quiet --profile baseline "
                       "--keyint 17 --demuxer y4m -o {out} -");
}

// Each case aims at different header branches: field coding, scaling matrices, HRD with its SEI
// messages, several slices, weights, cropping, CAVLC. For example, 170x100 is coded as 176x112, so
// the 4:2:0 crop offsets are 3 on the right and 6 at the bottom. The order matters, because
// DamagedSliceCostsOnlyItself takes its stream by index.
const std::vector<X264Case>& Cases() {
  static const std::vector<X264Case> cases = {
      {"baseline", "-pix_fmt yuv420p -profile:v baseline"},
      {"interlaced", "-pix_fmt yuv420p -x264-params tff=1:pic-struct=1:bframes=2"},
      {"high444_cqm", "-pix_fmt yuv444p -profile:v high444 -x264-params cqm=jvt:bframes=3"},
      {"hrd", "-pix_fmt yuv420p -x264-params nal-hrd=vbr:bitrate=300:vbv-maxrate=400:vbv-bufsize=400:bframes=3"},
      {"slices", "-pix_fmt yuv420p -x264-params slices=4:bframes=2:b-pyramid=normal"},
      {"weighted", "-pix_fmt yuv420p -x264-params weightp=2:weightb=1:bframes=3:b-pyramid=strict:ref=4"},
      {"cropped", "-pix_fmt yuv420p -vf scale=170:100 -x264-params bframes=1:open-gop=1:keyint=12"},
      {"cavlc_poc", "-pix_fmt yuv420p -x264-params cabac=0:bframes=3:b-pyramid=normal:aud=1:keyint=9"},
  };
  return cases;
}

std::vector<std::string> AllStreams() {
  std::vector<std::string> paths;
  for (const X264Case& c : Cases()) paths.push_back(X264(c));
  paths.push_back(X264Baseline17());
  return paths;
}

// The unit types that Describe can record. Others, such as end of sequence (10) and end of stream
// (11), appear in the trace but are not expected as events.
bool HasEvent(uint8_t type) {
  switch (type) {
    case 1:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 12:
    case 14:
    case 15:
    case 20: return true;
    default: return false;
  }
}

TEST(H264Streams, ParsedFieldsAgreeWithTraceHeaders) {
  for (const std::string& path : AllStreams()) {
    SCOPED_TRACE(path);
    const Bytes stream = ReadFile(path);
    const std::vector<NalEvent> events = H264Events(stream);
    std::vector<TraceUnit> units = TraceHeaders(path);
    // Events and trace units are paired by index below, so units without an event must go first; a
    // single leftover would shift all later pairs.
    std::erase_if(units, [](const TraceUnit& u) { return !HasEvent(static_cast<uint8_t>(*u.Find("nal_unit_type"))); });
    ASSERT_EQ(events.size(), units.size());
    size_t compared = 0;
    for (size_t i = 0; i < events.size(); ++i) {
      const TraceUnit& unit = units[i];
      ASSERT_EQ(events[i].nal_unit_type, *unit.Find("nal_unit_type")) << "unit " << i;
      std::vector<int64_t> payload_types;
      for (const auto& [name, value] : events[i].fields) {
        // The name can repeat within a message, so the values are gathered here and compared as a
        // sequence after the loop.
        if (name == "last_payload_type_byte") {
          payload_types.push_back(value);
          continue;
        }
        const std::optional<int64_t> traced = unit.Find(name);
        // Fields that the trace does not show for this unit are skipped, not failed. The count of
        // compared fields at the end keeps this from hiding a general mismatch of names.
        if (!traced) continue;
        EXPECT_EQ(value, *traced) << unit.title << " #" << i << ": " << name;
        ++compared;
      }
      if (events[i].nal_unit_type == kNalSei) {
        EXPECT_EQ(payload_types, unit.All("last_payload_type_byte")) << "unit " << i;
      }
    }
    // Requires more than five compared fields per event on average: 40 events need over 200.
    EXPECT_GT(compared, 10 * events.size() / 2);
  }
}

// Order counts can be compared only within one period: a picture with order 0 in period 1 is shown
// after one with order 8 in period 0.
struct Picture {
  int64_t position;
  int64_t period;  // IDR pictures begin a new period of order counts
  int32_t order;
};

// The frames of the stream in decoding order, as the slice state finds their starts.
std::vector<Picture> Frames(ByteView stream) {
  H264ParserProcessor processor;
  struct Listener : SPL::BaseNotify {
    H264ParserProcessor* processor;
    H264StateSlices state;
    std::vector<Picture> frames;
    // The first IDR picture raises this to 0; frames found before any IDR picture would stay at
    // -1.
    int64_t period = -1;
    void Notify(SPL::StreamStateHelper* source) override {
      auto* event = dynamic_cast<SPL::BaseEventParser<H264HdrSlice>*>(source->GetEvent());
      if (!event) return;
      const H264HdrSlice& slice = *event->GetPayload();
      const H264ParserConsumer& consumer = *processor->GetParserConsumer();
      const H264HdrPictParSet& pps = consumer.GetPictParSets().at(static_cast<uint16_t>(slice.pic_parameter_set_id));
      // The state sees every slice, not just the first of a picture, because it decides from the
      // sequence of slices whether a new frame begins.
      state.Update(slice, consumer.GetSeqParSets().at(static_cast<uint16_t>(pps.seq_parameter_set_id)));
      // Further slices of the same picture end here, so a picture cut into four slices adds one
      // entry.
      if (!state.IsNewFrame()) return;
      // Raised before the frame is stored, so that the IDR picture itself belongs to the new
      // period.
      if (IsIdrPicture(slice)) ++period;
      frames.push_back({event->GetPosition(), period, state.GetPOC()});
    }
  } listener;
  // Must be set before feeding starts, since Notify reads the consumer through this pointer.
  listener.processor = &processor;
  processor.GetStream()->Subscribe(&listener);
  FeedWhole(processor, stream);
  return listener.frames;
}

TEST(H264Streams, PictureStartsAndOrderAgreeWithFfprobe) {
  for (const std::string& path : AllStreams()) {
    SCOPED_TRACE(path);
    const std::vector<Picture> frames = Frames(ReadFile(path));
    const std::vector<Packet> packets = ProbePackets(path);
    ASSERT_EQ(frames.size(), packets.size());
    for (size_t i = 0; i < packets.size(); ++i) {
      // The slice is only required to lie within the packet's bytes, as a packet may start with a
      // delimiter, parameter sets or SEI ahead of its first slice.
      EXPECT_GE(frames[i].position, packets[i].position) << "frame " << i;
      EXPECT_LT(frames[i].position, packets[i].position + static_cast<int64_t>(packets[i].size)) << "frame " << i;
    }
    EXPECT_EQ(PresentationOrder(frames), PresentedPackets(path, packets));
  }
}

TEST(H264Streams, CuttingChangesNothing) {
  const Bytes stream = ReadFile(X264({"cut",
                                      "-pix_fmt yuv420p -x264-params nal-hrd=vbr:bitrate=200:vbv-maxrate=300:"
                                      "vbv-bufsize=300:bframes=2:slices=2:keyint=4"},
                                     0.32, "64x48"));
  // Makes sure that there is enough to compare, since two empty recordings would also agree.
  ASSERT_GT(H264Events(stream).size(), 20u);
  // The extra parentheses keep the macro from splitting its arguments at the comma between the
  // template parameters.
  EXPECT_EQ((CutDifference<H264ParserProcessor, H264Recorder>(stream)), "");
}

TEST(H264Detector, AcceptsItsOwnStreamsAlsoFromMidGroup) {
  int mid_group = 0;
  for (const std::string& path : AllStreams()) {
    SCOPED_TRACE(path);
    const Bytes stream = ReadFile(path);
    H264StreamDescriptor detector;
    EXPECT_TRUE(detector.Detect(stream.data(), static_cast<uint32_t>(stream.size()), true));
    EXPECT_TRUE(detector.IsDetected());
    EXPECT_TRUE(detector.sps.IsValid());
    EXPECT_TRUE(detector.pps.IsValid());
    ASSERT_GT(detector.GetProbeSize(), 0u);
    // Finds the unit header behind either start code: 00 00 01 puts it at byte 3, 00 00 00 01 at
    // byte 4. The low five bits are the unit type, so 0x67 gives 7, a sequence parameter set.
    EXPECT_EQ(detector.GetProbeData()[detector.GetProbeData()[2] == 1 ? 3 : 4] & 0x1F, kNalSps);

    // From the middle of the first group, where a later group repeats the parameter sets.
    const std::vector<Packet> packets = ProbePackets(path);
    // With fewer than two key packets there is no later group to supply parameter sets after the
    // cut, so the stream is left out of this part.
    if (std::count_if(packets.begin(), packets.end(), [](const Packet& p) { return p.key; }) < 2) continue;
    // One byte into the second packet, which drops the whole first packet and breaks the start
    // code at the cut.
    const size_t from = static_cast<size_t>(packets[1].position) + 1;
    EXPECT_TRUE(detector.Detect(stream.data() + from, static_cast<uint32_t>(stream.size() - from), true));
    ++mid_group;
  }
  // Keeps the test from passing when nearly all streams were skipped above.
  EXPECT_GE(mid_group, 3);
}

TEST(H264Detector, RejectsOtherFormats) {
  const std::vector<std::string> others = {
      Ffmpeg("other.hevc", TestPicture(0.5) + "-c:v libx265 -x265-params log-level=error -f hevc"),
      Ffmpeg("other.m2v", TestPicture(0.5) + "-c:v mpeg2video -f mpeg2video"),
      Ffmpeg("other.m4v", TestPicture(0.5) + "-c:v mpeg4 -f m4v"),
      Ffmpeg("other.aac", TestTone(0.5) + "-c:a aac -f adts"),
  };
  for (const std::string& path : others) {
    const Bytes bytes = ReadFile(path);
    // A new detector for each file, so nothing carries over from the one before.
    H264StreamDescriptor detector;
    EXPECT_FALSE(detector.Detect(bytes.data(), static_cast<uint32_t>(bytes.size()), false)) << path;
  }
  const Bytes noise = Noise(1 << 16, 3);
  H264StreamDescriptor detector;
  EXPECT_FALSE(detector.Detect(noise.data(), static_cast<uint32_t>(noise.size()), false));
}

// Damage inside one slice costs that slice's event only, and detection still finds the stream.
TEST(H264Streams, DamagedSliceCostsOnlyItself) {
  // Index 3 is the "hrd" case.
  const Bytes stream = ReadFile(X264(Cases()[3]));
  const std::vector<NalEvent> clean = H264Events(stream);
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    ExpectDamagedSliceCostsOnlyItself(
        stream, clean, [](ByteView bytes) { return H264Events(bytes); },
        [](const NalEvent& e) { return e.nal_unit_type == 1 || e.nal_unit_type == 5; }, 1, seed);
    // Damage is confined to the second half, leaving the start of the stream intact. The fourth
    // argument runs from 1 to 7 with the seed: seed 7 gives 1, seed 13 gives 7.
    const Bytes damaged = DamagedWithin(stream, stream.size() / 2, stream.size(), 1 + seed % 7, seed);
    H264StreamDescriptor detector;
    // Odd seeds pass true as the last argument and even seeds false, so both modes are covered.
    EXPECT_TRUE(detector.Detect(damaged.data(), static_cast<uint32_t>(damaged.size()), seed % 2));
  }
}

}  // namespace
}  // namespace qva::test
