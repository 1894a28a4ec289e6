// Damaged input must not break the parser manager's one promise to the writer: units follow each other without gap
// or overlap up to the end of the input, so every byte is read out exactly once.
#include <gtest/gtest.h>

#include "tests/mux/parse/feed.h"
#include "tests/support/files.h"
#include "tests/support/media.h"

namespace qva {
namespace {

TEST(DamagedFeed, UnitsStayContiguousToTheEnd) {
  const std::string picture = test::TestPicture(2, "176x144");
  const std::string tone = test::TestTone(2);
  const std::pair<const char*, std::string> sources[] = {
      {"damage.h264", picture + "-c:v libx264 -f h264"},
      {"damage.hevc", picture + "-c:v libx265 -x265-params log-level=error -f hevc"},
      {"damage.m4v", picture + "-c:v mpeg4 -bf 2 -f m4v"},
      {"damage.m2v", picture + "-c:v mpeg2video -f mpeg2video"},
      {"damage.aac", tone + "-c:a aac -f adts"},
      {"damage.mp3", tone + "-c:a libmp3lame -f mp3"},
      {"damage.ac3", tone + "-c:a ac3"},
  };
  for (const auto& [name, arguments] : sources) {
    const Bytes clean = test::ReadFile(test::Ffmpeg(name, arguments));
    int opened = 0;
    for (const uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u}) {
      const Bytes bytes = test::Damaged(clean, clean.size() / 50, seed);
      test::FeedOptions options;
      options.piece = 1000 + seed * 777;
      options.ring = 256 * 1024;
      const test::FeedResult result = test::Feed(bytes, options);
      if (!result.init) continue;  // damage at the start may hide the format
      ++opened;
      ASSERT_FALSE(result.units.empty()) << name << ", seed " << seed;
      int64_t next = result.units[0].au.position;
      for (const test::Unit& unit : result.units) {
        ASSERT_EQ(unit.au.position, next) << name << ", seed " << seed;
        next += unit.au.size;
      }
      EXPECT_EQ(next, static_cast<int64_t>(bytes.size())) << name << ", seed " << seed;
    }
    EXPECT_GT(opened, 0) << name;
  }
}

}  // namespace
}  // namespace qva
