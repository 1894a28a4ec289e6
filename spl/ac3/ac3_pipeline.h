// The AC-3 and E-AC-3 pipeline: syncword scanner, syncframe header consumer and the stream that steps from
// syncframe to syncframe. Every syncframe, independent or dependent, is an event of its own.
#pragma once

#include <cstdint>

#include "spl/ac3/ac3_header.h"
#include "spl/core/frame_chain.h"
#include "spl/core/frame_pipeline.h"
#include "spl/core/parser_processor.h"

namespace SPL_AC3 {

enum E_AC3StreamState : int32_t { AC3StateHeader = 0 };

struct AC3FrameTraits {
  using Header = AC3Hdr;
  struct Context {
    void Flush() {}
  };
  static constexpr uint32_t kSyncSize = 4;
  static constexpr bool kTagsBetweenFrames = true;
  static constexpr SPL::ChainPolicy kPolicy = {.restartOnChange = false, .detectNearEnd = true, .detectAtEnd = false};

  static const uint8_t* FindSync(const uint8_t* from, const uint8_t* end) {
    return SPL::FindSyncAny<2, IsAc3Sync>(from, end);
  }
  static bool Parse(Header& header, const uint8_t* data, uint32_t size, bool /*chained*/) {
    return header.Parse(data, size);
  }
  static bool Consume(Header& header, Context&, int64_t, const uint8_t* data, uint32_t size) {
    return header.Parse(data, size);
  }
  static uint32_t FrameSize(const Header& header) { return header.frameSize; }
  static bool Differs(const Header& reference, const Header& next) { return !(reference == next); }
  // Substreams of one stream differ in their channels; rate, word order and the syntax (AC-3 or E-AC-3) stay.
  static bool SameStream(const Header& run, const Header& other) {
    return run == other && run.IsEAC3() == other.IsEAC3();
  }
};

class AC3Parser : public SPL::FrameParser<AC3FrameTraits> {};
class AC3ParserConsumer : public SPL::FrameParserConsumer<AC3FrameTraits> {};
class AC3Stream : public SPL::FrameStream<AC3FrameTraits, E_AC3StreamState, AC3StateHeader> {};
using AC3Processor = SPL::ParserProcessor<AC3Parser, AC3ParserConsumer, AC3Stream>;

}  // namespace SPL_AC3
