// The opener of MPEG-1 and MPEG-2 video.
#include <cstdint>

#include "mux/consumers/ves_consumer.h"
#include "mux/parse/format_openers_impl.h"
#include "spl/ves/ves_pipeline.h"

namespace qva {
namespace {

// Recognises MPEG-1 and MPEG-2 video, gives the detected sequence headers to the consumer, parses,
// and fills init_ from what the consumer stored. True means not opened. The plain sequence header
// is read first; a valid sequence extension marks MPEG-2 and adds the high bits of sizes already
// set, so that order must stay.
constexpr uint32_t kMpeg1VideoType = 2;
constexpr uint32_t kMpeg2VideoType = 3;
constexpr uint32_t kVariableBitRate = 0x3FFFF;
constexpr uint16_t kNoVbvDelay = 0xFFFF;

}  // namespace

bool FormatOpeners::OpenVes(CParserManager& m, const uint8_t* data, uint32_t size) {
  auto* descriptor = Get<SPL_VES::VESStreamDetector>(m, FormatId::kMpegVideo);
  if (!descriptor) return true;
  descriptor->Reset();
  if (!descriptor->Detect(data, size, true)) return true;
  if (CreatePipeline<SPL_VES::VESProcessor, CEventConsumerVES>(m)) return true;
  auto* consumer = ConsumerOf<CEventConsumerVES>(m);
  consumer->SetSequence(descriptor->sequenceHeader, descriptor->sequenceExtension);
  Parse(m);
  const SPL_VES::VESSeqHdr& sequence = consumer->StoredSequence();
  if (!sequence.IsValid()) return true;
  SPL::init_struct& init = m.init_;
  init.bit_rate = sequence.bitRate;
  init.byte_rate = sequence.bitRate / 8;
  init.byte_rate_valid = 1;
  init.vbv_size = uint32_t{sequence.vbv_buffer_size_value} * 2048;
  init.vbv_size_valid = 1;
  init.width = sequence.horizontal_size_value;
  init.height = sequence.vertical_size_value;
  init.frame_rate_code = sequence.frame_rate_code;
  // Prefers the picture the consumer met while parsing and falls back to the one found by
  // detection.
  const SPL_VES::VESPictureHdr& first =
      consumer->FirstPicture().IsValid() ? consumer->FirstPicture() : descriptor->pictureHeader;
  init.first_vbv_delay = first.IsValid() ? first.vbv_delay : 0;
  const SPL_VES::VESSeqExt& extension = consumer->StoredExtension();
  if (extension.IsValid()) {
    init.stream_type = kMpeg2VideoType;
    init.progressive = extension.progressive_sequence;
    init.profile = extension.profile;
    init.level = extension.level;
    init.profile_and_level = extension.profile_and_level_indication;
    init.chroma_format = extension.chroma_format;
    init.bit_rate_extension = static_cast<uint8_t>(extension.bit_rate_extension);
    // Replaces the size set above: the extension supplies the bits over the header's ten, in units
    // of 2,048 bytes. A joined value of 112 gives 229,376.
    init.vbv_size = ((uint32_t{extension.vbv_buffer_size_extension} << 10) | sequence.vbv_buffer_size_value) * 2048;
    // The header holds the low 12 bits: 3584 with extension 1 gives 7680.
    init.width |= uint32_t{extension.horizontal_size_extension} << 12;
    init.height |= uint32_t{extension.vertical_size_extension} << 12;
    // Without a valid picture the delay is 0, which counts as constant.
    init.constant_bit_rate = init.first_vbv_delay != kNoVbvDelay;
  } else {
    init.stream_type = kMpeg1VideoType;
    init.constant_bit_rate = 1;
    // All ones in the 18-bit field mean variable rate in MPEG-1, so the byte rate set above is
    // marked not valid.
    if (sequence.bit_rate_value == kVariableBitRate) {
      init.constant_bit_rate = 0;
      init.byte_rate_valid = 0;
    }
  }
  const uint8_t aspect = sequence.aspect_ratio_information;
  // Codes outside 1 to 3 are reported as 0; MPEG-2's 4, for 2.21:1, is one.
  init.aspect_ratio_code = aspect >= 1 && aspect <= 3 ? aspect : 0;
  init.frame_duration = sequence.frameDuration;
  init.frame_duration_valid = 1;
  init.descriptor = descriptor;
  return false;
}

}  // namespace qva
