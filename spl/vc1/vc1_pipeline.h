// The VC-1 pipeline (the MPEG video start-code scanner, the consumer of sequence, entry-point and frame headers,
// and the stream) and its detector.
#pragma once

#include <cstdint>

#include "spl/core/parser_processor.h"
#include "spl/core/start_code_stages.h"
#include "spl/core/stream_detector.h"
#include "spl/vc1/vc1_headers.h"
#include "spl/ves/ves_pipeline.h"

namespace SPL_VC1 {

enum E_VC1StreamState : int32_t { VC1StateEntryPoint = 0, VC1StatePicture = 1, VC1StateSequence = 2 };

class VC1ParserConsumer : public SPL::BaseParserConsumer {
 public:
  SPL::BaseEvent* Consume(int64_t position, const uint8_t* sync, uint32_t available) override;

  // The sequence layer in force; replaced only by one that parses.
  const VC1HdrSequenceLayer& CurrentSequence() const { return sequence_; }

 private:
  VC1HdrSequenceLayer sequence_;
  VC1HdrEntryPoint entryPoint_;
  VC1HdrPictureLayer picture_;
  SPL::BaseEventParser<VC1HdrSequenceLayer> sequenceEvent_;
  SPL::BaseEventParser<VC1HdrEntryPoint> entryPointEvent_;
  SPL::BaseEventParser<VC1HdrPictureLayer> pictureEvent_;
};

class VC1Stream : public SPL::HeaderStream<E_VC1StreamState, 1, SPL::HeaderState<VC1HdrEntryPoint, VC1StateEntryPoint>,
                                           SPL::HeaderState<VC1HdrPictureLayer, VC1StatePicture>,
                                           SPL::HeaderState<VC1HdrSequenceLayer, VC1StateSequence>> {};

using VC1Processor = SPL::ParserProcessor<SPL_VES::VESParser, VC1ParserConsumer, VC1Stream>;

// Decides whether an input is VC-1: a sequence header, an entry point and a frame header.
class VC1StreamDescriptor : public SPL::BaseStreamDetector {
 public:
  // Start codes before the first that could still begin a detection are not scanned again by later calls.
  bool Detect(const uint8_t* data, uint32_t size);
  // Forgets which start codes failed for good; for data that no longer begins where the last call's did.
  void Rewind() { resume_ = 0; }

  VC1HdrSequenceLayer sequence;
  VC1HdrEntryPoint entryPoint;
  VC1HdrPictureLayer picture;

 private:
  uint32_t resume_ = 0;
};

}  // namespace SPL_VC1
