// Detectors tried as the parser manager tries them: video first (DV, MPEG-1/2, H.264, HEVC, VC-1, MPEG-4 Part 2,
// JPEG 2000, VC-3), then audio (AC-3, ADTS, LOAS, MPEG audio, DTS, DTS-HD), after every 4096 bytes that arrive
// and once more at the end of the input. The right one must win first for every sample, and none for noise.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "spl/aac/aac_detector.h"
#include "spl/ac3/ac3_detector.h"
#include "spl/aes/aes_detector.h"
#include "spl/dts/dts_detector.h"
#include "spl/dv/dv_pipeline.h"
#include "spl/h264/h264_detector.h"
#include "spl/hevc/hevc_detector.h"
#include "spl/j2k/j2k_pipeline.h"
#include "spl/mpeg4/mpeg4_pipeline.h"
#include "spl/vc1/vc1_pipeline.h"
#include "spl/vc3/vc3_pipeline.h"
#include "spl/ves/ves_pipeline.h"
#include "tests/spl/dts/dts_fixtures.h"
#include "tests/spl/frame_recorder.h"
#include "tests/spl/vc1/vc1_fixtures.h"
#include "tests/support/files.h"
#include "tests/support/media.h"

namespace {

using namespace qva;
using namespace qva::test;

// The detectors of one input, kept across tries as the parser manager keeps them.
struct Detectors {
  SPL_DV::DVStreamDescriptor dv;
  SPL_VES::VESStreamDetector ves;
  SPL_H264::H264StreamDescriptor h264;
  SPL_HEVC::HEVCStreamDescriptor hevc;
  SPL_VC1::VC1StreamDescriptor vc1;
  SPL_MPEG4::MPEG4StreamDescriptor mpeg4;
  SPL_J2K::J2kStreamDescriptor j2k;
  SPL_VC3::VC3StreamDescriptor vc3;
  SPL_AC3::AC3StreamDescriptor ac3;
  // One object serves two entries of the list, ADTS through Detect and LOAS through DetectLOAS.
  SPL_AAC::AACStreamDescriptor aac;
  SPL_AES::AESStreamDescriptor aes;
  // The DTS-HD detector accepts a core-only stream too, so plain DTS has to be asked first. The
  // plain one in turn refuses cores followed by substreams, which then fall through to DTS-HD.
  SPL_DTS::DTSStreamDescriptor dts;
  SPL_DTS::DTSHDStreamDescriptor dtshd;

  // The first format whose detector accepts the data, or "".
  std::string Try(const uint8_t* data, uint32_t size, bool moreData) {
    // The lambdas capture this call's arguments by reference and must not outlive it. Only the
    // audio entries pass moreData on; the video ones pass true or take no such flag, so the final
    // try tells the audio detectors alone that the input has ended.
    const std::pair<const char*, std::function<bool()>> order[] = {
        {"DV", [&] { return dv.Detect(data, size, true); }},
        {"MPEG-1/2", [&] { return ves.Detect(data, size, true); }},
        {"H.264", [&] { return h264.Detect(data, size, true); }},
        {"HEVC", [&] { return hevc.Detect(data, size); }},
        {"VC-1", [&] { return vc1.Detect(data, size); }},
        {"MPEG-4", [&] { return mpeg4.Detect(data, size); }},
        {"JPEG 2000", [&] { return j2k.Detect(data, size, true); }},
        {"VC-3", [&] { return vc3.Detect(data, size, true); }},
        {"AC-3", [&] { return ac3.Detect(data, size, moreData); }},
        {"ADTS", [&] { return aac.Detect(data, size, moreData); }},
        {"LOAS", [&] { return aac.DetectLOAS(data, size, moreData); }},
        {"MPEG audio", [&] { return aes.Detect(data, size, moreData); }},
        {"DTS", [&] { return dts.Detect(data, size, moreData); }},
        {"DTS-HD", [&] { return dtshd.Detect(data, size, moreData); }},
    };
    for (const auto& [name, detect] : order) {
      // The first acceptance ends the try, so a detector that is too lenient hides every one
      // listed after it.
      if (detect()) return name;
    }
    return "";
  }
};

// What the parser manager would detect: tries after every 4096 bytes (up to 512 KiB), then at the end.
std::string Detect(ByteView data) {
  // A new set for each input, because the detectors carry state from one try to the next and one
  // sample must not influence another.
  Detectors detectors;
  const size_t limit = std::min<size_t>(data.size(), 512 * 1024);
  // Every try starts at byte 0 with a longer prefix. The limit itself is left to the final try:
  // 10000 bytes are tried at 4096, 8192 and then 10000, and an input of up to 4096 bytes gets the
  // final try only.
  for (size_t size = 4096; size < limit; size += 4096) {
    if (std::string found = detectors.Try(data.data(), static_cast<uint32_t>(size), true); !found.empty()) {
      return found;
    }
  }
  // The flag stays true when the input goes on beyond 512 KiB, since the detectors have then not
  // seen its end.
  return detectors.Try(data.data(), static_cast<uint32_t>(limit), limit < data.size());
}

// The name is both the file to encode and the source of the test's name. The format must be
// spelled exactly as in the list of Detectors::Try.
struct Sample {
  const char* name;
  std::string arguments;
  const char* format;
};

class DetectionOrder : public testing::TestWithParam<Sample> {};

TEST_P(DetectionOrder, TheRightDetectorWins) {
  const Bytes data = ReadFile(Ffmpeg(GetParam().name, GetParam().arguments));
  EXPECT_EQ(Detect(data), GetParam().format);
  // A copy cut to a fifth detects the same, or nothing.
  const std::string cut = Detect(ByteView(data).first(data.size() / 5));
  // A fifth of a short sample may hold too few frames for a decision, so an empty answer passes,
  // but another format's name doesn't.
  EXPECT_TRUE(cut.empty() || cut == GetParam().format) << cut;
}

// VC-1 and DTS-HD are absent here and are covered by the built streams below. The name generator
// is needed because GoogleTest doesn't accept the dots and hyphens of the file names in test
// names.
INSTANTIATE_TEST_SUITE_P(
    Samples, DetectionOrder,
    testing::Values(
        Sample{"default.mp3", TestTone(2) + "-c:a libmp3lame", "MPEG audio"},
        Sample{"vbr.mp3", TestTone(2) + "-c:a libmp3lame -q:a 4", "MPEG audio"},
        Sample{"utf16-tag.mp3",
               TestTone(2) + "-c:a libmp3lame -id3v2_version 3 -metadata title=Grüße -metadata artist=Ærøskøbing",
               "MPEG audio"},
        Sample{"low-rate.mp3", TestTone(2, 22050) + "-c:a libmp3lame -b:a 64k", "MPEG audio"},
        Sample{"layer2.mp2", TestTone(2) + "-c:a mp2 -b:a 192k", "MPEG audio"},
        Sample{"stereo.aac", TestTone(2) + "-c:a aac -f adts", "ADTS"},
        Sample{"tone.latm", TestTone(2) + "-c:a aac -f latm", "LOAS"},
        Sample{"tone44100.ac3", TestTone(2, 44100) + "-c:a ac3 -b:a 192k", "AC-3"},
        Sample{"tone.eac3", TestTone(2) + "-c:a eac3 -b:a 192k", "AC-3"},
        Sample{"tone.dts", TestTone(2) + "-ac 6 -c:a dca -strict experimental", "DTS"},
        Sample{"plain.m4v", TestPicture(1) + "-c:v mpeg4 -f m4v", "MPEG-4"},
        Sample{"xvid-packed.m4v", TestPicture(1) + "-c:v libxvid -bf 2 -f m4v", "MPEG-4"},
        Sample{"plain.m1v", TestPicture(1, "352x288") + "-c:v mpeg1video -f mpeg1video", "MPEG-1/2"},
        Sample{"b-pictures.m2v", TestPicture(1, "352x288") + "-c:v mpeg2video -bf 2 -f mpeg2video", "MPEG-1/2"},
        Sample{"pal.dv", TestPicture(0.2, "720x576") + "-pix_fmt yuv420p -c:v dvvideo -f dv", "DV"},
        Sample{"1080p.dnxhd", TestPicture(0.2, "1920x1080") + "-c:v dnxhd -b:v 36M -pix_fmt yuv422p -f dnxhd", "VC-3"},
        Sample{"picture.j2k", TestPicture(0.4) + "-c:v jpeg2000 -f rawvideo", "JPEG 2000"},
        Sample{"x264.h264", TestPicture(1) + "-c:v libx264 -f h264", "H.264"},
        Sample{"x265.hevc", TestPicture(1) + "-c:v libx265 -x265-params log-level=error -f hevc", "HEVC"}),
    [](const testing::TestParamInfo<Sample>& sample) { return TestName(sample.param.name); });

TEST(DetectionOrder, BuiltStreamsFindTheirDetectors) {
  Bytes dtshd;
  for (int i = 0; i < 12; ++i) {
    // 2012 is a multiple of 4, so the substream follows without padding. One unit is 5012 bytes,
    // so the first try at 4096 sees a core and an unfinished substream, and the plain DTS detector
    // must not claim it.
    Append(dtshd, CoreFrame(2012));
    Append(dtshd, Substream(0, 3000, true));
  }
  EXPECT_EQ(Detect(dtshd), "DTS-HD");
  Bytes coreless;
  // Without any core frame, the substreams alone have to be enough for DTS-HD.
  for (int i = 0; i < 12; ++i) Append(coreless, Substream(0, 2000, true));
  EXPECT_EQ(Detect(coreless), "DTS-HD");
  Bytes vc1 = Vc1SequenceHeader();
  Append(vc1, Vc1EntryPoint());
  // Every third frame, beginning with the first, is built with different arguments from the two
  // after it, and i varies the frames further.
  for (int i = 0; i < 30; ++i) Append(vc1, Vc1Frame(i % 3 == 0 ? 6 : 0, i % 3 == 0 ? 3 : 1, static_cast<uint8_t>(i)));
  EXPECT_EQ(Detect(vc1), "VC-1");
}

// Detectors remember how far their candidates failed for good; junk before a stream must not hide it.
TEST(DetectionOrder, JunkBeforeTheStreamIsSteppedOver) {
  const std::pair<std::string, const char*> samples[] = {
      {Ffmpeg("b-pictures.m2v", TestPicture(1, "352x288") + "-c:v mpeg2video -bf 2 -f mpeg2video"), "MPEG-1/2"},
      {Ffmpeg("plain.m4v", TestPicture(1) + "-c:v mpeg4 -f m4v"), "MPEG-4"},
      {Ffmpeg("picture.j2k", TestPicture(0.4) + "-c:v jpeg2000 -f rawvideo"), "JPEG 2000"},
      {Ffmpeg("vbr.mp3", TestTone(2) + "-c:a libmp3lame -q:a 4"), "MPEG audio"},
      {Ffmpeg("tone44100.ac3", TestTone(2, 44100) + "-c:a ac3 -b:a 192k"), "AC-3"},
      {Ffmpeg("tone.dts", TestTone(2) + "-ac 6 -c:a dca -strict experimental"), "DTS"},
  };
  for (const auto& [path, format] : samples) {
    // The first 12 tries, up to 49152 bytes, see noise alone. They must neither accept it nor
    // leave a detector in a state that misses the stream starting at 50000.
    Bytes data = Noise(50000, 7);
    Append(data, ReadFile(path));
    EXPECT_EQ(Detect(data), format) << path;
  }
}

TEST(DetectionOrder, NoiseIsNothing) {
  // 256 KiB is below the limit, so each seed gets 63 growing tries and a final one with moreData
  // false. The audio detectors must therefore refuse noise even when nothing more will come.
  for (uint32_t seed = 1; seed <= 4; ++seed) EXPECT_EQ(Detect(Noise(256 * 1024, seed)), "") << seed;
}

}  // namespace
