// The H.264 pipeline stages behind the start-code scanner: the parser consumer that parses the NAL unit at each
// start code, and the stream that publishes the header events.
#pragma once

#include <cstdint>

#include "spl/core/events.h"
#include "spl/core/parser_processor.h"
#include "spl/core/parser_stages.h"
#include "spl/core/stream_state.h"
#include "spl/h264/h264_parameter_sets.h"
#include "spl/h264/h264_parser.h"
#include "spl/h264/h264_sei.h"
#include "spl/h264/h264_slice.h"

namespace SPL_H264 {

// The state published with each event.
enum E_H264StreamState : int32_t {
  H264_SPS = 0,  // sequence or subset sequence parameter set
  H264_PPS = 1,
  H264_SEI = 2,
  H264_SLICE = 3,
  H264_AUD = 4,
  H264_FILLER = 5,
  H264_PREFIX = 6,
};

class H264ParserConsumer : public SPL::BaseParserConsumer {
 public:
  // sync points at a start code; available runs to the end of the buffer. Slices and SEI before a sequence
  // parameter set, and slices before a picture parameter set, give no event.
  SPL::BaseEvent* Consume(int64_t position, const uint8_t* sync, uint32_t available) override;
  // One NAL unit without start code (nal points at its header byte): the slice, SPS or PPS event, or null.
  // The maps are not touched.
  virtual SPL::BaseEvent* ParseNAL(int64_t position, const uint8_t* nal, uint32_t size);

  const H264SeqParSetMap& GetSeqParSets() const { return sequence_parameter_sets_; }
  const H264SeqParSetMap& GetSubSetSeqParSets() const { return subset_sequence_parameter_sets_; }
  const H264PictParSetMap& GetPictParSets() const { return picture_parameter_sets_; }
  const H264HdrSeqParSet& GetCurrentSPS() const { return current_sps_; }
  const H264HdrSubSetSeqParSet& GetCurrentSubSetSPS() const { return current_subset_sps_; }
  const H264HdrPictParSet& GetCurrentPPS() const { return current_pps_; }

 private:
  template <class Header>
  SPL::BaseEvent* Answer(bool parsed, const Header& header, SPL::BaseEventParser<Header>& event, Header* payload,
                         int64_t position, const uint8_t* sync, uint32_t available);

  // Slices of nal_unit_type 1 and 5 refer to the sequence parameter sets, type 20 to the subset ones.
  H264SeqParSetMap sequence_parameter_sets_;
  H264SeqParSetMap subset_sequence_parameter_sets_;
  H264PictParSetMap picture_parameter_sets_;
  H264HdrSeqParSet current_sps_;
  H264HdrPictParSet current_pps_;
  H264HdrSEI sei_;
  H264HdrSlice slice_;
  H264HdrAccessUD access_unit_delimiter_;
  H264HdrFiller filler_;
  H264HdrPrefix prefix_;
  H264HdrSubSetSeqParSet current_subset_sps_;
  SPL::BaseEventParser<H264HdrSeqParSet> sps_event_;
  SPL::BaseEventParser<H264HdrPictParSet> pps_event_;
  SPL::BaseEventParser<H264HdrSEI> sei_event_;
  SPL::BaseEventParser<H264HdrSlice> slice_event_;
  SPL::BaseEventParser<H264HdrAccessUD> access_unit_delimiter_event_;
  SPL::BaseEventParser<H264HdrFiller> filler_event_;
  SPL::BaseEventParser<H264HdrPrefix> prefix_event_;
  SPL::BaseEventParser<H264HdrSubSetSeqParSet> subset_sps_event_;
};

class H264Stream : public SPL::BaseStream, public SPL::BaseEventConsumer, public SPL::StreamState<E_H264StreamState> {
 public:
  // Publishes the event and asks the processor to skip only the start code, so that the NAL unit's own bytes
  // are scanned for the next one.
  bool OnEvent(SPL::BaseEvent* event, SPL::SkipRequest* request) override;
  bool OnPayload(int64_t, const uint8_t*, uint32_t, SPL::SkipRequest*, bool) override { return true; }
  void Reset() override {}

  virtual bool OnH264HdrSubSetSeqParSet(SPL::BaseEventParser<H264HdrSubSetSeqParSet>* event, SPL::SkipRequest* request);
  virtual bool OnH264HdrSeqParSet(SPL::BaseEventParser<H264HdrSeqParSet>* event, SPL::SkipRequest* request);
  virtual bool OnH264HdrPictParSet(SPL::BaseEventParser<H264HdrPictParSet>* event, SPL::SkipRequest* request);
  virtual bool OnH264HdrSEI(SPL::BaseEventParser<H264HdrSEI>* event, SPL::SkipRequest* request);
  virtual bool OnH264HdrSlice(SPL::BaseEventParser<H264HdrSlice>* event, SPL::SkipRequest* request);
  virtual bool OnH264HdrAccessUD(SPL::BaseEventParser<H264HdrAccessUD>* event, SPL::SkipRequest* request);
  virtual bool OnH264HdrFiller(SPL::BaseEventParser<H264HdrFiller>* event, SPL::SkipRequest* request);
  virtual bool OnH264HdrPrefix(SPL::BaseEventParser<H264HdrPrefix>* event, SPL::SkipRequest* request);
};

using H264ParserProcessor = SPL::ParserProcessor<H264Parser, H264ParserConsumer, H264Stream>;

}  // namespace SPL_H264
