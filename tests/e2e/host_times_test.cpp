// The host's own times and the smaller messages of the stream protocol.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "tests/e2e/host.h"
#include "tests/mux/parse/mvc_stream.h"
#include "tests/support/files.h"
#include "tests/support/host_stream.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"
#include "tests/support/tools.h"
#include "tests/support/units.h"

namespace qva::test {
namespace {

struct Source {
  bufstream_tt stream{};
  Bytes bytes;
  size_t taken = 0;
};

void Connect(Source& source) {
  source.stream.impl = &source;
  source.stream.transfer = [](bufstream_tt* bs, uint8_t* data, uint32_t n) -> uint32_t {
    auto& s = *static_cast<Source*>(bs->impl);
    const auto count = uint32_t(std::min<size_t>(n, s.bytes.size() - s.taken));
    std::memcpy(data, s.bytes.data() + s.taken, count);
    s.taken += count;
    return count;
  };
}

// A Matroska instance in stream mode writing through `sink`, with `source` as its one input; null on failure.
qva_mux_tt* MuxOneInput(Host& host, FileHostStream& sink, Source& source) {
  qva_mux_tt* mux = host.New(2);
  qva_stream_settings settings{};
  if (mux && (qvaMuxInitStream(mux, nullptr, sink.stream()) != 0 || qvaMuxAddStream(mux, &settings, &source.stream))) {
    qvaMuxFree(mux);
    return nullptr;
  }
  return mux;
}

// An instance in stream mode (Matroska unless `choice` says otherwise) writing through `sink`, with `input` as its
// one input of the kind `flags` names; null on failure.
qva_mux_tt* MuxQueuedInput(Host& host, FileHostStream& sink, QueuedHostInput& input, uint32_t flags,
                           int32_t choice = 2) {
  qva_mux_tt* mux = host.New(choice);
  qva_stream_settings settings{};
  settings.names.flags = flags;
  if (mux && (qvaMuxInitStream(mux, nullptr, sink.stream()) != 0 || qvaMuxAddStream(mux, &settings, input.stream()))) {
    qvaMuxFree(mux);
    return nullptr;
  }
  return mux;
}

// Ends the input, finishes and frees the instance and closes the file; true when each step succeeded.
bool FinishQueuedInput(qva_mux_tt* mux, QueuedHostInput& input, FileHostStream& sink) {
  const bool ended = input.Send(BSMSG_END_OF_STREAM);
  const bool done = qvaMuxDone(mux, ended ? 0 : 1) == 0;
  qvaMuxFree(mux);
  sink.Close();
  return ended && done;
}

// The access units of an H.264 stream written with access unit delimiters (NAL type 9).
std::vector<size_t> AccessUnitStarts(const Bytes& bytes) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 4 < bytes.size(); ++i)
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && (bytes[i + 3] & 31) == 9)
      starts.push_back(i > 0 && bytes[i - 1] == 0 ? i - 1 : i);
  return starts;
}

// The units of a stream that start at `starts` (the first from the stream's first byte, which carries its headers).
std::vector<ByteView> UnitsAt(const Bytes& bytes, std::vector<size_t> starts) {
  std::vector<ByteView> units;
  if (starts.empty()) return units;
  starts.front() = 0;
  starts.push_back(bytes.size());
  for (size_t i = 0; i + 1 < starts.size(); ++i)
    units.push_back(ByteView(bytes).subspan(starts[i], starts[i + 1] - starts[i]));
  return units;
}

// The host's own description of its video: a "QV50" record of 176x144 pictures, `scale` / `rate` s each.
uint32_t SendQv50Info(Source& source, uint32_t rate, uint32_t scale) {
  qva_video_info_msg video{};
  video.kind = 1;
  video.rate = rate;
  video.scale = scale;
  video.width = video.display_width = 176;
  video.height = video.display_height = 144;
  video.bit_count = 24;
  video.compression = 'Q' | 'V' << 8 | '5' << 16 | '0' << 24;
  return source.stream.message(&source.stream, 0, BSMSG_VIDEO_INFO, &video, sizeof video);
}

// Announces the whole source in 4096-byte pieces without times, ends it, finishes and frees the instance and
// closes the file; true when every step succeeded.
bool AnnounceInPiecesAndFinish(qva_mux_tt* mux, Source& source, FileHostStream& sink) {
  bool accepted = true;
  for (size_t at = 0; accepted && at < source.bytes.size(); at += 4096) {
    qva_au_info unit{};
    unit.size = uint32_t(std::min<size_t>(4096, source.bytes.size() - at));
    accepted = source.stream.message(&source.stream, 0, BSMSG_AU_INFO, &unit, sizeof unit) == 0;
  }
  accepted = accepted && source.stream.message(&source.stream, 0, BSMSG_END_OF_STREAM, nullptr, 0) == 0;
  const bool done = qvaMuxDone(mux, accepted ? 0 : 1) == 0;
  qvaMuxFree(mux);
  sink.Close();
  return accepted && done;
}

// The presentation times of a file's packets as ffprobe reads them, in time order.
std::vector<double> SortedPacketTimes(const std::string& path) {
  std::vector<double> times;
  for (const Packet& p : ProbePackets(path)) times.push_back(p.pts.value_or(-1));
  std::sort(times.begin(), times.end());
  return times;
}

TEST(HostTimes, VideoTakesTheTimesTheHostAnnounces) {
  TempDir dir;
  const std::string video = Ffmpeg("aud.264", TestPicture(2) + "-c:v libx264 -pix_fmt yuv420p -bf 0 -x264opts aud=1");
  Source source;
  source.bytes = ReadFile(video);
  Connect(source);
  std::vector<size_t> starts = AccessUnitStarts(source.bytes);
  ASSERT_EQ(starts.size(), ProbePackets(video).size());
  starts.push_back(source.bytes.size());
  // The same times in 100-ns units (units word 0) and in 27 MHz ticks (any other units word).
  for (const uint32_t units : {0u, 1u}) {
    SCOPED_TRACE(units ? "27 MHz ticks" : "100-ns units");
    source.taken = 0;
    const std::string out = dir.Path("timed.mkv");
    FileHostStream sink(out);
    Host host;
    qva_mux_tt* mux = MuxOneInput(host, sink, source);
    ASSERT_NE(mux, nullptr) << host.AllErrors();
    // 30 pictures per second starting at one second, replacing each unit's own time.
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
      qva_au_times_msg times{};
      times.time = 10'000'000 + int64_t(i) * 333'333;
      if (units) times.time = times.time * 27 / 10;
      times.units = units;
      ASSERT_EQ(source.stream.message(&source.stream, 0, BSMSG_AU_TIMES, &times, sizeof times), 0u);
      qva_video_au_msg unit{};
      unit.size = uint32_t(starts[i + 1] - starts[i]);
      unit.time = 0;
      ASSERT_EQ(source.stream.message(&source.stream, 0, BSMSG_VIDEO_AU, &unit, sizeof unit), 0u) << host.AllErrors();
    }
    ASSERT_EQ(source.stream.message(&source.stream, 0, BSMSG_END_OF_STREAM, nullptr, 0), 0u);
    ASSERT_EQ(qvaMuxDone(mux, 0), 0) << host.AllErrors();
    qvaMuxFree(mux);
    sink.Close();
    std::vector<Packet> packets = ProbePackets(out);
    ASSERT_EQ(packets.size(), starts.size() - 1);
    for (size_t i = 0; i < packets.size(); ++i)
      ASSERT_NEAR(packets[i].pts.value_or(-1), 1.0 + double(i) * 0.0333333, 0.0011) << "picture " << i;
  }
}

// A host rate that differs from the stream's own timing: the track's rate and every block's time follow the
// host, the stream's VUI or VOL timing notwithstanding.
struct HostRateCase {
  const char* name;
  const char* encoder;
  uint32_t frame_rate_code;      // BSMSG_SEQUENCE_INFO, 0 for none
  uint32_t rate, scale;          // BSMSG_VIDEO_INFO with "QV50" and a display size, 0 for none
  const char* default_duration;  // mkvmerge -J, nanoseconds
  double frame;                  // seconds
};

TEST(HostTimes, TheHostsFrameRateTimesTrackAndBlocks) {
  const HostRateCase cases[] = {
      {"x264 with VUI at 25", "-c:v libx264 -pix_fmt yuv420p -f h264", 4, 0, 0, "33366666", 1001.0 / 30000},
      {"x265 with VUI at 25", "-c:v libx265 -x265-params log-level=none -f hevc", 1, 0, 0, "41708333", 1001.0 / 24000},
      {"x265 without VUI timing", "-c:v libx265 -x265-params log-level=none:vui-timing-info=0 -f hevc", 4, 0, 0,
       "33366666", 1001.0 / 30000},
      {"MPEG-4 with B pictures", "-c:v mpeg4 -bf 2 -f m4v", 4, 0, 0, "33366666", 1001.0 / 30000},
      {"MPEG-4 described by the host", "-c:v mpeg4 -bf 2 -f m4v", 0, 30, 1, "33333333", 1.0 / 30},
  };
  TempDir dir;
  for (const HostRateCase& c : cases) {
    SCOPED_TRACE(c.name);
    Source source;
    source.bytes =
        ReadFile(Ffmpeg(std::string("rate25_") + std::to_string(&c - cases) + ".es", TestPicture(2) + c.encoder));
    Connect(source);
    const std::string out = dir.Path("rate.mkv");
    FileHostStream sink(out);
    Host host;
    qva_mux_tt* mux = MuxOneInput(host, sink, source);
    ASSERT_NE(mux, nullptr) << host.AllErrors();
    if (c.frame_rate_code) {
      qva_sequence_info_msg sequence{};
      sequence.frame_rate_code = c.frame_rate_code;
      ASSERT_EQ(source.stream.message(&source.stream, 0, BSMSG_SEQUENCE_INFO, &sequence, sizeof sequence), 0u);
    }
    if (c.rate) {
      ASSERT_EQ(SendQv50Info(source, c.rate, c.scale), 0u);
    }
    ASSERT_TRUE(AnnounceInPiecesAndFinish(mux, source, sink)) << host.AllErrors();
    EXPECT_EQ(JsonQuery("mkvmerge -J " + out, "d['tracks'][0]['properties']['default_duration']"), c.default_duration);
    const std::vector<double> times = SortedPacketTimes(out);
    ASSERT_EQ(times.size(), 50u);
    for (size_t i = 0; i < times.size(); ++i)
      ASSERT_NEAR(times[i] - times[0], double(i) * c.frame, 0.0011) << "picture " << i;
  }
}

// Host frame durations that no engine clock can hold: a qva_video_format::frame_duration, or a BSMSG_VIDEO_INFO
// scale / rate, above 2^32 - 1 100-ns units (the most a rate of 10,000,000 over a 32-bit scale holds). Such a
// rate is not used, with one warning; the pictures keep the stream's own timing (25 per second) and nothing
// downstream wraps. A duration just within the bound is used as given.
struct FrameRateRangeCase {
  const char* name;
  int32_t choice;          // the container
  bool hevc;               // HEVC without VUI timing (the format record's duration serves), else MPEG-4 Part 2
  int64_t frame_duration;  // qva_video_format, 100-ns units; 0 for none
  uint32_t rate, scale;    // BSMSG_VIDEO_INFO with "QV50" and a display size, 0 for none
  double frame;            // seconds each picture lasts in the output
  bool warns;
  // What the set-up says after the rate is dropped: an MPEG-4 stream without fixed_vop_rate has no rate of its own.
  const char* then = nullptr;
};

TEST(HostTimes, AFrameRateOutOfRangeIsNotUsedAndSaysSo) {
  constexpr int64_t kMaxFrame = UINT32_MAX;  // 100-ns units
  const char* assumed = "The video's frame rate is not given; 25.000 frames per second are assumed.";
  const FrameRateRangeCase cases[] = {
      {"format duration INT64_MAX", 2, true, INT64_MAX, 0, 0, 0.04, true},
      {"format duration just past 32 bits", 2, true, kMaxFrame + 1, 0, 0, 0.04, true},
      {"format duration at the bound", 2, true, kMaxFrame, 0, 0, 429.4967295, false},
      {"video information of 2^32 - 1 s a frame, Matroska", 2, false, 0, 1, UINT32_MAX, 0.04, true, assumed},
      {"video information of 2^32 - 1 s a frame, AVI 2.0", 1, false, 0, 1, UINT32_MAX, 0.04, true, assumed},
      {"video information just past the bound", 2, false, 0, 9'999'999, UINT32_MAX, 0.04, true, assumed},
      {"video information at the bound", 2, false, 0, 10'000'000, UINT32_MAX, 429.4967295, false},
  };
  TempDir dir;
  const Bytes hevc = ReadFile(
      Ffmpeg("range_rate.hevc", TestPicture(2) + "-c:v libx265 -x265-params log-level=none:vui-timing-info=0 -f hevc"));
  const Bytes m4v = ReadFile(Ffmpeg("range_rate.m4v", TestPicture(2) + "-c:v mpeg4 -bf 0 -f m4v"));
  for (const FrameRateRangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Source source;
    source.bytes = c.hevc ? hevc : m4v;
    Connect(source);
    const std::string out = dir.Path(c.choice == 2 ? "range_rate.mkv" : "range_rate.avi");
    FileHostStream sink(out);
    Host host;
    qva_mux_tt* mux = host.New(c.choice);
    ASSERT_NE(mux, nullptr);
    ASSERT_EQ(qvaMuxInitStream(mux, nullptr, sink.stream()), 0) << host.AllErrors();
    qva_video_format format{};
    format.frame_duration = c.frame_duration;
    qva_stream_settings settings{};
    settings.names.flags = QVA_KIND_VIDEO;
    if (c.frame_duration) {
      settings.stream_type = 13;
      settings.format = &format;
    }
    ASSERT_EQ(qvaMuxAddStream(mux, &settings, &source.stream), 0) << host.AllErrors();
    if (c.rate) {
      ASSERT_EQ(SendQv50Info(source, c.rate, c.scale), 0u);
    }
    ASSERT_TRUE(AnnounceInPiecesAndFinish(mux, source, sink)) << host.AllErrors();
    std::string warned;
    for (const std::string& line : host.warnings) warned += line + "\n";
    ASSERT_EQ(host.warnings.size(), (c.warns ? 1u : 0u) + (c.then ? 1u : 0u)) << warned;
    if (c.then) {
      EXPECT_EQ(host.warnings.back(), c.then);
    }
    if (c.warns) {
      EXPECT_NE(host.warnings[0].find("out of range"), std::string::npos) << warned;
    }
    const std::vector<double> times = SortedPacketTimes(out);
    ASSERT_EQ(times.size(), 50u);
    for (size_t i = 0; i < times.size(); ++i)
      ASSERT_NEAR(times[i] - times[0], double(i) * c.frame, 0.0011 * (1 + double(i))) << "picture " << i;
  }
}

// MVC views cannot be written: the input is refused once it is recognised, not after the host has sent it all.
TEST(HostTimes, AMultiviewInputIsRefusedAsSoonAsItIsKnown) {
  TempDir dir;
  Source source;
  source.bytes = TwoViewStream(20000);
  Connect(source);
  FileHostStream sink(dir.Path("views.mkv"));
  Host host;
  qva_mux_tt* mux = MuxOneInput(host, sink, source);
  ASSERT_NE(mux, nullptr) << host.AllErrors();
  size_t at = 0;
  for (; at < source.bytes.size(); at += 4096) {
    qva_au_info unit{};
    unit.size = uint32_t(std::min<size_t>(4096, source.bytes.size() - at));
    if (source.stream.message(&source.stream, 0, BSMSG_AU_INFO, &unit, sizeof unit) != 0) break;
  }
  EXPECT_LT(at, source.bytes.size() / 2);
  EXPECT_EQ(host.errors, std::vector<std::string>{"Unsupported stream"});
  EXPECT_EQ(qvaMuxDone(mux, 0), 1);
  qvaMuxFree(mux);
  sink.Close();
}

TEST(HostTimes, SmallMessagesAnswerAsTheProtocolSays) {
  TempDir dir;
  Source source;
  Connect(source);
  FileHostStream sink(dir.Path("none.mkv"));
  Host host;
  qva_mux_tt* mux = MuxOneInput(host, sink, source);
  ASSERT_NE(mux, nullptr) << host.AllErrors();
  bufstream_tt* s = &source.stream;
  uint32_t answer = 0;
  EXPECT_EQ(s->message(s, 0, BSMSG_MUXER_QUERY, &answer, 4), 0u);
  EXPECT_EQ(answer, QVA_MUXER_QUERY_ANSWER);
  // The record: a pointer to the codec's name at 0, the option word at 8.
  const char* name = "MP3";
  uint8_t record[16];
  std::memcpy(record, &name, sizeof name);
  uint32_t seven = 7;
  std::memcpy(record + 8, &seven, 4);
  EXPECT_EQ(s->message(s, 0, BSMSG_CODEC_OPTION_QUERY, record, sizeof record), 0u);
  uint32_t option = 1;
  std::memcpy(&option, record + 8, 4);
  EXPECT_EQ(option, 0u);
  const char* lower = "mp3";
  std::memcpy(record, &lower, sizeof lower);
  std::memcpy(record + 8, &seven, 4);
  EXPECT_EQ(s->message(s, 0, BSMSG_CODEC_OPTION_QUERY, record, sizeof record), 0u);
  std::memcpy(&option, record + 8, 4);
  EXPECT_EQ(option, 7u);
  EXPECT_EQ(s->message(s, 0, BSMSG_CODEC_OPTION_QUERY, nullptr, 0), 0xFFFFFFFFu);
  // A record of the wrong size changes nothing.
  qva_video_au_msg unit{};
  unit.size = 100;
  EXPECT_EQ(s->message(s, 0, BSMSG_VIDEO_AU, &unit, sizeof unit - 1), 0u);
  EXPECT_EQ(s->message(s, 0, 0x12345678, &unit, sizeof unit), 0u);
  EXPECT_TRUE(host.errors.empty()) << host.AllErrors();
  qvaMuxFree(mux);
  sink.Close();
}

// A unit larger than a video input's whole buffer, announced before the format is known, fails the instance with
// one line; from then on every message of every input, the muxer query included, answers -1.
TEST(HostTimes, AfterAFailureEveryInputIsRefused) {
  Host host;
  qva_mux_tt* mux = host.New(2);
  TempDir dir;
  FileHostStream sink(dir.Path("failed.mkv"));
  ASSERT_EQ(qvaMuxInitStream(mux, nullptr, sink.stream()), 0);
  Source video, audio;
  Connect(video);
  Connect(audio);
  qva_stream_settings settings{};
  settings.names.flags = QVA_KIND_VIDEO;
  ASSERT_EQ(qvaMuxAddStream(mux, &settings, &video.stream), 0);
  settings.names.flags = QVA_KIND_AUDIO;
  ASSERT_EQ(qvaMuxAddStream(mux, &settings, &audio.stream), 0);
  constexpr uint32_t kFailed = 0xFFFFFFFF;
  qva_video_au_msg unit{};
  unit.size = 9 * 1024 * 1024;  // the video buffer holds 8 MiB
  unit.time = -1;
  EXPECT_EQ(video.stream.message(&video.stream, 0, BSMSG_VIDEO_AU, &unit, sizeof unit), kFailed);
  const std::vector<std::string> reported = {"An announced unit of 9437184 bytes is larger than the input's buffer."};
  EXPECT_EQ(host.errors, reported);
  uint32_t answer = 0;
  qva_au_times_msg times{};
  qva_audio_au_msg sound{};
  sound.size = 100;
  for (bufstream_tt* s : {&video.stream, &audio.stream}) {
    EXPECT_EQ(s->message(s, 0, BSMSG_MUXER_QUERY, &answer, sizeof answer), kFailed);
    EXPECT_EQ(s->message(s, 0, BSMSG_AU_TIMES, &times, sizeof times), kFailed);
    EXPECT_EQ(s->message(s, 0, BSMSG_AUDIO_AU, &sound, sizeof sound), kFailed);
    EXPECT_EQ(s->message(s, 0, BSMSG_END_OF_STREAM, nullptr, 0), kFailed);
  }
  EXPECT_EQ(answer, 0u);
  EXPECT_EQ(audio.taken, 0u);
  EXPECT_EQ(host.errors, reported);
  EXPECT_EQ(qvaMuxDone(mux, 0), 1);
  qvaMuxFree(mux);
  sink.Close();
}

// Host times no engine clock can hold (27 MHz ticks or 100-ns units near the ends of 64 bits) in every message that
// carries one. Such a time is not used, with one warning for the input; the frame keeps the time the stream gives
// it, and nothing downstream wraps.
struct OutOfRangeCase {
  const char* name;
  bool video;              // pictures at 25 per second, else AAC frames
  int32_t choice;          // the container
  bool times_first;        // a BSMSG_AU_TIMES before the unit
  qva_au_times_msg times;  // its record
  uint32_t id;             // the unit's message: BSMSG_VIDEO_AU, BSMSG_AUDIO_AU or BSMSG_AU_INFO
  int64_t time;            // the unit's own time (AU_INFO: valid), -1 none
  int64_t second_time;     // AU_INFO only
  bool warns;
};

TEST(HostTimes, ATimeOutOfRangeIsNotUsedAndSaysSo) {
  constexpr int64_t kMax = INT64_MAX, kMin = INT64_MIN;
  constexpr int64_t kTooLong100ns = 350'000'000'000'000'000;  // 3.5e17 units: beyond 64 bits once in ticks
  constexpr qva_au_times_msg kNoTimes{};
  const OutOfRangeCase cases[] = {
      {"audio unit at INT64_MAX", false, 2, false, kNoTimes, BSMSG_AUDIO_AU, kMax, 0, true},
      {"audio unit at INT64_MIN (no time)", false, 2, false, kNoTimes, BSMSG_AUDIO_AU, kMin, 0, false},
      {"unit described whole at INT64_MAX", false, 2, false, kNoTimes, BSMSG_AU_INFO, kMax, 0, true},
      {"unit described whole at INT64_MIN", false, 2, false, kNoTimes, BSMSG_AU_INFO, kMin, 0, true},
      {"second time INT64_MAX", false, 2, false, kNoTimes, BSMSG_AU_INFO, 0, kMax, true},
      {"second time INT64_MIN", false, 2, false, kNoTimes, BSMSG_AU_INFO, 0, kMin, true},
      {"times in 100-ns units past 3.4e17", false, 2, true, {kTooLong100ns, 0, {}, 0}, BSMSG_AU_INFO, -1, 0, true},
      {"times in 100-ns units at INT64_MAX", false, 2, true, {kMax, kMax, {}, 0}, BSMSG_AU_INFO, -1, 0, true},
      {"times in 100-ns units at INT64_MIN (not used)",
       false,
       2,
       true,
       {kMin, kMin, {}, 0},
       BSMSG_AU_INFO,
       -1,
       0,
       false},
      {"times in ticks at INT64_MAX", false, 2, true, {kMax, kMax, {}, 1}, BSMSG_AU_INFO, -1, 0, true},
      {"picture at INT64_MAX, Matroska", true, 2, false, kNoTimes, BSMSG_VIDEO_AU, kMax, 0, true},
      {"picture at INT64_MAX, AVI 2.0", true, 1, false, kNoTimes, BSMSG_VIDEO_AU, kMax, 0, true},
      {"picture after times in 100-ns units past 3.4e17, AVI 2.0",
       true,
       1,
       true,
       {kTooLong100ns, 0, {}, 0},
       BSMSG_VIDEO_AU,
       -1,
       0,
       true},
  };
  TempDir dir;
  const Bytes aac = ReadFile(Ffmpeg("range.aac", TestTone(1) + "-c:a aac"));
  // Matroska takes H.264, AVI MPEG-4 Part 2 (cut before each VOP, ISO/IEC 14496-2 6.2.5).
  const Bytes h264 =
      ReadFile(Ffmpeg("range.264", TestPicture(1) + "-c:v libx264 -pix_fmt yuv420p -bf 0 -x264opts aud=1"));
  const Bytes m4v = ReadFile(Ffmpeg("range.m4v", TestPicture(1) + "-c:v mpeg4 -bf 0 -f m4v"));
  std::vector<size_t> vops;
  for (size_t i = 0; i + 3 < m4v.size(); ++i)
    if (m4v[i] == 0 && m4v[i + 1] == 0 && m4v[i + 2] == 1 && m4v[i + 3] == 0xB6) vops.push_back(i);
  const std::vector<ByteView> avc_pictures = UnitsAt(h264, AccessUnitStarts(h264));
  const std::vector<ByteView> vop_pictures = UnitsAt(m4v, vops);
  constexpr size_t kOddUnit = 5;
  for (const OutOfRangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ByteView> units = !c.video ? AdtsFrames(aac) : c.choice == 2 ? avc_pictures : vop_pictures;
    const double frame = c.video ? 0.04 : 1024.0 / 48000;
    const std::string out = dir.Path(c.choice == 2 ? "range.mkv" : "range.avi");
    FileHostStream sink(out);
    Host host;
    QueuedHostInput input;
    qva_mux_tt* mux = MuxQueuedInput(host, sink, input, c.video ? QVA_KIND_VIDEO : 0, c.choice);
    ASSERT_NE(mux, nullptr) << host.AllErrors();
    for (size_t k = 0; k < units.size(); ++k) {
      const bool odd = k == kOddUnit;
      const auto time = int64_t(std::llround(double(k) * frame * 27'000'000));
      if (odd && c.times_first) {
        qva_au_times_msg times = c.times;
        ASSERT_EQ(input.stream()->message(input.stream(), 0, BSMSG_AU_TIMES, &times, sizeof times), 0u);
      }
      qva_video_au_msg picture{};
      picture.size = uint32_t(units[k].size());
      picture.time = odd ? c.time : time;
      qva_audio_au_msg sound{};
      sound.size = picture.size;
      sound.time = picture.time;
      qva_au_info whole{};
      whole.size = picture.size;
      whole.time = odd && c.time != 0 ? c.time : time;
      whole.time_valid = whole.time != -1;
      if (odd) whole.second_time = c.second_time;
      const bool accepted = c.id == BSMSG_VIDEO_AU   ? input.Push(units[k], c.id, &picture, sizeof picture)
                            : c.id == BSMSG_AUDIO_AU ? input.Push(units[k], c.id, &sound, sizeof sound)
                                                     : input.Push(units[k], c.id, &whole, sizeof whole);
      ASSERT_TRUE(accepted) << host.AllErrors();
    }
    ASSERT_TRUE(FinishQueuedInput(mux, input, sink)) << host.AllErrors();
    EXPECT_EQ(host.warnings.size(), c.warns ? 1u : 0u);
    if (c.warns && !host.warnings.empty()) {
      EXPECT_NE(host.warnings[0].find("out of range"), std::string::npos) << host.warnings[0];
    }
    const std::vector<Packet> packets = ProbePackets(out);
    ASSERT_EQ(packets.size(), units.size());
    for (size_t k = 0; k < packets.size(); ++k) {
      ASSERT_NEAR(packets[k].pts.value_or(-1), double(k) * frame, 0.0011) << k;
      ASSERT_NEAR(packets[k].duration, frame, 0.0011) << k;
    }
  }
}

// Host times that go back (a frame announced at the time of one before it): the host's time wins, so every unit is
// written at the time given, and the input's first such time is reported in one warning. Pictures in decode order
// with B pictures go back in time without repeating one: that is no fault.
struct GoingBackCase {
  const char* name;
  bool video;
  size_t repeated;  // the unit announced at the time of the one before it (twice for audio), 0 for none
};

TEST(HostTimes, TimesThatGoBackAreWrittenAsGivenWithOneWarning) {
  const GoingBackCase cases[] = {
      {"audio frames 5 and 9 at the times of 4 and 8", false, 5},
      {"pictures with B pictures at their own times", true, 0},
      {"a picture at the time of the one before", true, 7},
  };
  TempDir dir;
  const std::string bframes =
      Ffmpeg("back.mkv", TestPicture(1) + "-c:v libx264 -pix_fmt yuv420p -bf 2 -x264opts aud=1");
  const Bytes video = ReadFile(Ffmpeg("back.264", "-i " + bframes + " -c:v copy -f h264"));
  const std::vector<ByteView> pictures = UnitsAt(video, AccessUnitStarts(video));
  std::vector<double> picture_times;
  for (const Packet& packet : ProbePackets(bframes)) picture_times.push_back(packet.pts.value_or(-1));
  ASSERT_EQ(picture_times.size(), pictures.size());
  const Bytes aac = ReadFile(Ffmpeg("back.aac", TestTone(1) + "-c:a aac"));
  const std::vector<ByteView> frames = AdtsFrames(aac);
  for (const GoingBackCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ByteView> units;
    std::vector<double> times;
    if (c.video) {
      units = pictures;
      times = picture_times;
      if (c.repeated) times[c.repeated] = times[c.repeated - 1];
    } else {
      units = frames;
      for (size_t k = 0; k < units.size(); ++k) times.push_back(double(k) * 1024 / 48000);
      times[c.repeated] = times[c.repeated - 1];
      times[c.repeated + 4] = times[c.repeated + 3];
    }
    const std::string out = dir.Path("back_out.mkv");
    FileHostStream sink(out);
    Host host;
    QueuedHostInput input;
    qva_mux_tt* mux = MuxQueuedInput(host, sink, input, c.video ? QVA_KIND_VIDEO : QVA_KIND_AUDIO);
    ASSERT_NE(mux, nullptr) << host.AllErrors();
    for (size_t k = 0; k < units.size(); ++k) {
      const auto ticks = int64_t(std::llround(times[k] * 27'000'000));
      qva_video_au_msg picture{};
      picture.size = uint32_t(units[k].size());
      picture.time = ticks;
      qva_audio_au_msg frame{};
      frame.size = uint32_t(units[k].size());
      frame.time = ticks;
      const bool accepted = c.video ? input.Push(units[k], BSMSG_VIDEO_AU, &picture, sizeof picture)
                                    : input.Push(units[k], BSMSG_AUDIO_AU, &frame, sizeof frame);
      ASSERT_TRUE(accepted) << host.AllErrors();
    }
    ASSERT_TRUE(FinishQueuedInput(mux, input, sink)) << host.AllErrors();
    ASSERT_EQ(host.warnings.size(), c.repeated ? 1u : 0u) << (host.warnings.empty() ? "" : host.warnings[0]);
    if (c.repeated) {
      EXPECT_NE(host.warnings[0].find("go back"), std::string::npos) << host.warnings[0];
    }
    const std::vector<Packet> packets = ProbePackets(out);
    ASSERT_EQ(packets.size(), units.size());
    for (size_t k = 0; k < packets.size(); ++k) ASSERT_NEAR(packets[k].pts.value_or(-1), times[k], 0.0011) << k;
  }
}

}  // namespace
}  // namespace qva::test
