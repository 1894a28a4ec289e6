/*
 * Recognises tags after the last frame and turns parsed frame headers and the file's counters into
 * frame durations, a mean byte rate and a wave format record. MpaFillAudioFormat scans the file
 * before it asks for the last header, then picks the format tag and extension by layer.
 */
#include "container/elementary/mpa_format.h"

#include <cmath>
#include <cstring>

#include "util/byte_order.h"

namespace qva::elementary {
// Each size test runs before its comparison, so a short buffer is never read past its end.
bool MpaFormat::IsTrailingTag(const uint8_t* bytes, uint32_t size) {
  return (size >= 3 && std::memcmp(bytes, "TAG", 3) == 0) || (size >= 8 && std::memcmp(bytes, "APETAGEX", 8) == 0);
}

int64_t MpaFormat::Duration(const Header& header) {
  // In 100 ns units, with the fraction cut off: 1152 samples at 44100 Hz give 261224.
  return static_cast<int64_t>(double(header.SamplesPerFrame()) / header.sampleRate * 10'000'000.0);
}

double MpaFormat::BytesPerSecond(const AudioFrameFile<MpaFormat>& file) {
  const Header* header = file.last_header();
  if (!header || file.frames_counted() == 0) return 0;
  double mean = double(file.bytes_counted()) / double(file.frames_counted());
  // Mean frame bytes per sample, times the sample rate: 384 bytes for 1152 samples at 48000 Hz
  // give 16000.
  return static_cast<double>(std::lround(mean / header->SamplesPerFrame() * header->sampleRate));
}

int32_t MpaFillAudioFormat(AudioFrameFile<MpaFormat>& file, AudioStreamFormat& format) {
  if (int32_t e = file.Scan(); e != 0) return e;
  const SPL_AES::AESHdr* header = file.last_header();
  if (!header) return status::kFailure;
  const uint32_t length = header->frameSize;
  const uint32_t samples = header->SamplesPerFrame();
  const bool layer3 = header->layer == SPL_AES::AESHdr::kLayer3;
  format.kind = uint8_t(StreamFormatKind::kAudio);
  format.sample_rate = header->sampleRate;
  format.bits_per_sample = 0;
  format.bytes_per_second = static_cast<uint32_t>(file.BytesPerSecond());
  format.channels = header->mode == 3 ? 1 : 2;
  format.format_tag = layer3 ? 0x55 : 0x50;
  // With 1152 or 576 here, Interleaver::AddStream marks the stream as fixed and does not cut its
  // frames.
  format.block_align = static_cast<uint16_t>(file.vbr() ? samples : 1);
  uint8_t* extra = format.extra;
  if (layer3) {
    // MPEGLAYER3WAVEFORMAT: wID, fdwFlags, nBlockSize, nFramesPerBlock, nCodecDelay.
    format.extra_size = 12;
    StoreLe<uint16_t>(extra, 1);
    StoreLe<uint32_t>(extra + 2, 0);
    StoreLe<uint16_t>(extra + 6, static_cast<uint16_t>(length));
    StoreLe<uint16_t>(extra + 8, 1);
    StoreLe<uint16_t>(extra + 10, 0);
  } else {
    // MPEG1WAVEFORMAT: fwHeadLayer, dwHeadBitrate, fwHeadMode, fwHeadModeExt, wHeadEmphasis, fwHeadFlags,
    // dwPTSLow, dwPTSHigh.
    format.extra_size = 22;
    const uint16_t modes[] = {1, 2, 4, 8};
    StoreLe<uint16_t>(extra, header->layer == SPL_AES::AESHdr::kLayer1 ? 1 : 2);
    StoreLe<uint32_t>(extra + 2, header->bitrate);
    // The two-bit mode becomes a single flag bit, so mode 3, the one-channel case, is stored as 8.
    StoreLe<uint16_t>(extra + 6, modes[header->mode & 3]);
    // The extension has a meaning in joint stereo (mode 1) alone; other modes store 0.
    StoreLe<uint16_t>(extra + 8, header->mode == 1 ? modes[header->mode_extension & 3] : 0);
    StoreLe<uint16_t>(extra + 10, static_cast<uint16_t>(header->emphasis + 1));
    uint16_t flags = (header->copyright ? 2 : 0) + (header->original_home ? 4 : 0) + (header->protection_bit ? 8 : 0) +
                     (header->version == SPL_AES::AESHdr::kMpeg1 ? 16 : 0);
    StoreLe<uint16_t>(extra + 12, flags);
    StoreLe<uint32_t>(extra + 14, 0);
    StoreLe<uint32_t>(extra + 18, 0);
  }
  return 0;
}

}  // namespace qva::elementary
