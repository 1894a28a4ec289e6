// Records what an H.264 processor publishes, with the parsed fields under the names that ffmpeg's
// trace_headers gives them, so that runs can be compared with each other and with that tool.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "spl/core/stream_state.h"
#include "spl/h264/h264_nal.h"
#include "spl/h264/h264_stream.h"
#include "tests/spl/nal_events.h"
#include "util/byte_order.h"

namespace qva::test {

FieldList H264Fields(const SPL_H264::H264HdrSeqParSet& sps);
FieldList H264Fields(const SPL_H264::H264HdrPictParSet& pps);
FieldList H264Fields(const SPL_H264::H264HdrSlice& slice, const SPL_H264::H264HdrSeqParSet& sps,
                     const SPL_H264::H264HdrPictParSet& pps);
FieldList H264Fields(const SPL_H264::H264HdrSEI& sei);

class H264Recorder : public NalRecorder<SPL_H264::H264ParserProcessor> {
 public:
  using NalRecorder::NalRecorder;

 private:
  void Describe(SPL::BaseEvent* event, NalEvent& record) const override;
};

// Every event of the stream fed to a new processor in pieces that end at `cuts`.
std::vector<NalEvent> H264Events(ByteView stream, const std::vector<size_t>& cuts = {});

}  // namespace qva::test
