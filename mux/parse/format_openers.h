// Opening the parser of an elementary stream: one opener per format, tried in a fixed order. Each asks its
// format's stream descriptor whether the unparsed bytes hold the format; when they do it creates the parser
// processor and the event consumer, connects them, runs the first parse where the format needs one and fills the
// parser manager's init record from what detection and the first parse found. An opener answers true when the
// input is not its format or opening failed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "spl/core/stream_detector.h"

namespace qva {

class CParserManager;

enum class FormatId : uint8_t {
  kDv,
  kMpegVideo,
  kH264,
  kHevc,
  kVc1,
  kMpeg4,
  kJ2k,
  kVc3,
  kAc3,
  kAdts,  // also serves LOAS
  kMpegAudio,
  kDts,
  kDtsHd,
  kProgramStream,
  kCount,
};

// The stream descriptors of one input, made on first use: they live as long as its parser manager and keep what
// detection found.
struct StreamDescriptors {
  std::array<std::unique_ptr<SPL::BaseStreamDetector>, static_cast<size_t>(FormatId::kCount)> byFormat;
};

class FormatOpeners {
 public:
  // Tries the video openers (kindHint 0 or with kKindHintVideo) and then, when no video type was found, the audio
  // openers (kindHint 0 or with kKindHintAudio). True when none opened.
  static bool OpenElementary(CParserManager& manager, const uint8_t* data, uint32_t size, uint32_t kindHint);
  // Every audio descriptor forgets where its last search stopped: the data no longer begins where it did.
  static void RewindAudio(CParserManager& manager);

  using Opener = bool (*)(CParserManager&, const uint8_t*, uint32_t);
  // MPEG program streams: detected only as such, and the PES packets are the units.
  static bool OpenProgramStream(CParserManager& m, const uint8_t* data, uint32_t size);
  static bool OpenDv(CParserManager& m, const uint8_t* data, uint32_t size);
  static bool OpenJ2k(CParserManager& m, const uint8_t* data, uint32_t size);
  static bool OpenVc3(CParserManager& m, const uint8_t* data, uint32_t size);
  static bool OpenVes(CParserManager& m, const uint8_t* data, uint32_t size);
  static bool OpenVc1(CParserManager& m, const uint8_t* data, uint32_t size);
  static bool OpenH264(CParserManager& m, const uint8_t* data, uint32_t size);
  static bool OpenHevc(CParserManager& m, const uint8_t* data, uint32_t size);
  static bool OpenMpeg4(CParserManager& m, const uint8_t* data, uint32_t size);
  static bool OpenAes(CParserManager& m, const uint8_t* data, uint32_t size);
  static bool OpenAac(CParserManager& m, const uint8_t* data, uint32_t size);
  static bool OpenLoas(CParserManager& m, const uint8_t* data, uint32_t size);
  static bool OpenAc3(CParserManager& m, const uint8_t* data, uint32_t size);
  static bool OpenDts(CParserManager& m, const uint8_t* data, uint32_t size);
  static bool OpenDtsHd(CParserManager& m, const uint8_t* data, uint32_t size);

  // The one opener of the framed audio formats; `Row` names a format's types and its own steps.
  template <class Row>
  static bool OpenFramedAudio(CParserManager& m, const uint8_t* data, uint32_t size);
  // The descriptor of `id`, made on first use (null when memory runs out).
  template <class Descriptor>
  static Descriptor* Get(CParserManager& m, FormatId id);
  // Creates processor and consumer, subscribes the subscriber to the consumer and the consumer to the
  // processor's stream; true on failure.
  template <class Processor, class Consumer>
  static bool CreatePipeline(CParserManager& m);
  template <class Consumer>
  static Consumer* ConsumerOf(CParserManager& m);
  static bool Parse(CParserManager& m);
  static int64_t ScanPosition(CParserManager& m);
  static bool MoreData(const CParserManager& m);
};

}  // namespace qva
