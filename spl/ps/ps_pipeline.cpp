#include "spl/ps/ps_pipeline.h"

#include <algorithm>

namespace SPL_PS {
namespace {

// The most bytes any header needs before it can tell whether it is there (the system header).
constexpr uint32_t kFewestBytes = 12;

// Bytes at the end of a piece that a packet without a length holds back, since a start code may begin in them.
constexpr uint32_t kHeldBack = 3;

// Offset of the first PES or pack start code, or of the program end code, in [data, data + size), or size. Only
// positions with four bytes left are tested; a pack start code needs the 01 of the MPEG-2 layout when its fifth
// byte is there.
uint32_t FindPacketStart(const uint8_t* data, uint32_t size) {
  for (const uint8_t* p = data; size >= 4 && p <= data + size - 4; ++p) {
    p = SPL::FindStartCodePrefix(p, data + size - 1);
    if (p == nullptr) break;
    const uint8_t id = p[3];
    const bool pack = id == kPackStart && (p + 4 >= data + size || (p[4] >> 6) == 1);
    if (pack || id == kProgramEnd || (id >= kStreamMapId && id != 0xFF)) return static_cast<uint32_t>(p - data);
  }
  return size;
}

}  // namespace

SPL::BaseEvent* PSProgramStreamParserConsumer::Consume(int64_t position, const uint8_t* sync, uint32_t available) {
  // Every start code waits until each header could be told apart behind it.
  if (available < kFewestBytes) return &need_more_data_;
  const uint8_t code = sync[3];
  bool incomplete = false;
  if (code == kPackStart) {
    if (pack_.Parse(sync, available)) {
      return packEvent_.Publish(&pack_, position, sync, available);
    }
    incomplete = pack_.IsIncomplete();
  } else if (code == kSystemHeaderStart) {
    if (system_.Parse(sync, available)) {
      return systemEvent_.Publish(&system_, position, sync, available);
    }
    incomplete = system_.IsIncomplete();
  } else if (code >= kStreamMapId && code != 0xFF) {
    if (pes_.Parse(sync, available, true)) {
      return pesEvent_.Publish(&pes_, position, sync, available);
    }
    incomplete = pes_.IsIncomplete();
    if (code == kStreamMapId) {
      if (map_.Parse(sync, available)) {
        return mapEvent_.Publish(&map_, position, sync, available);
      }
      incomplete = incomplete || map_.IsIncomplete();
    }
  }
  return incomplete ? &need_more_data_ : nullptr;
}

bool PSPESStream::OnEvent(SPL::BaseEvent* event, SPL::SkipRequest* request) {
  auto* pes = dynamic_cast<SPL::BaseEventParser<PSPesPacket>*>(event);
  // Pack headers, system headers and maps are passed over.
  if (pes == nullptr) return true;
  ComputeSkip(pes, request);
  EmitPayload(pes, request->skip);
  return true;
}

void PSPESStream::ComputeSkip(SPL::BaseEventParser<PSPesPacket>* event, SPL::SkipRequest* request) {
  const uint32_t total = event->GetPayload()->GetPacketSize();
  const uint32_t available = event->GetSize();
  uint32_t skip = std::min(available, total);
  if (total == 0) {
    // No length: the payload runs to the next packet, pack or program end. The last bytes are held back, since a
    // start code may begin in them, until the input ends.
    const uint32_t found = available > 1 ? FindPacketStart(event->GetData() + 1, available - 1) : 0;
    if (available > 1 && found < available - 1) {
      skip = found + 1;
      payloadLeft_ = 0;
    } else if (endOfInput_) {
      skip = available;
      payloadLeft_ = 0;
    } else {
      skip = available > kHeldBack ? available - kHeldBack : 0;
      payloadLeft_ = kNoLength;
    }
  } else {
    payloadLeft_ = total > skip ? total - skip : 0;
  }
  request->skip = skip;
  request->payload_left = payloadLeft_;
  request->payload_sink = this;
  nextPayloadPosition_ = event->GetPosition() + skip;
}

void PSPESStream::EmitPayload(SPL::BaseEventParser<PSPesPacket>* event, uint32_t skip) {
  Publish(PESStateHeader, event);
  const uint32_t header = event->GetPayload()->GetHeaderSize();
  const uint32_t payload = skip > header ? skip - header : 0;
  payloadEvent_.Set(event->GetPosition() + header, event->GetData() + std::min(header, skip), payload,
                    event->IsChunkStart());
  Publish(PESStatePayload, &payloadEvent_);
}

bool PSPESStream::OnPayload(int64_t position, const uint8_t* data, uint32_t size, SPL::SkipRequest* request,
                            bool chunkStart) {
  // Bytes before the next payload position were delivered already.
  const int64_t delivered = nextPayloadPosition_ - position;
  if (delivered < 0 || delivered >= size) return false;
  const uint32_t already = static_cast<uint32_t>(delivered);
  const uint8_t* fresh = data + already;
  const uint32_t freshSize = size - already;
  uint32_t count = 0;
  if (payloadLeft_ == kNoLength) {
    const uint32_t found = FindPacketStart(fresh, freshSize);
    if (found < freshSize || endOfInput_) {
      count = found;
      payloadLeft_ = 0;
    } else {
      count = freshSize > kHeldBack ? freshSize - kHeldBack : 0;
    }
  } else {
    count = std::min(payloadLeft_, freshSize);
    payloadLeft_ -= count;
  }
  request->skip = already + count;
  request->payload_left = payloadLeft_;
  nextPayloadPosition_ += count;
  if (count == 0) return false;
  payloadEvent_.Set(position + already, fresh, count, chunkStart);
  Publish(PESStatePayload, &payloadEvent_);
  return true;
}

void PSPESStream::Reset() {
  payloadLeft_ = 0;
  nextPayloadPosition_ = 0;
  endOfInput_ = false;
}

const uint8_t* PESParser::ScanForSync(const uint8_t* from, const uint8_t* last) const {
  for (const uint8_t* p = from; p <= last; ++p) {
    p = SPL::FindStartCodePrefix(p, last + 3);
    if (p == nullptr || p > last) return nullptr;
    if (p[3] >= kStreamMapId) return p;
  }
  return nullptr;
}

bool PESStreamDescriptor::Detect(const uint8_t* data, uint32_t size) {
  header.Reset();
  if (data == nullptr) return false;
  PESParser parser;
  const uint32_t from = std::min(resume_, size);
  parser.SetBuffer(data + from, size - from);
  bool clean = true;  // every candidate so far fails for good
  for (const uint8_t* at = parser.FindNextSync(); at != nullptr; at = parser.FindNextSync()) {
    if (header.Parse(at, static_cast<uint32_t>(data + size - at), true)) {
      SetDetected(true);
      return true;
    }
    clean = clean && !header.IsIncomplete();
    if (clean) resume_ = static_cast<uint32_t>(at - data) + 1;
  }
  return false;
}

}  // namespace SPL_PS
