// Every format the parser manager recognises opens and reports itself in the init record.
#include <functional>

#include <gtest/gtest.h>

#include "tests/mux/parse/feed.h"
#include "tests/mux/parse/mvc_stream.h"
#include "tests/mux/parse/nal_units.h"
#include "tests/support/bit_writer.h"
#include "tests/support/files.h"
#include "tests/support/media.h"

namespace qva {
namespace {

using test::Feed;
using test::FeedOptions;
using test::FeedResult;

Bytes Encoded(const std::string& name, const std::string& arguments) {
  return test::ReadFile(test::Ffmpeg(name, arguments));
}

TEST(FormatOpen, ElementaryFormatsReportTheirType) {
  struct Case {
    const char* name;
    std::string arguments;
    uint32_t type;
  };
  const std::string picture = test::TestPicture(1, "176x144");
  const std::string tone = test::TestTone(1);
  const Case cases[] = {
      {"open.m2v", picture + "-c:v mpeg2video -f mpeg2video", 3},
      {"open.m1v", picture + "-c:v mpeg1video -f mpeg1video", 2},
      {"open.m4v", picture + "-c:v mpeg4 -f m4v", 4},
      {"open.h264", picture + "-c:v libx264 -f h264", 10},
      {"open.hevc", picture + "-c:v libx265 -x265-params log-level=error -f hevc", 13},
      {"open.dv", test::TestPicture(1, "720x576") + "-c:v dvvideo -pix_fmt yuv420p -f dv", 20},
      {"open.j2k", picture + "-c:v jpeg2000 -f rawvideo", 25},
      {"open.dnxhd", test::TestPicture(1, "1920x1080") + "-c:v dnxhd -b:v 36M -pix_fmt yuv422p -f dnxhd", 30},
      {"open.mp2", tone + "-c:a mp2 -f mp2", 131},
      {"open22.mp3", test::TestTone(1, 22050) + "-c:a libmp3lame -f mp3", 132},
      {"open.aac", tone + "-c:a aac -f adts", 143},
      {"open.latm", tone + "-c:a aac -f latm", 142},
      {"open.ac3", tone + "-c:a ac3", 150},
      {"open.eac3", tone + "-c:a eac3", 151},
      {"open.dts", tone + "-c:a dca -strict -2", 172},
  };
  for (const Case& c : cases) {
    const FeedResult result = Feed(Encoded(c.name, c.arguments));
    ASSERT_TRUE(result.init) << c.name;
    EXPECT_EQ(result.init->stream_type, c.type) << c.name;
    EXPECT_EQ(result.init->input_kind, 0u) << c.name;
    EXPECT_NE(result.init->descriptor, nullptr) << c.name;
    EXPECT_FALSE(result.units.empty()) << c.name;
  }
}

TEST(FormatOpen, KindHintLimitsTheProbe) {
  const Bytes h264 = Encoded("open.h264", test::TestPicture(1, "176x144") + "-c:v libx264 -f h264");
  test::Collector collector;
  auto manager = CParserManager::Create(0x100000, 128, &collector, {}, 500);
  test::MemoryInput input(h264);
  MuxAuInfo info;
  info.byte_count = static_cast<uint32_t>(h264.size());
  ASSERT_EQ(manager->PushFromStream(&info, input.stream()), info.byte_count);
  manager->DetectAndOpen(kKindHintAudio);
  EXPECT_FALSE(collector.init);
  manager->DetectAndOpen(kKindHintVideo);
  ASSERT_TRUE(collector.init);
  EXPECT_EQ(collector.init->stream_type, 10u);
}

TEST(FormatOpen, ProgramStreamIsCutIntoPesPackets) {
  const Bytes vob = Encoded("open.vob", test::TestPicture(2, "176x144") + "-c:v mpeg2video -an -f vob");
  FeedOptions options;
  options.input_kind = 1;
  options.stream_type = 3;
  const FeedResult result = Feed(vob, options);
  ASSERT_TRUE(result.init);
  EXPECT_EQ(result.init->input_kind, 1u);
  EXPECT_EQ(result.init->stream_type, 3u);
  EXPECT_EQ(result.init->pes_stream_id, 0xE0);
  EXPECT_GE(result.init->first_pts, 0);
  ASSERT_GT(result.units.size(), 10u);
  for (const test::Unit& unit : result.units) {
    // Each unit starts with a PES start code and carries its header's length.
    ASSERT_GE(unit.bytes.size(), 9u);
    EXPECT_EQ(unit.bytes[2], 1);
    EXPECT_GE(unit.bytes[3], 0xBC);
    EXPECT_GT(unit.au.header_size, 0u);
  }
}

TEST(FormatOpen, PcmFramingFollowsTheSettings) {
  struct Case {
    int32_t type;
    int32_t rate;
    int32_t bits;
    uint32_t frame_size;
    int64_t frame_duration;
  };
  const Case cases[] = {
      {202, 96000, 24, 960, 16666},  // 160 samples x 3 bytes x 2 channels
      {201, 48000, 16, 320, 16666},
      {203, 48000, 16, 964, 50000},  // 240 samples, a 4-byte header
  };
  for (const Case& c : cases) {
    FeedOptions options;
    options.stream_type = c.type;
    options.channels = 2;
    options.sample_rate = c.rate;
    options.bits_per_sample = c.bits;
    const FeedResult result = Feed(test::Noise(c.frame_size * 20 + 100, 3), options);
    ASSERT_TRUE(result.init) << c.type;
    EXPECT_EQ(result.init->stream_type, static_cast<uint32_t>(c.type));
    EXPECT_EQ(result.init->frame_size, c.frame_size) << c.type;
    EXPECT_EQ(result.init->frame_duration, c.frame_duration) << c.type;
    ASSERT_EQ(result.units.size(), 21u) << c.type;  // 20 frames and the 100 bytes left at the end
    EXPECT_EQ(result.units[1].au.size, c.frame_size);
    EXPECT_EQ(result.units[20].au.size, 100u);
  }
  // Video-rate framing needs a frame-rate code: without one the input never opens.
  FeedOptions options;
  options.stream_type = 214;
  options.channels = 2;
  options.sample_rate = 48000;
  options.bits_per_sample = 16;
  EXPECT_FALSE(Feed(test::Noise(10000, 3), options).init);
}

TEST(FormatOpen, BinaryUnitsKeepTheirAnnouncements) {
  FeedOptions options;
  options.stream_type = 270;
  options.piece = 1000;
  options.times = {0, 27'000'000, -1};
  const FeedResult result = Feed(test::Noise(3000, 5), options);
  ASSERT_TRUE(result.init);
  EXPECT_EQ(result.init->stream_type, 270u);
  ASSERT_EQ(result.units.size(), 3u);
  EXPECT_EQ(result.units[1].au.pts, 27'000'000);
  EXPECT_EQ(result.units[2].au.pts, -1);
  EXPECT_EQ(result.units[2].au.position, 2000);
}

// A multiview subset sequence parameter set (ISO/IEC 14496-10 H.7.3.2.1.1) for two views.
test::Nal SubsetSps() {
  test::BitWriter w;
  w.Bits(3, 3).Bits(15, 5).Bits(118, 8).Bits(0, 8).Bits(30, 8).Ue(0);
  w.Ue(1).Ue(0).Ue(0).Flag(false).Flag(false);  // 4:2:0, 8 bits, no scaling matrices
  w.Ue(0).Ue(0).Ue(0).Ue(2).Flag(false).Ue(10).Ue(8).Flag(true).Flag(true).Flag(false).Flag(false);
  w.Flag(true).Ue(1);  // bit_equal_to_one, num_views_minus1
  for (int view = 0; view < 2; ++view) w.Ue(view);
  for (int view = 1; view < 2; ++view) w.Ue(1).Ue(0).Ue(0).Ue(0);  // anchor and non-anchor references of view 1
  w.Ue(0).Bits(0, 3).Ue(0).Ue(0).Ue(0);                            // one level, one operation point
  w.Flag(false).Flag(false);  // mvc_vui_parameters_present_flag, additional_extension2_flag
  return {w.NalUnit()};
}

TEST(FormatOpen, MultiviewInputOpensWithItsViewsSplitOff) {
  const Bytes h264 = Encoded("open.h264", test::TestPicture(1, "176x144") + "-c:v libx264 -f h264");
  std::vector<test::Nal> units = test::SplitNalUnits(h264);
  for (size_t i = 0; i < units.size(); ++i) {
    if (units[i].type() == 7) {
      units.insert(units.begin() + static_cast<ptrdiff_t>(i) + 1, SubsetSps());
      break;
    }
  }
  const Bytes stream = test::JoinNalUnits(units);
  const FeedResult result = Feed(stream);
  ASSERT_TRUE(result.init);
  EXPECT_EQ(result.init->stream_type, 10u);
  EXPECT_TRUE(result.mvc);
  // The access units go to the view stores, not to the engine.
  EXPECT_TRUE(result.units.empty());
  EXPECT_GT(result.view_bytes[0], 0);
}

}  // namespace
}  // namespace qva

namespace qva {
namespace {

TEST(FormatOpen, MultiviewBytesAreRoutedToTheirViews) {
  int64_t second_view = 0;
  const Bytes stream = test::TwoViewStream(10, &second_view);
  const FeedResult result = Feed(stream);
  ASSERT_TRUE(result.init);
  EXPECT_TRUE(result.mvc);
  // Every byte leaves the input's ring for one of the views: the second view gets exactly its slices.
  EXPECT_EQ(result.view_bytes[1], second_view);
  EXPECT_EQ(result.view_bytes[0] + result.view_bytes[1], static_cast<int64_t>(stream.size()));
}

}  // namespace
}  // namespace qva

namespace qva {
namespace {

TEST(FormatOpen, VideoRatePcmOpensOnceItsFrameRateIsKnown) {
  test::Collector collector;
  ParserSettingsHead settings;
  settings.stream_type = 212;
  settings.has_audio_format = true;
  settings.channels = 2;
  settings.sample_rate = 48000;
  settings.bits_per_sample = 16;
  auto manager = CParserManager::Create(0x80000, 128, &collector, settings, 500);
  EXPECT_TRUE(manager->DetectAndOpen(0));                // no frame-rate code yet
  ASSERT_TRUE(manager->SetPcmParameters(&settings, 4));  // 29.97 frames per second
  EXPECT_EQ(manager->GetPcmFrameSize(0), 1602u * 4);
  EXPECT_EQ(manager->GetPcmFrameSize(1), 1601u * 4);
  EXPECT_FALSE(manager->DetectAndOpen(0));
  ASSERT_TRUE(collector.init);
  EXPECT_EQ(collector.init->pcm_frame_rate_code, 4);
  EXPECT_EQ(collector.init->byte_rate, 192'000u);
}

// A host's sample rate at which a frame's duration (100-ns units) or the byte rate passes 32 bits gives no framing,
// as a rate of 0 gives none: the input never opens, and nothing wraps.
TEST(FormatOpen, PcmAtASampleRateNoFramingHoldsNeverOpens) {
  struct Case {
    int32_t type;
    int32_t rate;
    uint32_t frame_rate_code;
    bool opens;
  };
  const Case cases[] = {
      {201, 1, 0, true},           // 80 samples last 800,000,000 units
      {202, 4, 0, true},           // 80 samples at 4 Hz: 200,000,000 units
      {203, 2, 0, false},          // 960 samples at 2 Hz: 4,800,000,000 units
      {201, INT32_MAX, 0, false},  // 4 bytes a sample instant: a byte rate past 31 bits
      {212, 4, 1, false},          // 2002 samples at 4 Hz: 5,005,000,000 units
      {212, INT32_MAX, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " at " << c.rate << " Hz");
    ParserSettingsHead settings;
    settings.stream_type = c.type;
    settings.has_audio_format = true;
    settings.channels = 2;
    settings.sample_rate = c.rate;
    settings.bits_per_sample = 16;
    test::Collector collector;
    auto manager = CParserManager::Create(0x80000, 128, &collector, settings, 500);
    if (c.frame_rate_code) {
      EXPECT_EQ(manager->SetPcmParameters(&settings, c.frame_rate_code), c.opens);
    }
    EXPECT_EQ(!manager->DetectAndOpen(0), c.opens);
    EXPECT_EQ(bool(collector.init), c.opens);
  }
}

}  // namespace
}  // namespace qva
