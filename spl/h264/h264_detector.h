// Decides whether a probe buffer holds an H.264 Annex B stream: parameter sets, then a slice that parses
// against them. After a detection the parameter sets found stay here for the engine to read.
#pragma once

#include <cstdint>

#include "spl/core/stream_detector.h"
#include "spl/h264/h264_parameter_sets.h"
#include "spl/h264/h264_slice.h"

namespace SPL_H264 {

class H264StreamDescriptor : public SPL::BaseStreamDetector {
 public:
  // Without `strict`, parameter sets followed by well-formed NAL units up to the end of the buffer suffice.
  // The probe copy holds the bytes from the first parameter set (or an SEI of type 24 or 38 before it) to the
  // first NAL unit after the picture parameter sets.
  bool Detect(const uint8_t* data, uint32_t size, bool strict);

  const H264SeqParSetMap& GetSeqParSets() const { return sequence_parameter_sets_; }
  const H264SeqParSetMap& GetSubSetSeqParSets() const { return subset_sequence_parameter_sets_; }
  const H264PictParSetMap& GetPictParSets() const { return picture_parameter_sets_; }

  // The first sequence parameter set found (or the first subset one, when it came first), the first subset
  // sequence parameter set, the first picture parameter set and the slice that completed the detection.
  H264HdrSeqParSet sps;
  H264HdrSubSetSeqParSet subset_sps;
  H264HdrPictParSet pps;
  H264HdrSlice slice;

 private:
  bool Scan(const uint8_t* data, uint32_t size, bool strict);
  // Stores a parameter set of any kind at the sync point; false when there is none there.
  bool StoreParameterSet(const uint8_t* at, uint32_t available);

  H264SeqParSetMap sequence_parameter_sets_;
  H264SeqParSetMap subset_sequence_parameter_sets_;
  H264PictParSetMap picture_parameter_sets_;
};

}  // namespace SPL_H264
