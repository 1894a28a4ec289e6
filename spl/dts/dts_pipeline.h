// The DTS pipelines: core frames alone, and DTS-HD frames (an optional core followed by extension substreams).
#pragma once

#include <cstdint>

#include "spl/core/frame_chain.h"
#include "spl/core/frame_pipeline.h"
#include "spl/core/parser_processor.h"
#include "spl/dts/dts_header.h"
#include "spl/dts/dtshd_frame.h"

namespace SPL_DTS {

enum E_DTSStreamState : int32_t { DTSStateHeader = 0 };
enum E_DTSHDStreamState : int32_t { DTSHDStateFrame = 0 };

struct DTSFrameTraits {
  using Header = DTSHdr;
  struct Context {
    void Flush() {}
  };
  static constexpr uint32_t kSyncSize = 4;
  static constexpr bool kTagsBetweenFrames = true;
  static constexpr SPL::ChainPolicy kPolicy = {.restartOnChange = false, .detectNearEnd = true, .detectAtEnd = false};

  static const uint8_t* FindSync(const uint8_t* from, const uint8_t* end) {
    return SPL::FindSyncAny<4, IsCoreSync>(from, end);
  }
  static bool Parse(Header& header, const uint8_t* data, uint32_t size, bool /*chained*/) {
    return header.Parse(data, size);
  }
  static bool Consume(Header& header, Context&, int64_t, const uint8_t* data, uint32_t size) {
    return header.Parse(data, size);
  }
  static uint32_t FrameSize(const Header& header) { return header.GetFrameSize(); }
  static bool Differs(const Header& reference, const Header& next) { return reference != next; }
  // The first frames of a stream may be of another size; rate and channels stay.
  static bool SameStream(const Header& run, const Header& other) {
    return other.IsValid() && run.sampleRate == other.sampleRate && run.AMODE == other.AMODE && run.LFF == other.LFF;
  }
};

struct DTSHDFrameTraits {
  using Header = DTSHDFrame;
  struct Context {
    DTSHDFrame::StaticFields known;
    bool endOfInput = false;
    void Flush() { endOfInput = true; }
  };
  static constexpr uint32_t kSyncSize = 4;
  static constexpr bool kTagsBetweenFrames = true;

  static const uint8_t* FindSync(const uint8_t* from, const uint8_t* end) {
    return SPL::FindSyncAny<4, IsDtsHdSync>(from, end);
  }
  static bool Consume(Header& frame, Context& context, int64_t, const uint8_t* data, uint32_t size) {
    return frame.Parse(data, size, &context.known, context.endOfInput);
  }
  static uint32_t FrameSize(const Header& frame) { return frame.GetFrameSize(); }
};

class DTSParser : public SPL::FrameParser<DTSFrameTraits> {};
class DTSParserConsumer : public SPL::FrameParserConsumer<DTSFrameTraits> {};
class DTSStream : public SPL::FrameStream<DTSFrameTraits, E_DTSStreamState, DTSStateHeader> {};
using DTSProcessor = SPL::ParserProcessor<DTSParser, DTSParserConsumer, DTSStream>;

class DTSHDParser : public SPL::FrameParser<DTSHDFrameTraits> {};
// Its frames end where the next frame's first unit begins; at the end of the input (Flush) they end with the data.
class DTSHDParserConsumer : public SPL::FrameParserConsumer<DTSHDFrameTraits> {};
class DTSHDStream : public SPL::FrameStream<DTSHDFrameTraits, E_DTSHDStreamState, DTSHDStateFrame> {};
using DTSHDProcessor = SPL::ParserProcessor<DTSHDParser, DTSHDParserConsumer, DTSHDStream>;

}  // namespace SPL_DTS
