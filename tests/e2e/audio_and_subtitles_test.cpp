// Files muxed through libqvamux.so, judged by ffprobe, ffmpeg and mkvmerge.
#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>

#include <gtest/gtest.h>

#include "tests/e2e/host.h"
#include "tests/mux/parse/mvc_stream.h"
#include "tests/support/eac3_frames.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"
#include "tests/support/tools.h"

namespace qva::test {
namespace {

struct AudioFormat {
  const char* name;
  const char* encoder;  // ffmpeg output options
  const char* ending;
  std::vector<int32_t> containers;
};

const std::vector<AudioFormat>& AudioFormats() {
  static const std::vector<AudioFormat> formats = {
      {"Mp3", "-c:a libmp3lame -b:a 128k", ".mp3", {0, 1, 2}},
      {"Mp2", "-c:a mp2 -b:a 192k", ".mp2", {0, 1, 2}},
      {"Aac", "-c:a aac -b:a 128k", ".aac", {0, 1, 2}},
      {"Ac3", "-c:a ac3 -b:a 192k", ".ac3", {0, 1, 2}},
      {"Eac3", "-c:a eac3 -b:a 192k", ".eac3", {2}},
      {"Dts", "-c:a dca -strict -2 -ar 48000", ".dts", {0, 1, 2}},
  };
  return formats;
}

std::string Source(const AudioFormat& format, double seconds = 2) {
  return Ffmpeg(std::string("tone_") + format.name + "_" + std::to_string(int(seconds * 10)) + format.ending,
                TestTone(seconds) + format.encoder);
}

const char* Ending(int32_t choice) { return choice == 2 ? ".mkv" : ".avi"; }

TEST(EndToEnd, EveryAudioFormatReachesEachContainerFrameForFrame) {
  TempDir dir;
  for (const AudioFormat& format : AudioFormats()) {
    const std::string source = Source(format);
    const std::vector<Packet> expected = ProbePackets(source);
    const std::vector<std::string> decoded = DecodedFrames(source, "a:0");
    ASSERT_GT(expected.size(), 20u) << format.name;
    for (int32_t choice : format.containers) {
      const std::string out = dir.Path(std::string(format.name) + Ending(choice));
      MuxResult result = MuxFiles(choice, out, {{source}});
      ASSERT_TRUE(result.ok) << format.name << " " << choice << ": " << (result.errors.empty() ? "" : result.errors[0]);
      std::vector<Packet> packets = ProbePackets(out);
      ASSERT_EQ(packets.size(), expected.size()) << format.name << " into " << choice;
      // An MP3 source's LAME tag trims the encoder delay and padding from its first and last decoded frames; the
      // muxed stream carries no such tag.
      const size_t from = std::string_view(format.name) == "Mp3" ? 1 : 0;
      std::vector<std::string> got = DecodedFrames(out, "a:0");
      ASSERT_EQ(got.size(), decoded.size()) << format.name << " into " << choice;
      EXPECT_TRUE(std::equal(got.begin() + from, got.end() - from, decoded.begin() + from))
          << format.name << " into " << choice;
      if (choice == 2) {
        for (size_t i = 0; i < packets.size(); ++i) {
          ASSERT_TRUE(packets[i].pts && expected[i].pts);
          // Matroska keeps milliseconds; the source's times are what the frames' durations add up to.
          ASSERT_NEAR(*packets[i].pts, *expected[i].pts - *expected[0].pts, 0.0011) << format.name << " frame " << i;
        }
      }
    }
  }
}

// Rewrites every ADTS frame (ISO/IEC 14496-3 1.A.2.2) of ffmpeg's output: `edit` changes the 7-byte header and
// may give bytes to insert behind it; aac_frame_length follows.
Bytes EditAdts(const Bytes& plain, const std::function<void(uint8_t* header, Bytes& inserted)>& edit) {
  Bytes out;
  for (size_t at = 0; at + 7 <= plain.size();) {
    const size_t length = size_t(plain[at + 3] & 3) << 11 | size_t(plain[at + 4]) << 3 | plain[at + 5] >> 5;
    if (length < 7 || at + length > plain.size()) break;
    uint8_t header[7];
    std::copy_n(plain.begin() + long(at), 7, header);
    Bytes inserted;
    edit(header, inserted);
    const size_t longer = length + inserted.size();
    header[3] = uint8_t((header[3] & 0xFC) | longer >> 11);
    header[4] = uint8_t(longer >> 3);
    header[5] = uint8_t((header[5] & 0x1F) | (longer & 7) << 5);
    out.insert(out.end(), header, header + 7);
    out.insert(out.end(), inserted.begin(), inserted.end());
    out.insert(out.end(), plain.begin() + long(at) + 7, plain.begin() + long(at + length));
    at += length;
  }
  return out;
}

// protection_absent 0: each header is followed by a 16-bit CRC. No encoder here writes one; its value matters to no
// reader.
Bytes WithAdtsCrc(const Bytes& plain) {
  return EditAdts(plain, [](uint8_t* header, Bytes& inserted) {
    header[1] &= 0xFE;
    inserted = {0x12, 0x34};
  });
}

TEST(EndToEnd, AdtsFramesWithACrcLoseTheirWholeHeader) {
  TempDir dir;
  const std::string plain = Source(AudioFormats()[2]);
  const std::vector<std::string> decoded = DecodedFrames(plain, "a:0");
  const std::string protected_adts = dir.Write("crc.aac", WithAdtsCrc(ReadFile(plain)));
  for (int32_t choice : AudioFormats()[2].containers) {
    const std::string out = dir.Path(std::string("crc") + Ending(choice));
    MuxResult result = MuxFiles(choice, out, {{protected_adts}});
    ASSERT_TRUE(result.ok) << choice << ": " << (result.errors.empty() ? "" : result.errors[0]);
    EXPECT_EQ(DecodedFrames(out, "a:0"), decoded) << choice;
  }
}

// The head flags of the MPEG-1 wave-format extension (the 22 bytes after the AVI audio format's extra size, read
// back by ffprobe as the stream's extradata) follow the first frame header of ISO/IEC 11172-3 2.4.1.3: 2 copyright,
// 4 original_home, 8 protection_bit, 16 MPEG-1. ffmpeg writes protection_bit 1 (no CRC) and original_home 1.
TEST(EndToEnd, MpegAudioHeadFlagsFollowTheFrameHeader) {
  TempDir dir;
  const Bytes plain = ReadFile(Source(AudioFormats()[1]));
  Bytes with_crc = plain;  // protection_bit 0 in every header; the CRC's value matters to no reader here
  for (size_t at = 0; at + 4 <= with_crc.size(); at += 576) {  // 192 kbit/s at 48 kHz: 576 bytes a frame
    ASSERT_EQ(with_crc[at], 0xFF) << at;
    with_crc[at + 1] &= 0xFE;
  }
  const struct {
    const char* name;
    const Bytes* bytes;
    const char* flags;  // little-endian, as ffprobe's hex dump shows them
  } cases[] = {{"no_crc.mp2", &plain, "1c00"}, {"crc.mp2", &with_crc, "1400"}};
  for (const auto& c : cases) {
    const std::string out = dir.Path(std::string(c.name) + ".avi");
    MuxResult result = MuxFiles(0, out, {{dir.Write(c.name, *c.bytes)}});
    ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors[0]);
    const std::string dump = Shell("ffprobe -v error -show_data -show_entries stream=extradata -of flat " + out);
    // The first line of the dump: "00000000: 0200 ..." with the head flags as the seventh group of two bytes.
    const size_t line = dump.find("00000000: ");
    ASSERT_NE(line, std::string::npos) << dump;
    EXPECT_EQ(dump.substr(line + 10 + 6 * 5, 4), c.flags) << c.name << ": " << dump;
  }
}

// Bytes that are no frame, spliced in between two frames: an ID3v2 tag (concatenated HLS packed-audio segments
// carry one at each segment's start) and a few junk bytes. They belong to no frame, so every frame decodes as it
// does in the clean stream (ffmpeg drops such bytes as well).
TEST(EndToEnd, BytesBetweenFramesJoinNoFrame) {
  TempDir dir;
  const Bytes tag = Id3v2Tag(64, "Segment 2");
  const Bytes junk = {0x00, 0x11, 0x22, 0x33, 0x44};
  for (const char* name : {"Mp3", "Aac", "Ac3", "Dts"}) {
    const AudioFormat& format = *std::find_if(AudioFormats().begin(), AudioFormats().end(),
                                              [&](auto& f) { return f.name == std::string(name); });
    const std::string clean = Source(format);
    const std::vector<Packet> frames = ProbePackets(clean);
    ASSERT_GT(frames.size(), 30u) << name;
    const std::vector<std::string> decoded = DecodedFrames(clean, "a:0");
    // The tag after frame 10 and the junk after frame 20, both past what detection looks at.
    Bytes spliced = ReadFile(clean);
    const auto end_of = [&](size_t frame) {
      return spliced.begin() + frames[frame].position + long(frames[frame].size);
    };
    spliced.insert(end_of(20), junk.begin(), junk.end());
    spliced.insert(end_of(10), tag.begin(), tag.end());
    const std::string input = dir.Write(std::string("spliced") + format.ending, spliced);
    for (int32_t choice : {QVA_CONTAINER_AVI2, QVA_CONTAINER_MKV}) {
      const std::string what = std::string(name) + " into " + Ending(choice);
      const std::string out = dir.Path(std::string(name) + Ending(choice));
      MuxResult result = MuxFiles(choice, out, {{input}});
      ASSERT_TRUE(result.ok) << what << ": " << (result.errors.empty() ? "" : result.errors[0]);
      // Each packet is the clean stream's frame; an ADTS frame leaves its 7-byte header behind.
      const std::vector<Packet> packets = ProbePackets(out);
      const size_t header = std::string_view(name) == "Aac" ? 7 : 0;
      EXPECT_EQ(packets.size(), frames.size()) << what;
      for (size_t i = 0; i < std::min(packets.size(), frames.size()); ++i)
        EXPECT_EQ(packets[i].size, frames[i].size - header) << what << ", frame " << i;
      // As in EveryAudioFormatReachesEachContainerFrameForFrame, an MP3's first and last frames are trimmed by its
      // LAME tag, which the muxed stream does not carry.
      const size_t from = std::string_view(name) == "Mp3" ? 1 : 0;
      std::vector<std::string> got = DecodedFrames(out, "a:0");
      EXPECT_EQ(got.size(), decoded.size()) << what;
      if (got.size() != decoded.size()) continue;
      EXPECT_TRUE(std::equal(got.begin() + long(from), got.end() - long(from), decoded.begin() + long(from))) << what;
    }
  }
}

// Nearly a whole input buffer (4 MiB) of bytes that are no format before an AC-3 stream: the buffer fills before the
// stream's frames are probed, and they are probed then, not refused.
TEST(EndToEnd, AFormatFoundOnlyInAFullBufferIsMuxed) {
  TempDir dir;
  const std::string ac3 = Ffmpeg("tone_ac3_20s.ac3", TestTone(20) + "-c:a ac3 -b:a 192k");
  Bytes bytes = Noise(3'900'000, 5);
  const Bytes frames = ReadFile(ac3);
  bytes.insert(bytes.end(), frames.begin(), frames.end());
  const std::string input = dir.Write("late.ac3", bytes);
  const std::vector<std::string> decoded = DecodedFrames(ac3, "a:0");
  const std::string out = dir.Path("late.mkv");
  MuxResult result = MuxFiles(QVA_CONTAINER_MKV, out, {{input}});
  ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors[0]);
  EXPECT_EQ(DecodedFrames(out, "a:0"), decoded);
}

// ffmpeg's AC-3 5.1 with the back pair of 7.1 in a dependent E-AC-3 substream after each frame (built here: no
// encoder here writes one): Matroska carries E-AC-3 of eight channels, and AVI, which has no E-AC-3, refuses it.
TEST(EndToEnd, Ac3WithADependentSubstreamIsEac3OfItsWholeUnit) {
  TempDir dir;
  const Bytes core = ReadFile(Ffmpeg("tone448.ac3", TestTone(2) + "-c:a ac3 -ac 6 -b:a 448k"));
  const Bytes dependent = Eac3Syncframe(1, 0, 256, 3, 2, kBackPairLocation);
  constexpr size_t kCoreFrame = 1792;  // 448 kbit/s at 48 kHz (A/52 Table 5.18)
  Bytes stream;
  for (size_t at = 0; at + kCoreFrame <= core.size(); at += kCoreFrame) {
    stream.insert(stream.end(), core.begin() + long(at), core.begin() + long(at + kCoreFrame));
    stream.insert(stream.end(), dependent.begin(), dependent.end());
  }
  const std::string input = dir.Write("7.1.ac3", stream);
  const std::string mkv = dir.Path("7.1.mkv");
  MuxResult result = MuxFiles(QVA_CONTAINER_MKV, mkv, {{input}});
  ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors[0]);
  EXPECT_EQ(JsonQuery("mkvmerge -J " + mkv, "d['tracks'][0]['properties']['codec_id']"), "A_EAC3");
  EXPECT_EQ(JsonQuery("mkvmerge -J " + mkv, "d['tracks'][0]['properties']['audio_channels']"), "8");
  const std::vector<Packet> packets = ProbePackets(mkv);
  ASSERT_FALSE(packets.empty());
  EXPECT_EQ(packets[0].size, kCoreFrame + dependent.size());
  result = MuxFiles(QVA_CONTAINER_AVI2, dir.Path("7.1.avi"), {{input}});
  EXPECT_FALSE(result.ok);
  EXPECT_NE(std::find(result.errors.begin(), result.errors.end(), "Invalid audio stream type for AVI container."),
            result.errors.end())
      << (result.errors.empty() ? "" : result.errors[0]);
}

TEST(EndToEnd, SeveralAudioTracksKeepEveryFrameInFileAndStreamMode) {
  TempDir dir;
  const std::string mp3 = Source(AudioFormats()[0], 3), aac = Source(AudioFormats()[2], 2);
  const size_t mp3_frames = ProbePackets(mp3).size(), aac_frames = ProbePackets(aac).size();
  for (bool stream_mode : {false, true}) {
    const std::string out = dir.Path(stream_mode ? "streams.mkv" : "files.mkv");
    MuxResult result = stream_mode ? MuxStreams(2, out, {{mp3}, {aac}}, 3000) : MuxFiles(2, out, {{mp3}, {aac}});
    ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors[0]);
    EXPECT_EQ(ProbePackets(out, "-select_streams a:0").size(), mp3_frames) << stream_mode;
    EXPECT_EQ(ProbePackets(out, "-select_streams a:1").size(), aac_frames) << stream_mode;
  }
}

TEST(EndToEnd, AHostFeedingOneInputAfterTheOtherLosesNothing) {
  TempDir dir;
  // A minute of audio is more than its input's buffer holds before the video's format is known: it waits in the
  // host's stream until the container starts.
  const std::string mp3 = Ffmpeg("tone_minute.mp3", TestTone(60) + "-c:a libmp3lame -b:a 192k");
  const std::string h264 = Ffmpeg("picture_minute.264", TestPicture(60) + "-c:v libx264 -preset ultrafast");
  const std::string out = dir.Path("sequential.mkv");
  MuxResult result = MuxStreams(2, out, {{mp3}, {h264}}, 65536, true);
  ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors[0]);
  EXPECT_EQ(ProbePackets(out, "-select_streams v:0").size(), ProbePackets(h264).size());
  EXPECT_GE(ProbePackets(out, "-select_streams a:0").size() + 1, ProbePackets(mp3).size());
  // Video fed whole first, more than its first 8 MiB buffer: it waits in a grown buffer and in the host's stream
  // until the audio's format is known.
  const std::string large =
      Ffmpeg("picture_large.264", TestPicture(8, "1280x720") + "-c:v libx264 -preset ultrafast -qp 0 -f h264");
  ASSERT_GT(ReadFile(large).size(), 12u << 20);
  const std::string first = dir.Path("video_first.mkv");
  result = MuxStreams(2, first, {{large}, {mp3}}, 65536, true);
  ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors[0]);
  EXPECT_EQ(ProbePackets(first, "-select_streams v:0").size(), ProbePackets(large).size());
}

TEST(EndToEnd, SubtitlesChaptersNamesAndLanguagesComeBackFromMkvmerge) {
  TempDir dir;
  const std::string audio = Source(AudioFormats()[2], 3);
  const std::string srt = dir.Write("cues.srt",
                                    "1\r\n00:00:00,500 --> 00:00:01,250\r\nHello\r\n\r\n"
                                    "2\r\n00:00:01,500 --> 00:00:02,000\r\nWorld\r\n");
  const std::string ass = dir.Write("cues.ass",
                                    "\xEF\xBB\xBF[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\n"
                                    "Format: Name, Fontname, Fontsize\nStyle: Default,Arial,20\n\n[Events]\n"
                                    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
                                    "Dialogue: 0,0:00:02.00,0:00:02.50,Default,,0,0,0,,Later\n"
                                    "Dialogue: 1,0:00:00.20,0:00:01.00,Default,,0,0,0,,Sooner");
  const std::string out = dir.Path("all.mkv");
  MuxResult result = MuxFiles(2, out, {{audio, "ger", "Ton"}, {srt, "eng", "Text"}, {ass, "fre", "Script"}},
                              {{0, "Start"}, {1.5, "Middle"}});
  ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors[0]);
  const std::string tracks = "mkvmerge -J " + out;
  EXPECT_EQ(JsonQuery(tracks, "[t['codec'] for t in d['tracks']]"), "['AAC', 'SubRip/SRT', 'SubStationAlpha']");
  EXPECT_EQ(JsonQuery(tracks, "[t['properties'].get('language') for t in d['tracks']]"), "['ger', 'eng', 'fre']");
  EXPECT_EQ(JsonQuery(tracks, "[t['properties'].get('track_name') for t in d['tracks']]"), "['Ton', 'Text', 'Script']");
  EXPECT_EQ(JsonQuery(tracks, "d['chapters'][0]['num_entries']"), "2");
  // The cues, their times and their order as a reader sees them.
  std::vector<ProbeRow> cues = Probe(out, "packet=pts_time,duration_time", "-select_streams s:0");
  ASSERT_EQ(cues.size(), 2u);
  EXPECT_EQ(cues[0]["pts_time"], "0.500000");
  EXPECT_EQ(cues[0]["duration_time"], "0.750000");
  std::vector<ProbeRow> lines = Probe(out, "packet=pts_time", "-select_streams s:1");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["pts_time"], "0.200000");
  const std::string extracted = dir.Path("script.ass");
  TryShell("mkvextract " + out + " tracks 2:" + extracted + " >/dev/null");
  const Bytes extracted_bytes = ReadFile(extracted);
  const std::string script(AsText(extracted_bytes));
  EXPECT_NE(script.find("Dialogue: 1,0:00:00.20,0:00:01.00,Default,,0,0,0,,Sooner"), std::string::npos) << script;
  EXPECT_NE(script.find("Style: Default,Arial,20"), std::string::npos);
  // A name longer than its field reaches the file cut to 512 characters.
  const std::string long_name(600, 'n');
  const std::string cut = dir.Path("cut.mkv");
  ASSERT_TRUE(MuxFiles(2, cut, {{audio, "ger", long_name}}).ok);
  EXPECT_EQ(JsonQuery("mkvmerge -J " + cut, "len(d['tracks'][0]['properties']['track_name'])"), "512");
}

// Time fractions of any number of digits, and a colon before the hundredths: the cues are in the file at the
// times ffprobe reads from the source texts. A Dialogue line whose times ffprobe cannot read either is left out
// with a warning.
TEST(EndToEnd, SubtitleCuesKeepTheTimesOfTheirSourceText) {
  TempDir dir;
  const std::string audio = Source(AudioFormats()[2], 3);
  const std::string srt = dir.Write("fractions.srt",
                                    "1\r\n00:00:00,5 --> 00:00:01,25\r\nHello\r\n\r\n"
                                    "2\r\n00:00:01,050 --> 00:00:02,1234\r\nWorld\r\n");
  const std::string ass = dir.Write("fractions.ass",
                                    "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\n"
                                    "Format: Name, Fontname, Fontsize\nStyle: Default,Arial,20\n\n[Events]\n"
                                    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
                                    "Dialogue: 0,0:00:00.5,0:00:01.50,Default,,0,0,0,,One\n"
                                    "Dialogue: 0,0:00:01.75,0:00:02.250,Default,,0,0,0,,Two\n"
                                    "Dialogue: 0,0:00:x2.00,0:00:02.50,Default,,0,0,0,,Unreadable\n"
                                    "Dialogue: 0,0:00:02:56,0:00:02:90,Default,,0,0,0,,Three\n");
  const std::string out = dir.Path("fractions.mkv");
  MuxResult result = MuxFiles(2, out, {{audio}, {srt}, {ass}});
  ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors[0]);
  const std::string entries = "packet=pts_time,duration_time";
  for (const auto& [source, track, count] : {std::tuple{srt, "s:0", 2u}, std::tuple{ass, "s:1", 3u}}) {
    const std::vector<ProbeRow> expected = Probe(source, entries);
    ASSERT_EQ(expected.size(), count) << source;
    EXPECT_EQ(Probe(out, entries, std::string("-select_streams ") + track), expected) << source;
  }
  EXPECT_EQ(result.warnings, std::vector<std::string>{"A Dialogue line whose times cannot be read is left out: "
                                                      "Dialogue: 0,0:00:x2.00,0:00:02.50,Default,,0,0,0,,Unreadable"});
}

// Bright pixels that ffmpeg's subtitles filter draws from a script or from the subtitle track of a Matroska file,
// over black, at `seconds`.
size_t BrightPixelsDrawn(const std::string& path, double seconds) {
  const std::string picture =
      Shell("ffmpeg -v error -f lavfi -i color=black:size=320x240:rate=25:duration=3 -vf \"subtitles=filename=" + path +
            "\" -ss " + std::to_string(seconds) + " -frames:v 1 -f rawvideo -pix_fmt gray -");
  return size_t(std::ranges::count_if(picture, [](char c) { return uint8_t(c) > 128; }));
}

// A script's own [Events] Format line, with columns left out and in another order: the track draws what the
// script draws, and mkvextract gives back each event with its text whole.
TEST(EndToEnd, AssReadByItsOwnFormatLineDrawsWhatTheScriptDraws) {
  TempDir dir;
  const std::string audio = Source(AudioFormats()[2], 3);
  const std::string head =
      "[Script Info]\nScriptType: v4.00+\nPlayResX: 320\nPlayResY: 240\n\n[V4+ Styles]\n"
      "Format: Name, Fontname, Fontsize, PrimaryColour\nStyle: Default,DejaVu Sans,40,&H00FFFFFF\n\n[Events]\n";
  for (const std::string events : {
           "Format: Layer, Start, End, Style, Name, Text\nDialogue: 0,0:00:00.50,0:00:02.50,Default,,Bright, words\n",
           "Format: Start, End, Style, Effect, Text\nDialogue: 0:00:00.50,0:00:02.50,Default,,Bright, words\n",
       }) {
    SCOPED_TRACE(events);
    const std::string script = dir.Write("own_format.ass", head + events);
    const std::string out = dir.Path("own_format.mkv");
    MuxResult result = MuxFiles(2, out, {{audio}, {script}});
    ASSERT_TRUE(result.ok) << (result.errors.empty() ? "" : result.errors[0]);
    const size_t drawn = BrightPixelsDrawn(script, 1.5);
    ASSERT_GT(drawn, 1000u);
    EXPECT_EQ(BrightPixelsDrawn(out, 1.5), drawn);
    const std::string extracted = dir.Path("own_format_back.ass");
    TryShell("mkvextract " + out + " tracks 1:" + extracted + " >/dev/null");
    const Bytes extracted_bytes = ReadFile(extracted);
    const std::string back(AsText(extracted_bytes));
    EXPECT_NE(back.find("Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text"),
              std::string::npos)
        << back;
    EXPECT_NE(back.find("0:00:00.50,0:00:02.50,Default,,,,,,Bright, words"), std::string::npos) << back;
  }
}

TEST(EndToEnd, RefusedInputsFailWithAClearMessage) {
  TempDir dir;
  const std::string empty = dir.Write("empty.mp3", "");
  const std::string noise = dir.Write("noise.bin", Noise(20000, 3));
  const std::string text = dir.Write("notes.srt", "these are notes, not subtitles\n");
  const std::string eac3 = Source(AudioFormats()[4]);
  const std::string srt = dir.Write("cues.srt", "1\n00:00:00,500 --> 00:00:01,000\nHi\n");
  const std::string mp3 = Source(AudioFormats()[0]);
  const std::string mvc = dir.Write("views.264", TwoViewStream(60));
  // Formats the parser recognises and the writers do not carry.
  const std::string picture = TestPicture(1, "176x144");
  const std::string m2v = Ffmpeg("open.m2v", picture + "-c:v mpeg2video -f mpeg2video");
  const std::string m1v = Ffmpeg("open.m1v", picture + "-c:v mpeg1video -f mpeg1video");
  const std::string dv = Ffmpeg("open.dv", TestPicture(1, "720x576") + "-c:v dvvideo -pix_fmt yuv420p -f dv");
  const std::string j2k = Ffmpeg("open.j2k", picture + "-c:v jpeg2000 -f rawvideo");
  const std::string vc3 =
      Ffmpeg("open.dnxhd", TestPicture(1, "1920x1080") + "-c:v dnxhd -b:v 36M -pix_fmt yuv422p -f dnxhd");
  const std::string latm = Ffmpeg("open.latm", TestTone(1) + "-c:a aac -f latm");
  // HEVC range-extension profiles (general_profile_idc 4): 4:2:2, and all-intra (x265 signals Main Intra).
  const std::string hevc_422 =
      Ffmpeg("rext-422.hevc", picture + "-pix_fmt yuv422p -c:v libx265 -x265-params log-level=error -f hevc");
  const std::string hevc_intra =
      Ffmpeg("rext-intra.hevc", picture + "-c:v libx265 -x265-params log-level=error:keyint=1 -f hevc");
  // channel_configuration 0: the channels would be told by a program_config_element, which no record here carries.
  const std::string aac_pce =
      dir.Write("pce.aac", EditAdts(ReadFile(Source(AudioFormats()[2])), [](uint8_t* h, Bytes&) {
                  h[2] &= 0xFE;
                  h[3] &= 0x3F;
                }));
  struct Case {
    int32_t choice;
    std::vector<FileInput> inputs;
    std::string message;
  };
  const Case cases[] = {
      {2, {{empty}}, "The input holds no data."},
      {2, {{dir.Path("missing.mp3")}}, "Unable to open the input file"},
      {2, {{noise}}, "Unsupported stream"},
      {2, {{text}}, "Unsupported stream"},
      {2, {{mvc}}, "Unsupported stream"},
      {2, {{mp3}, {mvc}}, "Unsupported stream"},
      {2, {{m2v}}, "Unsupported stream"},
      {2, {{m1v}}, "Unsupported stream"},
      {2, {{dv}}, "Unsupported stream"},
      {2, {{j2k}}, "Unsupported stream"},
      {2, {{vc3}}, "Unsupported stream"},
      {2, {{latm}}, "Unsupported stream"},
      {2, {{hevc_422}}, "Unsupported stream"},
      {2, {{hevc_intra}}, "Unsupported stream"},
      {2, {{aac_pce}}, "Unknown audio input stream."},
      {0, {{aac_pce}}, "Unknown audio input stream."},
      {0, {{mp3}, {m2v}}, "Unsupported stream"},
      {0, {{eac3}}, "Invalid audio stream type for AVI container."},
      {0, {{mp3}, {srt}}, "UTF8, SSA and ASS subtitles not supported in AVI container."},
  };
  for (const Case& c : cases) {
    const std::string out = dir.Path(std::string("refused") + Ending(c.choice));
    MuxResult result = MuxFiles(c.choice, out, c.inputs);
    EXPECT_FALSE(result.ok) << c.message;
    ASSERT_FALSE(result.errors.empty()) << c.message;
    EXPECT_EQ(result.errors, std::vector<std::string>{c.message});
  }
  // An MPEG program stream (input kind 1) and PCM (its type and format given) are parsed and refused the same way.
  qva_audio_format pcm_format{};
  pcm_format.channels = 2;
  pcm_format.sample_rate = 48000;
  pcm_format.bits_per_sample = 16;
  qva_stream_settings program{}, pcm{};
  program.input_kind = 1;
  pcm.stream_type = 203;
  pcm.format = &pcm_format;
  const std::pair<qva_stream_settings, std::string> inputs[] = {
      {program, Ffmpeg("open.vob", TestPicture(2, "176x144") + "-c:v mpeg2video -an -f vob")},
      {pcm, dir.Write("tone.pcm", Noise(48000 * 4, 5))}};
  for (const auto& [settings, path] : inputs) {
    Host host;
    qva_mux_tt* mux = host.New(2);
    ASSERT_EQ(qvaMuxInitFile(mux, nullptr, dir.Path("parsed.mkv").c_str()), 0);
    ASSERT_EQ(qvaMuxAddFile(mux, &settings, path.c_str()), 0);
    EXPECT_EQ(qvaMuxFileMux(mux), 1) << path;
    EXPECT_EQ(qvaMuxDone(mux, 0), 1) << path;
    EXPECT_EQ(host.errors, std::vector<std::string>{"Unsupported stream"}) << path;
    qvaMuxFree(mux);
    EXPECT_EQ(host.live, 0);
  }
}

TEST(EndToEnd, AFailingAllocatorFailsCleanlyAtEveryCall) {
  TempDir dir;
  const std::string mp3 = Source(AudioFormats()[0], 1);
  const std::string srt = dir.Write("cues.srt", "1\n00:00:00,100 --> 00:00:00,500\nHi\n\n");
  bool succeeded = false;
  for (int64_t fail_at = 0; !succeeded && fail_at < 10000; ++fail_at) {
    Host host;
    host.fail_at = fail_at;
    MuxResult result = MuxFiles(2, dir.Path("out.mkv"), {{mp3, "eng", "Name"}, {srt, "eng"}}, {{0, "A"}}, &host);
    EXPECT_EQ(host.live, 0) << "allocation " << fail_at << " leaked";
    succeeded = result.ok;
    if (!result.ok) {
      EXPECT_FALSE(host.errors.empty()) << "allocation " << fail_at << " failed silently";
    }
  }
  EXPECT_TRUE(succeeded);
}

TEST(EndToEnd, YieldStopsTheRunAndLeavesAReadableFile) {
  TempDir dir;
  const std::string source = Source(AudioFormats()[0], 3);
  {
    Host host;
    host.yield_after = 0;
    EXPECT_FALSE(MuxFiles(2, dir.Path("at_once.mkv"), {{source}}, {}, &host).ok);
    EXPECT_EQ(host.errors, std::vector<std::string>{"Multiplexing was stopped by the host."});
  }
  Host host;
  host.yield_after = 2;
  const std::string out = dir.Path("stopped.mkv");
  EXPECT_FALSE(MuxFiles(2, out, {{source}}, {}, &host).ok);
  const size_t written = ProbePackets(out).size();
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, ProbePackets(source).size());
  EXPECT_EQ(Probe(out, "stream=codec_name").at(0)["codec_name"], "mp3");
}

// A file that ends inside its last frame (a copy cut short) gives every whole frame; the cut one is left out with
// a warning, as ffmpeg's decoder would fail on it.
TEST(EndToEnd, AFrameThatTheInputsEndCutsShortIsLeftOutWithAWarning) {
  TempDir dir;
  for (const AudioFormat& format : AudioFormats()) {
    const std::string source = Source(format);
    const std::vector<Packet> frames = ProbePackets(source);
    const std::vector<std::string> decoded = DecodedFrames(source, "a:0");
    ASSERT_GT(frames.size(), 20u) << format.name;
    // Half of the last frame is missing. Its header is whole, so its length is known.
    const Bytes bytes = ReadFile(source);
    const size_t cut = size_t(frames.back().position) + frames.back().size / 2;
    const std::string truncated = dir.Write(std::string("cut") + format.ending, ByteView(bytes).first(cut));
    Host host;
    const std::string out = dir.Path(std::string(format.name) + ".mkv");
    MuxResult result = MuxFiles(2, out, {{truncated}}, {}, &host);
    ASSERT_TRUE(result.ok) << format.name << ": " << host.AllErrors();
    EXPECT_EQ(result.warnings,
              std::vector<std::string>{"The last frame of an input is cut short by its end: it is left out."})
        << format.name;
    EXPECT_EQ(ProbePackets(out).size(), frames.size() - 1) << format.name;
    const std::vector<std::string> got = DecodedFrames(out, "a:0");
    ASSERT_EQ(got.size() + 1, decoded.size()) << format.name;
    const size_t from = std::string_view(format.name) == "Mp3" ? 1 : 0;  // the LAME tag's trimmed first frame
    EXPECT_TRUE(std::equal(got.begin() + from, got.end(), decoded.begin() + from)) << format.name;
  }
}

// After a stop, qvaMuxDone without abort finishes the file with what was read: whole units only, never the
// half-read last one of an input.
TEST(EndToEnd, AStoppedRunEndsOnWholeUnits) {
  TempDir dir;
  const std::string video = Ffmpeg("stopped.264", TestPicture(4) + "-c:v libx264 -pix_fmt yuv420p");
  const std::string audio = Ffmpeg("stopped.aac", TestTone(4) + "-c:a aac");
  const std::vector<std::string> pictures = DecodedFrames(video, "v:0");
  const std::vector<Packet> frames = ProbePackets(audio);
  for (int stop_after : {3, 8, 15}) {
    Host host;
    host.yield_after = stop_after;
    qva_mux_tt* mux = host.New(2);
    const std::string out = dir.Path("stopped" + std::to_string(stop_after) + ".mkv");
    ASSERT_EQ(qvaMuxInitFile(mux, nullptr, out.c_str()), 0);
    qva_stream_settings settings{};
    ASSERT_EQ(qvaMuxAddFile(mux, &settings, video.c_str()), 0);
    ASSERT_EQ(qvaMuxAddFile(mux, &settings, audio.c_str()), 0);
    EXPECT_EQ(qvaMuxFileMux(mux), 1);
    EXPECT_EQ(qvaMuxDone(mux, 0), 0) << host.AllErrors();
    qvaMuxFree(mux);
    const std::vector<std::string> got = DecodedFrames(out, "v:0");
    EXPECT_GT(got.size(), 0u) << stop_after;
    EXPECT_LT(got.size(), pictures.size()) << stop_after;
    // Every picture decodes as in the source: none is cut short.
    for (const std::string& picture : got)
      EXPECT_TRUE(std::ranges::find(pictures, picture) != pictures.end()) << stop_after << " " << picture;
    // Each audio frame is the source's frame without its 7-byte ADTS header.
    const std::vector<Packet> written = ProbePackets(out, "-select_streams a:0");
    ASSERT_GT(written.size(), 0u) << stop_after;
    ASSERT_LT(written.size(), frames.size()) << stop_after;
    for (size_t k = 0; k < written.size(); ++k)
      EXPECT_EQ(written[k].size + 7, frames[k].size) << stop_after << " " << k;
  }
}

TEST(EndToEnd, ProgressCountsUpToAHundredOnce) {
  TempDir dir;
  Host host;
  MuxResult result = MuxFiles(2, dir.Path("p.mkv"), {{Source(AudioFormats()[0], 3)}}, {}, &host);
  ASSERT_TRUE(result.ok);
  ASSERT_FALSE(host.progress.empty());
  EXPECT_TRUE(std::is_sorted(host.progress.begin(), host.progress.end()));
  EXPECT_EQ(std::adjacent_find(host.progress.begin(), host.progress.end()), host.progress.end());
  EXPECT_EQ(host.progress.back(), 100);
}

}  // namespace
}  // namespace qva::test
