// HEVC parsing of encoder output, judged by ffmpeg's trace_headers and by ffprobe's packets and frames.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "spl/core/start_code.h"
#include "spl/hevc/hevc_detector.h"
#include "spl/hevc/hevc_picture_order.h"
#include "tests/spl/feed.h"
#include "tests/spl/hevc/hevc_events.h"
#include "tests/spl/presentation_order.h"
#include "tests/spl/trace_headers.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"

namespace qva::test {
namespace {

using namespace SPL_HEVC;

struct X265Case {
  const char* name;
  std::string options;  // -pix_fmt and the -x265-params list
};

// The options follow the TestPicture arguments with no separator added, and the case name becomes
// the stem of the output file.
std::string X265(const X265Case& c, double seconds = 1.0, const std::string& size = "176x144") {
  return Ffmpeg(std::string(c.name) + ".hevc", TestPicture(seconds, size) + c.options + " -c:v libx265 -f hevc");
}

// DamagedSliceCostsOnlyItself takes entry 2 (hrd) by index, so a case inserted before it changes
// the stream of that test.
const std::vector<X265Case>& Cases() {
  static const std::vector<X265Case> cases = {
      {"main", "-pix_fmt yuv420p -x265-params log-level=error"},
      {"main10", "-pix_fmt yuv420p10le -profile:v main10 -x265-params log-level=error:bframes=2"},
      {"hrd", "-pix_fmt yuv420p -x265-params log-level=error:hrd=1:vbv-bufsize=500:vbv-maxrate=500:aud=1"},
      {"scaling", "-pix_fmt yuv420p -x265-params log-level=error:scaling-list=default"},
      {"slices", "-pix_fmt yuv420p -x265-params log-level=error:slices=3:repeat-headers=1:keyint=8"},
      {"temporal", "-pix_fmt yuv420p -x265-params log-level=error:temporal-layers=1:bframes=4:b-pyramid=1"},
      {"fields", "-pix_fmt yuv420p -x265-params log-level=error:interlace=tff"},
      {"cropped",
       "-pix_fmt yuv420p -vf scale=170:100 -x265-params log-level=error:keyint=10:open-gop=0:repeat-headers=1"},
  };
  return cases;
}

std::vector<std::string> AllStreams() {
  std::vector<std::string> paths;
  for (const X265Case& c : Cases()) paths.push_back(X265(c));
  return paths;
}

// Types 0 to 22 are slice segments, 32 to 35 VPS, SPS, PPS and access unit delimiter, 39 and 40
// SEI. The range has to match what the processor publishes, because events and traced units are
// paired by index.
bool HasEvent(int64_t type) { return type <= 22 || (type >= 32 && type <= 35) || type == 39 || type == 40; }

// The first message's type and size, each the sum of its 0xFF bytes and the byte after them.
std::pair<int64_t, int64_t> FirstMessage(const TraceUnit& unit) {
  // Holds the 0xFF bytes of whichever number is being read. A type byte of 5, then size bytes 0xFF
  // and 0x0A, give {5, 265}: 255 waits here until the 10 is added.
  int64_t pending = 0;
  int64_t type = -1;
  for (const auto& [name, value] : unit.fields) {
    if (name == "ff_byte") {
      pending += value;
    } else if (name == "last_payload_type_byte" && type < 0) {
      type = pending + value;
      // Without this reset, the 0xFF bytes of a long type would be added to the size too.
      pending = 0;
    } else if (name == "last_payload_size_byte" && type >= 0) {
      return {type, pending + value};
    }
  }
  // Reached when the unit traces no complete type and size pair.
  return {-1, -1};
}

TEST(HevcStreams, ParsedFieldsAgreeWithTraceHeaders) {
  for (const std::string& path : AllStreams()) {
    SCOPED_TRACE(path);
    const std::vector<NalEvent> events = HevcEvents(ReadFile(path));
    std::vector<TraceUnit> units = TraceHeaders(path);
    // Units without an event, such as end of sequence (36) or filler data (38), are dropped so
    // that index i means the same unit on both sides.
    std::erase_if(units, [](const TraceUnit& u) { return !HasEvent(*u.Find("nal_unit_type")); });
    ASSERT_EQ(events.size(), units.size());
    size_t compared = 0;
    for (size_t i = 0; i < events.size(); ++i) {
      const TraceUnit& unit = units[i];
      ASSERT_EQ(events[i].nal_unit_type, *unit.Find("nal_unit_type")) << "unit " << i;
      for (const auto& [name, value] : events[i].fields) {
        std::optional<int64_t> traced = unit.Find(name);
        // The trace lists a message's type and size as raw bytes, not under these names, so both
        // are summed from the unit's first message.
        if (name == "payload_type") traced = FirstMessage(unit).first;
        if (name == "payload_size") traced = FirstMessage(unit).second;
        if (name == "sub_layer_orderings") continue;
        if (!traced) continue;
        EXPECT_EQ(value, *traced) << unit.title << " #" << i << ": " << name;
        ++compared;
      }
    }
    // Names that the trace lacks are passed over above, so a renamed field would go unnoticed.
    // This floor catches a wholesale mismatch: 30 events need more than 120 compared values.
    EXPECT_GT(compared, 4 * events.size());
  }
}

// One coded picture, placed by its first slice segment. The order count restarts at an IDR
// picture, so order ranks pictures only within one period.
struct Picture {
  int64_t position;
  int64_t period;
  int64_t order;
  uint8_t temporal_id;
};

// Feeds the whole stream to a new processor and collects a Picture from inside each notification,
// while the consumer still holds the parameter sets that the slice refers to.
std::vector<Picture> Pictures(ByteView stream) {
  HEVCParserProcessor processor;
  struct Listener : SPL::BaseNotify {
    HEVCParserProcessor* processor;
    HEVCPictureOrder order;
    std::vector<Picture> pictures;
    int64_t period = -1;
    void Notify(SPL::StreamStateHelper* source) override {
      auto* event = dynamic_cast<SPL::BaseEventParser<THEVCHdrSlice>*>(source->GetEvent());
      // Events other than slices fail the cast, and later segments of a picture are skipped, so a
      // picture of three slices is listed once.
      if (!event || !event->GetPayload()->first_slice_segment_in_pic_flag) return;
      const THEVCHdrSlice& slice = *event->GetPayload();
      const HEVCParserConsumer& consumer = *processor->GetParserConsumer();
      // The slice names its PPS and the PPS names its SPS. An id that is not stored makes at()
      // throw.
      const THEVCHdrPPS& pps = consumer.GetPictParSets().at(static_cast<uint16_t>(slice.slice_pic_parameter_set_id));
      // Runs for every listed picture in stream order, since HEVC derives the high part of an
      // order count from an earlier picture.
      const int64_t poc =
          order.Update(slice, consumer.GetSeqParSets().at(static_cast<uint16_t>(pps.pps_seq_parameter_set_id)));
      // The period starts at -1, so the first picture opens period 0 even if it is not an IDR
      // picture. IDR, P, IDR gives 0, 0, 1.
      if (slice.nal_unit_type == kNalIdrWRadl || slice.nal_unit_type == kNalIdrNLp || period < 0) ++period;
      pictures.push_back({event->GetPosition(), period, poc, slice.TemporalId()});
    }
  } listener;
  // Must be set before feeding, as Notify reads the consumer through this pointer.
  listener.processor = &processor;
  processor.GetStream()->Subscribe(&listener);
  FeedWhole(processor, stream);
  return listener.pictures;
}

TEST(HevcStreams, PictureStartsAndOrderAgreeWithFfprobe) {
  bool saw_temporal_layers = false;
  for (const std::string& path : AllStreams()) {
    SCOPED_TRACE(path);
    const std::vector<Picture> pictures = Pictures(ReadFile(path));
    const std::vector<Packet> packets = ProbePackets(path);
    ASSERT_EQ(pictures.size(), packets.size());
    for (size_t i = 0; i < packets.size(); ++i) {
      // ffmpeg leaves the zero_byte of a four-byte start code with the packet before.
      EXPECT_GE(pictures[i].position + 1, packets[i].position) << "picture " << i;
      // Together the bounds place the first slice inside its packet. It may start well after the
      // packet does, because parameter sets and SEI units come first.
      EXPECT_LT(pictures[i].position, packets[i].position + static_cast<int64_t>(packets[i].size)) << "picture " << i;
      saw_temporal_layers |= pictures[i].temporal_id > 0;
    }
    EXPECT_EQ(PresentationOrder(pictures), PresentedPackets(path, packets));
  }
  // Keeps the temporal id check from passing on streams that have a single layer.
  EXPECT_TRUE(saw_temporal_layers);
}

TEST(HevcStreams, CuttingChangesNothing) {
  // CutDifference runs the stream once for each byte offset, so its cost grows with the square of
  // the size. A longer or larger picture slows this test sharply.
  const Bytes stream =
      ReadFile(X265({"cut",
                     "-pix_fmt yuv420p -x265-params log-level=error:hrd=1:vbv-bufsize=300:vbv-maxrate=300:"
                     "temporal-layers=1:slices=2:repeat-headers=1:keyint=4"},
                    0.4, "64x64"));
  ASSERT_GT(HevcEvents(stream).size(), 20u);
  // The inner parentheses keep the comma between the template arguments from splitting the macro's
  // arguments.
  EXPECT_EQ((CutDifference<HEVCParserProcessor, HevcRecorder>(stream)), "");
}

TEST(HevcDetector, AcceptsItsOwnStreamsAlsoFromMidGroup) {
  int mid_group = 0;
  for (const std::string& path : AllStreams()) {
    SCOPED_TRACE(path);
    const Bytes stream = ReadFile(path);
    HEVCStreamDescriptor detector;
    EXPECT_TRUE(detector.Detect(stream.data(), static_cast<uint32_t>(stream.size())));
    EXPECT_TRUE(detector.IsDetected());
    // Some cases repeat their headers, yet one entry is expected: sets that come again under the
    // same id do not add up.
    ASSERT_EQ(detector.GetVidParSets().size(), 1u);
    ASSERT_EQ(detector.GetSeqParSets().size(), 1u);
    const HEVCStoredParamSet<THEVCHdrSPS>& sps = detector.GetSeqParSets().begin()->second;
    EXPECT_TRUE(sps.header.IsValid());
    EXPECT_EQ(sps.size, sps.bytes.size());
    // The stored bytes have to be enough to parse the SPS again with a fresh header object.
    THEVCHdrSPS again;
    EXPECT_TRUE(again.Parse(sps.bytes.data(), sps.size));

    const std::vector<Packet> packets = ProbePackets(path);
    if (std::count_if(packets.begin(), packets.end(), [](const Packet& p) { return p.key; }) < 2) continue;
    // One byte past the start of the second packet, so the stream's opening parameter sets are
    // gone and detection has to rely on those of a later key picture.
    const size_t from = static_cast<size_t>(packets[1].position) + 1;
    EXPECT_TRUE(detector.Detect(stream.data() + from, static_cast<uint32_t>(stream.size() - from)));
    ++mid_group;
  }
  // Streams with fewer than two key packets skip the second half of the loop. Without this floor
  // the test could pass with no start from mid group tried.
  EXPECT_GE(mid_group, 2);
}

TEST(HevcDetector, ShortStreamIsDetectedOnTheLastTry) {
  const Bytes stream = ReadFile(X265({"two", "-pix_fmt yuv420p -x265-params log-level=error"}, 0.08));
  HEVCStreamDescriptor detector;
  // The third argument asks for stricter proof. A stream this short fails with true and passes
  // with false.
  EXPECT_FALSE(detector.Detect(stream.data(), static_cast<uint32_t>(stream.size()), true));
  EXPECT_TRUE(detector.Detect(stream.data(), static_cast<uint32_t>(stream.size()), false));
  // Parameter sets alone are not a stream.
  const uint8_t* first_slice = stream.data();
  // The search starts one byte on, so it advances each time, and stops four bytes early to leave
  // room for the header byte. That byte follows a start code of 3 or 4 bytes and holds the type in
  // bits 1 to 6: 0x40 gives 32, a VPS, and 0x26 gives 19, a slice.
  while ((first_slice = SPL::FindAnnexBSync(first_slice + 1, stream.data() + stream.size() - 4)))
    if (((first_slice[first_slice[2] == 1 ? 3 : 4] >> 1) & 0x3F) <= 21) break;
  ASSERT_NE(first_slice, nullptr);
  // The length ends right before the first slice's start code, which leaves only the units ahead
  // of it.
  EXPECT_FALSE(detector.Detect(stream.data(), static_cast<uint32_t>(first_slice - stream.data()), false));
}

TEST(HevcDetector, RejectsOtherFormats) {
  const std::vector<std::string> others = {
      Ffmpeg("other.h264", TestPicture(0.5) + "-pix_fmt yuv420p -c:v libx264 -f h264"),
      Ffmpeg("other.m2v", TestPicture(0.5) + "-c:v mpeg2video -f mpeg2video"),
      Ffmpeg("other.m4v", TestPicture(0.5) + "-c:v mpeg4 -f m4v"),
      Ffmpeg("other.aac", TestTone(0.5) + "-c:a aac -f adts"),
  };
  for (const std::string& path : others) {
    const Bytes bytes = ReadFile(path);
    HEVCStreamDescriptor detector;
    // Uses the lenient mode, the harder one to pass here, since it accepts streams that the strict
    // mode turns down.
    EXPECT_FALSE(detector.Detect(bytes.data(), static_cast<uint32_t>(bytes.size()), false)) << path;
  }
  const Bytes noise = Noise(1 << 16, 5);
  HEVCStreamDescriptor detector;
  EXPECT_FALSE(detector.Detect(noise.data(), static_cast<uint32_t>(noise.size()), false));
}

// Damage inside one slice segment costs that segment's event only, and detection still finds the stream.
TEST(HevcStreams, DamagedSliceCostsOnlyItself) {
  const Bytes stream = ReadFile(X265(Cases()[2]));
  const std::vector<NalEvent> clean = HevcEvents(stream);
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    // The lambda fills in the default cuts, because run is a pointer to a function of one
    // argument. The 2 is the length of an HEVC NAL unit header, and types below 32 are slice data.
    ExpectDamagedSliceCostsOnlyItself(
        stream, clean, [](ByteView bytes) { return HevcEvents(bytes); },
        [](const NalEvent& e) { return e.nal_unit_type < 32; }, 2, seed);
    // This damage may fall anywhere in the second half, headers included. Odd seeds detect in
    // strict mode and even seeds in lenient mode.
    const Bytes damaged = DamagedWithin(stream, stream.size() / 2, stream.size(), 1 + seed % 7, seed);
    HEVCStreamDescriptor detector;
    EXPECT_TRUE(detector.Detect(damaged.data(), static_cast<uint32_t>(damaged.size()), seed % 2));
  }
}

}  // namespace
}  // namespace qva::test
