// Stream mode from several threads: each input fed from its own thread with the host's times, and several
// instances at once. Run under ThreadSanitizer (the tsan preset) this is the check that the engine's lock holds.
#include <deque>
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

}  // namespace
}  // namespace qva::test
