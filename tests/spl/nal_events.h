// A header event as a test records it: state, position and the parsed fields under the names that ffmpeg's
// trace_headers gives them, so that runs can be compared with each other and with that tool.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "spl/core/events.h"
#include "spl/core/stream_state.h"
#include "tests/spl/feed.h"
#include "util/byte_order.h"

namespace qva::test {

using FieldList = std::vector<std::pair<std::string, int64_t>>;

struct NalEvent {
  int32_t state = 0;
  int64_t position = 0;
  uint8_t nal_unit_type = 0;
  FieldList fields;
  bool operator==(const NalEvent&) const = default;
};

// The VUI elements from the aspect ratio to the chroma sample locations, which H.264 E.1.1 and H.265 E.2.1
// share; only the record's name of matrix_coefficients differs.
template <class Sps>
void AddSharedVui(FieldList& f, const Sps& s, int64_t matrix_coefficients) {
  f.insert(f.end(), {{"aspect_ratio_info_present_flag", s.aspect_ratio_info_present_flag},
                     {"aspect_ratio_idc", s.aspect_ratio_idc},
                     {"sar_width", s.sar_width},
                     {"sar_height", s.sar_height},
                     {"overscan_info_present_flag", s.overscan_info_present_flag},
                     {"overscan_appropriate_flag", s.overscan_appropriate_flag},
                     {"video_signal_type_present_flag", s.video_signal_type_present_flag},
                     {"video_format", s.video_format},
                     {"video_full_range_flag", s.video_full_range_flag},
                     {"colour_description_present_flag", s.colour_description_present_flag},
                     {"colour_primaries", s.colour_primaries},
                     {"transfer_characteristics", s.transfer_characteristics},
                     {"matrix_coefficients", matrix_coefficients},
                     {"chroma_loc_info_present_flag", s.chroma_loc_info_present_flag},
                     {"chroma_sample_loc_type_top_field", s.chroma_sample_loc_type_top_field},
                     {"chroma_sample_loc_type_bottom_field", s.chroma_sample_loc_type_bottom_field}});
}

// Where two runs part: the first differing event and field, or "" when they agree.
std::string FirstDifference(const std::vector<NalEvent>& a, const std::vector<NalEvent>& b);

// A few bytes damaged in the payload of one slice NAL unit of the stream's second half cost that unit's event at
// most: `events` of the damaged copy (run through `run`) agree with the clean run everywhere else. Damaged bytes
// never form a start code prefix, so the damage stays inside that unit. `slice` tells a slice's event and
// `header_bytes` is the length of the NAL unit header.
void ExpectDamagedSliceCostsOnlyItself(ByteView stream, const std::vector<NalEvent>& clean,
                                       std::vector<NalEvent> (*run)(ByteView stream), bool (*slice)(const NalEvent&),
                                       size_t header_bytes, uint32_t seed);

// Fills `record` when `event` carries a Header: the header's nal_unit_type and what `fields` makes of it.
template <class Header, class Fields>
bool RecordHeader(SPL::BaseEvent* event, NalEvent& record, Fields fields) {
  auto* typed = dynamic_cast<SPL::BaseEventParser<Header>*>(event);
  if (typed == nullptr) return false;
  record.nal_unit_type = typed->GetPayload()->nal_unit_type;
  record.fields = fields(*typed->GetPayload());
  return true;
}

// Records every event that a NAL unit processor publishes; a format's recorder says what each event holds.
template <class Processor>
class NalRecorder : public SPL::BaseNotify {
 public:
  explicit NalRecorder(Processor& processor) : processor_(processor) { processor.GetStream()->Subscribe(this); }

  void Notify(SPL::StreamStateHelper* source) final {
    SPL::BaseEvent* event = source->GetEvent();
    NalEvent record{.state = source->GetState(), .position = event->GetPosition()};
    Describe(event, record);
    events.push_back(std::move(record));
  }

  std::vector<NalEvent> events;

 protected:
  // The consumer as it is when the event is published, for the parameter sets that a slice refers to.
  const auto& Consumer() const { return *processor_.GetParserConsumer(); }

 private:
  // Sets the record's nal_unit_type and fields; an event it does not know keeps them empty.
  virtual void Describe(SPL::BaseEvent* event, NalEvent& record) const = 0;

  Processor& processor_;
};

// Every event of the stream fed to a new processor in pieces that end at `cuts`.
template <class Processor, class Recorder>
std::vector<NalEvent> RecordEvents(ByteView stream, const std::vector<size_t>& cuts) {
  Processor processor;
  Recorder recorder(processor);
  FeedInPieces(processor, stream, cuts);
  return std::move(recorder.events);
}

// "" when the stream gives the same events cut at every offset (in runs that each cut every 997 bytes from a
// first offset on) and in small pieces, else where a run parts from the whole stream.
template <class Processor, class Recorder>
std::string CutDifference(ByteView stream) {
  const std::vector<NalEvent> whole = RecordEvents<Processor, Recorder>(stream, {});
  const auto cut_run = [&](size_t first, size_t step) {
    std::vector<size_t> cuts;
    for (size_t at = first; at < stream.size(); at += step) cuts.push_back(at);
    const std::string difference = FirstDifference(RecordEvents<Processor, Recorder>(stream, cuts), whole);
    return difference.empty()
               ? difference
               : "cuts from " + std::to_string(first) + " every " + std::to_string(step) + ": " + difference;
  };
  for (size_t first = 1; first < stream.size(); ++first)
    if (std::string difference = cut_run(first, 997); !difference.empty()) return difference;
  for (const size_t step : {1u, 2u, 3u, 5u, 64u})
    if (std::string difference = cut_run(step, step); !difference.empty()) return difference;
  return "";
}

}  // namespace qva::test
