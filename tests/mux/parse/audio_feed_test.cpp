#include <cmath>

#include <gtest/gtest.h>

#include "tests/mux/parse/feed.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"

namespace qva {
namespace {

using test::Feed;
using test::FeedOptions;
using test::FeedResult;

constexpr double kTicks = 27'000'000.0;

// An ID3v2.4 tag of `size` bytes in all (header included), its frames padding.
Bytes Id3Tag(size_t size) {
  Bytes tag(size, 0);
  const size_t body = size - 10;
  const uint8_t head[] = {'I',
                          'D',
                          '3',
                          4,
                          0,
                          0,
                          static_cast<uint8_t>((body >> 21) & 0x7F),
                          static_cast<uint8_t>((body >> 14) & 0x7F),
                          static_cast<uint8_t>((body >> 7) & 0x7F),
                          static_cast<uint8_t>(body & 0x7F)};
  std::copy(std::begin(head), std::end(head), tag.begin());
  return tag;
}

// Every unit matches ffprobe's packet in position, size and time (relative to the first packet).
void ExpectPackets(const FeedResult& result, const std::string& path, const char* what) {
  const std::vector<test::Packet> packets = test::ProbePackets(path, "-select_streams a:0");
  ASSERT_TRUE(result.init) << what;
  ASSERT_EQ(result.units.size(), packets.size()) << what;
  const double first = packets[0].pts.value_or(0);
  for (size_t i = 0; i < packets.size(); ++i) {
    const SPL::au_struct& au = result.units[i].au;
    ASSERT_EQ(au.size, packets[i].size) << what << ", unit " << i;
    EXPECT_EQ(au.position, packets[i].position) << what << ", unit " << i;
    ASSERT_TRUE(packets[i].pts) << what;
    EXPECT_NEAR(au.pts / kTicks, *packets[i].pts - first, 2e-6) << what << ", unit " << i;
    EXPECT_NEAR(au.duration / kTicks, packets[i].duration, 2e-6) << what << ", unit " << i;
  }
}

TEST(AudioFeed, MpegAudioBehindAnId3TagMatchesFfprobe) {
  const std::string path =
      test::Ffmpeg("tone-id3.mp3", test::TestTone(3, 44100) + " -c:a libmp3lame -b:a 128k -metadata title=Tone");
  const Bytes bytes = test::ReadFile(path);
  ASSERT_EQ(bytes[0], 'I');
  for (const size_t piece : {size_t{1}, size_t{7}, size_t{4096}}) {
    FeedOptions options;
    options.piece = piece;
    const FeedResult result = Feed(bytes, options);
    ExpectPackets(result, path, "mp3");
    EXPECT_EQ(result.init->stream_type, 131u);
    EXPECT_EQ(result.init->sample_rate, 44100u);
    EXPECT_EQ(result.init->mpeg_audio_layer, 3);
  }
}

TEST(AudioFeed, AdtsBehindATagLargerThanTheRingMatchesFfprobe) {
  const Bytes adts = test::ReadFile(test::Ffmpeg("tone.aac", test::TestTone(3, 48000) + " -c:a aac -f adts"));
  Bytes bytes = Id3Tag(300'000);
  bytes.insert(bytes.end(), adts.begin(), adts.end());
  test::TempDir dir;
  const std::string path = dir.Write("tagged.aac", bytes);
  FeedOptions options;
  options.ring = 64 * 1024;
  const FeedResult result = Feed(bytes, options);
  ExpectPackets(result, path, "adts");
  EXPECT_EQ(result.init->stream_type, 143u);
  EXPECT_EQ(result.init->channels, 2);
  EXPECT_EQ(result.units[0].au.position, 300'000);
}

TEST(AudioFeed, UnrecognisedInputEndsUndetected) {
  FeedOptions options;
  const FeedResult result = Feed(test::Noise(100'000, 7), options);
  EXPECT_FALSE(result.init);
  EXPECT_TRUE(result.ended_undetected);
  EXPECT_TRUE(result.units.empty());
}

}  // namespace
}  // namespace qva
