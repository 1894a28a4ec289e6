/*
 * Parses the NAL unit at a start code into a header event and publishes that event with a stream
 * state. Consume() switches on the unit type, stores valid parameter sets both as the current one
 * and in a map by id, and lets slices find their sets through those maps. ParseNAL() does the same
 * job for a bare slice, SPS or PPS, but works with the current pair alone. Parameter sets must
 * therefore arrive before the slices that use them. H264Stream::OnEvent() then recovers the header
 * type of the event and calls the matching handler.
 */
#include "spl/h264/h264_stream.h"

#include "spl/core/nal_stream.h"
#include "spl/h264/h264_nal.h"

namespace SPL_H264 {

using SPL::BaseEvent;
using SPL::BaseEventParser;
using SPL::ParseResult;

// Maps a parse outcome to one of three answers: the published event, the request for more data
// when the header is incomplete, or null when it is invalid. `header` is the object just parsed
// and `payload` the one the event carries; they differ where parsing used a local, which ends with
// the call.
template <class Header>
BaseEvent* H264ParserConsumer::Answer(bool parsed, const Header& header, BaseEventParser<Header>& event,
                                      Header* payload, int64_t position, const uint8_t* sync, uint32_t available) {
  if (parsed) return event.Publish(payload, position, sync, available);
  return header.IsIncomplete() ? &need_more_data_ : nullptr;
}

BaseEvent* H264ParserConsumer::Consume(int64_t position, const uint8_t* sync, uint32_t available) {
  // A start code whose NAL unit header lies beyond the buffer waits for it.
  NalStart start;
  const ParseResult nal = MatchStartCode(sync, available, start);
  if (nal == ParseResult::kIncomplete) return &need_more_data_;
  if (nal == ParseResult::kInvalid) return nullptr;
  // Either kind of sequence set opens the gate. It is a coarse test: whether the set a slice names
  // is really stored is decided by id inside slice_.Parse().
  const bool have_sps = current_sps_.IsValid() || current_subset_sps_.IsValid();

  switch (start.nal_unit_type) {
    case kNalSlice:
    case kNalIdrSlice:
    case kNalSliceExtension: {
      if (!have_sps || !current_pps_.IsValid()) return nullptr;
      const bool parsed = slice_.Parse(sync, available, sequence_parameter_sets_, picture_parameter_sets_,
                                       &subset_sequence_parameter_sets_);
      return Answer(parsed, slice_, slice_event_, &slice_, position, sync, available);
    }
    case kNalSei: {
      if (!have_sps) return nullptr;
      const bool parsed = sei_.Parse(sync, available, &current_sps_);
      return Answer(parsed, sei_, sei_event_, &sei_, position, sync, available);
    }
    case kNalAud:
    case kNalDelimiterMvc: {
      const bool parsed = access_unit_delimiter_.Parse(sync, available);
      return Answer(parsed, access_unit_delimiter_, access_unit_delimiter_event_, &access_unit_delimiter_, position,
                    sync, available);
    }
    case kNalSps: {
      // Parsed into a local so that a cut or broken unit leaves the current set and the map
      // untouched. When more bytes arrive the unit is parsed afresh. A valid set replaces an
      // earlier one with the same id.
      H264HdrSeqParSet sps;
      if (sps.Parse(sync, available)) {
        current_sps_ = sps;
        sequence_parameter_sets_[static_cast<uint16_t>(sps.seq_parameter_set_id)] = sps;
      }
      return Answer(sps.IsValid(), sps, sps_event_, &current_sps_, position, sync, available);
    }
    case kNalSubsetSps: {
      H264HdrSubSetSeqParSet sps;
      if (sps.Parse(sync, available)) {
        current_subset_sps_ = sps;
        // Subset sets have their own map, so a subset set with id 0 does not overwrite the
        // sequence set with id 0. Both maps share one type, which lets the slice parser use
        // either.
        subset_sequence_parameter_sets_[static_cast<uint16_t>(sps.seq_parameter_set_id)] = sps;
      }
      return Answer(sps.IsValid(), sps, subset_sps_event_, &current_subset_sps_, position, sync, available);
    }
    case kNalPps: {
      H264HdrPictParSet pps;
      if (pps.Parse(sync, available)) {
        current_pps_ = pps;
        picture_parameter_sets_[static_cast<uint16_t>(pps.pic_parameter_set_id)] = pps;
      }
      return Answer(pps.IsValid(), pps, pps_event_, &current_pps_, position, sync, available);
    }
    case kNalFiller: {
      const bool parsed = filler_.Parse(sync, available);
      return Answer(parsed, filler_, filler_event_, &filler_, position, sync, available);
    }
    case kNalPrefix: {
      H264HdrPrefix prefix;
      // As with the parameter sets, prefix_ changes only after a valid parse.
      if (prefix.Parse(sync, available)) prefix_ = prefix;
      return Answer(prefix.IsValid(), prefix, prefix_event_, &prefix_, position, sync, available);
    }
    default: return nullptr;
  }
}

BaseEvent* H264ParserConsumer::ParseNAL(int64_t position, const uint8_t* nal, uint32_t size) {
  // The slice is tried first; for other unit types ParseNalUnit() returns false without changing
  // slice_. The slice must name exactly the current pair: if the current PPS refers to SPS 0 and
  // an SPS with id 1 arrives, slices give no event until a fitting set follows.
  if (current_sps_.IsValid() && current_pps_.IsValid() && slice_.ParseNalUnit(nal, size, current_sps_, current_pps_)) {
    return slice_event_.Publish(&slice_, position, nal, size);
  }
  H264HdrSeqParSet sps;
  if (sps.ParseNalUnit(nal, size)) {
    current_sps_ = sps;
    return sps_event_.Publish(&current_sps_, position, nal, size);
  }
  H264HdrPictParSet pps;
  if (pps.ParseNalUnit(nal, size)) {
    current_pps_ = pps;
    return pps_event_.Publish(&current_pps_, position, nal, size);
  }
  return nullptr;
}

bool H264Stream::OnEvent(BaseEvent* event, SPL::SkipRequest* request) {
  // BaseEventParser instances for different headers are distinct types, so the cast identifies the
  // header carried. A null event, or one that matches none of the casts, falls through to false.
  if (auto* sps = dynamic_cast<BaseEventParser<H264HdrSeqParSet>*>(event)) return OnH264HdrSeqParSet(sps, request);
  if (auto* subset = dynamic_cast<BaseEventParser<H264HdrSubSetSeqParSet>*>(event))
    return OnH264HdrSubSetSeqParSet(subset, request);
  if (auto* pps = dynamic_cast<BaseEventParser<H264HdrPictParSet>*>(event)) return OnH264HdrPictParSet(pps, request);
  if (auto* sei = dynamic_cast<BaseEventParser<H264HdrSEI>*>(event)) return OnH264HdrSEI(sei, request);
  if (auto* slice = dynamic_cast<BaseEventParser<H264HdrSlice>*>(event)) return OnH264HdrSlice(slice, request);
  if (auto* aud = dynamic_cast<BaseEventParser<H264HdrAccessUD>*>(event)) return OnH264HdrAccessUD(aud, request);
  if (auto* filler = dynamic_cast<BaseEventParser<H264HdrFiller>*>(event)) return OnH264HdrFiller(filler, request);
  if (auto* prefix = dynamic_cast<BaseEventParser<H264HdrPrefix>*>(event)) return OnH264HdrPrefix(prefix, request);
  return false;
}

bool H264Stream::OnH264HdrSubSetSeqParSet(BaseEventParser<H264HdrSubSetSeqParSet>* event, SPL::SkipRequest* request) {
  // Subset and plain sequence sets publish the same state, H264_SPS; a receiver that must tell
  // them apart has to look at the event's type.
  return SPL::PublishAndSkipStartCode<E_H264StreamState>(*this, H264_SPS, event, request);
}
bool H264Stream::OnH264HdrSeqParSet(BaseEventParser<H264HdrSeqParSet>* event, SPL::SkipRequest* request) {
  return SPL::PublishAndSkipStartCode<E_H264StreamState>(*this, H264_SPS, event, request);
}
// OnEvent() returns a handler's answer unchanged and does nothing more with the request, so an
// override of one of these virtual handlers takes over both the publishing and the skip.
bool H264Stream::OnH264HdrPictParSet(BaseEventParser<H264HdrPictParSet>* event, SPL::SkipRequest* request) {
  return SPL::PublishAndSkipStartCode<E_H264StreamState>(*this, H264_PPS, event, request);
}
bool H264Stream::OnH264HdrSEI(BaseEventParser<H264HdrSEI>* event, SPL::SkipRequest* request) {
  return SPL::PublishAndSkipStartCode<E_H264StreamState>(*this, H264_SEI, event, request);
}
bool H264Stream::OnH264HdrSlice(BaseEventParser<H264HdrSlice>* event, SPL::SkipRequest* request) {
  return SPL::PublishAndSkipStartCode<E_H264StreamState>(*this, H264_SLICE, event, request);
}
bool H264Stream::OnH264HdrAccessUD(BaseEventParser<H264HdrAccessUD>* event, SPL::SkipRequest* request) {
  return SPL::PublishAndSkipStartCode<E_H264StreamState>(*this, H264_AUD, event, request);
}
bool H264Stream::OnH264HdrFiller(BaseEventParser<H264HdrFiller>* event, SPL::SkipRequest* request) {
  return SPL::PublishAndSkipStartCode<E_H264StreamState>(*this, H264_FILLER, event, request);
}
bool H264Stream::OnH264HdrPrefix(BaseEventParser<H264HdrPrefix>* event, SPL::SkipRequest* request) {
  return SPL::PublishAndSkipStartCode<E_H264StreamState>(*this, H264_PREFIX, event, request);
}

}  // namespace SPL_H264
