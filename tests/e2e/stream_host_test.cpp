// Stream mode as an encoder drives it: every input fed from its own thread, one access unit per message or in
// uneven pieces, with inputs that start late or stop, and an audio backlog larger than the audio input's buffer.
// Whatever the order, every announced unit must reach the file at its time, or a call must fail with its message.
// Run under ThreadSanitizer too (the tsan preset).
#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <latch>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "tests/e2e/host.h"
#include "tests/support/files.h"
#include "tests/support/host_stream.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"
#include "tests/support/units.h"

namespace qva::test {
namespace {

// The AAC encoder gives this noise about 30 KB/s, so the audio holds more than twice the 512 KiB that its input
// buffers before the container starts.
constexpr double kSeconds = 40;
constexpr int64_t kTicksPerSecond = 27'000'000;
constexpr int kCues = 3;

// The time of AAC frame k at 48 kHz, 27 MHz ticks.
int64_t AudioTicks(size_t k) { return int64_t(k) * 1024 * kTicksPerSecond / 48000; }

struct Source {
  std::string path;
  Bytes bytes;
  std::vector<ByteView> units;
  std::vector<std::string> decoded;  // ffmpeg's checksum of each decoded frame
};

Source VideoSource(const std::string& name, const std::string& encoder) {
  Source s;
  s.path = Ffmpeg(name, TestPicture(kSeconds, "160x90", "30000/1001") + encoder);
  s.bytes = ReadFile(s.path);
  s.units = ProbedUnits(s.path, s.bytes);
  s.decoded = DecodedFrames(s.path, "v:0");
  return s;
}

// The encoders' defaults give B-frames, so that decode and presentation order differ.
const Source& H264() {
  static const Source source = VideoSource("stream_host.264", "-c:v libx264 -pix_fmt yuv420p");
  return source;
}

// AVI takes no H.264 from this library.
const Source& Hevc() {
  static const Source source =
      VideoSource("stream_host.265", "-c:v libx265 -preset ultrafast -x265-params log-level=none -f hevc");
  return source;
}

const Source& Audio() {
  static const Source source = [] {
    Source s;
    s.path = Ffmpeg("stream_host.aac", " -f lavfi -i 'aevalsrc=0.5*(random(0)-0.5)|0.5*(random(1)-0.5):s=48000:d=" +
                                           std::to_string(kSeconds) + "' -c:a aac -b:a 448k");
    s.bytes = ReadFile(s.path);
    s.units = AdtsFrames(s.bytes);
    s.decoded = DecodedFrames(s.path, "a:0");
    return s;
  }();
  return source;
}

// Cue k runs from 1 + 2k s to 2 + 2k s.
std::string Cue(int k) {
  const int start = 1 + 2 * k;
  char text[96];
  std::snprintf(text, sizeof text, "%d\r\n00:00:%02d,000 --> 00:00:%02d,000\r\nCue %d\r\n\r\n", k + 1, start, start + 1,
                k + 1);
  return text;
}

enum class Wait {
  kNever,
  kAtStart,  // starts once every input that never waits has announced all it will announce
  kHalfway,  // announces half of its units, then waits as above
};

struct Feed {
  Wait wait = Wait::kNever;
  size_t piece = 0;                // 0: one unit per message, else pieces of about this size without times
  bool stops_after_first = false;  // announces its first unit and nothing more, not even its end
};

struct Case {
  const char* name;
  int32_t choice;
  const Source& (*video_source)();
  Feed video, audio;
  std::optional<Feed> subtitle;
};

// Pieces of about `piece` bytes that cut the units anywhere.
std::vector<ByteView> UnevenPieces(const std::vector<ByteView>& units, size_t piece) {
  static constexpr size_t kShares[] = {100, 1, 37, 180, 3, 75};
  const ByteView all(units.front().data(), size_t(units.back().data() + units.back().size() - units.front().data()));
  std::vector<ByteView> pieces;
  for (size_t at = 0; at < all.size(); at += pieces.back().size()) {
    const size_t size = std::max<size_t>(1, piece * kShares[pieces.size() % std::size(kShares)] / 100);
    pieces.push_back(all.subspan(at, std::min(size, all.size() - at)));
  }
  return pieces;
}

// Announces the input's units, or pieces of them without times; false when the library refused one.
bool FeedInput(QueuedHostInput& input, const std::vector<ByteView>& units, const Feed& feed, uint32_t unit_message,
               const std::function<int64_t(size_t)>& time_of, std::latch& unpaused_done) {
  const std::vector<ByteView> pieces = feed.piece ? UnevenPieces(units, feed.piece) : units;
  const size_t count = feed.stops_after_first ? 1 : pieces.size();
  const size_t pause = feed.wait == Wait::kAtStart ? 0 : feed.wait == Wait::kHalfway ? count / 2 : count + 1;
  bool good = true;
  for (size_t k = 0; good && k < count; ++k) {
    if (k == pause) unpaused_done.wait();
    auto announce = [&](auto record) {
      record.size = uint32_t(pieces[k].size());
      record.time = feed.piece ? -1 : time_of(k);
      return input.Push(pieces[k], feed.piece ? uint32_t(BSMSG_AU_INFO) : unit_message, &record, sizeof record);
    };
    // The subtitle message takes the audio message's record.
    good = feed.piece                       ? announce(qva_au_info{})
           : unit_message == BSMSG_VIDEO_AU ? announce(qva_video_au_msg{})
                                            : announce(qva_audio_au_msg{});
  }
  if (good && !feed.stops_after_first) good = input.Send(BSMSG_END_OF_STREAM);
  if (feed.wait == Wait::kNever) unpaused_done.count_down();
  return good;
}

struct Outcome {
  bool fed = false;
  int32_t done = -1;
  std::string errors;
};

// One instance into `output`: video, audio and, when the case has one, an SRT input, each from its own thread.
Outcome MuxCase(const Case& c, MemoryHostStream& output) {
  Host host;
  Outcome run;
  qva_mux_tt* mux = host.New(c.choice);
  bool ok = mux && qvaMuxInitStream(mux, nullptr, output.stream()) == 0;
  const size_t count = c.subtitle ? 3 : 2;
  std::deque<QueuedHostInput> inputs(count);
  for (size_t i = 0; ok && i < count; ++i) {
    qva_stream_settings settings{};
    settings.names.flags = i == 0 ? QVA_KIND_VIDEO : i == 1 ? QVA_KIND_AUDIO : QVA_KIND_SUBTITLE;
    ok = qvaMuxAddStream(mux, &settings, inputs[i].stream()) == 0;
  }
  std::vector<Bytes> cue_bytes;
  std::vector<ByteView> cues;
  for (int k = 0; k < kCues; ++k) {
    const std::string text = Cue(k);
    cue_bytes.push_back(Bytes(text.begin(), text.end()));
  }
  for (const Bytes& cue : cue_bytes) cues.push_back(cue);
  const Feed* feeds[3] = {&c.video, &c.audio, c.subtitle ? &*c.subtitle : nullptr};
  ptrdiff_t unpaused = 0;
  for (size_t i = 0; i < count; ++i) unpaused += feeds[i]->wait == Wait::kNever;
  std::latch unpaused_done(unpaused);
  std::vector<char> fed(count, 0);
  if (ok) {
    std::vector<std::thread> threads;
    for (size_t i = 0; i < count; ++i) {
      threads.emplace_back([&, i] {
        const std::vector<ByteView>& units = i == 0 ? c.video_source().units : i == 1 ? Audio().units : cues;
        const uint32_t message = i == 0 ? BSMSG_VIDEO_AU : i == 1 ? BSMSG_AUDIO_AU : BSMSG_SUBTITLE_AU;
        // Audio with the host's times, 27 MHz ticks; video and SRT text timed by the library.
        auto time_of = [i](size_t k) { return i == 1 ? AudioTicks(k) : int64_t(-1); };
        fed[i] = FeedInput(inputs[i], units, *feeds[i], message, time_of, unpaused_done);
      });
    }
    for (auto& thread : threads) thread.join();
  }
  for (size_t i = 0; i < count; ++i)
    if (!fed[i]) run.errors += "input " + std::to_string(i) + " refused\n";
  run.fed = ok && std::ranges::all_of(fed, [](char each) { return each != 0; });
  if (mux) run.done = qvaMuxDone(mux, run.fed ? 0 : 1);
  qvaMuxFree(mux);
  run.errors += host.AllErrors();
  return run;
}

TEST(StreamHost, EveryAnnouncedUnitReachesTheFileWhateverTheInputsTiming) {
  ASSERT_GT(Audio().bytes.size(), 2u * 524288);
  const std::vector<std::string>& sound = Audio().decoded;
  const Feed at_once{}, late{Wait::kAtStart}, stalls{Wait::kHalfway}, stops{Wait::kNever, 0, true};
  const Feed late_in_pieces{Wait::kAtStart, 6000}, in_pieces{Wait::kNever, 3000}, stalls_in_pieces{Wait::kHalfway, 900};
  const Case cases[] = {
      // Live captions start late: the container waits for them while the audio piles up behind its buffer.
      {"late_subtitle", 2, H264, at_once, at_once, late},
      // A caption input that falls silent after its first cue, ended by qvaMuxDone.
      {"stalled_subtitle", 2, H264, at_once, at_once, stops},
      {"late_video_in_pieces", 2, H264, late_in_pieces, at_once, at_once},
      {"late_audio", 2, H264, in_pieces, late, late},
      // The writer waits for the stalled video while the audio runs to its end.
      {"video_stalls", 2, H264, stalls, at_once, at_once},
      {"avi_late_video", 0, Hevc, late_in_pieces, at_once, std::nullopt},
      {"avi2_audio_stalls", 1, Hevc, at_once, stalls_in_pieces, std::nullopt},
  };
  TempDir dir;
  for (const Case& c : cases) {
    MemoryHostStream output;
    const Outcome run = MuxCase(c, output);
    ASSERT_TRUE(run.fed) << c.name << ": " << run.errors;
    ASSERT_EQ(run.done, 0) << c.name << ": " << run.errors;
    const std::string out = dir.Write(std::string(c.name) + (c.choice == 2 ? ".mkv" : ".avi"), output.bytes());
    const std::vector<std::string>& pictures = c.video_source().decoded;
    const std::vector<std::string> got_pictures = DecodedFrames(out, "v:0"), got_sound = DecodedFrames(out, "a:0");
    EXPECT_EQ(got_pictures.size(), pictures.size()) << c.name;
    EXPECT_TRUE(got_pictures == pictures) << c.name;
    EXPECT_EQ(got_sound.size(), sound.size()) << c.name;
    EXPECT_TRUE(got_sound == sound) << c.name;
    // At their times: the audio at the host's, the pictures at the stream's frame rate (AVI keeps decoding order
    // at the rate; Matroska keeps presentation times to the millisecond).
    const std::vector<Packet> audio_packets = ProbePackets(out, "-select_streams a:0");
    for (size_t k = 0; k < audio_packets.size(); ++k)
      ASSERT_NEAR(audio_packets[k].pts.value_or(-1), double(AudioTicks(k)) / kTicksPerSecond, 0.0011)
          << c.name << " " << k;
    std::vector<double> times;
    for (const Packet& packet : ProbePackets(out, "-select_streams v:0"))
      times.push_back((c.choice == 2 ? packet.pts : packet.dts).value_or(-1));
    std::ranges::sort(times);
    for (size_t k = 0; k < times.size(); ++k)
      ASSERT_NEAR(times[k], double(k) * 1001 / 30000, 0.0011) << c.name << " " << k;
    if (!c.subtitle) continue;
    const std::vector<Packet> cues = ProbePackets(out, "-select_streams s:0");
    ASSERT_EQ(cues.size(), c.subtitle->stops_after_first ? 1u : size_t(kCues)) << c.name;
    for (size_t k = 0; k < cues.size(); ++k) {
      EXPECT_NEAR(cues[k].pts.value_or(-1), 1.0 + 2.0 * double(k), 0.0011) << c.name << " cue " << k;
      EXPECT_NEAR(cues[k].duration, 1.0, 0.0011) << c.name << " cue " << k;
    }
  }
}

TEST(StreamHost, AnInputOrTitleAddedAfterTheContainerStartedIsRefused) {
  TempDir dir;
  Host host;
  MemoryHostStream output;
  qva_mux_tt* mux = host.New(2);
  ASSERT_EQ(qvaMuxInitStream(mux, nullptr, output.stream()), 0);
  QueuedHostInput audio, late;
  qva_stream_settings settings{};
  ASSERT_EQ(qvaMuxAddStream(mux, &settings, audio.stream()), 0);
  const std::vector<ByteView>& frames = Audio().units;
  // The only input is ready after its first frames: the container starts.
  for (size_t k = 0; k < 50; ++k) {
    qva_audio_au_msg record{};
    record.size = uint32_t(frames[k].size());
    record.time = AudioTicks(k);
    ASSERT_TRUE(audio.Push(frames[k], BSMSG_AUDIO_AU, &record, sizeof record)) << host.AllErrors();
  }
  EXPECT_EQ(qvaMuxAddStream(mux, &settings, late.stream()), 1);
  EXPECT_EQ(qvaMuxAddTitle(mux, nullptr), -1);  // its chapters could never be written either
  EXPECT_EQ(host.errors, (std::vector<std::string>{"Streams cannot be added once the container has started.",
                                                   "Titles cannot be added once the container has started."}));
  for (size_t k = 50; k < frames.size(); ++k) {
    qva_audio_au_msg record{};
    record.size = uint32_t(frames[k].size());
    record.time = AudioTicks(k);
    ASSERT_TRUE(audio.Push(frames[k], BSMSG_AUDIO_AU, &record, sizeof record)) << host.AllErrors();
  }
  ASSERT_TRUE(audio.Send(BSMSG_END_OF_STREAM));
  EXPECT_EQ(qvaMuxDone(mux, 0), 0) << host.AllErrors();
  qvaMuxFree(mux);
  const std::string out = dir.Write("one.mkv", output.bytes());
  EXPECT_EQ(Probe(out, "stream=codec_name").size(), 1u);
  EXPECT_EQ(ProbePackets(out).size(), frames.size());
}

}  // namespace
}  // namespace qva::test
