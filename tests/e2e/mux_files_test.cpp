// The example host mux_files as a user runs it.
#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/tools.h"

namespace qva::test {
namespace {

// Follows the link to the running test binary and climbs two levels, so the working directory does
// not matter: /b/tests/t gives /b/examples/mux_files.
std::string MuxFilesProgram() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "examples" / "mux_files")
      .string();
}

// The arguments reach the shell unquoted, so paths in them must hold no spaces.
int RunMuxFiles(const std::string& arguments) {
  return TryShell(MuxFilesProgram() + " " + arguments + " 2>/dev/null").exit_code;
}

TEST(MuxFilesProgram, ExitStatusTellsSuccessFailureAndBadUsage) {
  TempDir dir;
  const std::string audio = Ffmpeg("tone_cli.mp3", TestTone(1) + "-c:a libmp3lame");
  EXPECT_EQ(RunMuxFiles("--help"), 0);
  EXPECT_EQ(RunMuxFiles(""), 2);
  EXPECT_EQ(RunMuxFiles("-o " + dir.Path("x.mkv")), 2);
  EXPECT_EQ(RunMuxFiles("--format mp4 -o " + dir.Path("x.mkv") + " " + audio), 2);
  EXPECT_EQ(RunMuxFiles("--chapter soon -o " + dir.Path("x.mkv") + " " + audio), 2);
  EXPECT_EQ(RunMuxFiles("-o " + audio + " " + audio), 2);  // the output is one of the inputs
  // A well-formed command line whose input does not exist gives 1, a failed run, where the bad
  // command lines above give 2.
  EXPECT_EQ(RunMuxFiles("-o " + dir.Path("x.mkv") + " " + dir.Path("missing.mp3")), 1);
  EXPECT_EQ(RunMuxFiles("--chapter 0=Intro --lang eng --name Ton -o " + dir.Path("ok.mkv") + " " + audio), 0);
  // Reads the name back from the file, since exit status 0 alone would not show that --name took
  // effect.
  EXPECT_EQ(JsonQuery("mkvmerge -J " + dir.Path("ok.mkv"), "d['tracks'][0]['properties']['track_name']"), "Ton");
}

}  // namespace
}  // namespace qva::test
