// The MPEG-1/2 video pipeline: start-code scanner, the consumer that parses the header at each start code, the
// stream that publishes it, and the detector.
#pragma once

#include <cstdint>

#include "spl/core/parser_processor.h"
#include "spl/core/start_code_stages.h"
#include "spl/core/stream_detector.h"
#include "spl/ves/ves_headers.h"

namespace SPL_VES {

enum E_VESStreamState : int32_t {
  VESStateSequenceHeader = 0,
  VESStateSequenceExtension = 1,
  VESStateGop = 2,
  VESStatePictureHeader = 3,
  VESStatePictureCodingExtension = 4,
  VESStateSequenceDisplayExtension = 5,
  VESStateUserData = 6,
};

// Also the scanner of VC-1 streams.
class VESParser : public SPL::StartCodeParser {};

class VESParserConsumer : public SPL::BaseParserConsumer {
 public:
  SPL::BaseEvent* Consume(int64_t position, const uint8_t* sync, uint32_t available) override;

 private:
  VESSeqHdr sequence_;
  VESSeqExt extension_;
  VESGop gop_;
  VESPictureHdr picture_;
  VESPictureCodingExt coding_;
  VESHdrSeqDisplayExt display_;
  VESHdrUserData userData_;
  SPL::BaseEventParser<VESSeqHdr> sequenceEvent_;
  SPL::BaseEventParser<VESSeqExt> extensionEvent_;
  SPL::BaseEventParser<VESGop> gopEvent_;
  SPL::BaseEventParser<VESPictureHdr> pictureEvent_;
  SPL::BaseEventParser<VESPictureCodingExt> codingEvent_;
  SPL::BaseEventParser<VESHdrSeqDisplayExt> displayEvent_;
  SPL::BaseEventParser<VESHdrUserData> userDataEvent_;
};

class VESStream : public SPL::HeaderStream<E_VESStreamState, 1, SPL::HeaderState<VESSeqHdr, VESStateSequenceHeader>,
                                           SPL::HeaderState<VESSeqExt, VESStateSequenceExtension>,
                                           SPL::HeaderState<VESGop, VESStateGop>,
                                           SPL::HeaderState<VESPictureHdr, VESStatePictureHeader>,
                                           SPL::HeaderState<VESPictureCodingExt, VESStatePictureCodingExtension>,
                                           SPL::HeaderState<VESHdrSeqDisplayExt, VESStateSequenceDisplayExtension>,
                                           SPL::HeaderState<VESHdrUserData, VESStateUserData>> {};

using VESProcessor = SPL::ParserProcessor<VESParser, VESParserConsumer, VESStream>;

// Decides whether an input is MPEG-1/2 video: a sequence header, then (after the headers that may follow it)
// an I or P picture. MPEG-2 when the sequence extension follows the sequence header.
class VESStreamDetector : public SPL::BaseStreamDetector {
 public:
  // Start codes before the first that could still begin a detection are not scanned again by later calls.
  bool Detect(const uint8_t* data, uint32_t size, bool strict);
  // Forgets which start codes failed for good; for data that no longer begins where the last call's did.
  void Rewind() { resume_ = 0; }

  VESSeqHdr sequenceHeader;
  VESSeqExt sequenceExtension;
  VESPictureHdr pictureHeader;
  VESPictureCodingExt pictureCodingExtension;

 private:
  uint32_t resume_ = 0;
};

}  // namespace SPL_VES
