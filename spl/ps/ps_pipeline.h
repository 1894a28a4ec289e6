// The program-stream pipeline: the scanner stops at every start code, the consumer parses pack headers, PES
// headers, system headers and stream maps, and the stream passes each PES packet on as its header followed by
// its payload, in as many pieces as the buffers cut it into.
#pragma once

#include <cstdint>

#include "spl/core/parser_processor.h"
#include "spl/core/start_code_stages.h"
#include "spl/core/stream_detector.h"
#include "spl/ps/ps_headers.h"

namespace SPL_PS {

enum E_PESStreamState : int32_t { PESStateHeader = 0, PESStatePayload = 1 };

class PSProgramStreamParser : public SPL::StartCodeParser {};

class PSProgramStreamParserConsumer : public SPL::BaseParserConsumer {
 public:
  SPL::BaseEvent* Consume(int64_t position, const uint8_t* sync, uint32_t available) override;

 private:
  PSPackHeader pack_;
  PSPesPacket pes_;
  PSHdrSysPack system_;
  PSMap map_;
  SPL::BaseEventParser<PSPackHeader> packEvent_;
  SPL::BaseEventParser<PSPesPacket> pesEvent_;
  SPL::BaseEventParser<PSHdrSysPack> systemEvent_;
  SPL::BaseEventParser<PSMap> mapEvent_;
};

class PSPESStream : public SPL::BaseStream, public SPL::BaseEventConsumer, public SPL::StreamState<E_PESStreamState> {
 public:
  static constexpr uint32_t kNoLength = 0xFFFFFFFF;

  bool OnEvent(SPL::BaseEvent* event, SPL::SkipRequest* request) override;
  bool OnPayload(int64_t position, const uint8_t* data, uint32_t size, SPL::SkipRequest* request,
                 bool chunkStart) override;
  void Reset() override;
  // The input has ended: a packet without a length takes the bytes it held back.
  void Flush() override { endOfInput_ = true; }

 private:
  void ComputeSkip(SPL::BaseEventParser<PSPesPacket>* event, SPL::SkipRequest* request);
  void EmitPayload(SPL::BaseEventParser<PSPesPacket>* event, uint32_t skip);

  SPL::BaseEvent payloadEvent_;
  uint32_t payloadLeft_ = 0;
  int64_t nextPayloadPosition_ = 0;
  bool endOfInput_ = false;
};

using PSProcessor = SPL::ParserProcessor<PSProgramStreamParser, PSProgramStreamParserConsumer, PSPESStream>;

// Candidates for a PES header: a start code with a stream id of 0xBC or above.
class PESParser : public SPL::StartCodeParser {
 public:
  bool IsSyncAt(const uint8_t* p) const override { return StartCodeParser::IsSyncAt(p) && p[3] >= kStreamMapId; }

 protected:
  const uint8_t* ScanForSync(const uint8_t* from, const uint8_t* last) const override;
};

// Decides whether an input is an MPEG-2 program stream: the first PES header of the MPEG-2 layout.
class PESStreamDescriptor : public SPL::BaseStreamDetector {
 public:
  // Start codes before the first that could still be a PES header are not scanned again by later calls.
  bool Detect(const uint8_t* data, uint32_t size);
  // Forgets which start codes failed for good; for data that no longer begins where the last call's did.
  void Rewind() { resume_ = 0; }

  PSPesPacket header;

 private:
  uint32_t resume_ = 0;
};

}  // namespace SPL_PS
