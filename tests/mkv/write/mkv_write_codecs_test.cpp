// Every carried codec, written from ffmpeg's packets, decodes in ffmpeg to the source's frames with the source's
// times and key flags, and MKVToolNix reads its codec id, name, language and default duration.
#include <gtest/gtest.h>

#include "container/query_ids.h"
#include "tests/mkv/write/ebml_walk.h"
#include "tests/mkv/write/mkv_write_harness.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"
#include "tests/support/tools.h"

namespace qva::test {
namespace {

// The expression sees the parsed mkvmerge output as d. The path goes between single quotes in the
// command, so it must not contain one.
std::string Json(const std::string& path, const std::string& expression) {
  return JsonQuery("mkvmerge -J '" + path + "'", expression);
}

// Compares packet by packet in the order the probe lists them. A failed ASSERT leaves only this
// helper, so the calling test goes on with its remaining checks.
void ExpectSamePackets(const std::string& out, const std::string& source, const std::string& stream) {
  const std::vector<Packet> written = ProbePackets(out, "-select_streams " + stream);
  const std::vector<Packet> original = ProbePackets(source, "-select_streams " + stream);
  ASSERT_EQ(written.size(), original.size()) << stream;
  for (size_t i = 0; i < written.size(); ++i) {
    ASSERT_TRUE(written[i].pts && original[i].pts) << i;
    // Times may differ by up to 1 ms, as frame lengths such as 1152 samples at 44100 Hz (26.122
    // ms) don't fall on whole milliseconds.
    EXPECT_NEAR(*written[i].pts, *original[i].pts, 0.001) << stream << " packet " << i;
    EXPECT_EQ(written[i].key, original[i].key) << stream << " packet " << i;
    EXPECT_EQ(written[i].crc, original[i].crc) << stream << " packet " << i;
  }
}

// One row of the codec test: a source file, the track that describes it to the writer, and what
// the written file must report.
struct CodecCase {
  const char* name;
  std::string source;
  TrackSpec track;
  const char* codec_id;
  const char* default_duration;  // ns, as mkvmerge reports it; "" for none
  const char* decode_options;    // for the written file
  const char* source_options;    // for the source
};

TrackSpec Video(const char* code, const std::string& source) {
  return {VideoFormat(code), SourceExtradata(source, "v:0")};
}

// The configuration goes into both the format and the track's private data, and both stay empty
// unless with_config is set. The channel count is fixed at 2.
TrackSpec Audio(uint16_t tag, uint32_t rate, const std::string& source, bool with_config = false) {
  const Bytes config = with_config ? SourceExtradata(source, "a:0") : Bytes{};
  return {AudioFormat(tag, rate, 2, config), config};
}

std::vector<CodecCase> Cases() {
  const std::string hevc =
      Ffmpeg("hevc.mp4", TestPicture(2) + "-c:v libx265 -x265-params log-level=error:keyint=25 -bf 2");
  const std::string mpeg4 = Ffmpeg("mpeg4.mp4", TestPicture(2) + "-c:v mpeg4 -g 25 -bf 1 -q:v 5");
  // Without the Xing header, the MP3 file starts directly with an audio frame rather than an
  // information frame.
  const std::string mp3 = Ffmpeg("tone.mp3", TestTone(2, 44100) + "-c:a libmp3lame -b:a 128k -write_xing 0");
  const std::string mp2 = Ffmpeg("tone.mp2", TestTone(2, 48000) + "-c:a mp2 -b:a 192k");
  const std::string ac3 = Ffmpeg("tone.ac3", TestTone(2, 48000) + "-c:a ac3 -b:a 192k");
  const std::string eac3 = Ffmpeg("tone.eac3", TestTone(2, 48000) + "-c:a eac3 -b:a 192k");
  // ffmpeg marks its DTS encoder as experimental and refuses to use it without -strict -2.
  const std::string dts = Ffmpeg("tone.dts", TestTone(2, 48000) + "-c:a dca -strict -2");
  const std::string aac = Ffmpeg("tone.m4a", TestTone(2, 44100) + "-c:a aac -b:a 96k");
  // The audio durations are samples per frame over the rate, in nanoseconds and cut to whole
  // numbers: MP3 1152 / 44100 gives 26122448, MP2 1152 / 48000 gives 24000000, AC-3 1536 / 48000
  // gives 32000000 and AAC 1024 / 44100 gives 23219954.
  return {
      {"hevc", hevc, Video("HEVC", hevc), "V_MPEGH/ISO/HEVC", "40000000", "", ""},
      {"mpeg4", mpeg4, Video("QV50", mpeg4), "V_MS/VFW/FOURCC", "40000000", "-c:v mpeg4", ""},
      {"mp3", mp3, Audio(0x55, 44100, mp3), "A_MPEG/L3", "26122448", "", ""},
      {"mp2", mp2, Audio(0x50, 48000, mp2), "A_MPEG/L2", "24000000", "", ""},
      {"ac3", ac3, Audio(0x2000, 48000, ac3), "A_AC3", "32000000", "", ""},
      {"eac3", eac3, Audio(0x27, 48000, eac3), "A_EAC3", "", "", ""},
      {"dts", dts, Audio(0x2001, 48000, dts), "A_DTS", "", "", ""},
      {"aac", aac, Audio(0xFF, 44100, aac, true), "A_AAC", "23219954", "", "-ignore_editlist 1"},
  };
}

TEST(MkvWriteCodecs, EachCodecDecodesToTheSourceFrames) {
  TempDir dir;
  for (const CodecCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.Path(std::string(c.name) + ".mkv");
    // A failure here ends the whole test, so later rows don't run; the EXPECT checks below let the
    // loop go on. SCOPED_TRACE adds the row's name to either kind of message.
    ASSERT_EQ(MuxFile(out, {c.track}, SourcePackets(c.source)), 0);
    const std::string stream = KindOf(c.track) == BlockType::kVideo ? "v:0" : "a:0";
    EXPECT_EQ(DecodedFrames(out, stream, c.decode_options), DecodedFrames(c.source, stream, c.source_options));
    ExpectSamePackets(out, c.source, stream);
    EXPECT_EQ(Json(out, "d['tracks'][0]['properties']['codec_id']"), c.codec_id);
    // get() turns a missing property into an empty string, which is how the E-AC-3 and DTS rows
    // require that no default duration is reported.
    EXPECT_EQ(Json(out, "d['tracks'][0]['properties'].get('default_duration', '')"), c.default_duration);
    EXPECT_EQ(Json(out, "d['tracks'][0]['properties']['language']"), "eng");
    const double source_duration = std::stod(Probe(c.source, "format=duration")[0]["duration"]);
    EXPECT_NEAR(std::stod(Probe(out, "format=duration")[0]["duration"]), source_duration, 0.05);
  }
}

TEST(MkvWriteCodecs, TextSubtitlesKeepTheirTextsAndTimes) {
  TempDir dir;
  const std::string out = dir.Path("subtitles.mkv");
  // Six seconds of video outlast the last subtitle, which ends at 5.5 s.
  const std::string video = Ffmpeg("sub_video.mp4", TestPicture(6) + "-c:v libx264 -g 25");
  std::vector<SourcePacket> subtitles;
  // Times are in units of 100 ns: 5'000'000 is 0.5 s and 25'000'000 is 2.5 s, which the SRT output
  // below must show as 00:00:00,500 --> 00:00:02,500.
  for (const auto& [text, start, end] :
       {std::tuple{"Hello", 5'000'000, 25'000'000}, std::tuple{"Zwei Wörter", 30'000'000, 40'000'000},
        std::tuple{"end", 50'000'000, 55'000'000}}) {
    // The view leaves out the terminating zero, so the packet holds just the text's bytes; the ö
    // takes more than one of them in UTF-8.
    const std::string_view view(text);
    subtitles.push_back({.time = start, .duration = end - start, .key = true, .data = Bytes(view.begin(), view.end())});
  }
  // The video list comes first and the subtitles second, the same order as the tracks given to
  // MuxFile.
  const std::vector<SourcePacket> packets = Interleaved({SourcePackets(video), subtitles});
  ASSERT_EQ(MuxFile(out, {Video("H264", video), {SubtitleFormat("UTF8"), {}}}, packets), 0);
  EXPECT_EQ(Json(out, "d['tracks'][1]['properties']['codec_id']"), "S_TEXT/UTF8");
  EXPECT_EQ(Json(out, "d['tracks'][1]['type']"), "subtitles");
  // ffmpeg converts the subtitle track back to SRT on standard output, so texts and times are
  // checked through a separate reader.
  const std::string srt = Shell("ffmpeg -v error -i '" + out + "' -map 0:s:0 -f srt -");
  EXPECT_NE(srt.find("00:00:00,500 --> 00:00:02,500\nHello"), std::string::npos) << srt;
  EXPECT_NE(srt.find("00:00:03,000 --> 00:00:04,000\nZwei Wörter"), std::string::npos) << srt;
  EXPECT_NE(srt.find("00:00:05,000 --> 00:00:05,500\nend"), std::string::npos) << srt;
  // The added subtitle track must leave the decoded video unchanged.
  EXPECT_EQ(DecodedFrames(out, "v:0"), DecodedFrames(video, "v:0"));
}

}  // namespace
}  // namespace qva::test
