#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "mux/consumers/video_consumer.h"
#include "tests/mux/parse/feed.h"
#include "tests/support/bit_writer.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"

namespace qva {
namespace {

using test::Feed;
using test::FeedResult;

struct Case {
  const char* name;
  const char* encode;  // ffmpeg output options; "avi" cases are muxed to AVI first, as packing needs
  const char* rate;
  int64_t frame_ticks;
  bool via_avi;
  uint32_t type = 4;
  const char* format = "m4v";
};

const Case kCases[] = {
    {"mpeg4-plain", "-c:v mpeg4 -bf 0", "25", 1'080'000, false},
    {"mpeg4-b", "-c:v mpeg4 -bf 2", "25", 1'080'000, false},
    {"mpeg4-ntsc", "-c:v mpeg4 -bf 2", "30000/1001", 900'900, false},
    {"xvid-plain", "-c:v libxvid -bf 0", "25", 1'080'000, false},
    {"xvid-b", "-c:v libxvid -bf 2", "25", 1'080'000, false},
    {"xvid-packed", "-c:v libxvid -bf 2", "25", 1'080'000, true},
    {"xvid-gmc", "-c:v libxvid -gmc 1 -bf 0", "25", 1'080'000, false},
    {"mpeg2-b", "-c:v mpeg2video -bf 2 -g 12", "25", 1'080'000, false, 3, "mpeg2video"},
    {"mpeg2-ntsc", "-c:v mpeg2video -bf 2 -g 15", "30000/1001", 900'900, false, 3, "mpeg2video"},
    {"mpeg1", "-c:v mpeg1video -bf 1", "25", 1'080'000, false, 2, "mpeg1video"},
};

std::string Encode(const Case& c) {
  const std::string source = test::TestPicture(8, "322x242", c.rate);
  if (!c.via_avi) return test::Ffmpeg(std::string(c.name) + ".es", source + c.encode + " -f " + c.format);
  const std::string avi = test::Ffmpeg(std::string(c.name) + ".avi", source + c.encode);
  return test::Ffmpeg(std::string(c.name) + ".m4v", "-i '" + avi + "' -c copy -f m4v");
}

TEST(StartCodeVideoFeed, PicturesGetTheirSourcesTimes) {
  for (const Case& c : kCases) {
    const std::string path = Encode(c);
    const Bytes bytes = test::ReadFile(path);
    const FeedResult result = Feed(bytes);
    ASSERT_TRUE(result.init) << c.name;
    EXPECT_EQ(result.init->stream_type, c.type) << c.name;
    EXPECT_EQ(result.init->width, 322u) << c.name;
    EXPECT_EQ(result.init->height, 242u) << c.name;
    const std::vector<test::Packet> packets = test::ProbePackets(path);
    ASSERT_EQ(result.units.size(), packets.size()) << c.name;
    std::set<int64_t> placeholders;
    for (size_t i = 0; i < packets.size(); ++i) {
      const SPL::au_struct& au = result.units[i].au;
      ASSERT_EQ(au.position, packets[i].position) << c.name << ", unit " << i;
      ASSERT_EQ(au.size, packets[i].size) << c.name << ", unit " << i;
      if (au.header_flags & CEventConsumerVideo::kRepeatsPrevious) {
        placeholders.insert(au.position);
        EXPECT_EQ(au.duration, 0) << c.name << ", unit " << i;
      } else {
        EXPECT_EQ(au.duration, c.frame_ticks) << c.name << ", unit " << i;
      }
    }
    if (c.via_avi) {
      EXPECT_FALSE(placeholders.empty()) << c.name;
    }
    // The pictures in presentation order are the source's frames, one frame apart from 0.
    std::vector<const SPL::au_struct*> shown;
    for (const test::Unit& unit : result.units)
      if (!placeholders.count(unit.au.position)) shown.push_back(&unit.au);
    std::stable_sort(shown.begin(), shown.end(), [](auto* a, auto* b) { return a->pts < b->pts; });
    std::vector<int64_t> decoded;
    for (test::ProbeRow& row : test::Probe(path, "frame=pkt_pos")) {
      const int64_t position = std::stoll(row["pkt_pos"]);
      if (!placeholders.count(position)) decoded.push_back(position);
    }
    ASSERT_EQ(shown.size(), decoded.size()) << c.name;
    for (size_t k = 0; k < shown.size(); ++k) {
      ASSERT_EQ(shown[k]->pts, static_cast<int64_t>(k) * c.frame_ticks) << c.name << ", picture " << k;
      ASSERT_EQ(shown[k]->position, decoded[k]) << c.name << ", picture " << k;
    }
  }
}

// Zero bytes between units belong to none (H.264 and H.265 Annex B trailing_zero_8bits, the zero stuffing before
// an MPEG-4 Visual start code): every unit holds the clean stream's bytes, whatever the run's length and wherever a
// piece ends.
Bytes WithoutOuterZeros(const Bytes& bytes) {
  const auto first = std::find_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; });
  const auto last = std::find_if(bytes.rbegin(), bytes.rend(), [](uint8_t b) { return b != 0; }).base();
  return first < last ? Bytes(first, last) : Bytes();
}

TEST(StartCodeVideoFeed, ZeroBytesBetweenUnitsJoinNoUnit) {
  struct ZeroCase {
    const char* name;
    const char* encode;
  };
  const ZeroCase cases[] = {
      {"zero-runs.h264", "-c:v libx264 -preset fast -f h264"},
      {"zero-runs.hevc", "-c:v libx265 -preset fast -f hevc"},
      {"zero-runs.m4v", "-c:v mpeg4 -bf 2 -f m4v"},
  };
  // Runs after units 2, 4, 6 ... and one at the end.
  const size_t runs[] = {1, 2, 3, 4, 5, 1000, 4093, 5000, 300'000};
  constexpr size_t kTail = 50'000;
  for (const ZeroCase& c : cases) {
    const std::string path = test::Ffmpeg(c.name, test::TestPicture(2) + c.encode);
    const Bytes clean = test::ReadFile(path);
    const std::vector<test::Packet> packets = test::ProbePackets(path);
    ASSERT_GT(packets.size(), 2 * std::size(runs)) << c.name;
    Bytes bytes;
    for (size_t i = 0; i < packets.size(); ++i) {
      const auto from = clean.begin() + packets[i].position;
      bytes.insert(bytes.end(), from, from + static_cast<long>(packets[i].size));
      if (i % 2 == 1 && i / 2 < std::size(runs)) bytes.insert(bytes.end(), runs[i / 2], 0);
    }
    bytes.insert(bytes.end(), kTail, 0);
    for (const size_t piece : {size_t{4096}, size_t{100'000}}) {
      test::FeedOptions options;
      options.piece = piece;
      const FeedResult result = Feed(bytes, options);
      ASSERT_EQ(result.units.size(), packets.size()) << c.name << ", pieces of " << piece;
      for (size_t i = 0; i < packets.size(); ++i) {
        const std::string what =
            std::string(c.name) + ", pieces of " + std::to_string(piece) + ", unit " + std::to_string(i);
        const Bytes& unit = result.units[i].bytes;
        ASSERT_FALSE(unit.empty()) << what;
        // A unit ends with its last NAL unit, whose last byte is never zero (H.264 7.4.1, H.265 7.4.2), or with
        // the stuffing bits of MPEG-4 Visual, which end in a one.
        EXPECT_NE(unit.back(), 0) << what;
        // The same NAL units (or start codes and data) as ffprobe's packet, whose start code may begin with one
        // zero more or less.
        const auto from = clean.begin() + packets[i].position;
        ASSERT_EQ(WithoutOuterZeros(unit), WithoutOuterZeros(Bytes(from, from + static_cast<long>(packets[i].size))))
            << what;
      }
    }
  }
}

}  // namespace
}  // namespace qva

namespace qva {
namespace {

// VC-1 advanced profile (SMPTE 421M 6.1, 6.2, 7.1) built by hand: no encoder here writes it.
Bytes Vc1Unit(uint8_t start_code, const test::BitWriter& bits, size_t payload) {
  Bytes unit = {0, 0, 1, start_code};
  test::BitWriter body = bits;
  body.Flag(true).Align();
  unit.insert(unit.end(), body.bytes().begin(), body.bytes().end());
  unit.insert(unit.end(), payload, 0x55);
  return unit;
}

// `hrd`: one leaky bucket whose rate and buffer are 2^32 bits (per second), past what 32-bit arithmetic holds.
Bytes Vc1Stream(const std::string& types, bool hrd = false) {
  test::BitWriter sequence;
  sequence.Bits(3, 2).Bits(2, 3).Bits(1, 2).Bits(0, 3).Bits(0, 5).Flag(false);  // advanced, level 2, 4:2:0
  sequence.Bits(159, 12).Bits(119, 12).Flag(false).Flag(false).Flag(false).Flag(false).Flag(true).Flag(false);
  sequence.Flag(true).Bits(319, 14).Bits(239, 14).Flag(false);  // display extension: 320 x 240
  sequence.Flag(true).Flag(false).Bits(2, 8).Bits(2, 4);        // 25000 / 1001 frames per second
  sequence.Flag(false).Flag(hrd);                               // no colour format; HRD parameters?
  if (hrd) sequence.Bits(1, 5).Bits(12, 4).Bits(15, 4).Bits(0x3FFF, 16).Bits(0x1FFF, 16);
  test::BitWriter entry;
  entry.Flag(false).Flag(true).Flag(false).Flag(false).Flag(true).Flag(false).Flag(false).Bits(0, 2);
  entry.Flag(false).Flag(false).Bits(0, 2).Flag(false).Flag(false).Flag(false);
  Bytes stream;
  for (const char type : types) {
    if (type == 'I') {
      const Bytes s = Vc1Unit(0x0F, sequence, 0);
      const Bytes e = Vc1Unit(0x0E, entry, 0);
      stream.insert(stream.end(), s.begin(), s.end());
      stream.insert(stream.end(), e.begin(), e.end());
    }
    test::BitWriter frame;
    if (type == 'P') frame.Bits(0, 1);
    if (type == 'B') frame.Bits(2, 2);
    if (type == 'I') frame.Bits(6, 3);
    const Bytes f = Vc1Unit(0x0D, frame, 300);
    stream.insert(stream.end(), f.begin(), f.end());
  }
  return stream;
}

TEST(StartCodeVideoFeed, Vc1HrdRatesBeyond32BitsAreKept) {
  // SMPTE 421M 6.1.15: rate (0x3FFF + 1) << (12 + 6) and buffer (0x1FFF + 1) << (15 + 4), both 2^32 bits.
  const FeedResult result = Feed(Vc1Stream("IPP", true));
  ASSERT_TRUE(result.init);
  EXPECT_EQ(result.init->byte_rate, 536'870'912u);
  EXPECT_EQ(result.init->vbv_size, 536'870'912u);
  EXPECT_EQ(result.units.size(), 3u);
}

TEST(StartCodeVideoFeed, Vc1PicturesAreTimedInPresentationOrder) {
  const std::string types = "IPBBPBBPBBIPBBPBB";
  const FeedResult result = Feed(Vc1Stream(types));
  ASSERT_TRUE(result.init);
  EXPECT_EQ(result.init->stream_type, 15u);
  EXPECT_EQ(result.init->width, 320u);
  EXPECT_EQ(result.init->height, 240u);
  EXPECT_EQ(result.init->frame_duration, 400'400);
  ASSERT_EQ(result.units.size(), types.size());
  // Decode order I0 P3 B1 B2 P6 B4 B5 ...: each B picture comes before the anchor decoded ahead of it.
  const int64_t shown[] = {0, 3, 1, 2, 6, 4, 5, 9, 7, 8, 10, 13, 11, 12, 16, 14, 15};
  for (size_t i = 0; i < types.size(); ++i) {
    EXPECT_EQ(result.units[i].au.picture_type, types[i] == 'I' ? 1 : types[i] == 'P' ? 2 : 3) << "unit " << i;
    EXPECT_EQ(result.units[i].au.pts, shown[i] * 1'081'080) << "unit " << i;
  }
}

}  // namespace
}  // namespace qva
