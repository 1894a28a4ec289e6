// The MPEG audio pipeline: frame sync scanner, header consumer and the stream that steps from frame to frame.
#pragma once

#include <cstdint>

#include "spl/aes/aes_header.h"
#include "spl/core/frame_chain.h"
#include "spl/core/frame_pipeline.h"
#include "spl/core/parser_processor.h"

namespace SPL_AES {

enum E_AESStreamState : int32_t { AESStateHeader = 0 };

struct AESFrameTraits {
  using Header = AESHdr;
  struct Context {
    void Flush() {}
  };
  static constexpr uint32_t kSyncSize = 2;
  static constexpr bool kTagsBetweenFrames = true;
  static constexpr SPL::ChainPolicy kPolicy = {.restartOnChange = true, .detectNearEnd = false, .detectAtEnd = true};

  static const uint8_t* FindSync(const uint8_t* from, const uint8_t* end) {
    return SPL::FindSyncWord<0xFF, 2, IsFrameSync>(from, end);
  }
  static bool Parse(Header& header, const uint8_t* data, uint32_t size, bool /*chained*/) {
    return header.Parse(data, size);
  }
  static bool Consume(Header& header, Context&, int64_t, const uint8_t* data, uint32_t size) {
    return header.Parse(data, size);
  }
  static uint32_t FrameSize(const Header& header) { return header.frameSize; }
  static bool Differs(const Header& reference, const Header& next) { return reference != next; }
  // The bit rate may change from frame to frame; the version, layer, rate and channel count stay.
  static bool SameStream(const Header& run, const Header& other) {
    return other.IsValid() && run.version == other.version && run.layer == other.layer &&
           run.sampleRate == other.sampleRate && (run.mode == 3) == (other.mode == 3);
  }
};

class AESParser : public SPL::FrameParser<AESFrameTraits> {};
class AESParserConsumer : public SPL::FrameParserConsumer<AESFrameTraits> {};
class AESStream : public SPL::FrameStream<AESFrameTraits, E_AESStreamState, AESStateHeader> {};
using AESProcessor = SPL::ParserProcessor<AESParser, AESParserConsumer, AESStream>;

}  // namespace SPL_AES
