// Ordinary host mistakes around an input stream's `message` slot: a late message after the instance has finished,
// and a stream whose add failed. Neither may reach freed memory (run under AddressSanitizer by the asan preset).
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/host.h"
#include "tests/support/files.h"
#include "tests/support/host_stream.h"
#include "tests/support/media.h"

namespace qva::test {
namespace {

constexpr uint32_t kRefused = 0xFFFFFFFF;

// A message of every kind the input protocol has, with its record.
uint32_t SendEveryKind(bufstream_tt& stream) {
  qva_audio_au_msg unit{};
  unit.size = 100;
  qva_video_au_msg video{};
  qva_au_info info{};
  uint32_t answer_word = 0;
  uint32_t answers = 0;
  answers |= stream.message(&stream, 0, BSMSG_AUDIO_AU, &unit, sizeof unit);
  answers &= stream.message(&stream, 0, BSMSG_VIDEO_AU, &video, sizeof video);
  answers &= stream.message(&stream, 0, BSMSG_AU_INFO, &info, sizeof info);
  answers &= stream.message(&stream, 0, BSMSG_MUXER_QUERY, &answer_word, sizeof answer_word);
  answers &= stream.message(&stream, 0, BSMSG_END_OF_STREAM, nullptr, 0);
  return answers;
}

// After qvaMuxDone (and after qvaMuxFree) each input stream's slot still leads into the library and answers every
// message with 0xFFFFFFFF, from any number of threads at once; so does the hook's address kept from before.
TEST(HostMistakes, MessagesAfterDoneAreRefusedWithoutTouchingFreedMemory) {
  const Bytes mp3 = ReadFile(Ffmpeg("tone_late_message.mp3", TestTone(1) + "-c:a libmp3lame"));
  for (bool free_too : {false, true}) {
    MemoryHostStream sink;
    Host host;
    qva_mux_tt* mux = host.New(2);
    ASSERT_EQ(qvaMuxInitStream(mux, nullptr, sink.stream()), 0);
    QueuedHostInput first, second;
    qva_stream_settings settings{};
    ASSERT_EQ(qvaMuxAddStream(mux, &settings, first.stream()), 0);
    ASSERT_EQ(qvaMuxAddStream(mux, &settings, second.stream()), 0);
    qva_audio_au_msg unit{};
    unit.size = uint32_t(mp3.size());
    unit.time = -1;
    ASSERT_TRUE(first.Push(mp3, BSMSG_AUDIO_AU, &unit, sizeof unit)) << host.AllErrors();
    ASSERT_TRUE(second.Push(mp3, BSMSG_AUDIO_AU, &unit, sizeof unit)) << host.AllErrors();
    const auto hook = first.stream()->message;
    ASSERT_EQ(qvaMuxDone(mux, 0), 0) << host.AllErrors();
    if (free_too) qvaMuxFree(mux);

    std::vector<std::thread> feeders;
    std::atomic<int> accepted{0};
    for (int thread = 0; thread < 4; ++thread) {
      feeders.emplace_back([&, thread] {
        bufstream_tt& stream = thread % 2 ? *second.stream() : *first.stream();
        for (int round = 0; round < 50; ++round)
          if (SendEveryKind(stream) != kRefused) accepted += 1;
      });
    }
    for (auto& feeder : feeders) feeder.join();
    EXPECT_EQ(accepted, 0);
    ASSERT_NE(first.stream()->message, nullptr);
    EXPECT_NE(first.stream()->owner, nullptr);
    qva_audio_au_msg late{};
    EXPECT_EQ(hook(first.stream(), 0, BSMSG_AUDIO_AU, &late, sizeof late), kRefused);
    if (!free_too) qvaMuxFree(mux);
    EXPECT_EQ(SendEveryKind(*second.stream()), kRefused);
    EXPECT_EQ(host.live, 0);
  }
}

// The host's own stream: its message slot counts the calls it receives.
struct OwnStream {
  bufstream_tt stream{};
  int messages = 0;
};

uint32_t OwnMessage(bufstream_tt* bs, uint32_t, uint32_t, void*, uint32_t) {
  static_cast<OwnStream*>(bs->owner)->messages += 1;
  return 7;
}

// An add that fails after the library has looked at the stream (here: a subtitle input whose font file is missing)
// gives the host its `message` and `owner` slots back as they were, through qvaMuxDone and qvaMuxFree.
TEST(HostMistakes, AFailedAddLeavesTheHostsStreamAsItWas) {
  MemoryHostStream sink;
  Host host;
  qva_mux_tt* mux = host.New(2);
  ASSERT_EQ(qvaMuxInitStream(mux, nullptr, sink.stream()), 0);
  OwnStream own;
  own.stream.message = OwnMessage;
  own.stream.owner = &own;
  own.stream.max_acquire = [](bufstream_tt*) { return uint32_t(4096); };
  qva_stream_settings settings{};
  settings.stream_type = QVA_STREAM_ASS;
  settings.names.flags = QVA_KIND_SUBTITLE;
  settings.font_file = "/nonexistent/font.ttf";
  EXPECT_EQ(qvaMuxAddStream(mux, &settings, &own.stream), 1);
  EXPECT_EQ(host.errors, std::vector<std::string>{"Unable to open the input file"});
  for (int stage = 0; stage < 3; ++stage) {
    if (stage == 1) {
      EXPECT_EQ(qvaMuxDone(mux, 1), 0) << host.AllErrors();
    } else if (stage == 2) {
      qvaMuxFree(mux);
    }
    EXPECT_EQ(own.stream.message, &OwnMessage) << stage;
    EXPECT_EQ(own.stream.owner, &own) << stage;
    qva_audio_au_msg unit{};
    EXPECT_EQ(own.stream.message(&own.stream, 0, BSMSG_SUBTITLE_AU, &unit, sizeof unit), 7u) << stage;
  }
  EXPECT_EQ(own.messages, 3);
  EXPECT_EQ(host.live, 0);
}

// A text subtitle input is read through `acquire` and `commit`. A stream without them (or one that does not hand
// out the text it announced) fails the instance with one line, not silently.
TEST(HostMistakes, SubtitleTextThatTheStreamDoesNotHandOutFailsWithOneLine) {
  MemoryHostStream sink;
  Host host;
  qva_mux_tt* mux = host.New(2);
  ASSERT_EQ(qvaMuxInitStream(mux, nullptr, sink.stream()), 0);
  QueuedHostInput text;
  text.stream()->acquire = nullptr;  // transfer only
  text.stream()->commit = nullptr;
  qva_stream_settings settings{};
  settings.names.flags = QVA_KIND_SUBTITLE;
  ASSERT_EQ(qvaMuxAddStream(mux, &settings, text.stream()), 0);
  const std::string cue = "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n";
  qva_audio_au_msg unit{};
  unit.size = uint32_t(cue.size());
  unit.time = -1;
  EXPECT_FALSE(text.Push(AsBytes(cue), BSMSG_SUBTITLE_AU, &unit, sizeof unit));
  EXPECT_EQ(host.errors, std::vector<std::string>{"Unable to read 39 bytes of subtitle text from the input stream."});
  EXPECT_EQ(qvaMuxDone(mux, 1), 0);
  qvaMuxFree(mux);
}

}  // namespace
}  // namespace qva::test
