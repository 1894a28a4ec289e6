/*
 * Turns the NAL unit at each start code into a typed event and passes that event to the matching
 * stream handler. HEVCParserConsumer reads the two-byte header, picks a parser by type and keeps
 * the parameter sets in maps, which later slice parsing looks up. Slices and SEI messages
 * therefore yield nothing until all three maps have an entry. Consume has three outcomes: an
 * event, the need-more-data event when the unit is cut short, or null when there is nothing to
 * report. HEVCStream then finds the event's type by dynamic_cast and publishes it with its state.
 */
#include "spl/hevc/hevc_stream.h"

#include "spl/core/nal_stream.h"

namespace SPL_HEVC {

using SPL::BaseEvent;
using SPL::BaseEventParser;

namespace {

// The IdOf overloads give ParseParameterSet one name for the map key of each kind of set; the
// casts keep the low 16 bits.
uint16_t IdOf(const THEVCHdrVPS& vps) { return vps.vps_video_parameter_set_id; }
uint16_t IdOf(const THEVCHdrSPS& sps) { return static_cast<uint16_t>(sps.sps_seq_parameter_set_id); }
uint16_t IdOf(const THEVCHdrPPS& pps) { return static_cast<uint16_t>(pps.pps_pic_parameter_set_id); }

}  // namespace

// Tests only that each kind has been seen. Whether the sets a slice refers to are present is
// checked in ParseSliceBits.
bool HEVCParserConsumer::HaveParameterSets() const {
  return !video_parameter_sets_.empty() && !sequence_parameter_sets_.empty() && !picture_parameter_sets_.empty();
}

// Every set is parsed into a new record, so that elements it lacks do not come from another set.
template <class Header, class Map>
BaseEvent* HEVCParserConsumer::ParseParameterSet(Map& map, BaseEventParser<Header>& event, const uint8_t* data,
                                                 uint32_t size, int64_t position, bool* incomplete) {
  // The map is touched only after a successful parse, so a damaged or cut-off repeat leaves the
  // stored set in use.
  Header header;
  if (!header.Parse(data, size)) {
    if (incomplete) *incomplete = header.IsIncomplete();
    return nullptr;
  }
  // The event points at the map entry, not at the local header, which ends with this call. Entries
  // of a std::map keep their address when others are added, but a later set with the same key
  // overwrites this one in place.
  Header& stored = map[IdOf(header)] = std::move(header);
  return event.Publish(&stored, position, data, size);
}

BaseEvent* HEVCParserConsumer::Consume(int64_t position, const uint8_t* sync, uint32_t available) {
  // The NAL unit header decides which syntax follows; a start code cut before its end waits for it.
  THEVCHdrNU header;
  if (!header.Parse(sync, available)) return header.IsIncomplete() ? &need_more_data_ : nullptr;

  bool incomplete = false;
  BaseEvent* event = nullptr;
  switch (header.nal_unit_type) {
    case kNalVps:
      event = ParseParameterSet(video_parameter_sets_, vps_event_, sync, available, position, &incomplete);
      break;
    case kNalSps:
      event = ParseParameterSet(sequence_parameter_sets_, sps_event_, sync, available, position, &incomplete);
      break;
    case kNalPps:
      event = ParseParameterSet(picture_parameter_sets_, pps_event_, sync, available, position, &incomplete);
      break;
    case kNalAud:
      if (access_unit_delimiter_.Parse(sync, available)) {
        event = access_unit_delimiter_event_.Publish(&access_unit_delimiter_, position, sync, available);
      }
      incomplete = access_unit_delimiter_.IsIncomplete();
      break;
    case kNalEndOfSequence:
      // H.265 8.3.1: the picture after it is the first of a coded video sequence, so its order count restarts.
      end_of_sequence_ = header;
      // header is a local variable, so the event is given the member copy.
      event = end_of_sequence_event_.Publish(&end_of_sequence_, position, sync, available);
      break;
    case kNalPrefixSei:
    case kNalSuffixSei:
      // Returns null rather than asking for more data, since more bytes of this unit would not
      // supply the absent sets.
      if (!HaveParameterSets()) return nullptr;
      if (sei_.Parse(sync, available)) {
        event = sei_event_.Publish(&sei_, position, sync, available);
      }
      incomplete = sei_.IsIncomplete();
      break;
    default:
      if (header.nal_unit_type > kNalRsvIrapVcl22 || !HaveParameterSets()) return nullptr;
      // One slice_ record serves the whole stream on purpose: a dependent segment leaves out
      // slice_type and the order count, and keeps those of the segment before it.
      if (slice_.ParseSlice(sync, available, sequence_parameter_sets_, picture_parameter_sets_)) {
        event = slice_event_.Publish(&slice_, position, sync, available);
      }
      incomplete = slice_.IsIncomplete();
      break;
  }
  if (event) return event;
  return incomplete ? &need_more_data_ : nullptr;
}

// The six bytes before p, four of start code and two of header, must be readable, because parsing
// restarts from there. The type is not looked at first: each parser is tried in turn and the first
// that accepts the unit wins. A unit that is cut short gives null here, not the need-more-data
// event.
BaseEvent* HEVCParserConsumer::ParseNAL(int64_t position, const uint8_t* p, uint32_t size) {
  const uint8_t* data = p - 6;
  const uint32_t whole = size + 6;
  if (HaveParameterSets() && slice_.ParseSlice(data, whole, sequence_parameter_sets_, picture_parameter_sets_)) {
    return slice_event_.Publish(&slice_, position, data, whole);
  }
  if (BaseEvent* event = ParseParameterSet(video_parameter_sets_, vps_event_, data, whole, position, nullptr))
    return event;
  if (BaseEvent* event = ParseParameterSet(sequence_parameter_sets_, sps_event_, data, whole, position, nullptr))
    return event;
  return ParseParameterSet(picture_parameter_sets_, pps_event_, data, whole, position, nullptr);
}

// The event classes are told apart by their header type, so a new kind of event needs a line here
// as well as a handler. A null or unlisted event gives false and nothing is published.
bool HEVCStream::OnEvent(BaseEvent* event, SPL::SkipRequest* request) {
  if (auto* sps = dynamic_cast<BaseEventParser<THEVCHdrSPS>*>(event)) return OnTHEVCHdrSPS(sps, request);
  if (auto* pps = dynamic_cast<BaseEventParser<THEVCHdrPPS>*>(event)) return OnTHEVCHdrPPS(pps, request);
  if (auto* sei = dynamic_cast<BaseEventParser<THEVCHdrSEI>*>(event)) return OnTHEVCHdrSEI(sei, request);
  if (auto* slice = dynamic_cast<BaseEventParser<THEVCHdrSlice>*>(event)) return OnTHEVCHdrSlice(slice, request);
  if (auto* aud = dynamic_cast<BaseEventParser<THEVCHdrAUD>*>(event)) return OnTHEVCHdrAUD(aud, request);
  if (auto* vps = dynamic_cast<BaseEventParser<THEVCHdrVPS>*>(event)) return OnTHEVCHdrVPS(vps, request);
  // The plain THEVCHdrNU event stands for end of sequence alone; publishing another unit type
  // through it would be reported as HEVC_EOS.
  if (auto* end = dynamic_cast<BaseEventParser<THEVCHdrNU>*>(event)) return OnEndOfSequence(end, request);
  return false;
}

// The handlers are virtual and do the publishing themselves, so an override that still wants the
// state sent out has to call the base version.
bool HEVCStream::OnTHEVCHdrVPS(BaseEventParser<THEVCHdrVPS>* event, SPL::SkipRequest* request) {
  return SPL::PublishAndSkipStartCode<_tagEventHEVCStreamState>(*this, HEVC_VPS, event, request);
}
bool HEVCStream::OnTHEVCHdrSPS(BaseEventParser<THEVCHdrSPS>* event, SPL::SkipRequest* request) {
  return SPL::PublishAndSkipStartCode<_tagEventHEVCStreamState>(*this, HEVC_SPS, event, request);
}
bool HEVCStream::OnTHEVCHdrPPS(BaseEventParser<THEVCHdrPPS>* event, SPL::SkipRequest* request) {
  return SPL::PublishAndSkipStartCode<_tagEventHEVCStreamState>(*this, HEVC_PPS, event, request);
}
bool HEVCStream::OnTHEVCHdrSEI(BaseEventParser<THEVCHdrSEI>* event, SPL::SkipRequest* request) {
  return SPL::PublishAndSkipStartCode<_tagEventHEVCStreamState>(*this, HEVC_SEI, event, request);
}
bool HEVCStream::OnTHEVCHdrSlice(BaseEventParser<THEVCHdrSlice>* event, SPL::SkipRequest* request) {
  return SPL::PublishAndSkipStartCode<_tagEventHEVCStreamState>(*this, HEVC_SLICE, event, request);
}
bool HEVCStream::OnTHEVCHdrAUD(BaseEventParser<THEVCHdrAUD>* event, SPL::SkipRequest* request) {
  return SPL::PublishAndSkipStartCode<_tagEventHEVCStreamState>(*this, HEVC_AUD, event, request);
}

bool HEVCStream::OnEndOfSequence(BaseEventParser<THEVCHdrNU>* event, SPL::SkipRequest* request) {
  return SPL::PublishAndSkipStartCode<_tagEventHEVCStreamState>(*this, HEVC_EOS, event, request);
}

}  // namespace SPL_HEVC
