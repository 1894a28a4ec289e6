// The MPEG-4 Part 2 pipeline: start-code scanner, the consumer that parses the header at each start code, and
// the stream that publishes it.
#pragma once

#include <cstdint>

#include "spl/core/parser_processor.h"
#include "spl/core/start_code_stages.h"
#include "spl/core/stream_detector.h"
#include "spl/mpeg4/mpeg4_headers.h"

namespace SPL_MPEG4 {

enum E_MPEG4StreamState : int32_t {
  MPEG4StateUserData = 0,
  MPEG4StateGOV = 1,
  MPEG4StateVideoObject = 2,
  MPEG4StateVideoObjectLayer = 3,
  MPEG4StateVideoObjectPlane = 4,
  MPEG4StateVisualObject = 5,
  MPEG4StateVisualObjectSequence = 6,
};

class MPEG4Parser : public SPL::StartCodeParser {};

class MPEG4ParserConsumer : public SPL::BaseParserConsumer {
 public:
  SPL::BaseEvent* Consume(int64_t position, const uint8_t* sync, uint32_t available) override;

  // The layer in force, which planes are read with; replaced only by a layer that parses.
  const MPEG4HdrVidObjLayer& CurrentLayer() const { return layer_; }

 private:
  MPEG4HdrUD userData_;
  MPEG4HdrGOV gov_;
  MPEG4HdrVidObj videoObject_;
  MPEG4HdrVidObjLayer layer_;
  MPEG4HdrVidObjPlane plane_;
  MPEG4HdrVisObjStart visualObject_;
  MPEG4HdrVisObjSeqStart sequence_;
  SPL::BaseEventParser<MPEG4HdrUD> userDataEvent_;
  SPL::BaseEventParser<MPEG4HdrGOV> govEvent_;
  SPL::BaseEventParser<MPEG4HdrVidObj> videoObjectEvent_;
  SPL::BaseEventParser<MPEG4HdrVidObjLayer> layerEvent_;
  SPL::BaseEventParser<MPEG4HdrVidObjPlane> planeEvent_;
  SPL::BaseEventParser<MPEG4HdrVisObjStart> visualObjectEvent_;
  SPL::BaseEventParser<MPEG4HdrVisObjSeqStart> sequenceEvent_;
};

class MPEG4Stream : public SPL::HeaderStream<E_MPEG4StreamState, 1, SPL::HeaderState<MPEG4HdrUD, MPEG4StateUserData>,
                                             SPL::HeaderState<MPEG4HdrGOV, MPEG4StateGOV>,
                                             SPL::HeaderState<MPEG4HdrVidObj, MPEG4StateVideoObject>,
                                             SPL::HeaderState<MPEG4HdrVidObjLayer, MPEG4StateVideoObjectLayer>,
                                             SPL::HeaderState<MPEG4HdrVidObjPlane, MPEG4StateVideoObjectPlane>,
                                             SPL::HeaderState<MPEG4HdrVisObjStart, MPEG4StateVisualObject>,
                                             SPL::HeaderState<MPEG4HdrVisObjSeqStart, MPEG4StateVisualObjectSequence>> {
};

using MPEG4Processor = SPL::ParserProcessor<MPEG4Parser, MPEG4ParserConsumer, MPEG4Stream>;

// Decides whether an input is MPEG-4 Part 2 video: a video object layer followed by an intra plane.
class MPEG4StreamDescriptor : public SPL::BaseStreamDetector {
 public:
  // Start codes before the first that could still begin a detection are not scanned again by later calls.
  bool Detect(const uint8_t* data, uint32_t size);
  // Forgets which start codes failed for good; for data that no longer begins where the last call's did.
  void Rewind() { resume_ = 0; }

  MPEG4HdrVidObjLayer layer;
  MPEG4HdrVisObjSeqStart sequenceStart;

 private:
  uint32_t resume_ = 0;
};

}  // namespace SPL_MPEG4
