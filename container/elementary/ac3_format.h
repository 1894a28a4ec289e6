// What the AC-3 file reader knows of its sync frames (ATSC A/52): the header parse is the parser library's; the
// reader takes AC-3 only (bsid up to 10, words in big-endian order) and adds the stream format record.
#pragma once

#include <cstdint>

#include "container/elementary/audio_frame_file.h"
#include "container/stream_formats.h"
#include "spl/ac3/ac3_header.h"

namespace qva::elementary {

struct Ac3Format {
  using Header = SPL_AC3::AC3Hdr;
  static constexpr uint32_t kHeaderBytes = 7;
  static constexpr uint32_t kHeaderProbeBytes = 16;
  static constexpr bool kRewindAtEnd = false;
  static constexpr bool kSeekRoundsUp = true;
  static constexpr uint32_t kSamplesPerFrame = 1536;

  static bool IsSync(const uint8_t* p) { return p[0] == 0x0B && p[1] == 0x77; }
  static bool Parse(const uint8_t* bytes, uint32_t size, Header& header);
  static bool IsTrailingTag(const uint8_t*, uint32_t) { return false; }
  static uint32_t Length(const Header& header) { return header.frameSize; }
  // Every sync frame carries 1536 samples, also at 44.1 kHz where frame sizes alternate.
  static int64_t Duration(const Header& header);
  static uint32_t Bitrate(const Header& header) { return header.NominalBitrate(); }
  static double BytesPerSecond(const AudioFrameFile<Ac3Format>& file);
  // The dependent E-AC-3 substream frames after an AC-3 frame (A/52 E.1.3.1.1: 7.1 keeps its back channels
  // there) belong to its block: the length of the one that `bytes` begin, else 0.
  static uint32_t JoinedLength(const uint8_t* bytes, uint32_t size);
};

// WAVE_FORMAT_DOLBY_AC3 (0x2000), without extra bytes.
int32_t Ac3FillAudioFormat(AudioFrameFile<Ac3Format>& file, AudioStreamFormat& format);

}  // namespace qva::elementary
