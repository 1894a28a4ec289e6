// Video set-up: the VideoStreamFormat, the frame duration and, for H.264 and HEVC, the decoder configuration
// record built from the parameter sets at the start of the stream.
#include <algorithm>
#include <numeric>
#include <vector>

#include "mux/engine.h"
#include "mux/nal_units.h"
#include "mux/stream_headers.h"
#include "spl/core/numeric.h"
#include "util/byte_order.h"

namespace qva::mux {
namespace {

struct Ratio {
  uint32_t num, den;
};

// MPEG-2 frame_rate_code (ISO/IEC 13818-2 Table 6-4) as rate / scale.
constexpr Ratio kFrameRates[] = {{24000, 1001}, {24000, 1000}, {25000, 1000}, {30000, 1001},
                                 {30000, 1000}, {50000, 1000}, {60000, 1001}, {60000, 1000}};

// ITU-T H.264 Table E-1, aspect_ratio_idc 1 to 16.
constexpr Ratio kSampleAspect[] = {{1, 1},   {12, 11}, {10, 11}, {16, 11}, {40, 33},  {24, 11}, {20, 11}, {32, 11},
                                   {80, 33}, {18, 11}, {15, 11}, {64, 33}, {160, 99}, {4, 3},   {3, 2},   {2, 1}};
constexpr uint32_t kExtendedSar = 255;

// Rate and scale: the host's frame-rate code, else the parser's frame duration, else the host's format record,
// else the duration the parser settled on from the stream's picture times (27 MHz ticks, 0 when none).
bool ChooseFrameRate(const MuxStream& input, VideoStreamFormat& video, int64_t settled_ticks = 0) {
  if (input.frame_rate_code >= 1 && input.frame_rate_code <= 8) {
    video.rate = kFrameRates[input.frame_rate_code - 1].num;
    video.scale = kFrameRates[input.frame_rate_code - 1].den;
    return true;
  }
  if (input.init.frame_duration_valid && input.init.frame_duration > 0 && input.init.frame_duration <= UINT32_MAX) {
    video.rate = 10'000'000;
    video.scale = uint32_t(input.init.frame_duration);
    return true;
  }
  if (input.settings.format) {
    const auto& format = *static_cast<const qva_video_format*>(input.settings.format);
    if (format.frame_duration > 0 && format.frame_duration <= UINT32_MAX) {
      video.rate = 10'000'000;
      video.scale = uint32_t(format.frame_duration);
      return true;
    }
  }
  // A stream without a fixed rate (MPEG-4 Part 2 without fixed_vop_rate): the smallest step between its picture
  // times, by which the parser timed its units; the track must run at the same rate.
  if (settled_ticks > 0 && settled_ticks <= UINT32_MAX) {
    const uint64_t common = std::gcd(uint64_t{27'000'000}, uint64_t(settled_ticks));
    video.rate = uint32_t(27'000'000 / common);
    video.scale = uint32_t(uint64_t(settled_ticks) / common);
    return true;
  }
  if (input.init.frame_duration > 0 && input.init.frame_duration <= UINT32_MAX) {
    input.instance->host.Warning("The video's frame rate is not given; %.3f frames per second are assumed.",
                                 10'000'000.0 / double(input.init.frame_duration));
    video.rate = 10'000'000;
    video.scale = uint32_t(input.init.frame_duration);
    return true;
  }
  return false;
}

Ratio SampleAspect(bool present, uint32_t idc, uint32_t sar_width, uint32_t sar_height) {
  if (!present) return {1, 1};
  if (idc == kExtendedSar && sar_width && sar_height) return {sar_width, sar_height};
  if (idc >= 1 && idc <= 16) return kSampleAspect[idc - 1];
  return {1, 1};  // a zero term or a reserved code
}

void FillCommon(const MuxStream& input, VideoStreamFormat& video, uint32_t compression) {
  video.kind = uint8_t(StreamFormatKind::kVideo);
  video.width = input.init.width;
  video.height = input.init.height;
  video.bit_count = 24;
  video.handler = FourCc("quvo");
  video.compression = compression;
  video.image_size = 0;
}

void SetDisplayFromSar(VideoStreamFormat& video, Ratio sar) {
  video.display_height = video.height;
  video.display_width = uint32_t(double(sar.num) / double(sar.den) * double(video.width));
}

// ISO/IEC 14496-15 5.3.3.1: AVCDecoderConfigurationRecord with one SPS and one PPS.
int32_t MuxSetupAvcVideo(MuxStream& input, std::span<const uint8_t> first) {
  std::optional<AvcSpsFacts> sps_facts = AvcSpsOf(input.init);
  if (!sps_facts) return 1;
  auto sps = FindNalUnit(first, 7, AvcNalType, true);
  auto pps = FindNalUnit(first, 8, AvcNalType, true);
  if (sps.size() < 4 || pps.empty() || sps.size() > 0xFFFF || pps.size() > 0xFFFF) return 1;
  VideoStreamFormat video = input.video;
  if (!ChooseFrameRate(input, video)) return 1;
  FillCommon(input, video, FourCc("H264"));
  video.interlaced = sps_facts->frame_mbs_only ? 0 : 1;
  SetDisplayFromSar(video, SampleAspect(sps_facts->aspect_ratio_info_present, sps_facts->aspect_ratio_idc,
                                        sps_facts->sar_width, sps_facts->sar_height));
  std::vector<uint8_t> record = {1, sps[1], uint8_t(sps[2] & 0xF0), sps[3], 0xFF, 0xE1};
  AppendBe<uint16_t>(record, uint16_t(sps.size()));
  record.insert(record.end(), sps.begin(), sps.end());
  record.push_back(1);
  AppendBe<uint16_t>(record, uint16_t(pps.size()));
  record.insert(record.end(), pps.begin(), pps.end());
  if (record.size() > kMaxConfigSize) return 1;
  input.config = std::move(record);
  input.config_sps.assign(sps.begin(), sps.end());
  input.config_pps.assign(pps.begin(), pps.end());
  input.video = video;
  input.converted_config = true;
  return 0;
}

void PutHevcArray(std::vector<uint8_t>& record, int type, std::span<const uint8_t> nal) {
  record.push_back(uint8_t(0x80 | type));
  AppendBe<uint16_t>(record, 1);
  AppendBe<uint16_t>(record, uint16_t(nal.size()));
  record.insert(record.end(), nal.begin(), nal.end());
}

// ISO/IEC 14496-15 8.3.3.1: HEVCDecoderConfigurationRecord with one VPS, SPS and PPS.
int32_t MuxCollectHevcParameterSets(MuxStream& input, std::span<const uint8_t> first) {
  std::optional<HevcFacts> facts = HevcHeadersOf(input.init);
  if (!facts) return 1;
  auto vps = FindNalUnit(first, 32, HevcNalType, true);
  auto sps = FindNalUnit(first, 33, HevcNalType, true);
  auto pps = FindNalUnit(first, 34, HevcNalType, true);
  for (auto nal : {vps, sps, pps})
    if (nal.empty() || nal.size() > 0xFFFF) return 1;
  VideoStreamFormat video = input.video;
  if (!ChooseFrameRate(input, video)) return 1;
  FillCommon(input, video, FourCc("HEVC"));
  video.interlaced = 0;
  SetDisplayFromSar(video, SampleAspect(facts->aspect_ratio_info_present, facts->aspect_ratio_idc, facts->sar_width,
                                        facts->sar_height));
  const HevcFacts& f = *facts;
  std::vector<uint8_t> record = {
      1, uint8_t(f.general_profile_space << 6 | f.general_tier_flag << 5 | (f.general_profile_idc & 31))};
  AppendBe<uint32_t>(record, f.general_profile_compatibility_flags);
  record.push_back(uint8_t(f.progressive_source_flag << 7 | f.interlaced_source_flag << 6 |
                           f.non_packed_constraint_flag << 5 | f.frame_only_constraint_flag << 4));
  record.insert(record.end(), 5, 0);
  record.push_back(f.general_level_idc);
  AppendBe<uint16_t>(record, uint16_t(0xF000 | (f.min_spatial_segmentation_idc & 0x0FFF)));
  record.push_back(0xFC);
  record.push_back(uint8_t(0xFC | (f.chroma_format_idc & 3)));
  record.push_back(uint8_t(0xF8 | (f.bit_depth_luma_minus8 & 7)));
  record.push_back(uint8_t(0xF8 | (f.bit_depth_chroma_minus8 & 7)));
  AppendBe<uint16_t>(record, 0);
  record.push_back(
      uint8_t(((f.sps_max_sub_layers_minus1 + 1) & 7) << 3 | (f.sps_temporal_id_nesting_flag & 1) << 2 | 3));
  record.push_back(3);
  PutHevcArray(record, 32, vps);
  PutHevcArray(record, 33, sps);
  PutHevcArray(record, 34, pps);
  if (record.size() > kMaxConfigSize) return 1;
  input.config = std::move(record);
  input.video = video;
  input.converted_config = true;
  return 0;
}

// `first` is the first access unit, timed by the parser at the frame duration it settled on.
int32_t MuxSetupMpeg4Video(MuxStream& input, const SPL::au_struct& first) {
  std::optional<Mpeg4VolFacts> vol = Mpeg4VolOf(input.init);
  if (!vol) return 1;
  VideoStreamFormat video = input.video;
  if (!ChooseFrameRate(input, video, first.duration)) return 1;
  FillCommon(input, video, FourCc("QV50"));
  video.interlaced = vol->interlaced ? 1 : 0;
  input.vop_time_increment_bits = vol->time_increment_bits;
  Ratio par = vol->aspect_ratio_info == 15 && vol->par_width && vol->par_height ? Ratio{vol->par_width, vol->par_height}
              : vol->aspect_ratio_info >= 1 && vol->aspect_ratio_info <= 14 ? kSampleAspect[vol->aspect_ratio_info - 1]
                                                                            : Ratio{1, 1};
  uint32_t dar_w = 0, dar_h = 0;
  if (SPL::CalcDisplayAspectRatio(video.width, video.height, par.num, par.den, &dar_w, &dar_h, false, false) == 0) {
    video.display_width = dar_w;
    video.display_height = dar_h;
  } else {
    video.display_width = video.width;
    video.display_height = video.height;
  }
  input.video = video;
  return 0;
}

// Reads the whole first access unit, where the parameter sets are, and runs the format's set-up.
int32_t SetUpFromStream(MuxStream& input, bool& waiting) {
  const int32_t type = input.effective_type();
  MuxInstance& instance = *input.instance;
  if (type != 4 && type != 10 && type != 13) {
    instance.host.Error("Unknown video input stream.");
    return 1;
  }
  if (input.aus.empty()) {
    waiting = true;
    return 0;
  }
  const SPL::au_struct& unit = input.aus.front();
  std::vector<uint8_t> first(unit.size);
  if (unit.size == 0 || input.parser->CopyAt(first.data(), unit.size, unit.position)) {
    instance.host.Error("Unable to read block from parser manager");
    return 1;
  }
  const VideoStreamFormat host = input.video;
  int32_t failed = type == 4    ? MuxSetupMpeg4Video(input, unit)
                   : type == 10 ? MuxSetupAvcVideo(input, first)
                                : MuxCollectHevcParameterSets(input, first);
  if (failed || input.video.compression == 0) {
    input.video = host;
    instance.host.Error("Unknown video input stream.");
    return 1;
  }
  return 0;
}

// The host's format record stands as given, without reading the stream; false also when there is none.
bool HostRecordStands(const VideoStreamFormat& video) {
  if (video.compression == 0) return false;
  const bool fill_in = (video.compression == FourCc("QV50") || video.compression == FourCc("H264")) &&
                       (video.display_width == 0 || video.display_height == 0);
  return !fill_in;
}

}  // namespace

double MuxHostFixedFrameTicks(const MuxStream& input) {
  // The same order as the set-up: a record that stands keeps its own rate, else the frame-rate code wins.
  Ratio rate{0, 0};
  if (HostRecordStands(input.video) && input.video.rate && input.video.scale)
    rate = {input.video.rate, input.video.scale};
  else if (input.frame_rate_code >= 1 && input.frame_rate_code <= 8)
    rate = kFrameRates[input.frame_rate_code - 1];
  if (rate.num == 0 || rate.den == 0) return 0;
  return double(rate.den) / double(rate.num) * 27'000'000.0;
}

int32_t MuxSetupVideoStream(MuxStream& input) {
  MuxInstance& instance = *input.instance;
  VideoStreamFormat& video = input.video;
  if (!HostRecordStands(video)) {
    bool waiting = false;
    if (SetUpFromStream(input, waiting)) return 1;
    if (waiting) return 0;
  } else if (video.rate == 0 || video.scale == 0) {
    // A host description without a frame rate takes it as if none had been given.
    if (!ChooseFrameRate(input, video)) {
      instance.host.Error("Unknown video input stream.");
      return 1;
    }
  }
  input.frame_duration = double(video.scale) / double(video.rate) * 27'000'000.0;
  if (instance.avi_output()) {
    if (video.compression == FourCc("H264")) {
      instance.host.Error("Invalid video stream type for AVI container.");
      return 1;
    }
    input.packed_video = true;
  }
  // MPEG-4 Part 2 travels in Matroska with a Video for Windows code, where players take the block times for
  // decoding times, as AVI gives them: blocks are timed in decoding order at the frame rate there too.
  if (input.effective_type() == 4) input.packed_video = true;
  input.ready = true;
  return 0;
}

}  // namespace qva::mux
