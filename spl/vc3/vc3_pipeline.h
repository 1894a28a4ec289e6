// VC-3 frames (SMPTE ST 2019-1): each opens with a 640-byte frame header whose compression identifier (CID)
// fixes the size of the whole frame. The pipeline reads the header and skips the frame; the detector wants two
// frames of one CID.
#pragma once

#include <cstdint>

#include "spl/core/frame_pipeline.h"
#include "spl/core/header.h"
#include "spl/core/parser_processor.h"
#include "spl/core/stream_detector.h"

namespace SPL_VC3 {

// The header prefix 00 00 02 80 01; its first four bytes are tested here, the fifth by the parse.
inline bool IsHeaderPrefix(const uint8_t* p) { return p[0] == 0 && p[1] == 0 && p[2] == 2 && p[3] == 0x80; }

class VC3Hdr : public SPL::BaseHeaderSimple {
 public:
  static constexpr uint32_t kHeaderBytes = 640;
  static constexpr uint32_t kSizeBias = 644;  // the stored size is the frame's less this

  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size);

  // Bytes of the whole frame; a CID without a known size keeps the size of the last known one.
  uint32_t FrameSize() const { return frameSizeLess644 + kSizeBias; }

  uint8_t byte5Low = 0;  // the 2-bit field in the low bits of byte 5
  uint8_t byte6Bit4 = 0;
  uint16_t bytes18 = 0, bytes1A = 0, bytes1D = 0;
  uint8_t bitDepthCode = 0;    // 1: 8 bits, 2: 10 bits
  uint8_t interlaced = 0;      // 0: progressive
  uint32_t compressionId = 0;  // CID
  uint8_t byte2CBit7 = 0;
  uint8_t byte30 = 0;
  // SMPTE 12M time code of bytes 0x31 to 0x38.
  uint8_t userBits[8] = {};
  uint8_t frameUnits = 0, frameTens = 0, colourFrame = 0, dropFrame = 0;
  uint8_t secondsUnits = 0, secondsTens = 0, polarity = 0;
  uint8_t minutesUnits = 0, minutesTens = 0;
  uint8_t hoursUnits = 0, hoursTens = 0;
  uint32_t frameSizeLess644 = 0;
};

enum E_VC3StreamState : int32_t { VC3StateHeader = 0 };

struct VC3Traits {
  using Header = VC3Hdr;
  struct Context {
    void Flush() {}
  };
  static constexpr uint32_t kSyncSize = 4;
  // The scan runs only between frames, which the stream skips whole.
  static const uint8_t* FindSync(const uint8_t* from, const uint8_t* end) {
    return SPL::FindSyncAny<4, IsHeaderPrefix>(from, end);
  }
  static bool Consume(Header& header, Context&, int64_t, const uint8_t* data, uint32_t size) {
    return header.Parse(data, size);
  }
  static uint32_t FrameSize(const Header& header) { return header.FrameSize(); }
};

class VC3Parser : public SPL::FrameParser<VC3Traits> {};
class VC3ParserConsumer : public SPL::FrameParserConsumer<VC3Traits> {};
class VC3Stream : public SPL::FrameStream<VC3Traits, E_VC3StreamState, VC3StateHeader> {};
using VC3Processor = SPL::ParserProcessor<VC3Parser, VC3ParserConsumer, VC3Stream>;

class VC3StreamDescriptor : public SPL::BaseStreamDetector {
 public:
  // With `strict`, a second frame of the same CID must follow the first.
  // The bytes scanned without finding a prefix are not scanned again by later calls.
  bool Detect(const uint8_t* data, uint32_t size, bool strict);
  // Forgets how far the scan went; for data that no longer begins where the last call's did.
  void Rewind() { resume_ = 0; }

  VC3Hdr header;

 private:
  uint32_t resume_ = 0;
};

}  // namespace SPL_VC3
