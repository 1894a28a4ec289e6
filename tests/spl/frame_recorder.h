// Records what a parser pipeline publishes, and runs a stream through it whole and in pieces, so that tests can
// compare the events with an outside tool and with each other.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "spl/core/parser_processor.h"
#include "tests/spl/feed.h"
#include "tests/support/media.h"
#include "tests/support/probe.h"
#include "util/byte_order.h"

namespace qva::test {

struct FrameEvent {
  int64_t position = 0;
  int32_t state = 0;
  std::string summary;  // what the test cares about in the event's payload
  bool operator==(const FrameEvent&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const FrameEvent& event) {
  return out << "{" << event.position << ", " << event.state << ", " << event.summary << "}";
}

// A file name as a test name.
inline std::string TestName(std::string name) {
  for (char& c : name) {
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

using DescribeEvent = std::function<std::string(SPL::BaseEvent*)>;

class FrameEventLog : public SPL::BaseNotify {
 public:
  explicit FrameEventLog(DescribeEvent describe) : describe_(std::move(describe)) {}
  void Notify(SPL::StreamStateHelper* source) override {
    SPL::BaseEvent* event = source->GetEvent();
    events.push_back({event->GetPosition(), source->GetState(), describe_(event)});
  }
  std::vector<FrameEvent> events;

 private:
  DescribeEvent describe_;
};

// The summary of a header event of type Header, or "" for other events.
template <class Header>
DescribeEvent Summarise(std::function<std::string(const Header&)> summary) {
  return [summary](SPL::BaseEvent* event) -> std::string {
    auto* typed = dynamic_cast<SPL::BaseEventParser<Header>*>(event);
    return typed ? summary(*typed->GetPayload()) : std::string();
  };
}

// Audio frame events agree with ffprobe's packets on position and size, and with its stream on rate and
// channels: each summary reads "rate/size/channels" and then `suffix` (`channels` given where the frames leave
// the layout to a program_config_element).
inline void ExpectFramesAsProbed(const std::vector<FrameEvent>& events, const std::vector<Packet>& packets,
                                 const ProbeRow& stream, const std::string& channels = "",
                                 const std::string& suffix = "") {
  ASSERT_EQ(events.size(), packets.size());
  for (size_t i = 0; i < packets.size(); ++i) {
    EXPECT_EQ(events[i].position, packets[i].position) << i;
    EXPECT_EQ(events[i].summary, stream.at("sample_rate") + "/" + std::to_string(packets[i].size) + "/" +
                                     (channels.empty() ? stream.at("channels") : channels) + suffix)
        << i;
  }
}

// The events of the whole stream fed in pieces of `piece` bytes (0: in one piece), ending with a flush.
template <class Processor>
std::vector<FrameEvent> RunPipeline(ByteView stream, const DescribeEvent& describe, size_t piece = 0) {
  Processor processor;
  FrameEventLog log(describe);
  processor.GetStreamState()->Subscribe(&log);
  std::vector<size_t> cuts;
  if (piece != 0) {
    for (size_t at = piece; at < stream.size(); at += piece) cuts.push_back(at);
  }
  FeedInPieces(processor, stream, cuts, true);
  return log.events;
}

// Pieces of 1, 7 and 4096 bytes give the events of the whole stream.
template <class Processor>
void ExpectSameEventsInPieces(ByteView stream, const DescribeEvent& describe) {
  const std::vector<FrameEvent> whole = RunPipeline<Processor>(stream, describe);
  for (const size_t piece : {1, 7, 4096}) {
    EXPECT_EQ(RunPipeline<Processor>(stream, describe, piece), whole) << "in pieces of " << piece;
  }
}

// The events of `events` at positions in [from, to).
inline std::vector<FrameEvent> EventsWithin(const std::vector<FrameEvent>& events, int64_t from, int64_t to) {
  std::vector<FrameEvent> within;
  for (const FrameEvent& event : events)
    if (event.position >= from && event.position < to) within.push_back(event);
  return within;
}

// A few damaged bytes in the second half of one frame cost at most the events within two frame
// lengths of that frame: the events before and after it are the clean stream's. A cut copy gives the clean events up to
// two frame lengths before the cut and none after it. Heavily damaged copies run to their end without a fault (the
// sanitizer builds watch those).
template <class Processor>
void ExpectSurvivesDamage(ByteView stream, const DescribeEvent& describe) {
  const std::vector<FrameEvent> clean = RunPipeline<Processor>(stream, describe);
  ASSERT_GE(clean.size(), 2u);
  const int64_t size = static_cast<int64_t>(stream.size());
  // 0 past either end (i - 1 below the first frame wraps around to a large index).
  auto gap = [&](size_t i) { return i < clean.size() - 1 ? clean[i + 1].position - clean[i].position : 0; };
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    // One frame in the middle half of the stream; the margin is two of the longest frames around it.
    const size_t k = clean.size() / 4 + seed * (clean.size() / 2) / 9;
    const int64_t begin = clean[k].position;
    const int64_t end = clean[k + 1].position;
    const int64_t margin = 2 * std::max({gap(k - 1), gap(k), gap(k + 1), gap(k + 2)});
    const Bytes damaged = DamagedWithin(stream, begin + (end - begin) / 2, end, 1 + seed % 4, seed);
    const std::vector<FrameEvent> events = RunPipeline<Processor>(damaged, describe, seed == 1 ? 7 : 0);
    EXPECT_EQ(EventsWithin(events, 0, begin - margin), EventsWithin(clean, 0, begin - margin)) << "seed " << seed;
    EXPECT_EQ(EventsWithin(events, end + margin, size), EventsWithin(clean, end + margin, size)) << "seed " << seed;
  }
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    const Bytes damaged = Damaged(stream, 1 + stream.size() / 200, seed);
    RunPipeline<Processor>(damaged, describe, seed == 1 ? 7 : 0);
  }
  for (const size_t keep : {stream.size() / 3, stream.size() / 2 + 5, stream.size() - 1}) {
    const int64_t cut = static_cast<int64_t>(keep);
    const std::vector<FrameEvent> events = RunPipeline<Processor>(stream.first(keep), describe, 4096);
    size_t last = 0;  // the last clean event before the cut
    while (last + 1 < clean.size() && clean[last + 1].position < cut) ++last;
    const int64_t margin = 2 * std::max(gap(last - (last > 0)), gap(last));
    EXPECT_EQ(EventsWithin(events, 0, cut - margin), EventsWithin(clean, 0, cut - margin)) << "cut at " << keep;
    EXPECT_TRUE(EventsWithin(events, cut, size).empty()) << "cut at " << keep;
  }
}

}  // namespace qva::test
