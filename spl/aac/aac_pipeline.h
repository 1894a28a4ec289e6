// The two AAC pipelines: ADTS frames, and LOAS AudioSyncStream frames carrying LATM.
#pragma once

#include <cstdint>

#include "spl/aac/adts_header.h"
#include "spl/aac/loas_header.h"
#include "spl/core/frame_chain.h"
#include "spl/core/frame_pipeline.h"
#include "spl/core/parser_processor.h"

namespace SPL_AAC {

// Shared by the ADTS and LOAS streams.
enum E_AACStreamState : int32_t { AACStateAdtsHeader = 0, AACStateAudioSyncStream = 1 };

struct AdtsFrameTraits {
  using Header = AACHdr;
  // Where the last frame ended: a header there is taken without the length limit.
  struct Context {
    int64_t nextFrame = -1;
    void Flush() {}
  };
  static constexpr uint32_t kSyncSize = 4;
  static constexpr bool kTagsBetweenFrames = true;
  static constexpr SPL::ChainPolicy kPolicy = {.restartOnChange = false, .detectNearEnd = true, .detectAtEnd = true};

  static const uint8_t* FindSync(const uint8_t* from, const uint8_t* end) {
    return SPL::FindSyncWord<0xFF, 2, IsAdtsSync>(from, end);
  }
  static bool Parse(Header& header, const uint8_t* data, uint32_t size, bool chained) {
    return header.Parse(data, size, chained);
  }
  static bool Consume(Header& header, Context& context, int64_t position, const uint8_t* data, uint32_t size) {
    if (!header.Parse(data, size, position == context.nextFrame)) return false;
    context.nextFrame = position + header.aac_frame_length;
    return true;
  }
  static uint32_t FrameSize(const Header& header) { return header.aac_frame_length; }
  static bool Differs(const Header& reference, const Header& next) { return reference != next; }
  static bool SameStream(const Header& run, const Header& other) { return !Differs(run, other); }
};

struct LoasFrameTraits {
  // The consumer's header keeps the configuration that frames with useSameStreamMux refer to.
  using Header = LOASAudioSyncStreamHdr;
  struct Context {
    void Flush() {}
  };
  static constexpr uint32_t kSyncSize = 4;
  static constexpr bool kTagsBetweenFrames = true;
  static constexpr SPL::ChainPolicy kPolicy = AdtsFrameTraits::kPolicy;

  static const uint8_t* FindSync(const uint8_t* from, const uint8_t* end) {
    return SPL::FindSyncWord<0x56, 2, IsLoasSync>(from, end);
  }
  static bool Parse(Header& header, const uint8_t* data, uint32_t size, bool /*chained*/) {
    return header.Parse(data, size);
  }
  static bool Consume(Header& header, Context&, int64_t, const uint8_t* data, uint32_t size) {
    return header.Parse(data, size);
  }
  static uint32_t FrameSize(const Header& header) { return header.FrameSize(); }
  static bool Differs(const Header& reference, const Header& next) { return reference != next; }
  static bool SameStream(const Header& run, const Header& other) { return !Differs(run, other); }
};

class AACParser : public SPL::FrameParser<AdtsFrameTraits> {};
class AACParserConsumer : public SPL::FrameParserConsumer<AdtsFrameTraits> {};
class AACStream : public SPL::FrameStream<AdtsFrameTraits, E_AACStreamState, AACStateAdtsHeader> {};
using AACProcessor = SPL::ParserProcessor<AACParser, AACParserConsumer, AACStream>;

class LOASParser : public SPL::FrameParser<LoasFrameTraits> {};
class LOASParserConsumer : public SPL::FrameParserConsumer<LoasFrameTraits> {};
class LOASStream : public SPL::FrameStream<LoasFrameTraits, E_AACStreamState, AACStateAudioSyncStream> {};
using LOASProcessor = SPL::ParserProcessor<LOASParser, LOASParserConsumer, LOASStream>;

}  // namespace SPL_AAC
