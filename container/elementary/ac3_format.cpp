#include "container/elementary/ac3_format.h"

namespace qva::elementary {
namespace {

constexpr uint8_t kLastAc3Bsid = 10;
constexpr uint8_t kDependentSubstream = 1;  // E-AC-3 strmtyp

}  // namespace

bool Ac3Format::Parse(const uint8_t* bytes, uint32_t size, Header& header) {
  return IsSync(bytes) && header.Parse(bytes, size) && header.bsid <= kLastAc3Bsid && header.frameSize != 0;
}

uint32_t Ac3Format::JoinedLength(const uint8_t* bytes, uint32_t size) {
  Header header;
  if (size < kHeaderBytes || !IsSync(bytes) || !header.Parse(bytes, size)) return 0;
  return header.IsEAC3() && header.strmtyp == kDependentSubstream ? header.frameSize : 0;
}

int64_t Ac3Format::Duration(const Header& header) {
  return static_cast<int64_t>(double(kSamplesPerFrame) / header.sampleRate * 10'000'000.0);
}

double Ac3Format::BytesPerSecond(const AudioFrameFile<Ac3Format>& file) {
  const Header* header = file.last_header();
  if (!header || file.frames_counted() == 0) return 0;
  // Whole bytes per second: the integer division is meant, the format record keeps no fraction.
  const auto whole = file.bytes_counted() * header->sampleRate / (file.frames_counted() * kSamplesPerFrame);
  return static_cast<double>(whole);
}

int32_t Ac3FillAudioFormat(AudioFrameFile<Ac3Format>& file, AudioStreamFormat& format) {
  if (int32_t e = file.Scan(); e != 0) return e;
  const SPL_AC3::AC3Hdr* header = file.last_header();
  if (!header) return status::kFailure;
  format.kind = uint8_t(StreamFormatKind::kAudio);
  format.format_tag = 0x2000;
  format.channels = header->channelCount;
  format.sample_rate = header->sampleRate;
  // The samples that the frame's bits carry at the nominal rate: 1536, or 1532 for the short 44.1 kHz frames.
  format.block_align =
      static_cast<uint16_t>(uint64_t{header->frameSize} / 2 * 16 * header->sampleRate / header->NominalBitrate());
  format.bits_per_sample = 0;
  format.zero3 = 0;
  format.extra_size = 0;
  format.extra[0] = 0;
  format.bytes_per_second = static_cast<uint32_t>(file.BytesPerSecond());
  return 0;
}

}  // namespace qva::elementary
