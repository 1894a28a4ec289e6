#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "tests/mux/parse/feed.h"
#include "tests/mux/parse/nal_units.h"
#include "tests/support/built_h264.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"

namespace qva {
namespace {

using test::Feed;
using test::FeedOptions;
using test::FeedResult;

constexpr int kFrames = 300;
constexpr int64_t kFrameTicks = 1'080'000;  // 25 frames per second

struct Case {
  const char* name;
  const char* options;
  bool strip_timing;
};

const Case kCases[] = {
    {"default", "", false},
    {"open-gop", "-x264-params open-gop=1:keyint=40", false},
    {"no-b", "-bf 0", false},
    {"no-timing", "-x264-params keyint=30", true},
    {"repeated-headers", "-x264-params keyint=20:repeat-headers=1", false},
};

std::string Encode(const Case& c) {
  return test::Ffmpeg(
      std::string("x264-") + c.name + ".h264",
      test::TestPicture(kFrames / 25.0, "322x242") + " -c:v libx264 -preset fast " + c.options + " -f h264");
}

Bytes StreamOf(const Case& c) {
  Bytes bytes = test::ReadFile(Encode(c));
  if (!c.strip_timing) return bytes;
  std::vector<test::Nal> units = test::SplitNalUnits(bytes);
  for (test::Nal& nal : units)
    if (nal.type() == 7) nal = test::WithoutVuiTiming(nal);
  return test::JoinNalUnits(units);
}

TEST(H264Feed, UnitsSizesAndPresentationOrderMatchFfprobe) {
  for (const Case& c : kCases) {
    test::TempDir dir;
    const Bytes bytes = StreamOf(c);
    const std::string path = dir.Write("stream.h264", bytes);
    const FeedResult result = Feed(bytes);
    ASSERT_TRUE(result.init) << c.name;
    EXPECT_EQ(result.init->stream_type, 10u);
    EXPECT_EQ(result.init->width, 322u) << c.name;
    EXPECT_EQ(result.init->height, 242u) << c.name;
    EXPECT_EQ(result.init->frame_duration, 400'000) << c.name;

    const std::vector<test::Packet> packets = test::ProbePackets(path);
    ASSERT_EQ(result.units.size(), packets.size()) << c.name;
    ASSERT_EQ(packets.size(), static_cast<size_t>(kFrames)) << c.name;
    for (size_t i = 0; i < packets.size(); ++i) {
      EXPECT_EQ(result.units[i].au.position, packets[i].position) << c.name << ", unit " << i;
      ASSERT_EQ(result.units[i].au.size, packets[i].size) << c.name << ", unit " << i;
      EXPECT_EQ(result.units[i].au.picture_type == 1, packets[i].key) << c.name << ", unit " << i;
    }
    std::vector<int64_t> shown;
    for (test::ProbeRow& row : test::Probe(path, "frame=pkt_pos")) shown.push_back(std::stoll(row["pkt_pos"]));
    // Without host times every picture gets the next frame time in presentation order.
    const std::vector<const SPL::au_struct*> ordered = test::InPresentationOrder(result);
    ASSERT_EQ(ordered.size(), shown.size()) << c.name;
    for (size_t k = 0; k < ordered.size(); ++k) {
      ASSERT_EQ(ordered[k]->position, shown[k]) << c.name << ", picture " << k;
      ASSERT_EQ(ordered[k]->pts, static_cast<int64_t>(k) * kFrameTicks) << c.name << ", picture " << k;
    }
  }
}

TEST(H264Feed, HostFrameDurationTimesAStreamWithoutTiming) { test::ExpectHostFrameDurationTimes(StreamOf(kCases[3])); }

TEST(H264Feed, PieceSizeAndRingWrapDoNotChangeTheUnits) {
  test::ExpectPiecesGiveTheSameUnits(test::WithLongSeis(StreamOf(kCases[4])), 96 * 1024, kFrames);
}

}  // namespace
}  // namespace qva

namespace qva {
namespace {

// Stream mode: the host announces every access unit with its presentation time, in decode order (a second of
// offset, so that host times cannot be mistaken for counted ones).
struct TimedStream {
  Bytes bytes;
  std::vector<test::Packet> packets;
  FeedOptions options;
};

TimedStream TimedX264() {
  const std::string mkv = test::Ffmpeg("x264-timed.mkv", test::TestPicture(4, "322x242") + " -c:v libx264 -bf 3");
  const std::string path = test::Ffmpeg("x264-timed.h264", "-i '" + mkv + "' -c copy -f h264");
  TimedStream stream{test::ReadFile(path), test::ProbePackets(path), {}};
  const std::vector<test::Packet> timed = test::ProbePackets(mkv);
  EXPECT_EQ(stream.packets.size(), timed.size());
  for (size_t i = 0; i < stream.packets.size() && i < timed.size(); ++i) {
    EXPECT_TRUE(timed[i].pts) << "packet " << i;
    stream.options.pieces.push_back(stream.packets[i].size);
    stream.options.times.push_back(static_cast<int64_t>((timed[i].pts.value_or(-1) + 1) * 27'000'000 + 0.5));
  }
  return stream;
}

TEST(H264Feed, HostTimesWin) {
  const TimedStream stream = TimedX264();
  const FeedResult result = Feed(stream.bytes, stream.options);
  ASSERT_EQ(result.units.size(), stream.packets.size());
  for (size_t i = 0; i < stream.packets.size(); ++i)
    EXPECT_EQ(result.units[i].au.pts, stream.options.times[i]) << "unit " << i;
}

// A run of zeros announced as a timed unit of its own belongs to no access unit and leaves the ring as it arrives;
// the pictures after it keep their bytes and their own host times.
TEST(H264Feed, HostTimesHoldAcrossARunOfZeros) {
  const TimedStream stream = TimedX264();
  constexpr size_t kAfter = 10;
  constexpr size_t kZeros = 300'000;
  ASSERT_GT(stream.packets.size(), kAfter + 1);
  const auto run_at = stream.bytes.begin() + stream.packets[kAfter].position + long(stream.packets[kAfter].size);
  Bytes bytes(stream.bytes.begin(), run_at);
  bytes.insert(bytes.end(), kZeros, 0);
  bytes.insert(bytes.end(), run_at, stream.bytes.end());
  FeedOptions options = stream.options;
  options.pieces.insert(options.pieces.begin() + kAfter + 1, kZeros);
  options.times.insert(options.times.begin() + kAfter + 1, options.times[kAfter] + 1);
  const FeedResult reference = Feed(stream.bytes, stream.options);
  const FeedResult result = Feed(bytes, options);
  ASSERT_EQ(reference.units.size(), stream.packets.size());
  ASSERT_EQ(result.units.size(), reference.units.size());
  for (size_t i = 0; i < reference.units.size(); ++i) {
    EXPECT_EQ(result.units[i].au.pts, stream.options.times[i]) << "unit " << i;
    EXPECT_EQ(result.units[i].bytes, reference.units[i].bytes) << "unit " << i;
  }
}

}  // namespace
}  // namespace qva

namespace qva {
namespace {

// Field-coded H.264 (ISO/IEC 14496-10 7.3.2.1, 7.3.2.2, 7.3.3) built by hand: the encoders here code fields as
// MBAFF frames.
Bytes FieldSps() {
  test::BitWriter w;
  w.Bits(0x67, 8).Bits(77, 8).Bits(0, 8).Bits(30, 8).Ue(0);
  w.Ue(0).Ue(0).Ue(4).Ue(2).Flag(false).Ue(10).Ue(4);            // frame_num 4 bits, POC lsb 8 bits, 176 x 160
  w.Flag(false).Flag(false).Flag(true).Flag(false).Flag(false);  // field coding, no MBAFF, no crop, no VUI
  return w.NalUnit();
}

Bytes FieldPps() {
  test::BitWriter w;
  w.Bits(0x68, 8).Ue(0).Ue(0).Flag(false).Flag(false).Ue(0).Ue(0).Ue(0).Flag(false).Bits(0, 2);
  w.Se(0).Se(0).Se(0).Flag(false).Flag(false).Flag(false);
  return w.NalUnit();
}

Bytes FieldSlice(bool idr, bool intra, uint32_t frame_num, bool bottom, uint32_t poc_lsb) {
  test::BitWriter w;
  w.Bits(3, 3).Bits(idr ? 5 : 1, 5).Ue(0).Ue(intra ? 7 : 5).Ue(0).Bits(frame_num, 4).Flag(true).Flag(bottom);
  if (idr) w.Ue(0);
  w.Bits(poc_lsb, 8);
  if (!intra) w.Flag(false).Flag(false);  // no override, no list modification
  if (idr) {
    w.Flag(false).Flag(false);
  } else {
    w.Flag(false);
  }
  w.Se(0).Bits(0x5A5A5A, 24);
  return w.NalUnit();
}

Bytes UserDataSei() {
  test::BitWriter w;
  w.Bits(0x06, 8).Bits(5, 8).Bits(20, 8);
  for (int i = 0; i < 20; ++i) w.Bits(0x30 + i, 8);
  return w.NalUnit();
}

TEST(H264Feed, FieldPairsAreOneUnit) {
  for (const bool separated : {true, false}) {
    Bytes stream = FieldSps();
    const Bytes pps = FieldPps();
    stream.insert(stream.end(), pps.begin(), pps.end());
    std::vector<int64_t> second_fields;
    constexpr int kPairs = 12;
    for (int k = 0; k < kPairs; ++k) {
      const Bytes sei = UserDataSei();
      if (k > 0) stream.insert(stream.end(), sei.begin(), sei.end());
      const Bytes top = FieldSlice(k == 0, k == 0, k % 16, false, (4 * k) % 256);
      stream.insert(stream.end(), top.begin(), top.end());
      if (separated) stream.insert(stream.end(), sei.begin(), sei.end());
      second_fields.push_back(static_cast<int64_t>(stream.size()) - (separated ? sei.size() : 0));
      const Bytes bottom = FieldSlice(false, k == 0, k % 16, true, (4 * k + 1) % 256);
      stream.insert(stream.end(), bottom.begin(), bottom.end());
    }
    const FeedResult result = Feed(stream);
    ASSERT_TRUE(result.init) << separated;
    EXPECT_EQ(result.init->progressive, 0u);
    ASSERT_EQ(result.units.size(), static_cast<size_t>(kPairs)) << separated;
    for (int k = 0; k < kPairs; ++k) {
      const SPL::au_struct& au = result.units[k].au;
      EXPECT_EQ(au.pts, k * kFrameTicks) << separated << ", pair " << k;
      EXPECT_EQ(au.field_pic_flag, 1);
      EXPECT_EQ(au.second_field, 1) << separated << ", pair " << k;
      EXPECT_EQ(au.second_field_position, second_fields[k]) << separated << ", pair " << k;
      EXPECT_EQ(au.second_field_offset, kFrameTicks / 2);
    }
  }
}

// A picture with memory_management_control_operation 5 is shown after every picture before it and is the origin
// of the order counts after it (H.264 8.2.1, C.4.5.3): at 25 frames per second the sixth picture in decode order
// is shown sixth, at 0.20 s, as ffmpeg's decoder shows it. Coded as fields, the second field of the mmco5 frame
// has frame_num 0 (7.4.3) and still completes the frame: nine frames, the fifth shown fifth, at 0.16 s.
TEST(H264Feed, Mmco5PictureFollowsThePicturesBeforeIt) {
  struct MmcoCase {
    const char* name;
    std::vector<test::BuiltH264Picture> pictures;
    test::BuiltH264Options options;
    std::vector<int64_t> shown_at;  // frames, in decode order
  };
  const MmcoCase cases[] = {
      {"frames", test::Mmco5Group(), {}, {0, 2, 1, 4, 3, 5, 7, 6, 9, 8, 10}},
      {"fields", test::Mmco5FieldGroup(), {.fields = true}, {0, 3, 1, 2, 4, 7, 5, 6, 8}},
  };
  for (const MmcoCase& c : cases) {
    test::TempDir dir;
    const Bytes bytes = test::BuiltH264(c.pictures, c.options);
    const std::string path = dir.Write("mmco5.h264", bytes);
    const FeedResult result = Feed(bytes);
    ASSERT_TRUE(result.init) << c.name;
    ASSERT_EQ(result.units.size(), c.shown_at.size()) << c.name;
    for (size_t i = 0; i < result.units.size(); ++i)
      EXPECT_EQ(result.units[i].au.pts, c.shown_at[i] * kFrameTicks) << c.name << ", unit " << i;
    const std::vector<const SPL::au_struct*> units = test::InPresentationOrder(result);
    const std::vector<test::ProbeRow> frames = test::Probe(path, "frame=pkt_pos");
    ASSERT_EQ(frames.size(), units.size()) << c.name;
    for (size_t k = 0; k < units.size(); ++k)
      EXPECT_EQ(units[k]->position, std::stoll(frames[k].at("pkt_pos"))) << c.name << ", picture " << k;
  }
}

// With separate_colour_plane_flag each picture is three slices, one per colour_plane_id (H.264 7.3.3, 7.4.1.2.4):
// one access unit, from its delimiter to the next, lasting one frame. (ffmpeg decodes no such stream, and its
// parser makes a packet of each plane.)
TEST(H264Feed, ColourPlanesAreOnePicture) {
  std::vector<test::BuiltH264Picture> pictures = {{'I', true, 0, 0}};
  for (uint32_t k = 1; k < 5; ++k) pictures.push_back({'P', true, k, 2 * k});
  const Bytes bytes = test::BuiltH264(pictures, {.separate_colour_planes = true});
  const FeedResult result = Feed(bytes);
  ASSERT_TRUE(result.init);
  EXPECT_EQ(result.init->frame_duration, 400'000);
  ASSERT_EQ(result.units.size(), pictures.size());
  int64_t at = 0;
  for (size_t k = 0; k < result.units.size(); ++k) {
    const SPL::au_struct& au = result.units[k].au;
    EXPECT_EQ(au.position, at) << k;
    at += au.size;
    EXPECT_EQ(au.pts, static_cast<int64_t>(k) * kFrameTicks) << k;
    EXPECT_EQ(au.duration, kFrameTicks) << k;
    // A delimiter, the parameter sets before the first picture, and three slices.
    const std::vector<test::Nal> units = test::SplitNalUnits(result.units[k].bytes);
    ASSERT_EQ(units.size(), k == 0 ? 6u : 4u) << k;
    EXPECT_EQ(units.front().type(), 9) << k;
  }
  EXPECT_EQ(at, static_cast<int64_t>(bytes.size()));
}

}  // namespace
}  // namespace qva
