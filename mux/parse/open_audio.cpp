// The openers of the compressed audio formats.
#include <algorithm>
#include <cstdint>

#include "mux/consumers/audio_consumers.h"
#include "mux/parse/format_openers_impl.h"
#include "spl/aac/aac_detector.h"
#include "spl/ac3/ac3_detector.h"
#include "spl/aes/aes_detector.h"
#include "spl/dts/dts_detector.h"

namespace qva {
namespace {

constexpr uint32_t kMpeg1AudioType = 131;
constexpr uint32_t kMpeg2AudioType = 132;
constexpr uint32_t kLatmType = 142;
constexpr uint32_t kAdtsType = 143;
// AAC's nominal rate, for muxers that need one before the stream says.
constexpr uint32_t kAacNominalBitRate = 256'000;
constexpr uint32_t kLoasNominalFrameSize = 180;
constexpr uint32_t kAc3Type = 150;
constexpr uint32_t kEac3Type = 151;
constexpr uint32_t kDtsType = 172;
constexpr uint8_t kEac3Dependent = 1;  // strmtyp of a dependent substream

// DTS channels: the coded layout plus the low-frequency channel.
uint16_t DtsChannels(const SPL_DTS::DTSHdr& core) {
  return static_cast<uint16_t>(core.GetChannels() + (core.LFF == 1 || core.LFF == 2 ? 1 : 0));
}

// One row per framed audio format: its descriptor, pipeline and consumer, how it detects, and how the first
// frames describe the stream.
struct DetectsByDefault {
  template <class Descriptor>
  static bool Detect(Descriptor& d, const uint8_t* data, uint32_t size, bool moreData) {
    return d.Detect(data, size, moreData);
  }
};

struct AesRow {
  using Descriptor = SPL_AES::AESStreamDescriptor;
  using Processor = SPL_AES::AESProcessor;
  using Consumer = CEventConsumerAES;
  static constexpr FormatId kFormat = FormatId::kMpegAudio;

  static bool Detect(Descriptor& d, const uint8_t* data, uint32_t size, bool moreData) {
    return d.Detect(data, size, moreData) && d.referenceHeader.version != 1;  // not a reserved version
  }
  static void Describe(SPL::init_struct& init, const Descriptor&, const Consumer& consumer) {
    const SPL_AES::AESHdr& h = consumer.FirstHeader();
    init.stream_type = h.version == SPL_AES::AESHdr::kMpeg1 ? kMpeg1AudioType : kMpeg2AudioType;
    init.mpeg_audio_layer = h.layer == SPL_AES::AESHdr::kLayer1   ? 1
                            : h.layer == SPL_AES::AESHdr::kLayer2 ? 2
                            : h.layer == SPL_AES::AESHdr::kLayer3 ? 3
                                                                  : 1;
    init.channels = h.mode == 3 ? 1 : 2;
    init.bit_rate = h.bitrate;
    init.byte_rate = h.bitrate / 8;
    init.byte_rate_valid = 1;
    init.frame_duration = h.frameDuration;
    init.frame_duration_valid = 1;
    init.sample_rate = h.sampleRate;
    init.frame_size = h.frameSize;
  }
};

struct AdtsRow : DetectsByDefault {
  using Descriptor = SPL_AAC::AACStreamDescriptor;
  using Processor = SPL_AAC::AACProcessor;
  using Consumer = CEventConsumerAAC;
  static constexpr FormatId kFormat = FormatId::kAdts;

  static void Describe(SPL::init_struct& init, const Descriptor&, const Consumer& consumer) {
    const SPL_AAC::AACHdr& h = consumer.FirstHeader();
    init.stream_type = kAdtsType;
    init.frame_duration = h.frameDuration;
    init.frame_duration_valid = 1;
    init.sample_rate = h.sampleRate;
    init.channels = h.channelCount;
    init.frame_size = h.aac_frame_length;
    init.bit_rate = kAacNominalBitRate;
    init.byte_rate = kAacNominalBitRate / 8;
  }
};

struct LoasRow {
  using Descriptor = SPL_AAC::AACStreamDescriptor;
  using Processor = SPL_AAC::LOASProcessor;
  using Consumer = CEventConsumerLATM;
  static constexpr FormatId kFormat = FormatId::kAdts;

  static bool Detect(Descriptor& d, const uint8_t* data, uint32_t size, bool moreData) {
    return d.DetectLOAS(data, size, moreData);
  }
  // The configuration that detection found: a frame may refer to it rather than carry it.
  static void Describe(SPL::init_struct& init, const Descriptor& d, const Consumer&) {
    const SPL_AAC::AACHdr& h = d.referenceHeader;
    init.stream_type = kLatmType;
    if (h.sampleRate > 0) init.frame_duration = static_cast<int64_t>(1024 * 10'000'000.0 / h.sampleRate);
    init.sample_rate = h.sampleRate;
    init.channels = h.channelCount;
    init.frame_size = kLoasNominalFrameSize;
    init.bit_rate = kAacNominalBitRate;
    init.byte_rate = kAacNominalBitRate / 8;
  }
};

struct Ac3Row : DetectsByDefault {
  using Descriptor = SPL_AC3::AC3StreamDescriptor;
  using Processor = SPL_AC3::AC3Processor;
  using Consumer = CEventConsumerAC3;
  static constexpr FormatId kFormat = FormatId::kAc3;

  // The first unit describes the stream: its first frame, and the E-AC-3 substreams that joined it. A dependent
  // substream of the first program adds (or moves) loudspeakers: 7.1 keeps its back channels there.
  static void Describe(SPL::init_struct& init, const Descriptor&, const Consumer& consumer) {
    const SPL_AC3::AC3Hdr& h = consumer.FirstHeader();
    uint16_t locations = h.Locations();
    for (const SPL_AC3::AC3Hdr& joined : consumer.FirstUnitJoined()) {
      if (joined.strmtyp != kEac3Dependent) break;  // the next program's frame
      locations |= joined.Locations();
    }
    init.stream_type = h.IsEAC3() || !consumer.FirstUnitJoined().empty() ? kEac3Type : kAc3Type;
    // AVI's audio clock is the byte rate. A lone frame keeps its nominal rate; a unit of several, what it takes.
    const uint32_t samples = 256 * h.BlockCount();
    init.bit_rate = consumer.FirstUnitJoined().empty()
                        ? h.NominalBitrate()
                        : static_cast<uint32_t>(uint64_t{consumer.FirstUnitLength()} * 8 * h.sampleRate / samples);
    init.byte_rate = init.bit_rate / 8;
    init.byte_rate_valid = 1;
    init.frame_duration = h.frameDuration;
    init.frame_duration_valid = 1;
    init.frame_size = consumer.FirstUnitLength();
    init.sample_rate = h.sampleRate;
    init.channels = static_cast<uint16_t>(SPL_AC3::ChannelLocations::Count(locations));
  }
};

struct DtsRow : DetectsByDefault {
  using Descriptor = SPL_DTS::DTSStreamDescriptor;
  using Processor = SPL_DTS::DTSProcessor;
  using Consumer = CEventConsumerDTS;
  static constexpr FormatId kFormat = FormatId::kDts;

  static void Describe(SPL::init_struct& init, const Descriptor&, const Consumer& consumer) {
    const SPL_DTS::DTSHdr& h = consumer.FirstHeader();
    init.stream_type = kDtsType;
    init.bit_rate = h.bitrate;
    // What the frames really take: frame size x frames per second, not the nominal rate.
    init.byte_rate = h.GetByteRate();
    init.byte_rate_valid = 1;
    init.frame_duration = h.GetFrameDuration();
    init.frame_duration_valid = 1;
    init.frame_size = h.GetFrameSize();
    init.sample_rate = h.sampleRate;
    init.channels = DtsChannels(h);
    init.bits_per_sample = h.GetSourceBits() > 16 ? 24 : 16;
  }
};

struct DtsHdRow : DetectsByDefault {
  using Descriptor = SPL_DTS::DTSHDStreamDescriptor;
  using Processor = SPL_DTS::DTSHDProcessor;
  using Consumer = CEventConsumerDTSHD;
  static constexpr FormatId kFormat = FormatId::kDtsHd;

  static void Describe(SPL::init_struct& init, const Descriptor&, const Consumer& consumer) {
    const SPL_DTS::DTSHDFrame& h = consumer.FirstHeader();
    init.stream_type = kDtsType;
    init.profile = 1;
    init.frame_duration = h.GetFrameDuration();
    init.frame_duration_valid = 1;
    init.frame_size = h.GetFrameSize();
    init.sample_rate = h.GetSampleRate();
    uint32_t bits = 24;
    uint32_t rate = 0;
    uint32_t channels = 0;
    if (h.core.IsValid()) {
      rate = h.core.bitrate;
      channels = DtsChannels(h.core);
      if (h.core.GetSourceBits() <= 16) bits = 16;
    }
    // An extension asset carries the whole programme: its channels and resolution replace the core's.
    for (const SPL_DTS::DTSHDSubStreamHeader& substream : h.substreams) {
      if (!substream.IsValid() || substream.nuNumAssets == 0) continue;
      const SPL_DTS::DTSHDAssetDescriptor& asset = substream.assetDescriptors[0];
      if (asset.nuTotalNumChs > 0) channels = asset.nuTotalNumChs;
      if (asset.nuBitResolution > 0) bits = asset.nuBitResolution <= 16 ? 16 : 24;
      break;
    }
    // The bytes the frames take, which is also AVI's audio clock.
    if (h.GetFrameDuration() > 0)
      rate = static_cast<uint32_t>(std::min<double>(UINT32_MAX, h.GetFrameSize() * 8 * 1e7 / h.GetFrameDuration()));
    init.bit_rate = rate;
    init.byte_rate = rate / 8;
    init.byte_rate_valid = rate > 0;
    init.bits_per_sample = static_cast<uint8_t>(bits);
    init.channels = static_cast<uint16_t>(channels);
  }
};

}  // namespace

// Detects, opens the pipeline, parses what the input holds so far with the headers before the deciding run that
// are no frames left out, and describes the stream from its first frames.
template <class Row>
bool FormatOpeners::OpenFramedAudio(CParserManager& m, const uint8_t* data, uint32_t size) {
  auto* descriptor = Get<typename Row::Descriptor>(m, Row::kFormat);
  if (!descriptor) return true;
  descriptor->Reset();
  if (!Row::Detect(*descriptor, data, size, MoreData(m))) return true;
  if (CreatePipeline<typename Row::Processor, typename Row::Consumer>(m)) return true;
  auto* consumer = ConsumerOf<typename Row::Consumer>(m);
  consumer->KeepHeaders(ScanPosition(m), descriptor->leading);
  Parse(m);
  if (!consumer->HasHeader()) return true;
  Row::Describe(m.init_, *descriptor, *consumer);
  m.init_.descriptor = descriptor;
  return false;
}

bool FormatOpeners::OpenAes(CParserManager& m, const uint8_t* data, uint32_t size) {
  return OpenFramedAudio<AesRow>(m, data, size);
}
bool FormatOpeners::OpenAac(CParserManager& m, const uint8_t* data, uint32_t size) {
  return OpenFramedAudio<AdtsRow>(m, data, size);
}
bool FormatOpeners::OpenLoas(CParserManager& m, const uint8_t* data, uint32_t size) {
  return OpenFramedAudio<LoasRow>(m, data, size);
}
bool FormatOpeners::OpenAc3(CParserManager& m, const uint8_t* data, uint32_t size) {
  return OpenFramedAudio<Ac3Row>(m, data, size);
}
bool FormatOpeners::OpenDts(CParserManager& m, const uint8_t* data, uint32_t size) {
  return OpenFramedAudio<DtsRow>(m, data, size);
}
bool FormatOpeners::OpenDtsHd(CParserManager& m, const uint8_t* data, uint32_t size) {
  return OpenFramedAudio<DtsHdRow>(m, data, size);
}

}  // namespace qva
