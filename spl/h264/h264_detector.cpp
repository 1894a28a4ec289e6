#include "spl/h264/h264_detector.h"

#include "spl/h264/h264_nal.h"
#include "spl/h264/h264_parser.h"
#include "spl/h264/h264_sei.h"

namespace SPL_H264 {
namespace {

// SEI payload types that may open a stream before its first parameter set.
constexpr uint32_t kSeiSubSeqInfo = 24;
constexpr uint32_t kSeiFramePacking = 38;

uint8_t NalType(const uint8_t* at, uint32_t available) {
  NalStart start;
  MatchStartCode(at, available, start);
  return start.nal_unit_type;
}

}  // namespace

bool H264StreamDescriptor::Detect(const uint8_t* data, uint32_t size, bool strict) {
  const bool detected = data && Scan(data, size, strict);
  SetDetected(detected);
  return detected;
}

bool H264StreamDescriptor::StoreParameterSet(const uint8_t* at, uint32_t available) {
  switch (NalType(at, available)) {
    case kNalSps: {
      H264HdrSeqParSet found;
      if (!found.Parse(at, available)) return false;
      sequence_parameter_sets_[static_cast<uint16_t>(found.seq_parameter_set_id)] = found;
      return true;
    }
    case kNalSubsetSps: {
      H264HdrSubSetSeqParSet found;
      if (!found.Parse(at, available)) return false;
      subset_sequence_parameter_sets_[static_cast<uint16_t>(found.seq_parameter_set_id)] = found;
      if (!subset_sps.IsValid()) subset_sps = found;
      return true;
    }
    case kNalPps: {
      H264HdrPictParSet found;
      if (!found.Parse(at, available)) return false;
      picture_parameter_sets_[static_cast<uint16_t>(found.pic_parameter_set_id)] = found;
      return true;
    }
    default: return false;
  }
}

bool H264StreamDescriptor::Scan(const uint8_t* data, uint32_t size, bool strict) {
  // Fresh records: a subset set copied into `sps` last time must not change what it parses now.
  sps = H264HdrSeqParSet();
  subset_sps = H264HdrSubSetSeqParSet();
  pps = H264HdrPictParSet();
  slice = H264HdrSlice();
  sequence_parameter_sets_.clear();
  subset_sequence_parameter_sets_.clear();
  picture_parameter_sets_.clear();

  H264Parser parser;
  parser.SetBuffer(data, size);
  H264HdrSEI sei;
  const uint8_t* region = nullptr;
  const uint8_t* at = parser.FindNextSync();

  // The first sequence parameter set (or subset one); an SEI of type 24 or 38 before it opens the region.
  for (; at; at = parser.FindNextSync()) {
    const uint32_t available = parser.GetAvailable();
    const uint8_t type = NalType(at, available);
    if (type == kNalAud || type == kNalDelimiterMvc) continue;
    if (type == kNalSei && sei.Parse(at, available, nullptr) &&
        (sei.HasPayloadType(kSeiSubSeqInfo) || sei.HasPayloadType(kSeiFramePacking))) {
      if (!region) region = at;
      continue;
    }
    if (type == kNalSps && sps.Parse(at, available)) break;
    if (type == kNalSubsetSps && subset_sps.Parse(at, available)) {
      static_cast<H264HdrSeqParSet&>(sps) = subset_sps;
      break;
    }
  }
  if (!at) return false;
  StoreParameterSet(at, parser.GetAvailable());
  if (!region) region = at;

  // The first picture parameter set; further sequence parameter sets on the way are kept.
  for (at = parser.FindNextSync(); at; at = parser.FindNextSync()) {
    const uint32_t available = parser.GetAvailable();
    if (NalType(at, available) == kNalPps && pps.Parse(at, available)) break;
    StoreParameterSet(at, available);
  }
  if (!at) return false;
  StoreParameterSet(at, parser.GetAvailable());

  // Further parameter sets, up to the first other NAL unit, which ends the region of the probe copy.
  H264HdrNU header;
  for (at = parser.FindNextSync(); at; at = parser.FindNextSync()) {
    const uint32_t available = parser.GetAvailable();
    if (!header.Parse(at, available)) return false;
    const uint8_t type = header.nal_unit_type;
    if (type == kNalSps || type == kNalSubsetSps || type == kNalPps) {
      StoreParameterSet(at, available);
      continue;
    }
    SetProbeData(region, static_cast<uint32_t>(at - region));
    if (type == kNalSei && sei.Parse(at, available, &sps)) at = parser.FindNextSync();
    break;
  }
  if (!at) return false;

  // A slice that parses against the sets found; every NAL unit on the way must be well formed.
  for (; at; at = parser.FindNextSync()) {
    const uint32_t available = parser.GetAvailable();
    if (slice.Parse(at, available, sequence_parameter_sets_, picture_parameter_sets_, &subset_sequence_parameter_sets_))
      return true;
    if (!header.Parse(at, available)) return false;
    StoreParameterSet(at, available);
  }
  return !strict;
}

}  // namespace SPL_H264
