// The opener of MPEG program streams.
#include <cstdint>

#include "mux/consumers/pes_consumer.h"
#include "mux/parse/format_openers_impl.h"
#include "spl/ps/ps_pipeline.h"

namespace qva {

// Recognises a program stream, builds its pipeline and describes the first detected PES header in
// init_, with -1 for a missing PTS. It sends init_ itself, before parsing, because DetectAndOpen
// returns its result directly. True means failure, which includes a parse that left the consumer
// without a packet.
bool FormatOpeners::OpenProgramStream(CParserManager& m, const uint8_t* data, uint32_t size) {
  auto* descriptor = Get<SPL_PS::PESStreamDescriptor>(m, FormatId::kProgramStream);
  if (!descriptor) return true;
  descriptor->Reset();
  if (!descriptor->Detect(data, size)) return true;
  if (CreatePipeline<SPL_PS::PSProcessor, CEventConsumerPES>(m)) return true;
  SPL::init_struct& init = m.init_;
  init.input_kind = 1;
  init.stream_type = static_cast<uint32_t>(m.streamType_);
  init.descriptor = descriptor;
  init.pes_stream_id = descriptor->header.stream_id;
  init.pes_sub_stream_id = descriptor->header.subStreamId;
  init.first_pts = descriptor->header.HasPTS() ? descriptor->header.GetPTS() : -1;
  m.consumer_->SendInit(init);
  Parse(m);
  return !ConsumerOf<CEventConsumerPES>(m)->HasPacket();
}

}  // namespace qva
