/*
 * Builds the Matroska inputs that reader tests open. One ffmpeg clip with generated subtitles is
 * the common source; mkvmerge remuxes it or another given input, and the project's own writer
 * muxes its packets again.
 */
#include "tests/mkv/read/mkv_read_media.h"

#include <gtest/gtest.h>

#include "tests/mkv/write/mkv_write_harness.h"
#include "tests/support/files.h"
#include "tests/support/media.h"

namespace qva::test {

std::string SubtitleFile() {
  return MakeMedia("subs.srt",
                   "printf '1\\n00:00:00,500 --> 00:00:01,700\\nHello\\n\\n2\\n00:00:02,000 --> 00:00:03,250\\n"
                   "Zwei W\\303\\266rter\\n\\n3\\n00:00:04,000 --> 00:00:04,400\\nend\\n\\n' > {out}");
}

std::string FfmpegAvs() {
  // At 25 pictures a second, -g 25 puts key frames at most one second apart, which the
  // ordered-chapter tests rely on.
  return Ffmpeg("avs.mkv", TestPicture(5) + TestTone(5) + " -i " + SubtitleFile() +
                               " -map 0:v -map 1:a -map 2:s -c:v libx264 -preset fast -bf 2 -g 25 -pix_fmt yuv420p"
                               " -c:a ac3 -b:a 128k -c:s srt");
}

std::string Mkvmerge(const std::string& name, const std::string& options, const std::string& input) {
  // After the semicolon only test -s decides the status, so mkvmerge's exit code 1 for mere
  // warnings does not count as failure.
  return MakeMedia(name,
                   "mkvmerge -q -o {out} " + options + " " + (input.empty() ? FfmpegAvs() : input) + "; test -s {out}");
}

std::string OurAvs() {
  const std::string source = FfmpegAvs();
  std::vector<SourcePacket> video = SourcePackets(source, "-select_streams v:0");
  std::vector<SourcePacket> audio = SourcePackets(source, "-select_streams a:0");
  std::vector<SourcePacket> subs = SourcePackets(source, "-select_streams s:0");
  // Same order as the packet lists given to Interleaved below: video, audio, subtitles.
  std::vector<TrackSpec> tracks = {
      {VideoFormat("H264", 176, 144, 25, 1), SourceExtradata(source, "v:0")},
      {AudioFormat(0x2000, 48000, 2), {}},
      {SubtitleFormat("UTF8"), {}},
  };
  // One file per test process, removed with its folder when the process ends.
  static const TempDir dir;
  // Muxed on the first call only. The lambda returns a value, so it cannot use ASSERT_EQ; a failed
  // mux is recorded and the path still returned.
  static const std::string path = [&] {
    std::string name = dir.Path("ours.mkv");
    EXPECT_EQ(MuxFile(name, tracks, Interleaved({video, audio, subs})), 0);
    return name;
  }();
  return path;
}

}  // namespace qva::test
