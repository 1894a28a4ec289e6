// The HEVC pipeline stages behind the start-code scanner: the parser consumer that parses the NAL unit at
// each start code and keeps the parameter sets, and the stream that publishes the header events.
#pragma once

#include <cstdint>

#include "spl/core/events.h"
#include "spl/core/parser_processor.h"
#include "spl/core/parser_stages.h"
#include "spl/core/stream_state.h"
#include "spl/h264/h264_parser.h"
#include "spl/hevc/hevc_parameter_sets.h"
#include "spl/hevc/hevc_slice.h"

namespace SPL_HEVC {

// The state published with each event.
enum _tagEventHEVCStreamState : int32_t {
  HEVC_VPS = 0,
  HEVC_SPS = 1,
  HEVC_PPS = 2,
  HEVC_SEI = 3,  // prefix or suffix
  HEVC_AUD = 4,
  HEVC_SLICE = 5,
  HEVC_EOS = 6,  // end of sequence: the next picture starts a coded video sequence
};

class HEVCParserConsumer : public SPL::BaseParserConsumer {
 public:
  // sync points at a start code; available runs to the end of the buffer. No slice or SEI event comes before
  // one parameter set of each kind. A parameter set event's payload is the set's map entry.
  SPL::BaseEvent* Consume(int64_t position, const uint8_t* sync, uint32_t available) override;
  // The NAL unit behind a four-byte start code whose two-byte header ends just before p.
  virtual SPL::BaseEvent* ParseNAL(int64_t position, const uint8_t* p, uint32_t size);

  const HEVCVidParSetMap& GetVidParSets() const { return video_parameter_sets_; }
  const HEVCSeqParSetMap& GetSeqParSets() const { return sequence_parameter_sets_; }
  const HEVCPictParSetMap& GetPictParSets() const { return picture_parameter_sets_; }

 private:
  bool HaveParameterSets() const;
  template <class Header, class Map>
  SPL::BaseEvent* ParseParameterSet(Map& map, SPL::BaseEventParser<Header>& event, const uint8_t* data, uint32_t size,
                                    int64_t position, bool* incomplete);

  THEVCHdrSEI sei_;
  THEVCHdrSlice slice_;
  THEVCHdrAUD access_unit_delimiter_;
  THEVCHdrNU end_of_sequence_;
  HEVCVidParSetMap video_parameter_sets_;
  HEVCSeqParSetMap sequence_parameter_sets_;
  HEVCPictParSetMap picture_parameter_sets_;
  SPL::BaseEventParser<THEVCHdrSPS> sps_event_;
  SPL::BaseEventParser<THEVCHdrPPS> pps_event_;
  SPL::BaseEventParser<THEVCHdrSEI> sei_event_;
  SPL::BaseEventParser<THEVCHdrSlice> slice_event_;
  SPL::BaseEventParser<THEVCHdrAUD> access_unit_delimiter_event_;
  SPL::BaseEventParser<THEVCHdrVPS> vps_event_;
  SPL::BaseEventParser<THEVCHdrNU> end_of_sequence_event_;
};

class HEVCStream : public SPL::BaseStream,
                   public SPL::BaseEventConsumer,
                   public SPL::StreamState<_tagEventHEVCStreamState> {
 public:
  // Publishes the event and asks the processor to skip only the start code.
  bool OnEvent(SPL::BaseEvent* event, SPL::SkipRequest* request) override;
  bool OnPayload(int64_t, const uint8_t*, uint32_t, SPL::SkipRequest*, bool) override { return false; }
  void Reset() override {}

  virtual bool OnTHEVCHdrVPS(SPL::BaseEventParser<THEVCHdrVPS>* event, SPL::SkipRequest* request);
  virtual bool OnTHEVCHdrSPS(SPL::BaseEventParser<THEVCHdrSPS>* event, SPL::SkipRequest* request);
  virtual bool OnTHEVCHdrPPS(SPL::BaseEventParser<THEVCHdrPPS>* event, SPL::SkipRequest* request);
  virtual bool OnTHEVCHdrSEI(SPL::BaseEventParser<THEVCHdrSEI>* event, SPL::SkipRequest* request);
  virtual bool OnTHEVCHdrSlice(SPL::BaseEventParser<THEVCHdrSlice>* event, SPL::SkipRequest* request);
  virtual bool OnTHEVCHdrAUD(SPL::BaseEventParser<THEVCHdrAUD>* event, SPL::SkipRequest* request);
  virtual bool OnEndOfSequence(SPL::BaseEventParser<THEVCHdrNU>* event, SPL::SkipRequest* request);
};

using HEVCParserProcessor = SPL::ParserProcessor<SPL_H264::H264Parser, HEVCParserConsumer, HEVCStream>;

}  // namespace SPL_HEVC
