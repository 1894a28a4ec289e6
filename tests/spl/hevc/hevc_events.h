// Records what an HEVC processor publishes, with the fields under their trace_headers names.
#pragma once

#include <vector>

#include "spl/core/stream_state.h"
#include "spl/hevc/hevc_stream.h"
#include "tests/spl/nal_events.h"
#include "util/byte_order.h"

namespace qva::test {

FieldList HevcFields(const SPL_HEVC::THEVCHdrVPS& vps);
FieldList HevcFields(const SPL_HEVC::THEVCHdrSPS& sps);
FieldList HevcFields(const SPL_HEVC::THEVCHdrPPS& pps);
FieldList HevcFields(const SPL_HEVC::THEVCHdrSlice& slice, const SPL_HEVC::THEVCHdrSPS& sps);
FieldList HevcFields(const SPL_HEVC::THEVCHdrSEI& sei);

class HevcRecorder : public NalRecorder<SPL_HEVC::HEVCParserProcessor> {
 public:
  using NalRecorder::NalRecorder;

 private:
  void Describe(SPL::BaseEvent* event, NalEvent& record) const override;
};

// Every event of the stream fed to a new processor in pieces that end at `cuts`.
std::vector<NalEvent> HevcEvents(ByteView stream, const std::vector<size_t>& cuts = {});

}  // namespace qva::test
