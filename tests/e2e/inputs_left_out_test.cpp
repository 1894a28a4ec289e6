// What a file goes without is said: an input that ends without a single unit is left out with one warning and the
// rest is written; what the video's end cuts from the other inputs is counted in one warning per input; and a last
// frame is called cut short only when its header states an end past its input's end. Judged by ffprobe.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/host.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"

namespace qva::test {
namespace {

constexpr const char* kCutShort = "The last frame of an input is cut short by its end: it is left out.";

// H.264 for Matroska, MPEG-4 Part 2 for AVI.
std::string Video(double seconds, int32_t choice = 2) {
  const std::string name = "left_out_" + std::to_string(int(seconds)) + "s";
  if (choice != 2) return Ffmpeg(name + ".m4v", TestPicture(seconds) + "-c:v mpeg4 -f m4v");
  return Ffmpeg(name + ".264", TestPicture(seconds) + "-c:v libx264 -pix_fmt yuv420p -preset ultrafast -f h264");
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
  const std::string h264 = Video(2), mpeg4 = Video(2, QVA_CONTAINER_AVI2);
  const std::string audio = Ffmpeg("left_out_tone.ac3", TestTone(2) + "-c:a ac3");
  const std::string header_only = dir.Write("header_only.ass",
                                            "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\n"
                                            "Format: Name, Fontname, Fontsize\nStyle: Default,Arial,20\n\n[Events]\n"
                                            "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
                                            "Effect, Text\n");
  const FileInput no_cue{dir.Write("no_cue.srt", "")};
  const FileInput no_bytes{dir.Write("no_audio.mp3", "")};
  const FileInput no_audio{no_bytes.path, "", "", "", 0, QVA_KIND_AUDIO};
  struct Case {
    int32_t choice;
    std::vector<FileInput> inputs;
    int empty;  // the index of the input without a unit
    const char* kind;
  };
  const Case cases[] = {
      {2, {{h264}, {header_only}}, 1, "subtitle"},
      {2, {{header_only}, {h264}}, 0, "subtitle"},
      {2, {{h264}, {header_only}, {audio}}, 1, "subtitle"},
      {2, {{h264}, no_cue}, 1, "subtitle"},
      {2, {{h264}, no_bytes}, 1, "unknown kind"},
      {2, {no_audio, {h264}}, 0, "audio"},
      {QVA_CONTAINER_AVI2, {{mpeg4}, no_bytes, {audio}}, 1, "unknown kind"},
      {QVA_CONTAINER_AVI1, {no_audio, {mpeg4}}, 0, "audio"},
  };
  for (bool stream_mode : {false, true}) {
    for (const Case& c : cases) {
      const std::string what = std::string(ModeName(stream_mode)) + ", " + c.inputs[size_t(c.empty)].path +
                               " as input " + std::to_string(c.empty) + " into " + std::to_string(c.choice);
      const std::string out = dir.Path(c.choice == 2 ? "left_out.mkv" : "left_out.avi");
      MuxResult result = Mux(stream_mode, c.choice, out, c.inputs);
      ASSERT_TRUE(result.ok) << what << ": " << (result.errors.empty() ? "" : result.errors[0]);
      EXPECT_EQ(result.warnings, std::vector<std::string>{EmptyInputWarning(c.empty, c.kind)}) << what;
      // Every other input is there whole, in its order.
      std::vector<std::string> kinds, expected_kinds;
      for (const ProbeRow& row : Probe(out, "stream=codec_type")) kinds.push_back(row.at("codec_type"));
      size_t expected_packets = 0;
      for (size_t i = 0; i < c.inputs.size(); ++i) {
        if (int(i) == c.empty) continue;
        expected_kinds.push_back(Probe(c.inputs[i].path, "stream=codec_type").at(0).at("codec_type"));
        expected_packets += ProbePackets(c.inputs[i].path).size();
      }
      EXPECT_EQ(kinds, expected_kinds) << what;
      EXPECT_EQ(ProbePackets(out).size(), expected_packets) << what;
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

struct LeftOut {
  unsigned units = 0;
  int index = -1;
  std::string kind;
  double seconds = 0;
};

// The counts of a left-out warning; `matched` false when the text is not one.
LeftOut ParseLeftOut(const std::string& warning, bool* matched) {
  LeftOut left;
  char kind[32] = {};
  *matched = std::sscanf(warning.c_str(), "The video ends before %u %*s of input %d (%31[a-z ]), %lf s:", &left.units,
                         &left.index, kind, &left.seconds) == 4;
  left.kind = kind;
  *matched = *matched && warning == LeftOutWarning(left.units, left.index, left.kind, left.seconds);
  return left;
}

// The source's units from `written` on, and their playing time.
LeftOut Expected(const std::vector<Packet>& source, size_t written, const char* kind) {
  LeftOut left;
  left.index = 1;
  left.kind = kind;
  for (size_t i = written; i < source.size(); ++i) {
    left.units += 1;
    left.seconds += source[i].duration;
  }
  return left;
}

// Audio and cues after the last picture are left out, and said, once per input; a whole last frame is never called
// cut short, however far its input outlasts the video.
TEST(EndToEnd, WhatTheVideosEndLeavesOutIsCountedOncePerInput) {
  TempDir dir;
  const std::string cues = dir.Write("past_the_video.srt",
                                     "1\n00:00:00,500 --> 00:00:01,500\nInside\n\n"
                                     "2\n00:00:13,000 --> 00:00:14,500\nAfter\n\n"
                                     "3\n00:01:00,000 --> 00:01:01,000\nLong after\n\n");
  struct Case {
    double video_seconds;
    std::string other;
    int32_t choice;
    const char* kind;
  };
  const Case cases[] = {
      {12, Ffmpeg("left_out_20s.ac3", TestTone(20) + "-c:a ac3"), 2, "audio"},
      {12, Ffmpeg("left_out_20s.ac3", TestTone(20) + "-c:a ac3"), 1, "audio"},
      {12, cues, 2, "subtitle"},
      {60, Ffmpeg("left_out_60.3s.ac3", TestTone(60.3) + "-c:a ac3"), 2, "audio"},
      {60, Ffmpeg("left_out_61s.ac3", TestTone(61) + "-c:a ac3"), 2, "audio"},
      {60, Ffmpeg("left_out_70s.ac3", TestTone(70) + "-c:a ac3"), 2, "audio"},
      {60, Ffmpeg("left_out_63s.aac", TestTone(63) + "-c:a aac"), 2, "audio"},
  };
  for (bool stream_mode : {false, true}) {
    for (const Case& c : cases) {
      const std::string what = std::string(ModeName(stream_mode)) + ", " + std::to_string(int(c.video_seconds)) +
                               " s video, " + c.other + " into " + std::to_string(c.choice);
      const std::string video = Video(c.video_seconds, c.choice);
      const std::string out = dir.Path(c.choice == 2 ? "cut.mkv" : "cut.avi");
      MuxResult result = Mux(stream_mode, c.choice, out, {{video}, {c.other}});
      ASSERT_TRUE(result.ok) << what << ": " << (result.errors.empty() ? "" : result.errors[0]);
      double video_end = 0;
      for (const Packet& p : ProbePackets(out, "-select_streams v:0"))
        video_end = std::max(video_end, p.pts.value_or(0) + p.duration);
      EXPECT_NEAR(video_end, c.video_seconds, 0.001) << what;
      const std::vector<Packet> source = ProbePackets(c.other);
      const std::string track = c.kind == std::string("audio") ? "a:0" : "s:0";
      const size_t written = ProbePackets(out, "-select_streams " + track).size();
      // Matroska keeps exactly what starts before the video's end; AVI also the audio interleaved ahead of it.
      const double first = source.at(0).pts.value_or(0);
      size_t inside = 0;
      for (const Packet& p : source) inside += p.pts.value_or(0) - first < video_end - 1e-6;
      if (c.choice == 2) {
        EXPECT_EQ(written, inside) << what;
      }
      EXPECT_GE(written, inside) << what;
      const LeftOut expected = Expected(source, written, c.kind);
      ASSERT_GT(expected.units, 0u) << what;
      ASSERT_EQ(result.warnings.size(), 1u) << what << ": " << (result.warnings.empty() ? "" : result.warnings[0]);
      EXPECT_NE(result.warnings[0], kCutShort) << what;
      bool matched = false;
      const LeftOut said = ParseLeftOut(result.warnings[0], &matched);
      ASSERT_TRUE(matched) << what << ": " << result.warnings[0];
      EXPECT_EQ(said.units, expected.units) << what;
      EXPECT_EQ(said.index, expected.index) << what;
      EXPECT_EQ(said.kind, expected.kind) << what;
      EXPECT_NEAR(said.seconds, expected.seconds, 0.002) << what;
    }
  }
}

// A last frame that its file's end cuts short is said in stream mode too, and beside a video whether it falls inside
// the video's span or after its end.
TEST(EndToEnd, AFrameCutShortByItsInputsEndIsSaidBesideAVideoToo) {
  TempDir dir;
  struct Case {
    double video_seconds;  // 0: the audio alone
    double audio_seconds;
  };
  const Case cases[] = {{0, 2}, {12, 10}, {12, 20}};
  for (bool stream_mode : {false, true}) {
    for (const Case& c : cases) {
      const std::string what = std::string(ModeName(stream_mode)) + ", " + std::to_string(int(c.video_seconds)) +
                               " s video, " + std::to_string(int(c.audio_seconds)) + " s AC-3";
      const std::string source =
          Ffmpeg("cut_" + std::to_string(int(c.audio_seconds)) + "s.ac3", TestTone(c.audio_seconds) + "-c:a ac3");
      const std::vector<Packet> frames = ProbePackets(source);
      // Half of the last frame is missing; its header, and so its length, is whole.
      const size_t cut = size_t(frames.back().position) + frames.back().size / 2;
      const std::string truncated = dir.Write("cut.ac3", ByteView(ReadFile(source)).first(cut));
      std::vector<FileInput> inputs = {{truncated}};
      if (c.video_seconds > 0) inputs.insert(inputs.begin(), FileInput{Video(c.video_seconds)});
      const std::string out = dir.Path("cut.mkv");
      MuxResult result = Mux(stream_mode, 2, out, inputs);
      ASSERT_TRUE(result.ok) << what << ": " << (result.errors.empty() ? "" : result.errors[0]);
      ASSERT_FALSE(result.warnings.empty()) << what;
      EXPECT_EQ(result.warnings[0], kCutShort) << what;
      const size_t written = ProbePackets(out, "-select_streams a:0").size();
      if (c.audio_seconds <= c.video_seconds || c.video_seconds == 0) {
        EXPECT_EQ(result.warnings.size(), 1u) << what;
        EXPECT_EQ(written, frames.size() - 1) << what;
        continue;
      }
      // The frames after the video's end, less the cut one, are the left-out ones.
      ASSERT_EQ(result.warnings.size(), 2u) << what;
      bool matched = false;
      const LeftOut said = ParseLeftOut(result.warnings[1], &matched);
      ASSERT_TRUE(matched) << what << ": " << result.warnings[1];
      EXPECT_EQ(size_t(said.units), frames.size() - 1 - written) << what;
    }
  }
}

}  // namespace
}  // namespace qva::test
