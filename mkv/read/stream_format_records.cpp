// The format records a host asks for before reading: video, audio and subtitle, built from the track records.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "container/container_layer.h"
#include "container/result_codes.h"
#include "mkv/codec_ids.h"
#include "mkv/read/mkv_reader.h"
#include "util/byte_order.h"

namespace qva::mkv {
namespace {

// Fills the format records that describe one video, audio or subtitle track of the current
// segment. The three methods follow the same path: reset the caller's record, check that a segment
// is current, find the track by kind and index, then derive the fields from its elements or from
// its CodecPrivate. Video and audio also need the codec table row found here, and a codec code of
// 0 has none. The reader's own state is not changed, and a record is complete only when the result
// is 0.
const MkvCodecIdEntry* CodecRow(const TrackRecord& track) {
  return track.codec_code != 0 ? MkvCodecTable_RowByCode(track.codec_code) : nullptr;
}

// The AVC profiles this system decodes (ISO/IEC 14496-10 A.2); 4:4:4 Predictive (244) is not among them.
bool SupportedAvcProfile(uint8_t profile) {
  for (uint8_t known : {66, 77, 88, 100, 110, 122, 144}) {
    if (profile == known) return true;
  }
  return false;
}

// A WAVEFORMATEX's cbSize bytes go into the record's decoder configuration, of which hosts read at most 256.
constexpr size_t kMaxAcmExtraBytes = 256;
static_assert(kMaxAcmExtraBytes <= kAudioExtraCapacity);

}  // namespace

// Stricter than the audio and subtitle methods: a codec without a table row, or with one not
// marked as supported, is refused. The record is reset before any check, so a failing call still
// overwrites what the caller had in it.
int32_t MkvReader::VideoFormat(int32_t index, VideoStreamFormat& format) const {
  format = VideoStreamFormat{};
  if (current_ >= segments_.size()) return kBadArgument;
  const TrackRecord* track = segments_[current_].TrackAt(BlockType::kVideo, index);
  if (!track) return kFailure;
  const MkvCodecIdEntry* row = CodecRow(*track);
  if (!row || !row->supported) return int32_t(QVA_ERR_CODEC_UNSUPPORTED);
  bool from_track = true;
  const Bytes& cp = track->codec_private;
  // The picture size of such a track comes from the header in CodecPrivate, so the track's own
  // pixel size is neither required nor read.
  if (row->codec_id == "V_MS/VFW/FOURCC") {
    from_track = false;
    if (cp.size() >= 40) {  // BITMAPINFOHEADER
      format.width = LoadLe<uint32_t>(cp.data() + 4);
      format.height = LoadLe<uint32_t>(cp.data() + 8);
      format.bit_count = LoadLe<uint16_t>(cp.data() + 14);
      format.compression = format.handler = LoadLe<uint32_t>(cp.data() + 16);
      format.image_size = LoadLe<uint32_t>(cp.data() + 20);
    } else {
      format.compression = FourCc("QV50");
    }
  } else if (row->codec_id == "V_MPEG4/ISO/ASP") {
    format.handler = FourCc("QUVO");
    format.compression = FourCc("QV50");
    format.bit_count = 24;
  } else if (row->codec_id == "V_MPEG4/ISO/AVC") {
    format.handler = format.compression = FourCc("H264");
    if (!cp.empty()) {
      // Byte 1 of the AVC configuration record is the profile: 100 (High) passes, 244 fails. A
      // track with an empty CodecPrivate skips this check and is still described.
      if (cp.size() < 2 || !SupportedAvcProfile(cp[1])) return kFailure;
      format.bit_count = 24;
    }
  } else if (row->codec_id == "V_MPEG2") {
    format.handler = format.compression = FourCc("MPG2");
    format.bit_count = 24;
  } else if (row->codec_id == "V_MPEGH/ISO/HEVC") {
    format.handler = format.compression = FourCc("HEVC");
    format.bit_count = 24;
  }
  if (from_track) {
    if (!track->pixel_width || !track->pixel_height) return kFailure;
    if (*track->pixel_width > UINT32_MAX || *track->pixel_height > UINT32_MAX) return kFailure;
    format.width = uint32_t(*track->pixel_width);
    format.height = uint32_t(*track->pixel_height);
    format.interlaced = track->interlaced == 1;  // 2 is progressive
    // The display size is given only when both elements are present; one alone is ignored.
    if (track->display_width && track->display_height) {
      format.display_width = uint32_t(std::min<uint64_t>(*track->display_width, UINT32_MAX));
      format.display_height = uint32_t(std::min<uint64_t>(*track->display_height, UINT32_MAX));
    }
    // Must follow the codec branches, which set bit_count: 1920 x 1080 at 24 bits gives 6,220,800
    // bytes.
    format.image_size =
        uint32_t(std::min<uint64_t>(uint64_t(format.bit_count) * format.width * format.height / 8, UINT32_MAX));
  }
  // Rate over scale is frames per second: a frame of 40,000,000 ns gives 1,000,000,000 /
  // 40,000,000 = 25. A duration of zero, or one too long for 32 bits, is reported as 0 over 1,
  // which keeps the divisor nonzero.
  if (track->frame_duration_ns() > 0 && track->frame_duration_ns() <= UINT32_MAX) {
    format.rate = 1'000'000'000;
    format.scale = uint32_t(track->frame_duration_ns());
  } else {
    format.rate = 0;
    format.scale = 1;
  }
  // With fields of 20,000,000 ns the scale becomes 40,000,000, so 25 frames are reported instead
  // of 50 fields.
  if (track->combining()) format.scale *= 2;  // two fields make one frame
  if (!format.kind) format.kind = uint8_t(StreamFormatKind::kVideo);
  return 0;
}

// A codec without a table row is not refused here: it is described with format tag 0.
int32_t MkvReader::AudioFormat(int32_t index, AudioStreamFormat& format) const {
  format = AudioStreamFormat{};
  if (current_ >= segments_.size()) return kBadArgument;
  const TrackRecord* track = segments_[current_].TrackAt(BlockType::kAudio, index);
  if (!track) return kFailure;
  const MkvCodecIdEntry* row = CodecRow(*track);
  const Bytes& cp = track->codec_private;
  if (row && row->codec_id == "A_MS/ACM") {
    if (cp.size() < 16) return kFailure;  // WAVEFORMATEX
    format.format_tag = LoadLe<uint16_t>(cp.data());
    format.channels = LoadLe<uint16_t>(cp.data() + 2);
    format.sample_rate = LoadLe<uint32_t>(cp.data() + 4);
    format.bytes_per_second = LoadLe<uint32_t>(cp.data() + 8);
    format.block_align = LoadLe<uint16_t>(cp.data() + 12);
    format.bits_per_sample = LoadLe<uint16_t>(cp.data() + 14);
    if (cp.size() >= 18) {
      // The smallest of the declared, present and allowed sizes bounds the copy: a cbSize of 300
      // in a CodecPrivate of 118 bytes copies 100.
      size_t extra = std::min<size_t>({size_t(LoadLe<uint16_t>(cp.data() + 16)), cp.size() - 18, kMaxAcmExtraBytes});
      format.extra_size = uint16_t(extra);
      std::memcpy(format.extra, cp.data() + 18, extra);
    }
    return 0;
  }
  format.format_tag = row && row->format_tag != kNoFormatTag ? uint16_t(row->format_tag) : 0;
  format.channels = uint16_t(track->channels ? std::min<uint64_t>(*track->channels, 0xFFFF) : 1);
  double rate = track->sampling_frequency ? *track->sampling_frequency : 8000.0;
  // Zero, negative, huge and NaN rates fail this test and become 8000, which also keeps lround in
  // range.
  format.sample_rate = rate > 0 && rate < 1e9 ? uint32_t(std::lround(rate)) : 8000;
  format.bits_per_sample = uint16_t(track->bit_depth ? std::min<uint64_t>(*track->bit_depth, 0xFFFF) : 0);
  // Samples per frame, from the declared frame duration or, failing that, the measured one.
  uint64_t frame_ns = track->frame_duration_ns();
  // Rounding matters because durations are whole nanoseconds: 21,333,333 ns at 48,000 Hz is
  // 1023.99998 samples, which must become 1024.
  format.block_align = uint16_t(std::min<double>(std::round(double(frame_ns) / 1e9 * format.sample_rate), 0xFFFF));
  bool pcm = row && (row->codec_id == "A_PCM/INT/BIG" || row->codec_id == "A_PCM/INT/LIT" ||
                     row->codec_id == "A_PCM/FLOAT/IEEE");
  if (pcm) {
    // For PCM this replaces the samples per frame with the bytes of one sample across the
    // channels: 16 bits and 2 channels give 4, and 192,000 bytes per second at 48,000 Hz.
    format.block_align = uint16_t(format.bits_per_sample / 8 * format.channels);
    if (format.bits_per_sample && format.sample_rate) {
      format.bytes_per_second = format.sample_rate * format.bits_per_sample / 8 * format.channels;
    }
  }
  // Codec data too large for the record is left out whole, not cut, and the call still succeeds.
  if (!cp.empty() && cp.size() <= kAudioExtraCapacity) {
    format.extra_size = uint16_t(cp.size());
    std::memcpy(format.extra, cp.data(), cp.size());
  }
  return 0;
}

// Works from the CodecID string without the codec table; an id not listed still returns 0, with
// compression left at its default.
int32_t MkvReader::SubtitleFormat(int32_t index, SubtitleStreamFormat& format) const {
  format = SubtitleStreamFormat{};
  if (current_ >= segments_.size()) return kBadArgument;
  const TrackRecord* track = segments_[current_].TrackAt(BlockType::kSubtitle, index);
  if (!track) return kFailure;
  static constexpr std::pair<std::string_view, std::string_view> kCodes[] = {
      {"S_TEXT/UTF8", "UTF8"}, {"S_TEXT/SSA", "SSA"}, {"S_SSA", "SSA"},       {"S_TEXT/ASS", "ASS"},
      {"S_ASS", "ASS"},        {"S_TEXT/USF", "USF"}, {"S_IMAGE/BMP", "BMP"}, {"S_VOBSUB", "VSUB"},
  };
  for (auto [codec_id, code] : kCodes) {
    if (track->codec_id == codec_id) format.compression = FourCc(code);
  }
  return 0;
}

}  // namespace qva::mkv
