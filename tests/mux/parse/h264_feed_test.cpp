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
    test::ExpectSameUnits(Feed(bytes, options), reference, "pieces of " + std::to_string(piece));
  }
}

}  // namespace
}  // namespace qva

namespace qva {
namespace {

// Stream mode: the host announces every access unit with its presentation time, in decode order.
TEST(H264Feed, HostTimesWin) {
  const std::string mkv = test::Ffmpeg("x264-timed.mkv", test::TestPicture(4, "322x242") + " -c:v libx264 -bf 3");
  const std::string path = test::Ffmpeg("x264-timed.h264", "-i '" + mkv + "' -c copy -f h264");
  const std::vector<test::Packet> packets = test::ProbePackets(path);
  const std::vector<test::Packet> timed = test::ProbePackets(mkv);
  ASSERT_EQ(packets.size(), timed.size());
  FeedOptions options;
  for (size_t i = 0; i < packets.size(); ++i) {
    ASSERT_TRUE(timed[i].pts);
    options.pieces.push_back(packets[i].size);
    // A second of offset, so that host times cannot be mistaken for counted ones.
    options.times.push_back(static_cast<int64_t>((*timed[i].pts + 1) * 27'000'000 + 0.5));
  }
  const FeedResult result = Feed(test::ReadFile(path), options);
  ASSERT_EQ(result.units.size(), packets.size());
  for (size_t i = 0; i < packets.size(); ++i) EXPECT_EQ(result.units[i].au.pts, options.times[i]) << "unit " << i;
}

}  // namespace
}  // namespace qva
