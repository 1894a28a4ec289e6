// What the MPEG audio file reader knows of its frames (ISO/IEC 11172-3, ISO/IEC 13818-3 and MPEG-2.5): the header
// parse is the parser library's; this adds the trailing tags and the stream format record.
#pragma once

#include <cstdint>

#include "container/elementary/audio_frame_file.h"
#include "container/stream_formats.h"
#include "spl/aes/aes_header.h"

namespace qva::elementary {

struct MpaFormat {
  using Header = SPL_AES::AESHdr;
  static constexpr uint32_t kHeaderBytes = 4;
  static constexpr uint32_t kHeaderProbeBytes = 8;
  static constexpr bool kRewindAtEnd = true;
  static constexpr bool kSeekRoundsUp = true;

  static bool IsSync(const uint8_t* p) { return SPL_AES::IsFrameSync(p); }
  static bool Parse(const uint8_t* bytes, uint32_t size, Header& header) { return header.Parse(bytes, size); }
  // An ID3v1 or APE tag after the last frame ends the stream.
  static bool IsTrailingTag(const uint8_t* bytes, uint32_t size);
  static uint32_t Length(const Header& header) { return header.frameSize; }
  static int64_t Duration(const Header& header);
  static uint32_t Bitrate(const Header& header) { return header.bitrate; }
  static double BytesPerSecond(const AudioFrameFile<MpaFormat>& file);
};

// The stream format record: WAVE_FORMAT_MPEGLAYER3 (0x55) with its 12-byte extension, or WAVE_FORMAT_MPEG (0x50)
// with the 22-byte MPEG-1 extension.
int32_t MpaFillAudioFormat(AudioFrameFile<MpaFormat>& file, AudioStreamFormat& format);

}  // namespace qva::elementary
