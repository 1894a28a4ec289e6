#include <algorithm>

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
  const char* params;
  bool copied;  // encoded into Matroska and copied out, so that ffmpeg inserts the parameter sets
};

const Case kCases[] = {
    {"default", "log-level=error", false},
    {"open-gop", "log-level=error:open-gop=1:keyint=40", false},
    {"no-b", "log-level=error:bframes=0", false},
    {"no-timing", "log-level=error:vui-timing-info=0:keyint=30", false},
    {"repeated-headers", "log-level=error:repeat-headers=1:keyint=20", false},
    {"copied", "log-level=error:keyint=25", true},
};

std::string Encode(const Case& c) {
  const std::string source = test::TestPicture(kFrames / 25.0, "322x242");
  const std::string encode = source + "-c:v libx265 -preset fast -x265-params " + c.params;
  if (!c.copied) return test::Ffmpeg(std::string("x265-") + c.name + ".hevc", encode + " -f hevc");
  const std::string mkv = test::Ffmpeg(std::string("x265-") + c.name + ".mkv", encode);
  return test::Ffmpeg(std::string("x265-") + c.name + ".hevc", "-i '" + mkv + "' -c copy -f hevc");
}

// Where a unit's first start code prefix (00 00 01) lies. A zero_byte before it belongs to the unit (H.265 B.2);
// ffmpeg's parser leaves it with the packet before, so units are compared by their prefixes.
int64_t PrefixAt(const Bytes& stream, int64_t position) {
  while (position + 3 <= static_cast<int64_t>(stream.size()) &&
         !(stream[position] == 0 && stream[position + 1] == 0 && stream[position + 2] == 1))
    ++position;
  return position;
}

TEST(HevcFeed, UnitsSizesAndPresentationOrderMatchFfprobe) {
  for (const Case& c : kCases) {
    const std::string path = Encode(c);
    const Bytes bytes = test::ReadFile(path);
    const FeedResult result = Feed(bytes);
    ASSERT_TRUE(result.init) << c.name;
    EXPECT_EQ(result.init->stream_type, 13u);
    EXPECT_EQ(result.init->width, 322u) << c.name;
    EXPECT_EQ(result.init->height, 242u) << c.name;
    EXPECT_EQ(result.init->frame_duration, 400'000) << c.name;

    const std::vector<test::Packet> packets = test::ProbePackets(path);
    ASSERT_EQ(packets.size(), static_cast<size_t>(kFrames)) << c.name;
    ASSERT_EQ(result.units.size(), packets.size()) << c.name;
    for (size_t i = 0; i < packets.size(); ++i) {
      const SPL::au_struct& au = result.units[i].au;
      ASSERT_EQ(PrefixAt(bytes, au.position), PrefixAt(bytes, packets[i].position)) << c.name << ", unit " << i;
      ASSERT_EQ(PrefixAt(bytes, au.position + au.size), PrefixAt(bytes, packets[i].position + packets[i].size))
          << c.name << ", unit " << i;
    }
    const std::vector<const SPL::au_struct*> units = test::InPresentationOrder(result);
    std::vector<int64_t> shown;
    for (test::ProbeRow& row : test::Probe(path, "frame=pkt_pos"))
      shown.push_back(PrefixAt(bytes, std::stoll(row["pkt_pos"])));
    ASSERT_EQ(shown.size(), units.size()) << c.name;
    for (size_t k = 0; k < units.size(); ++k) {
      ASSERT_EQ(PrefixAt(bytes, units[k]->position), shown[k]) << c.name << ", picture " << k;
      ASSERT_EQ(units[k]->pts, static_cast<int64_t>(k) * kFrameTicks) << c.name << ", picture " << k;
    }
  }
}

TEST(HevcFeed, HostFrameDurationTimesAStreamWithoutTiming) {
  test::ExpectHostFrameDurationTimes(test::ReadFile(Encode(kCases[3])));
}

// The ring size whose first wrap falls in the middle of the first long SEI at least 96 KiB into `stream`, or 0.
uint32_t RingWrappingInsideALongSei(const Bytes& stream) {
  size_t at = 0;
  for (const test::Nal& nal : test::SplitNalUnits(stream)) {
    if (nal.hevc_type() == 39 && nal.bytes.size() > 4096 && at >= 96 * 1024)
      return static_cast<uint32_t>(at + nal.bytes.size() / 2 + test::kRingReserve);
    at += nal.bytes.size();
  }
  return 0;
}

TEST(HevcFeed, PieceSizeAndRingWrapDoNotChangeTheUnits) {
  const Bytes plain = test::ReadFile(Encode(kCases[4]));
  test::ExpectPiecesGiveTheSameUnits(plain, 96 * 1024, kFrames);
  const Bytes with_seis = test::WithLongSeis(plain, test::NalSyntax::kHevc);
  const uint32_t ring = RingWrappingInsideALongSei(with_seis);
  ASSERT_NE(ring, 0u);
  test::ExpectPiecesGiveTheSameUnits(with_seis, ring, kFrames);
}

}  // namespace
}  // namespace qva

namespace qva {
namespace {

// With field_seq_flag every field is a picture and a unit of its own, and lasts one clock tick.
TEST(HevcFeed, FieldsLastOneTickEach) {
  const std::string path =
      test::Ffmpeg("x265-fields.hevc", test::TestPicture(2, "320x240") +
                                           "-c:v libx265 -x265-params log-level=error:field=1:interlace=tff -f hevc");
  const FeedResult result = Feed(test::ReadFile(path));
  const std::vector<test::Packet> packets = test::ProbePackets(path);
  ASSERT_EQ(result.units.size(), packets.size());
  const std::vector<const SPL::au_struct*> shown = test::InPresentationOrder(result);
  for (size_t k = 0; k < shown.size(); ++k) {
    EXPECT_NEAR(shown[k]->duration / 27e6, packets[k].duration, 1e-6) << "field " << k;
    EXPECT_EQ(shown[k]->pts, static_cast<int64_t>(k) * kFrameTicks) << "field " << k;
  }
}

}  // namespace
}  // namespace qva

namespace qva {
namespace {

// The positions of a stream's packets in the order that ffmpeg's decoder shows the pictures. ffprobe leaves the
// position of some reordered pictures out; each is the packet that no other picture names.
std::vector<int64_t> ShownPositions(const std::string& path) {
  std::vector<int64_t> shown, missing;
  for (test::ProbeRow& row : test::Probe(path, "frame=pkt_pos"))
    shown.push_back(row["pkt_pos"].empty() ? -1 : std::stoll(row["pkt_pos"]));
  for (const test::Packet& packet : test::ProbePackets(path))
    if (std::find(shown.begin(), shown.end(), packet.position) == shown.end()) missing.push_back(packet.position);
  for (int64_t& at : shown) {
    if (at >= 0) continue;
    EXPECT_EQ(missing.size(), 1u) << "pictures without a position in " << path;
    if (missing.empty()) break;
    at = missing.front();
    missing.erase(missing.begin());
  }
  return shown;
}

// Two streams joined by an end-of-sequence NAL unit, the second cut at a CRA picture: the CRA picture starts a
// coded video sequence and its order count restarts (H.265 8.3.1, NoRaslOutputFlag 1), so every picture of the
// second part is shown after every picture of the first, as ffmpeg's decoder shows them.
TEST(HevcFeed, EndOfSequenceThenCraRestartsThePictureOrder) {
  const std::string first =
      test::Ffmpeg("x265-splice-first.hevc",
                   test::TestPicture(2) + "-c:v libx265 -preset fast -x265-params log-level=error -f hevc");
  const std::string second =
      test::Ffmpeg("x265-splice-second.hevc",
                   test::TestPicture(2) +
                       "-c:v libx265 -preset fast -x265-params log-level=error:open-gop=1:bframes=0:keyint=20 -f hevc");
  Bytes spliced = test::ReadFile(first);
  Append(spliced, Bytes{0, 0, 1, 0x48, 0x01});  // nal_unit_type 36, TemporalId 0
  std::vector<test::Nal> tail = test::SplitNalUnits(test::ReadFile(second));
  // From the second group's parameter sets on: its first picture is a CRA picture without leading pictures.
  const auto vps =
      std::find_if(tail.begin() + 1, tail.end(), [](const test::Nal& nal) { return nal.hevc_type() == 32; });
  ASSERT_NE(vps, tail.end());
  const auto cra = std::find_if(vps, tail.end(), [](const test::Nal& nal) { return nal.hevc_type() < 32; });
  ASSERT_NE(cra, tail.end());
  ASSERT_EQ(cra->hevc_type(), 21);
  Append(spliced, test::JoinNalUnits(std::vector<test::Nal>(vps, tail.end())));

  // ffmpeg loses pictures at the join, so the order is that of each part decoded alone, the first part first.
  test::TempDir dir;
  const Bytes cut = test::JoinNalUnits(std::vector<test::Nal>(vps, tail.end()));
  std::vector<int64_t> shown = ShownPositions(first);
  const int64_t cut_at = static_cast<int64_t>(spliced.size() - cut.size());
  for (const int64_t at : ShownPositions(dir.Write("cut.hevc", cut))) shown.push_back(cut_at + at);

  const FeedResult result = Feed(spliced);
  ASSERT_TRUE(result.init);
  const std::vector<const SPL::au_struct*> units = test::InPresentationOrder(result);
  ASSERT_EQ(units.size(), shown.size());
  for (size_t k = 0; k < units.size(); ++k) {
    ASSERT_EQ(PrefixAt(spliced, units[k]->position), PrefixAt(spliced, shown[k])) << "picture " << k;
    ASSERT_EQ(units[k]->pts, static_cast<int64_t>(k) * kFrameTicks) << "picture " << k;
  }
}

}  // namespace
}  // namespace qva
