// DV DIF frames (IEC 61834, SMPTE 314M and 370M): the format, audio and time code of each frame are read from
// fixed places of its first DIF sequence. The pipeline reports every frame; the detector looks at one.
#pragma once

#include <cstdint>

#include "spl/core/frame_pipeline.h"
#include "spl/core/header.h"
#include "spl/core/parser_processor.h"
#include "spl/core/stream_detector.h"

namespace SPL_DV {

// The ID of the header block of DIF sequence 0, channel 0; three bytes are tested.
inline bool IsFrameStart(const uint8_t* p) { return p[0] == 0x1F && p[1] == 0x07 && p[2] == 0x00; }

class DVInfo : public SPL::BaseHeaderSimple {
 public:
  // The smallest DIF frame (525/60 at 25 Mb/s): the bytes a parse waits for.
  static constexpr uint32_t kSmallestFrame = 120000;
  // The frame information is decoded from the first 488 bytes.
  static constexpr uint32_t kInfoBytes = 488;

  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size);

  // The frame and audio information of the frame at data; false when it is no DV frame this system reads.
  [[nodiscard]] bool DecodeFrameInformation(const uint8_t* data, uint32_t size);

  // Frame information.
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t aspectNumerator = 0;
  uint32_t aspectDenominator = 0;
  uint32_t frameRateCode = 0;  // two BCD digits: 0x25, 0x30, 0x50, 0x60 or the frame-rate pack's
  uint32_t frameRate = 0;      // its decimal value, x 1000 when the denominator is 1001
  uint32_t systemFrameRateCode = 0;
  uint32_t frameRateNumerator = 0;
  uint32_t frameRateDenominator = 0;
  uint32_t pulldownKind = 0;
  uint32_t pulldownPhase = 0;
  uint32_t frameRatePack = 0;
  uint32_t scanCode = 0;
  uint32_t frameSize = 0;
  uint32_t dvKind = 0;  // 1 IEC 61834, 2 SMPTE 314M 25 Mb/s, 3 SMPTE 314M 50 Mb/s, 4 SMPTE 370M 720, 5 1080
  // Audio information.
  uint32_t audioFormat = 0;  // 4 when audio was found
  uint32_t sampleRate = 0;
  uint32_t bitsPerSample = 0;
  uint32_t channels = 0;
  uint32_t blockAlign = 0;
  // Time code.
  uint32_t tcDropFrame = 0, hours = 0, minutes = 0, seconds = 0, frames = 0;
  uint32_t timeCodePresent = 0;
  uint32_t dropFrame = 0;
  uint32_t frameNumber = 0;
  uint32_t audioPresent = 0;

 private:
  void ReadFrameRatePack(const uint8_t* pack, bool fifty);
  void ReadAudio(const uint8_t* data, uint32_t size);
  void FindTimeCode(const uint8_t* data);
};

enum E_DVStreamState : int32_t { DVStateFrame = 0 };

struct DVTraits {
  using Header = DVInfo;
  struct Context {
    void Flush() {}
  };
  static constexpr uint32_t kSyncSize = 4;
  static bool Test(const uint8_t* p) { return IsFrameStart(p); }
  static const uint8_t* FindSync(const uint8_t* from, const uint8_t* end) {
    return SPL::FindSyncWord<0x1F, 3, Test>(from, end);
  }
  static bool Consume(Header& header, Context&, int64_t, const uint8_t* data, uint32_t size) {
    return header.Parse(data, size);
  }
  static uint32_t FrameSize(const Header&) { return 1; }
};

class DVParser : public SPL::FrameParser<DVTraits> {};
class DVParserConsumer : public SPL::FrameParserConsumer<DVTraits> {};
class DVStream : public SPL::FrameStream<DVTraits, E_DVStreamState, DVStateFrame> {};
using DVProcessor = SPL::ParserProcessor<DVParser, DVParserConsumer, DVStream>;

class DVStreamDescriptor : public SPL::BaseStreamDetector {
 public:
  // Whether the frame at data is DV; `strict` has no effect and nothing is scanned.
  bool Detect(const uint8_t* data, uint32_t size, bool strict);

  DVInfo info;
};

}  // namespace SPL_DV
