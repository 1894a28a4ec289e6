// What a file goes without is said: an input that ends without a single unit is left out with one warning and the
// rest is written. Judged by ffprobe.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/host.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"

namespace qva::test {
namespace {

std::string Video(double seconds) {
  return Ffmpeg("left_out_" + std::to_string(int(seconds)) + "s.264",
                TestPicture(seconds) + "-c:v libx264 -pix_fmt yuv420p -preset ultrafast -f h264");
}

std::string EmptyInputWarning(int index, const char* kind) {
  return "Input " + std::to_string(index) + " (" + kind + ") ended without a single unit: it is left out.";
}

MuxResult Mux(bool stream_mode, int32_t choice, const std::string& out, const std::vector<FileInput>& inputs) {
  return stream_mode ? MuxStreams(choice, out, inputs, 5000) : MuxFiles(choice, out, inputs);
}

const char* ModeName(bool stream_mode) { return stream_mode ? "stream mode" : "file mode"; }

TEST(EndToEnd, AnInputThatDeliversNothingIsLeftOutWithOneWarning) {
  TempDir dir;
  const std::string video = Video(2);
  const size_t pictures = ProbePackets(video).size();
  const std::string header_only = dir.Write("header_only.ass",
                                            "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\n"
                                            "Format: Name, Fontname, Fontsize\nStyle: Default,Arial,20\n\n[Events]\n"
                                            "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
                                            "Effect, Text\n");
  const std::string no_cue = dir.Write("no_cue.srt", "");
  const std::string no_audio = dir.Write("no_audio.mp3", "");
  struct Case {
    FileInput empty;
    bool empty_first;
    const char* kind;
  };
  const Case cases[] = {
      {{header_only}, false, "subtitle"},
      {{header_only}, true, "subtitle"},
      {{no_cue}, false, "subtitle"},
      {{no_audio}, false, "unknown kind"},
      {{no_audio, "", "", "", 0, QVA_KIND_AUDIO}, true, "audio"},
  };
  for (bool stream_mode : {false, true}) {
    for (const Case& c : cases) {
      const std::string what =
          std::string(ModeName(stream_mode)) + ", " + c.empty.path + (c.empty_first ? " first" : "");
      const std::string out = dir.Path("left_out.mkv");
      const std::vector<FileInput> inputs =
          c.empty_first ? std::vector<FileInput>{c.empty, {video}} : std::vector<FileInput>{{video}, c.empty};
      MuxResult result = Mux(stream_mode, 2, out, inputs);
      ASSERT_TRUE(result.ok) << what << ": " << (result.errors.empty() ? "" : result.errors[0]);
      EXPECT_EQ(result.warnings, std::vector<std::string>{EmptyInputWarning(c.empty_first ? 0 : 1, c.kind)}) << what;
      const std::vector<ProbeRow> streams = Probe(out, "stream=codec_type");
      ASSERT_EQ(streams.size(), 1u) << what;
      EXPECT_EQ(streams[0].at("codec_type"), "video") << what;
      EXPECT_EQ(ProbePackets(out).size(), pictures) << what;
    }
  }
}

// Without the video's data there is no file to write.
TEST(EndToEnd, ARunWhoseVideoHoldsNoDataFails) {
  TempDir dir;
  const std::string no_video = dir.Write("no_video.264", "");
  const std::string no_cue = dir.Write("no_cue.srt", "");
  const std::string audio = Ffmpeg("left_out_tone.ac3", TestTone(2) + "-c:a ac3");
  const std::vector<FileInput> runs[] = {
      {{no_video, "", "", "", 0, QVA_KIND_VIDEO}, {audio}},
      {{audio}, {no_video, "", "", "", 0, QVA_KIND_VIDEO}},
      {{no_cue}},
  };
  for (bool stream_mode : {false, true}) {
    for (const std::vector<FileInput>& inputs : runs) {
      MuxResult result = Mux(stream_mode, 2, dir.Path("no_video.mkv"), inputs);
      EXPECT_FALSE(result.ok) << ModeName(stream_mode) << ", " << inputs[0].path;
      EXPECT_EQ(result.errors, std::vector<std::string>{"The input holds no data."})
          << ModeName(stream_mode) << ", " << inputs[0].path;
    }
  }
}

}  // namespace
}  // namespace qva::test
