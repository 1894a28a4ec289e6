// Stream mode from several threads: each input fed from its own thread with the host's times, and several
// instances at once. Run under ThreadSanitizer (the tsan preset) this is the check that the engine's lock holds.
#include <atomic>
#include <chrono>
#include <deque>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/e2e/host.h"
#include "tests/support/files.h"
#include "tests/support/host_stream.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"
#include "tests/support/tools.h"
#include "tests/support/units.h"

namespace qva::test {
namespace {

// One instance: an H.264 input fed in pieces without times and two AAC inputs fed frame by frame with the host's
// times, each from its own thread.
void MuxWithThreads(const std::string& video, const std::string& audio1, const std::string& audio2,
                    MemoryHostStream& output, Host& host, bool& ok) {
  qva_mux_tt* mux = host.New(2);
  ok = mux && qvaMuxInitStream(mux, nullptr, output.stream()) == 0;
  std::deque<QueuedHostInput> queues(3);
  for (QueuedHostInput& queue : queues) {
    qva_stream_settings settings{};
    ok = ok && qvaMuxAddStream(mux, &settings, queue.stream()) == 0;
  }
  std::vector<char> fed(3, 0);
  std::vector<std::thread> threads;
  if (ok) {
    threads.emplace_back([&] {
      const Bytes bytes = ReadFile(video);
      bool good = true;
      for (size_t at = 0; good && at < bytes.size(); at += 3000) {
        qva_au_info unit{};
        unit.size = uint32_t(std::min<size_t>(3000, bytes.size() - at));
        unit.time = -1;
        good = queues[0].Push(ByteView(bytes).subspan(at, unit.size), BSMSG_AU_INFO, &unit, sizeof unit);
      }
      fed[0] = good && queues[0].Send(BSMSG_END_OF_STREAM);
    });
    for (int k = 1; k <= 2; ++k) {
      threads.emplace_back([&, k] {
        const Bytes bytes = ReadFile(k == 1 ? audio1 : audio2);
        bool good = true;
        int64_t frame = 0;
        for (ByteView each : AdtsFrames(bytes)) {
          qva_audio_au_msg record{};
          record.size = uint32_t(each.size());
          record.time = frame++ * 1024 * 27'000'000 / 48000;  // 27 MHz ticks
          if (!(good = queues[size_t(k)].Push(each, BSMSG_AUDIO_AU, &record, sizeof record))) break;
        }
        fed[size_t(k)] = good && queues[size_t(k)].Send(BSMSG_END_OF_STREAM);
      });
    }
  }
  for (auto& thread : threads) thread.join();
  for (char each : fed) ok = ok && each;
  if (mux && qvaMuxDone(mux, ok ? 0 : 1) != 0) ok = false;
  qvaMuxFree(mux);
}

TEST(Threads, InputsFedFromTheirOwnThreadsInSeveralInstancesAtOnce) {
  TempDir dir;
  const std::string video = Ffmpeg("threads.264", TestPicture(3) + "-c:v libx264 -pix_fmt yuv420p");
  const std::string audio1 = Ffmpeg("threads_a.aac", TestTone(3) + "-c:a aac");
  const std::string audio2 = Ffmpeg("threads_b.aac", TestTone(2.5) + "-c:a aac -b:a 64k");
  const size_t pictures = ProbePackets(video).size();
  constexpr int kInstances = 3;
  std::deque<MemoryHostStream> outputs(kInstances);
  std::deque<Host> hosts(kInstances);
  std::vector<char> results(kInstances, 0);
  std::vector<std::thread> instances;
  for (int i = 0; i < kInstances; ++i) {
    instances.emplace_back([&, i] {
      bool ok = false;
      MuxWithThreads(video, audio1, audio2, outputs[size_t(i)], hosts[size_t(i)], ok);
      results[size_t(i)] = ok;
    });
  }
  for (auto& thread : instances) thread.join();
  for (int i = 0; i < kInstances; ++i) {
    ASSERT_TRUE(results[size_t(i)]) << hosts[size_t(i)].AllErrors();
    const std::string out = dir.Write("out" + std::to_string(i) + ".mkv", outputs[size_t(i)].bytes());
    EXPECT_EQ(ProbePackets(out, "-select_streams v:0").size(), pictures);
    // The second audio input is shorter than the video: every one of its frames is there, at the host's times.
    const std::vector<Packet> frames = ProbePackets(out, "-select_streams a:1");
    EXPECT_EQ(frames.size(), AdtsFrames(ReadFile(audio2)).size());
    for (size_t k = 0; k < frames.size(); ++k)
      ASSERT_NEAR(frames[k].pts.value_or(-1), double(k) * 1024 / 48000, 0.0011) << k;
  }
}

constexpr uint32_t kRefused = 0xFFFFFFFF;

// SRT cues, one per 200 ms from `first` on.
std::string SrtCues(int first, int count) {
  std::string text;
  for (int n = first; n < first + count; ++n) {
    char cue[96];
    std::snprintf(cue, sizeof cue, "%d\n00:00:%02d,%03d --> 00:00:%02d,%03d\nCue %d\n\n", n + 1, n / 5 % 60,
                  n % 5 * 200, n / 5 % 60, n % 5 * 200 + 150, n);
    text += cue;
  }
  return text;
}

// One feeding thread's input: what it sent, what was accepted, and whether an answer was out of order.
struct RacingInput {
  QueuedHostInput queue;
  std::atomic<int> accepted{0};
  std::atomic<bool> odd_answer{false};
};

// Feeds units until the library refuses one; a refusal must last, and an answer is 0 or the refusal.
void FeedUntilRefused(RacingInput& input, const std::vector<ByteView>& units, uint32_t id) {
  for (size_t n = 0; n < 10 * units.size(); ++n) {
    const ByteView unit = units[n % units.size()];
    qva_au_info record{};
    record.size = uint32_t(unit.size());
    record.time = -1;
    qva_audio_au_msg audio{};
    audio.size = record.size;
    audio.time = -1;
    const bool info = id == BSMSG_AU_INFO;
    if (input.queue.Push(unit, id, info ? static_cast<void*>(&record) : &audio, info ? sizeof record : sizeof audio)) {
      input.accepted += 1;
      continue;
    }
    // Refused: the instance is finishing. Every later message is refused as well.
    qva_audio_au_msg late{};
    if (input.queue.stream()->message(input.queue.stream(), 0, BSMSG_AUDIO_AU, &late, sizeof late) != kRefused)
      input.odd_answer = true;
    return;
  }
  input.queue.Send(BSMSG_END_OF_STREAM);
}

// A host's shutdown race: the main thread calls qvaMuxFree, or qvaMuxDone, while feeding threads are inside their
// inputs' `message` (audio units, units of any kind, SRT text). The call waits for the messages in flight and
// refuses those that start later, so nothing reaches freed memory (the asan and tsan presets run this), and a file
// finished that way holds every frame that was accepted.
TEST(Threads, FreeOrDoneWhileThreadsAreInsideMessageWaitsForThem) {
  TempDir dir;
  const Bytes aac = ReadFile(Ffmpeg("race.aac", TestTone(2) + "-c:a aac"));
  const std::vector<ByteView> frames = AdtsFrames(aac);
  std::vector<std::string> texts;
  for (int piece = 0; piece < 40; ++piece) texts.push_back(SrtCues(piece * 5, 5));
  std::vector<ByteView> pieces;
  for (const std::string& text : texts)
    pieces.push_back(ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  std::mt19937 random(25);
  constexpr int kRounds = 24;
  for (int round = 0; round < kRounds; ++round) {
    const bool free_at_once = round % 2 == 0;
    MemoryHostStream output;
    Host host;
    qva_mux_tt* mux = host.New(2);
    ASSERT_EQ(qvaMuxInitStream(mux, nullptr, output.stream()), 0);
    std::deque<RacingInput> inputs(3);
    qva_stream_settings audio{};
    audio.names.flags = QVA_KIND_AUDIO;
    ASSERT_EQ(qvaMuxAddStream(mux, &audio, inputs[0].queue.stream()), 0);
    ASSERT_EQ(qvaMuxAddStream(mux, &audio, inputs[1].queue.stream()), 0);
    qva_stream_settings text{};
    text.names.flags = QVA_KIND_SUBTITLE;
    ASSERT_EQ(qvaMuxAddStream(mux, &text, inputs[2].queue.stream()), 0);
    std::vector<std::thread> feeders;
    feeders.emplace_back([&] { FeedUntilRefused(inputs[0], frames, BSMSG_AUDIO_AU); });
    feeders.emplace_back([&] { FeedUntilRefused(inputs[1], frames, BSMSG_AU_INFO); });
    feeders.emplace_back([&] { FeedUntilRefused(inputs[2], pieces, BSMSG_SUBTITLE_AU); });
    // Until every input has had a unit accepted, the file could not start.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((inputs[0].accepted == 0 || inputs[1].accepted == 0 || inputs[2].accepted == 0) &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random)));
    if (free_at_once) {
      qvaMuxFree(mux);
    } else {
      ASSERT_EQ(qvaMuxDone(mux, 0), 0) << round << ": " << host.AllErrors();
    }
    for (auto& feeder : feeders) feeder.join();
    for (RacingInput& input : inputs) EXPECT_FALSE(input.odd_answer) << round;
    if (!free_at_once) {
      qvaMuxFree(mux);
      const std::string out = dir.Write("race.mkv", output.bytes());
      EXPECT_EQ(ProbePackets(out, "-select_streams a:0").size(), size_t(inputs[0].accepted.load())) << round;
      EXPECT_EQ(ProbePackets(out, "-select_streams a:1").size(), size_t(inputs[1].accepted.load())) << round;
    }
    EXPECT_EQ(host.live, 0) << round;
  }
}

}  // namespace
}  // namespace qva::test
