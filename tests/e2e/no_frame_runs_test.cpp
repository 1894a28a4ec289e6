// Long runs of bytes that are no frame: the unreadable sectors of a disc read filled with zeros, a preallocated
// capture cut short, padding of 0xFF or spaces. They belong to no frame, so every frame decodes as it does in the
// clean stream, and they leave the input's buffer as the parser passes them: a run of any length costs no more
// memory than the buffer.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/host.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"

// Under a sanitizer the resident size is mostly the sanitizer's (shadow memory, freed blocks held in quarantine), so
// the memory bound is a claim of the plain build; the frames are checked in every build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QVA_RESIDENT_SIZE_IS_THE_SANITIZERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QVA_RESIDENT_SIZE_IS_THE_SANITIZERS 1
#endif
#endif

namespace qva::test {
namespace {

#ifdef QVA_RESIDENT_SIZE_IS_THE_SANITIZERS
constexpr bool kResidentSizeIsTheMuxs = false;
#else
constexpr bool kResidentSizeIsTheMuxs = true;
#endif

constexpr size_t kMiB = 1024 * 1024;
// What a mux of short clips needs with the input buffers full, with room to spare, and far below any run here.
constexpr long kMostPeakKiB = 32 * 1024;
constexpr size_t kStreamPiece = 100 * 1000;

struct Source {
  const char* name;
  std::string path;
  bool audio;
  // Our MPEG-4 Part 2 streams carry the family's code "QV50", which ffmpeg must be told to decode.
  const char* decoder = "";
};

std::vector<Source> Sources() {
  return {
      {"AC-3", Ffmpeg("runs_tone.ac3", TestTone(10) + "-c:a ac3 -b:a 192k"), true},
      // Without a Xing frame, whose encoder delay the raw stream's decode would trim and Matroska's would not.
      {"MP3", Ffmpeg("runs_tone.mp3", TestTone(10) + "-c:a libmp3lame -b:a 128k -write_xing 0"), true},
      {"AAC", Ffmpeg("runs_tone.aac", TestTone(10) + "-c:a aac -b:a 128k"), true},
      {"DTS", Ffmpeg("runs_tone.dts", TestTone(10) + "-c:a dca -strict -2"), true},
      {"H.264", Ffmpeg("runs_picture.h264", TestPicture(4) + "-c:v libx264 -preset fast -f h264"), false},
      {"HEVC", Ffmpeg("runs_picture.hevc", TestPicture(4) + "-c:v libx265 -preset fast -f hevc"), false},
      {"MPEG-4 Part 2", Ffmpeg("runs_picture.m4v", TestPicture(4) + "-c:v mpeg4 -bf 2 -f m4v"), false, "-c:v mpeg4"},
  };
}

struct NoFrameRun {
  const char* name;
  uint8_t byte;
  size_t length;
  bool at_end;
  bool audio_only;  // padding of 0xFF or spaces is audio's; in a video stream it would be a damaged unit
};

constexpr NoFrameRun kRuns[] = {
    {"5 MB of zeros in the middle", 0x00, 5 * kMiB, false, false},
    {"60 MB of zeros in the middle", 0x00, 60 * kMiB, false, false},
    {"5 MB of zeros at the end", 0x00, 5 * kMiB, true, false},
    {"60 MB of zeros at the end", 0x00, 60 * kMiB, true, false},
    {"5 MB of 0xFF in the middle", 0xFF, 5 * kMiB, false, true},
    {"5 MB of spaces in the middle", ' ', 5 * kMiB, false, true},
};

// The clean stream with the run after the unit that ends nearest its middle, or at its end. Zeros are a hole of a
// sparse file: they cost the disk nothing.
std::string WithRun(const TempDir& dir, const Source& source, const NoFrameRun& run) {
  const Bytes clean = ReadFile(source.path);
  size_t cut = clean.size();
  if (!run.at_end) {
    const std::vector<Packet> packets = ProbePackets(source.path);
    const Packet& middle = packets.at(packets.size() / 2);
    cut = static_cast<size_t>(middle.position) + middle.size;
  }
  std::string path = dir.Path("with_run");
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return {};
  std::fwrite(clean.data(), 1, cut, file);
  if (run.byte == 0) {
    fseeko(file, static_cast<off_t>(run.length), SEEK_CUR);
  } else {
    // In pieces, so that the test program's own pages, which the mux's child shares, stay few.
    const std::vector<uint8_t> fill(64 * 1024, run.byte);
    for (size_t done = 0; done < run.length; done += fill.size())
      std::fwrite(fill.data(), 1, std::min(fill.size(), run.length - done), file);
  }
  std::fwrite(clean.data() + cut, 1, clean.size() - cut, file);
  std::fflush(file);
  // A run at the end is a hole that only the file's size makes.
  if (ftruncate(fileno(file), static_cast<off_t>(clean.size() + run.length)) != 0) path.clear();
  std::fclose(file);
  return path;
}

struct Outcome {
  bool ok = false;
  long peak_kib = 0;
};

// Muxes in a child process, whose peak resident size is then the mux's (with the test program's own pages).
Outcome MuxInChild(bool stream_mode, const std::string& input, const std::string& output) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const MuxResult result = stream_mode ? MuxStreams(QVA_CONTAINER_MKV, output, {{input}}, kStreamPiece)
                                         : MuxFiles(QVA_CONTAINER_MKV, output, {{input}});
    for (const std::string& error : result.errors) std::fprintf(stderr, "mux error: %s\n", error.c_str());
    std::fflush(nullptr);
    _exit(result.ok ? 0 : 1);
  }
  Outcome outcome;
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return outcome;
  outcome.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  outcome.peak_kib = usage.ru_maxrss;
  return outcome;
}

// Each packet as the clean stream's mux has it: the same bytes at the same time.
void ExpectSamePackets(const std::vector<Packet>& got, const std::vector<Packet>& clean, const std::string& what) {
  ASSERT_EQ(got.size(), clean.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].size, clean[i].size) << what << ", packet " << i;
    EXPECT_EQ(got[i].crc, clean[i].crc) << what << ", packet " << i;
    EXPECT_EQ(got[i].pts, clean[i].pts) << what << ", packet " << i;
  }
}

TEST(EndToEnd, RunsOfBytesThatAreNoFrameLoseNoFrameAndCostNoMemory) {
  for (const Source& source : Sources()) {
    const std::string kind = source.audio ? "a:0" : "v:0";
    const std::vector<std::string> decoded = DecodedFrames(source.path, kind);
    ASSERT_GT(decoded.size(), 50u) << source.name;
    TempDir clean_dir;
    const std::string clean_mux = clean_dir.Path("clean.mkv");
    ASSERT_TRUE(MuxFiles(QVA_CONTAINER_MKV, clean_mux, {{source.path}}).ok) << source.name;
    const std::vector<Packet> clean = ProbePackets(clean_mux);
    for (const NoFrameRun& run : kRuns) {
      if (run.audio_only && !source.audio) continue;
      TempDir dir;
      const std::string input = WithRun(dir, source, run);
      ASSERT_FALSE(input.empty()) << source.name << ", " << run.name;
      for (const bool stream_mode : {false, true}) {
        const std::string what =
            std::string(source.name) + ", " + run.name + (stream_mode ? ", stream mode" : ", file mode");
        const std::string output = dir.Path(stream_mode ? "stream.mkv" : "file.mkv");
        const Outcome outcome = MuxInChild(stream_mode, input, output);
        EXPECT_TRUE(outcome.ok) << what;
        if (kResidentSizeIsTheMuxs) {
          EXPECT_LT(outcome.peak_kib, kMostPeakKiB) << what;
        }
        if (!outcome.ok) continue;
        ExpectSamePackets(ProbePackets(output), clean, what);
        EXPECT_EQ(DecodedFrames(output, kind, source.decoder), decoded) << what;
      }
    }
  }
}

}  // namespace
}  // namespace qva::test
