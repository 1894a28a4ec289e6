// Stream mode from several threads: each input fed from its own thread with the host's times, and several
// instances at once. Run under ThreadSanitizer (the tsan preset) this is the check that the engine's lock holds.
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "tests/e2e/host.h"
#include "tests/support/files.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"
#include "tests/support/tools.h"

namespace qva::test {
namespace {

struct Queue {
  bufstream_tt stream{};
  std::mutex lock;
  std::deque<uint8_t> bytes;
};

Queue& QueueOf(bufstream_tt* bs) { return *static_cast<Queue*>(bs->impl); }

void Connect(Queue& queue) {
  queue.stream.impl = &queue;
  queue.stream.transfer = [](bufstream_tt* bs, uint8_t* data, uint32_t n) {
    Queue& q = QueueOf(bs);
    std::lock_guard guard(q.lock);
    const auto count = uint32_t(std::min<size_t>(n, q.bytes.size()));
    std::copy_n(q.bytes.begin(), count, data);
    q.bytes.erase(q.bytes.begin(), q.bytes.begin() + count);
    return count;
  };
  queue.stream.max_acquire = [](bufstream_tt*) { return uint32_t(1 << 20); };
}

// The ADTS frames of an AAC file (ISO/IEC 14496-3 1.A.2.2: frame_length in bits 30 to 42).
std::vector<ByteView> AdtsFrames(const Bytes& file) {
  std::vector<ByteView> frames;
  for (size_t at = 0; at + 7 <= file.size();) {
    const size_t length = (size_t(file[at + 3] & 3) << 11) | (size_t(file[at + 4]) << 3) | (file[at + 5] >> 5);
    if (length < 7 || at + length > file.size()) break;
    frames.push_back(ByteView(file).subspan(at, length));
    at += length;
  }
  return frames;
}

struct Output {
  std::mutex lock;
  Bytes bytes;
  int64_t position = 0;
};

bufstream_tt MemoryOutput(Output& output) {
  bufstream_tt sink{};
  sink.impl = &output;
  sink.transfer = [](bufstream_tt* bs, uint8_t* data, uint32_t n) {
    auto& out = *static_cast<Output*>(bs->impl);
    if (out.bytes.size() < size_t(out.position) + n) out.bytes.resize(size_t(out.position) + n);
    std::memcpy(out.bytes.data() + out.position, data, n);
    out.position += n;
    return n;
  };
  sink.message = [](bufstream_tt* bs, uint32_t origin, uint32_t id, void* data, uint32_t size) -> uint32_t {
    auto& out = *static_cast<Output*>(bs->impl);
    int64_t value = 0;
    if (!data || size != 8) return 0xFFFFFFFF;
    std::memcpy(&value, data, 8);
    if (id == BSMSG_SEEK)
      out.position = origin == 0 ? value : origin == 1 ? out.position + value : int64_t(out.bytes.size()) + value;
    std::memcpy(data, &out.position, 8);
    return 0;
  };
  return sink;
}

// One instance: an H.264 input fed in pieces without times and two AAC inputs fed frame by frame with the host's
// times, each from its own thread.
void MuxWithThreads(const std::string& video, const std::string& audio1, const std::string& audio2, Output& output,
                    Host& host, bool& ok) {
  bufstream_tt sink = MemoryOutput(output);
  qva_mux_tt* mux = host.New(2);
  ok = mux && qvaMuxInitStream(mux, nullptr, &sink) == 0;
  std::deque<Queue> queues(3);
  for (Queue& queue : queues) {
    Connect(queue);
    qva_stream_settings settings{};
    ok = ok && qvaMuxAddStream(mux, &settings, &queue.stream) == 0;
  }
  auto push = [](Queue& queue, ByteView bytes, uint32_t id, const void* record, uint32_t size) {
    {
      std::lock_guard guard(queue.lock);
      queue.bytes.insert(queue.bytes.end(), bytes.begin(), bytes.end());
    }
    return queue.stream.message(&queue.stream, 0, id, const_cast<void*>(record), size) == 0;
  };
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
        good = push(queues[0], ByteView(bytes).subspan(at, unit.size), BSMSG_AU_INFO, &unit, sizeof unit);
      }
      fed[0] = good && queues[0].stream.message(&queues[0].stream, 0, BSMSG_END_OF_STREAM, nullptr, 0) == 0;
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
          if (!(good = push(queues[size_t(k)], each, BSMSG_AUDIO_AU, &record, sizeof record))) break;
        }
        fed[size_t(k)] = good && queues[size_t(k)].stream.message(&queues[size_t(k)].stream, 0, BSMSG_END_OF_STREAM,
                                                                  nullptr, 0) == 0;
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
  std::deque<Output> outputs(kInstances);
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
    const std::string out = dir.Write("out" + std::to_string(i) + ".mkv", outputs[size_t(i)].bytes);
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
