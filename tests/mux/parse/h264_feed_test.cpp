#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "tests/mux/parse/feed.h"
#include "tests/mux/parse/nal_units.h"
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

// The positions of the units in presentation order, by their times.
std::vector<int64_t> PresentationOrder(const FeedResult& result) {
  std::vector<const SPL::au_struct*> units;
  for (const test::Unit& unit : result.units) units.push_back(&unit.au);
  std::stable_sort(units.begin(), units.end(), [](auto* a, auto* b) { return a->pts < b->pts; });
  std::vector<int64_t> positions;
  for (const SPL::au_struct* au : units) positions.push_back(au->position);
  return positions;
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
    EXPECT_EQ(PresentationOrder(result), shown) << c.name;
    // Without host times every picture gets the next frame time in presentation order.
    std::vector<int64_t> times;
    for (const test::Unit& unit : result.units) times.push_back(unit.au.pts);
    std::sort(times.begin(), times.end());
    for (size_t k = 0; k < times.size(); ++k) ASSERT_EQ(times[k], static_cast<int64_t>(k) * kFrameTicks) << c.name;
  }
}

TEST(H264Feed, HostFrameDurationTimesAStreamWithoutTiming) {
  const Bytes bytes = StreamOf(kCases[3]);
  FeedOptions options;
  options.video_frame_duration = 333'667;  // 29.97 frames per second
  const FeedResult result = Feed(bytes, options);
  ASSERT_TRUE(result.init);
  EXPECT_EQ(result.init->frame_duration, 333'667);
  std::vector<int64_t> times;
  for (const test::Unit& unit : result.units) times.push_back(unit.au.pts);
  std::sort(times.begin(), times.end());
  ASSERT_GT(times.size(), 2u);
  EXPECT_EQ(times[1] - times[0], 900'900);
}

// A long SEI before every key frame, so that some straddle the end of a small ring.
Bytes WithLongSeis(const Bytes& stream) {
  std::vector<test::Nal> units = test::SplitNalUnits(stream);
  std::vector<test::Nal> out;
  for (test::Nal& nal : units) {
    if (nal.type() == 7) out.push_back(test::LongSei(6000 + out.size() % 977));
    out.push_back(std::move(nal));
  }
  return test::JoinNalUnits(out);
}

TEST(H264Feed, PieceSizeAndRingWrapDoNotChangeTheUnits) {
  const Bytes bytes = WithLongSeis(StreamOf(kCases[4]));
  const FeedResult reference = Feed(bytes);
  ASSERT_TRUE(reference.init);
  ASSERT_EQ(reference.units.size(), static_cast<size_t>(kFrames));
  for (const size_t piece : {size_t{1}, size_t{7}, size_t{4096}}) {
    FeedOptions options;
    options.piece = piece;
    options.ring = 96 * 1024;
    const FeedResult result = Feed(bytes, options);
    ASSERT_EQ(result.units.size(), reference.units.size()) << "pieces of " << piece;
    for (size_t i = 0; i < reference.units.size(); ++i) {
      const SPL::au_struct& a = result.units[i].au;
      const SPL::au_struct& b = reference.units[i].au;
      ASSERT_EQ(a.position, b.position) << "pieces of " << piece << ", unit " << i;
      ASSERT_EQ(a.size, b.size) << "pieces of " << piece << ", unit " << i;
      ASSERT_EQ(a.pts, b.pts) << "pieces of " << piece << ", unit " << i;
      ASSERT_EQ(result.units[i].bytes, reference.units[i].bytes) << "pieces of " << piece << ", unit " << i;
    }
  }
}

}  // namespace
}  // namespace qva
