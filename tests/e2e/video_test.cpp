// Video through libqvamux.so: decoded pictures equal the source's, key frames are flagged, and the audio beside
// the video keeps every frame inside the video's span, on time.
#include <algorithm>

#include <gtest/gtest.h>

#include "tests/e2e/host.h"
#include "tests/support/built_h264.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"
#include "tests/support/tools.h"

namespace qva::test {
namespace {

struct VideoFormat {
  const char* name;
  const char* encoder;
  const char* ending;
  std::vector<int32_t> containers;
  // Matroska times to compare with the source's, or with mkvmerge's for MPEG-4 Part 2 (not for xvid's streams,
  // whose placeholder pictures mkvmerge times otherwise).
  bool check_times = true;
};

const std::vector<VideoFormat>& VideoFormats() {
  static const std::vector<VideoFormat> formats = {
      {"X264", "-c:v libx264 -pix_fmt yuv420p", ".264", {2}},
      {"X264Interlaced", "-c:v libx264 -pix_fmt yuv420p -flags +ildct+ilme -x264opts tff=1", ".264", {2}},
      {"X265", "-c:v libx265 -x265-params log-level=none -f hevc", ".265", {0, 1, 2}},
      {"Mpeg4BFrames", "-c:v mpeg4 -bf 2 -f m4v", ".m4v", {0, 1, 2}},
      // Packed: an anchor and the B picture after it in one chunk, a not-coded placeholder after the B run.
      {"Xvid", "-c:v libxvid -bf 2 -f m4v", ".m4v", {0, 1, 2}, false},
      {"XvidOneB", "-c:v libxvid -bf 1 -f m4v", ".m4v", {0, 2}, false},
  };
  return formats;
}

std::string VideoSource(const VideoFormat& format, double seconds = 3) {
  return Ffmpeg(std::string("picture_") + format.name + "_" + std::to_string(int(seconds * 10)) + format.ending,
                TestPicture(seconds) + format.encoder);
}

std::string AacSource(double seconds) {
  return Ffmpeg("tone_aac_" + std::to_string(int(seconds * 10)) + ".aac", TestTone(seconds) + "-c:a aac");
}

const char* Ending(int32_t choice) { return choice == 2 ? ".mkv" : ".avi"; }

// The times at which ffmpeg shows the pictures of an MPEG-4 Part 2 stream that mkvmerge put into Matroska in Video
// for Windows mode, from an AVI of the stream (B pictures unpacked): blocks in decoding order at the frame rate.
std::vector<double> VfwModeTimes(const std::string& source, const TempDir& dir) {
  const std::string avi = dir.Path("vfw_source.avi"), mkv = dir.Path("vfw_reference.mkv");
  Shell("ffmpeg -v error -y -i '" + source + "' -c copy -bsf:v mpeg4_unpack_bframes -vtag XVID '" + avi + "'");
  Shell("mkvmerge -q -o '" + mkv + "' '" + avi + "'");
  EXPECT_EQ(JsonQuery("mkvmerge -J '" + mkv + "'", "d['tracks'][0]['properties']['codec_id']"), "V_MS/VFW/FOURCC");
  return DecodedFrameTimes(mkv, "v:0");
}

TEST(EndToEndVideo, DecodedPicturesEqualTheSourceAndKeyFramesAreFlagged) {
  TempDir dir;
  for (const VideoFormat& format : VideoFormats()) {
    const std::string source = VideoSource(format);
    const std::vector<std::string> pictures = DecodedFrames(source, "v:0");
    const std::vector<double> picture_times = DecodedFrameTimes(source, "v:0");
    ASSERT_GE(pictures.size(), 70u) << format.name;
    const std::vector<Packet> source_packets = ProbePackets(source);
    for (int32_t choice : format.containers) {
      const std::string out = dir.Path(std::string(format.name) + Ending(choice));
      MuxResult result = MuxFiles(choice, out, {{source}});
      ASSERT_TRUE(result.ok) << format.name << " into " << choice << ": " << result.errors.at(0);
      // Our MPEG-4 Part 2 streams carry the family's code "QV50", which ffmpeg must be told to decode.
      const bool mpeg4 = std::string(format.ending) == ".m4v";
      EXPECT_EQ(DecodedFrames(out, "v:0", mpeg4 ? "-c:v mpeg4" : ""), pictures) << format.name << " into " << choice;
      // Each picture at its time. AVI has decoding times only, and so has MPEG-4 Part 2 in Matroska, which goes
      // there in Video for Windows mode: it is timed as mkvmerge times that mode, from the same stream in AVI.
      if (choice == 2 && format.check_times) {
        EXPECT_EQ(DecodedFrameTimes(out, "v:0", mpeg4 ? "-c:v mpeg4" : ""),
                  mpeg4 ? VfwModeTimes(source, dir) : picture_times)
            << format.name;
      }
      std::vector<Packet> packets = ProbePackets(out);
      ASSERT_FALSE(packets.empty());
      // One block per picture, each one frame long: the track lasts as long as the source.
      EXPECT_EQ(packets.size(), pictures.size()) << format.name << " into " << choice;
      double end = 0;
      for (const Packet& p : packets) end = std::max(end, p.pts.value_or(p.dts.value_or(0)) + p.duration);
      EXPECT_NEAR(end, double(pictures.size()) / 25, 0.001) << format.name << " into " << choice;
      EXPECT_TRUE(packets[0].key) << format.name << " into " << choice;
      // Coded key pictures; a not-coded placeholder picture of a few bytes decodes to nothing.
      auto coded_key = [](const Packet& p) { return p.key && p.size > 16; };
      const auto keys = std::count_if(packets.begin(), packets.end(), coded_key);
      const auto source_keys = std::count_if(source_packets.begin(), source_packets.end(), coded_key);
      EXPECT_EQ(keys, source_keys) << format.name << " into " << choice;
    }
  }
}

// Two H.264 streams one after the other, the second with other parameter sets under the same ids (CAVLC instead
// of CABAC, more reference frames): the sets that differ from the decoder configuration stay in the samples.
TEST(EndToEndVideo, ChangingParameterSetsStayInTheSamples) {
  TempDir dir;
  const std::string first = Ffmpeg("picture_cabac.264", TestPicture(1) + "-c:v libx264 -pix_fmt yuv420p -refs 1");
  const std::string second =
      Ffmpeg("picture_cavlc.264", TestPicture(1) + "-c:v libx264 -pix_fmt yuv420p -coder 0 -refs 3");
  Bytes joined = ReadFile(first);
  const Bytes tail = ReadFile(second);
  joined.insert(joined.end(), tail.begin(), tail.end());
  const std::string source = dir.Write("joined.264", joined);
  const std::vector<std::string> pictures = DecodedFrames(source, "v:0");
  ASSERT_EQ(pictures.size(), 50u);
  const std::string out = dir.Path("joined.mkv");
  MuxResult result = MuxFiles(2, out, {{source}});
  ASSERT_TRUE(result.ok) << result.errors.at(0);
  EXPECT_EQ(DecodedFrames(out, "v:0"), pictures);
}

// Non-square pixels: the display aspect ratio that a reader sees in the file is the source's.
TEST(EndToEndVideo, TheDisplayAspectRatioIsTheSources) {
  struct Case {
    const char* name;
    const char* size;
    const char* arguments;
  };
  const Case cases[] = {
      {"sar_4_3.264", "1440x1080", "-vf setsar=4/3 -c:v libx264 -preset ultrafast -f h264"},
      {"sar_16_15.265", "720x576", "-vf setsar=16/15 -c:v libx265 -x265-params log-level=none -f hevc"},
      {"sar_64_45.m4v", "720x576", "-vf setsar=64/45 -c:v mpeg4 -f m4v"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string source = Ffmpeg(c.name, TestPicture(0.4, c.size) + c.arguments);
    const std::string expected = Probe(source, "stream=display_aspect_ratio").at(0)["display_aspect_ratio"];
    ASSERT_NE(expected, "1:1") << c.name;
    const std::string out = dir.Path(std::string(c.name) + ".mkv");
    MuxResult result = MuxFiles(2, out, {{source}});
    ASSERT_TRUE(result.ok) << c.name << ": " << result.errors.at(0);
    EXPECT_EQ(Probe(out, "stream=display_aspect_ratio").at(0)["display_aspect_ratio"], expected) << c.name;
  }
}

TEST(EndToEndVideo, AudioInsideTheVideosSpanIsAllThereAndOnTime) {
  TempDir dir;
  // The audio runs past the video's end: only what starts after it may go.
  const std::string video = VideoSource(VideoFormats()[0], 3);
  const std::string audio = AacSource(4);
  const std::vector<Packet> audio_source = ProbePackets(audio);
  const std::string out = dir.Path("av.mkv");
  MuxResult result = MuxFiles(2, out, {{video}, {audio}});
  ASSERT_TRUE(result.ok) << result.errors.at(0);
  std::vector<Packet> pictures = ProbePackets(out, "-select_streams v:0");
  std::vector<Packet> frames = ProbePackets(out, "-select_streams a:0");
  double video_end = 0;
  for (const Packet& p : pictures) video_end = std::max(video_end, p.pts.value_or(0) + p.duration);
  EXPECT_NEAR(video_end, 3.0, 0.001);
  size_t inside = 0;
  for (const Packet& p : audio_source) inside += p.pts.value_or(0) - audio_source[0].pts.value_or(0) < video_end - 1e-6;
  EXPECT_EQ(frames.size(), inside);
  for (size_t i = 0; i < frames.size(); ++i) {
    const double expected = audio_source[i].pts.value_or(0) - audio_source[0].pts.value_or(0);
    ASSERT_NEAR(frames[i].pts.value_or(-1), expected, 0.0011) << "audio frame " << i;
    ASSERT_EQ(frames[i].size + 7, audio_source[i].size) << "audio frame " << i;  // without its ADTS header
  }
}

TEST(EndToEndVideo, VideoAloneAndRefusedContainers) {
  TempDir dir;
  const std::string h264 = VideoSource(VideoFormats()[0]);
  MuxResult alone = MuxFiles(2, dir.Path("alone.mkv"), {{h264, "eng", "Picture"}});
  ASSERT_TRUE(alone.ok);
  EXPECT_EQ(JsonQuery("mkvmerge -J " + dir.Path("alone.mkv"), "d['tracks'][0]['properties']['pixel_dimensions']"),
            "176x144");
  MuxResult avi = MuxFiles(0, dir.Path("h264.avi"), {{h264}});
  EXPECT_FALSE(avi.ok);
  EXPECT_EQ(avi.errors.at(0), "Invalid video stream type for AVI container.");
}

// Where the picture order count restarts without an IDR picture, Matroska's times follow the standard's
// presentation order: after memory_management_control_operation 5 (H.264 8.2.1), and at a CRA picture after an
// end of sequence (H.265 8.3.1), at 25 frames per second.
TEST(EndToEndVideo, OrderResetsKeepTheTimesInPresentationOrder) {
  TempDir dir;
  const std::string mmco5 = dir.Write("mmco5.264", BuiltH264(Mmco5Group()));
  const std::string mmco5_out = dir.Path("mmco5.mkv");
  MuxResult result = MuxFiles(2, mmco5_out, {{mmco5}});
  ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors[0]);
  const std::vector<Packet> packets = ProbePackets(mmco5_out);
  const int shown_at[] = {0, 2, 1, 4, 3, 5, 7, 6, 9, 8, 10};
  ASSERT_EQ(packets.size(), std::size(shown_at));
  for (size_t i = 0; i < packets.size(); ++i) EXPECT_NEAR(packets[i].pts.value_or(-1), shown_at[i] * 0.04, 1e-6) << i;

  // Coded as field pairs, with mmco5 in the top field of the fifth frame, whose bottom field has frame_num 0
  // (H.264 7.4.3): one block per frame, the fifth shown fifth, as ffmpeg decodes the raw stream.
  const std::string fields = dir.Write("mmco5-fields.264", BuiltH264(Mmco5FieldGroup(), {.fields = true}));
  const std::string fields_out = dir.Path("mmco5-fields.mkv");
  result = MuxFiles(2, fields_out, {{fields}});
  ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors[0]);
  const std::vector<Packet> frames = ProbePackets(fields_out);
  const int frame_shown_at[] = {0, 3, 1, 2, 4, 7, 5, 6, 8};
  ASSERT_EQ(frames.size(), std::size(frame_shown_at));
  for (size_t i = 0; i < frames.size(); ++i)
    EXPECT_NEAR(frames[i].pts.value_or(-1), frame_shown_at[i] * 0.04, 1e-6) << "frame " << i;
  // The track, extracted to a byte stream again, decodes to the source's frames. (ffmpeg's decoder, given both
  // fields of the mmco5 frame in one packet, drops that frame.)
  const std::string extracted = dir.Path("mmco5-fields-extracted.264");
  // Its exit status counts warnings too: the frames are the judge.
  (void)TryShell("mkvextract " + fields_out + " tracks 0:" + extracted + " >/dev/null");
  EXPECT_EQ(DecodedFrames(extracted, "v:0"), DecodedFrames(fields, "v:0"));

  // Two x265 streams joined by an end of sequence (nal_unit_type 36), the second from its second key frame on,
  // a CRA picture without leading pictures.
  const std::string first =
      Ffmpeg("x265-join-first.hevc", TestPicture(2) + "-c:v libx265 -x265-params log-level=error -f hevc");
  const std::string second =
      Ffmpeg("x265-join-second.hevc",
             TestPicture(2) + "-c:v libx265 -x265-params log-level=error:open-gop=1:bframes=0:keyint=20 -f hevc");
  Bytes joined = ReadFile(first);
  Append(joined, Bytes{0, 0, 1, 0x48, 0x01});
  const Bytes tail = ReadFile(second);
  const Bytes vps = {0, 0, 1, 0x40, 0x01};
  const auto second_vps = std::search(std::search(tail.begin(), tail.end(), vps.begin(), vps.end()) + 1, tail.end(),
                                      vps.begin(), vps.end());
  ASSERT_NE(second_vps, tail.end());
  joined.insert(joined.end(), second_vps, tail.end());
  const std::string joined_out = dir.Path("joined.mkv");
  result = MuxFiles(2, joined_out, {{dir.Write("joined.265", joined)}});
  ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors[0]);
  // Blocks are in decode order: the first part's 50 pictures take the first 50 times, the second part's 30 the rest.
  const std::vector<Packet> blocks = ProbePackets(joined_out);
  ASSERT_EQ(blocks.size(), 50u + 30u);
  std::vector<double> times;
  for (const Packet& block : blocks) times.push_back(block.pts.value_or(-1));
  std::sort(times.begin(), times.begin() + 50);
  std::sort(times.begin() + 50, times.end());
  for (size_t k = 0; k < times.size(); ++k) EXPECT_NEAR(times[k], k * 0.04, 1e-6) << k;
}

}  // namespace
}  // namespace qva::test
