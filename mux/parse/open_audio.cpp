// The openers of the compressed audio formats.
#include <cstdint>

#include "mux/consumers/audio_consumers.h"
#include "mux/parse/format_openers_impl.h"
#include "spl/aac/aac_detector.h"
#include "spl/aes/aes_detector.h"

namespace qva {
namespace {

constexpr uint32_t kMpeg1AudioType = 131;
constexpr uint32_t kMpeg2AudioType = 132;
constexpr uint32_t kLatmType = 142;
constexpr uint32_t kAdtsType = 143;
// AAC's nominal rate, for muxers that need one before the stream says.
constexpr uint32_t kAacNominalBitRate = 256'000;
constexpr uint32_t kLoasNominalFrameSize = 180;

}  // namespace

bool FormatOpeners::OpenAes(CParserManager& m, const uint8_t* data, uint32_t size) {
  auto* descriptor = Get<SPL_AES::AESStreamDescriptor>(m, FormatId::kMpegAudio);
  if (!descriptor) return true;
  descriptor->Reset();
  if (!descriptor->Detect(data, size, MoreData(m))) return true;
  if (descriptor->referenceHeader.version == 1) return true;  // a reserved version
  if (CreatePipeline<SPL_AES::AESProcessor, CEventConsumerAES>(m)) return true;
  auto* consumer = ConsumerOf<CEventConsumerAES>(m);
  // An Xing or Info frame describes the stream for seeking players; it holds no audio.
  consumer->IgnoreHeadersBefore(ScanPosition(m) + descriptor->firstAudioFrame);
  Parse(m);
  if (!consumer->HasHeader()) return true;
  const SPL_AES::AESHdr& h = consumer->FirstHeader();
  SPL::init_struct& init = m.init_;
  if (h.version == SPL_AES::AESHdr::kMpeg1) {
    init.stream_type = kMpeg1AudioType;
  } else {
    init.stream_type = kMpeg2AudioType;
  }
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
  init.descriptor = descriptor;
  return false;
}

bool FormatOpeners::OpenAac(CParserManager& m, const uint8_t* data, uint32_t size) {
  auto* descriptor = Get<SPL_AAC::AACStreamDescriptor>(m, FormatId::kAdts);
  if (!descriptor) return true;
  descriptor->Reset();
  if (!descriptor->Detect(data, size, MoreData(m))) return true;
  if (CreatePipeline<SPL_AAC::AACProcessor, CEventConsumerAAC>(m)) return true;
  auto* consumer = ConsumerOf<CEventConsumerAAC>(m);
  Parse(m);
  if (!consumer->HasHeader()) return true;
  const SPL_AAC::AACHdr& h = consumer->FirstHeader();
  SPL::init_struct& init = m.init_;
  init.stream_type = kAdtsType;
  init.frame_duration = h.frameDuration;
  init.frame_duration_valid = 1;
  init.sample_rate = h.sampleRate;
  init.channels = h.channelCount;
  init.frame_size = h.aac_frame_length;
  init.bit_rate = kAacNominalBitRate;
  init.byte_rate = kAacNominalBitRate / 8;
  init.descriptor = descriptor;
  return false;
}

bool FormatOpeners::OpenLoas(CParserManager& m, const uint8_t* data, uint32_t size) {
  auto* descriptor = Get<SPL_AAC::AACStreamDescriptor>(m, FormatId::kAdts);
  if (!descriptor) return true;
  descriptor->Reset();
  if (!descriptor->DetectLOAS(data, size, MoreData(m))) return true;
  if (CreatePipeline<SPL_AAC::LOASProcessor, CEventConsumerLATM>(m)) return true;
  Parse(m);
  const SPL_AAC::AACHdr& h = descriptor->referenceHeader;
  SPL::init_struct& init = m.init_;
  init.stream_type = kLatmType;
  if (h.sampleRate > 0) init.frame_duration = static_cast<int64_t>(1024 * 10'000'000.0 / h.sampleRate);
  init.sample_rate = h.sampleRate;
  init.channels = h.channelCount;
  init.frame_size = kLoasNominalFrameSize;
  init.bit_rate = kAacNominalBitRate;
  init.byte_rate = kAacNominalBitRate / 8;
  init.descriptor = descriptor;
  return false;
}

}  // namespace qva
