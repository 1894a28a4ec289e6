// Damaged input must not break the parser manager's one promise to the writer: units follow each other in input order
// without overlap, so every byte is read out at most once. Video units follow each other without gap up to the end
// of the input; an audio unit holds its frame's stated length, and damaged bytes after it belong to no unit.
#include <gtest/gtest.h>

#include "tests/mux/parse/feed.h"
#include "tests/support/files.h"
#include "tests/support/media.h"

namespace qva {
namespace {

TEST(DamagedFeed, UnitsStayContiguousToTheEnd) {
  const std::string picture = test::TestPicture(2, "176x144");
  const std::string tone = test::TestTone(2);
  struct Source {
    const char* name;
    std::string arguments;
    bool gaps;  // audio: bytes between frames belong to no unit
  };
  const Source sources[] = {
      {"damage.h264", picture + "-c:v libx264 -f h264", false},
      {"damage.hevc", picture + "-c:v libx265 -x265-params log-level=error -f hevc", false},
      {"damage.m4v", picture + "-c:v mpeg4 -bf 2 -f m4v", false},
      {"damage.m2v", picture + "-c:v mpeg2video -f mpeg2video", false},
      {"damage.aac", tone + "-c:a aac -f adts", true},
      {"damage.mp3", tone + "-c:a libmp3lame -f mp3", true},
      {"damage.ac3", tone + "-c:a ac3", true},
  };
  for (const auto& [name, arguments, gaps] : sources) {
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
        if (gaps) {
          ASSERT_GE(unit.au.position, next) << name << ", seed " << seed;
        } else {
          ASSERT_EQ(unit.au.position, next) << name << ", seed " << seed;
        }
        next = unit.au.position + unit.au.size;
      }
      if (gaps) {
        EXPECT_LE(next, static_cast<int64_t>(bytes.size())) << name << ", seed " << seed;
      } else {
        EXPECT_EQ(next, static_cast<int64_t>(bytes.size())) << name << ", seed " << seed;
      }
    }
    EXPECT_GT(opened, 0) << name;
  }
}

}  // namespace
}  // namespace qva
