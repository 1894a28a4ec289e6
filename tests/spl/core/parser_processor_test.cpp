// The processor's contract with its caller, over a small framed format: sync word "FR", a length byte, and
// the stream skipping whole frames as the audio streams do.
#include "spl/core/parser_processor.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "spl/core/parser.h"
#include "spl/core/stream_state.h"
#include "tests/spl/feed.h"

namespace {

using qva::Bytes;

struct FrameHeader {
  // Counts the whole frame, sync word and length byte included, so 3 is the smallest valid value.
  uint8_t length = 0;
};

class FrameParser : public SPL::BaseParserSimple {
 public:
  // The 2 is the sync size and must match the bytes IsSyncAt reads. It also decides how much of a
  // buffer without a sync stays unconsumed.
  FrameParser() : BaseParserSimple(2) {}
  bool IsSyncAt(const uint8_t* p) const override { return p[0] == 'F' && p[1] == 'R'; }
};

class FrameConsumer : public SPL::BaseParserConsumer {
 public:
  // Answers in three ways: a request for more data, null for a false sync, or an event. The event
  // and its header are members that the next frame overwrites, so a listener has to copy what it
  // wants to keep.
  SPL::BaseEvent* Consume(int64_t position, const uint8_t* sync, uint32_t available) override {
    // This test comes first because sync[2] is readable only when three bytes are available.
    if (available < 3) return &need_more_data_;
    if (sync[2] < 3) return nullptr;  // too short to be a frame
    header_.length = sync[2];
    event_.Set(&header_, position, sync, available, false);
    return &event_;
  }

 private:
  FrameHeader header_;
  SPL::BaseEventParser<FrameHeader> event_;
};

class FrameStream : public SPL::BaseStream, public SPL::BaseEventConsumer, public SPL::StreamState<int> {
 public:
  bool OnEvent(SPL::BaseEvent* event, SPL::SkipRequest* request) override {
    auto* frame = dynamic_cast<SPL::BaseEventParser<FrameHeader>*>(event);
    if (!frame) return false;
    Publish(7, event);
    // The skip counts from the sync word, so it carries the search past the payload to the next
    // frame: a frame of 100 in a buffer of 20 leaves 80 pending.
    request->skip = frame->GetPayload()->length;
    return true;
  }
  bool OnPayload(int64_t, const uint8_t*, uint32_t, SPL::SkipRequest*, bool) override { return true; }
  bool OnNoEvent(int64_t, const uint8_t*, uint32_t) override {
    ++no_event_calls;
    return true;
  }
  void Reset() override {}
  int no_event_calls = 0;
};

using FrameProcessor = SPL::ParserProcessor<FrameParser, FrameConsumer, FrameStream>;

// Holds copies of the values, since the consumer reuses its event; the defaulted comparison lets
// whole runs be compared as vectors.
struct Seen {
  int64_t position;
  uint8_t length;
  bool chunk_start;
  bool operator==(const Seen&) const = default;
};

class Recorder : public SPL::BaseNotify {
 public:
  void Notify(SPL::StreamStateHelper* source) override {
    auto* event = dynamic_cast<SPL::BaseEventParser<FrameHeader>*>(source->GetEvent());
    // On failure this returns from Notify, so the null event is not dereferenced below.
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(source->GetState(), 7);
    seen.push_back({event->GetPosition(), event->GetPayload()->length, event->IsChunkStart()});
  }
  std::vector<Seen> seen;
};

// Each length must be at least 3, because the resize would otherwise cut into the header just
// written. A length of 5 gives F, R, 5, F, F.
Bytes Frames(const std::vector<uint8_t>& lengths, size_t junk_before = 0) {
  Bytes out(junk_before, 'x');
  for (const uint8_t length : lengths) {
    out.push_back('F');
    out.push_back('R');
    out.push_back(length);
    out.resize(out.size() + length - 3, 'F');  // payload bytes that would look like half a sync word
  }
  return out;
}

TEST(ParserProcessor, EveryCutGivesTheSameFramesAtTheSamePositions) {
  const Bytes stream = Frames({10, 3, 40, 7, 200, 5, 9}, 5);
  FrameProcessor whole;
  Recorder expected;
  whole.GetStream()->Subscribe(&expected);
  qva::test::FeedWhole(whole, stream);
  ASSERT_EQ(expected.seen.size(), 7u);
  EXPECT_EQ(expected.seen[0].position, 5);
  // The fifth frame starts after 5 bytes of junk and the four frames before it, at 65.
  EXPECT_EQ(expected.seen[4].position, 5 + 10 + 3 + 40 + 7);

  for (size_t first = 1; first < stream.size(); ++first) {
    // Step 1 feeds single bytes after the first cut, while 64 puts several small frames in one
    // piece. The frame of 200 outlasts any such step, so its skip has to carry over between calls.
    for (const size_t step : {1u, 13u, 64u}) {
      std::vector<size_t> cuts;
      for (size_t at = first; at < stream.size(); at += step) cuts.push_back(at);
      FrameProcessor processor;
      Recorder recorder;
      processor.GetStream()->Subscribe(&recorder);
      qva::test::FeedInPieces(processor, stream, cuts);
      ASSERT_EQ(recorder.seen, expected.seen) << "first cut " << first << ", step " << step;
    }
  }
}

TEST(ParserProcessor, SkipBeyondTheBufferIsPendingUntilThePositionPassesIt) {
  FrameProcessor processor;
  Bytes buffer = Frames({100});
  buffer.resize(20);
  processor.Process(1000, buffer.data(), 20, false);
  // The whole buffer belongs to the frame, so all 20 bytes are consumed and 100 - 20 = 80 are
  // still owed.
  EXPECT_EQ(processor.GetConsumedBytes(), 20);
  EXPECT_EQ(processor.GetPendingSkip(), 80);

  // The same bytes again (position not beyond the skip end): the rest of the skip applies to the buffer.
  Bytes again(100, 'F');
  processor.Process(1020, again.data(), 50, false);
  EXPECT_EQ(processor.GetConsumedBytes(), 50);
  // The skip ends at 1000 + 100 = 1100. This buffer covers 1020 to 1070, which leaves 30.
  EXPECT_EQ(processor.GetPendingSkip(), 30);

  // A caller that passed over the skip starts clean.
  const Bytes next = Frames({4, 4});
  Recorder recorder;
  processor.GetStream()->Subscribe(&recorder);
  // The position jumps from 1070 straight to the skip end. The 30 bytes still pending must not be
  // taken from this buffer, or both of its 4-byte frames would be lost.
  processor.Process(1100, next.data(), static_cast<uint32_t>(next.size()), false);
  ASSERT_EQ(recorder.seen.size(), 2u);
  EXPECT_EQ(recorder.seen[0].position, 1100);
  processor.Reset();
  EXPECT_EQ(processor.GetReservedBytes(), 0);
}

TEST(ParserProcessor, BufferWithoutSyncKeepsOnlyItsLastSyncSizeBytes) {
  FrameProcessor processor;
  const Bytes junk(50, 'x');
  processor.Process(0, junk.data(), 50, false);
  // 50 - 2 = 48: the tail is kept because a sync word may begin there and finish in the next
  // buffer.
  EXPECT_EQ(processor.GetConsumedBytes(), 48);
  EXPECT_EQ(processor.GetStream()->no_event_calls, 1);
  processor.Process(0, junk.data(), 1, false);
  // With fewer bytes than the sync size nothing is consumed; the count must not become 1 - 2.
  EXPECT_EQ(processor.GetConsumedBytes(), 0);
}

TEST(ParserProcessor, HeaderCutByTheBufferEndStaysUnconsumed) {
  FrameProcessor processor;
  Bytes stream = Frames({5, 6});
  stream.resize(5 + 2);  // the second header lacks its length byte
  Recorder recorder;
  processor.GetStream()->Subscribe(&recorder);
  processor.Process(0, stream.data(), static_cast<uint32_t>(stream.size()), true);
  ASSERT_EQ(recorder.seen.size(), 1u);
  EXPECT_TRUE(recorder.seen[0].chunk_start);
  // Only the first frame is consumed. The caller has to present the two bytes of the second header
  // again, as the next call does from position 5.
  EXPECT_EQ(processor.GetConsumedBytes(), 5);
  EXPECT_EQ(processor.GetStream()->no_event_calls, 0);

  // First thing found and incomplete: the stream hears of a call without events.
  processor.Process(5, stream.data() + 5, 2, false);
  EXPECT_EQ(processor.GetConsumedBytes(), 0);
  EXPECT_EQ(processor.GetStream()->no_event_calls, 1);
}

TEST(ParserProcessor, OnlyTheFirstEventOfACallCarriesChunkStart) {
  FrameProcessor processor;
  const Bytes stream = Frames({4, 4, 4});
  Recorder recorder;
  processor.GetStream()->Subscribe(&recorder);
  processor.Process(0, stream.data(), static_cast<uint32_t>(stream.size()), true);
  ASSERT_EQ(recorder.seen.size(), 3u);
  EXPECT_TRUE(recorder.seen[0].chunk_start);
  EXPECT_FALSE(recorder.seen[1].chunk_start);
  EXPECT_FALSE(recorder.seen[2].chunk_start);
}

TEST(ParserProcessor, CreateNewStartsFresh) {
  FrameProcessor processor;
  const Bytes junk(10, 'x');
  // Gives the original a non-zero consumed count, so that the 0 of the new processor means
  // something.
  processor.Process(0, junk.data(), 10, false);
  SPL::ParserProcessorBase& base = processor;
  // CreateNew returns a raw pointer that the caller owns. It is called through the base, as by
  // code that doesn't know the template's types.
  std::unique_ptr<SPL::ParserProcessorBase> fresh(base.CreateNew());
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->GetConsumedBytes(), 0);
  EXPECT_EQ(base.GetStreamState(), processor.GetStream());
}

}  // namespace
