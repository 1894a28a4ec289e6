// Ten minutes at 24000/1001 frames per second with AAC or AC-3 beside it: every picture and every audio frame
// keeps its source's time to the end of the file, in Matroska and in AVI 2.0.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "tests/e2e/host.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"

namespace qva::test {
namespace {

constexpr double kFrame = 1001.0 / 24000;

// A plain sine encodes several times faster than the default test tone.
std::string Tone(const std::string& name, int sample_rate, const std::string& encoder) {
  return Ffmpeg(
      name, " -f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(sample_rate) + ":duration=600 " + encoder);
}

std::vector<double> Times(const std::vector<Packet>& packets) {
  std::vector<double> times;
  for (const Packet& p : packets) times.push_back(p.pts.value_or(p.dts.value_or(-1)));
  return times;
}

TEST(Drift, TenMinutesKeepEveryTimeToTheEnd) {
  const std::string picture = TestPicture(600, "64x48", "24000/1001");
  const std::string h264 = Ffmpeg("drift.264", picture + "-c:v libx264 -preset veryfast -pix_fmt yuv420p");
  const std::string mpeg4 = Ffmpeg("drift.m4v", picture + "-c:v mpeg4 -bf 2 -f m4v");
  const std::string aac = Tone("drift.aac", 24000, "-c:a aac -b:a 24k");
  const std::string ac3 = Tone("drift.ac3", 48000, "-c:a ac3 -b:a 64k");
  struct Case {
    int32_t choice;
    std::string video, audio;
    double tolerance;  // Matroska keeps times to the millisecond; AVI counts frames and bytes
  };
  const Case cases[] = {
      {2, h264, aac, 0.0011},
      {2, h264, ac3, 0.0011},
      {1, mpeg4, aac, kFrame},
      {1, mpeg4, ac3, kFrame},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.video + " with " + c.audio + (c.choice == 2 ? " into Matroska" : " into AVI 2.0"));
    const std::string out = dir.Path(c.choice == 2 ? "drift.mkv" : "drift.avi");
    const MuxResult result = MuxFiles(c.choice, out, {{c.video}, {c.audio}});
    ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors[0]);
    // The tone outlasts the last picture (14,385 of them at 24000/1001 are 599.97 s): what starts after it is
    // left out, and said.
    for (const std::string& warning : result.warnings)
      EXPECT_TRUE(warning.starts_with("The video ends before ") &&
                  warning.find(" of input 1 (audio), ") != std::string::npos)
          << warning;
    EXPECT_LE(result.warnings.size(), 1u);

    const size_t pictures = ProbePackets(c.video).size();
    ASSERT_GT(pictures, 14380u);
    std::vector<double> video = Times(ProbePackets(out, "-select_streams v:0"));
    ASSERT_EQ(video.size(), pictures);
    std::sort(video.begin(), video.end());
    for (size_t i = 0; i < video.size(); ++i)
      ASSERT_NEAR(video[i] - video[0], double(i) * kFrame, c.tolerance) << "picture " << i;
    const double video_end = video.back() - video[0] + kFrame;

    const std::vector<double> source = Times(ProbePackets(c.audio));
    const std::vector<double> audio = Times(ProbePackets(out, "-select_streams a:0"));
    size_t inside = 0;
    for (double t : source) inside += t - source[0] < video_end - 1e-6;
    ASSERT_NEAR(double(audio.size()), double(inside), 1) << "audio frames";
    for (size_t i = 0; i < std::min(audio.size(), source.size()); ++i)
      ASSERT_NEAR(audio[i] - audio[0], source[i] - source[0], c.tolerance) << "audio frame " << i;
    // The last audio frame ends where the video does, within one audio frame.
    EXPECT_NEAR(audio.back() - audio[0], video_end, 0.05);
  }
}

}  // namespace
}  // namespace qva::test
