// JPEG 2000 codestreams (ISO/IEC 15444-1 A.5.1): each picture opens with SOC and the SIZ marker segment, which
// gives its size and components. The pipeline and detector find and read that segment only.
#pragma once

#include <array>
#include <cstdint>

#include "spl/core/frame_pipeline.h"
#include "spl/core/header.h"
#include "spl/core/parser_processor.h"
#include "spl/core/stream_detector.h"

namespace SPL_J2K {

// SOC followed by SIZ: FF 4F FF 51.
inline bool IsCodestreamStart(const uint8_t* p) { return p[0] == 0xFF && p[1] == 0x4F && p[2] == 0xFF && p[3] == 0x51; }

class J2kHdrSIZ : public SPL::BaseHeaderSimple {
 public:
  struct Component {
    uint8_t Ssiz = 0;
    uint8_t XRsiz = 0;
    uint8_t YRsiz = 0;
  };

  // A segment whose component list runs past the data waits for the rest.
  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size);

  uint16_t Lsiz = 0;
  uint16_t Rsiz = 0;
  uint32_t Xsiz = 0, Ysiz = 0, XOsiz = 0, YOsiz = 0, XTsiz = 0, YTsiz = 0, XTOsiz = 0, YTOsiz = 0;
  uint16_t Csiz = 0;
  uint8_t Ssiz = 0;
  uint8_t XRsiz = 0;
  uint8_t YRsiz = 0;
  std::array<Component, 4> components{};  // the first four
  uint8_t unsubsampled = 0;               // every component at full resolution
};

enum E_J2kStreamState : int32_t { J2kStateSIZ = 0 };

struct J2kTraits {
  using Header = J2kHdrSIZ;
  struct Context {
    void Flush() {}
  };
  static constexpr uint32_t kSyncSize = 4;
  static const uint8_t* FindSync(const uint8_t* from, const uint8_t* end) {
    return SPL::FindSyncWord<0xFF, 4, IsCodestreamStart>(from, end);
  }
  static bool Consume(Header& header, Context&, int64_t, const uint8_t* data, uint32_t size) {
    return header.Parse(data, size);
  }
  // The scan goes on inside the codestream: its end is the next codestream's start.
  static uint32_t FrameSize(const Header&) { return 1; }
};

class J2kParser : public SPL::FrameParser<J2kTraits> {};
class J2kParserConsumer : public SPL::FrameParserConsumer<J2kTraits> {};
class J2kStream : public SPL::FrameStream<J2kTraits, E_J2kStreamState, J2kStateSIZ> {};
using J2kProcessor = SPL::ParserProcessor<J2kParser, J2kParserConsumer, J2kStream>;

// Decides whether an input is a run of codestreams: with `strict`, two whose SIZ segments are equally long.
class J2kStreamDescriptor : public SPL::BaseStreamDetector {
 public:
  // Markers before the first that could still begin a detection are not scanned again by later calls.
  bool Detect(const uint8_t* data, uint32_t size, bool strict);
  // Forgets which markers failed for good; for data that no longer begins where the last call's did.
  void Rewind() { resume_ = 0; }

  J2kHdrSIZ siz;

 private:
  uint32_t resume_ = 0;
};

}  // namespace SPL_J2K
