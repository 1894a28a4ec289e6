// The stages behind a parser: the consumer that parses the header at a sync point, and the stream that
// publishes each header event and tells the processor how far to skip.
#pragma once

#include <cstdint>

#include "spl/core/events.h"
#include "spl/core/relation.h"

namespace SPL {

class BaseEventConsumer;

// Shared by a processor and its stream.
struct SkipRequest {
  uint32_t skip = 0;          // bytes to pass over from the scan position before the next sync search
  uint32_t payload_left = 0;  // payload bytes that the sink still has to receive
  BaseEventConsumer* payload_sink = nullptr;
};

class BaseParserConsumer {
 public:
  virtual ~BaseParserConsumer() = default;
  // The event for the header at `sync` (its payload a header object of this consumer), the need-more-data
  // event when the header runs past `available`, or null. Both stay valid until the next call.
  virtual BaseEvent* Consume(int64_t position, const uint8_t* sync, uint32_t available) = 0;
  virtual void Reset() {}
  virtual void Flush() {}

  NeedMoreDataEvent* GetNeedMoreDataEvent() { return &need_more_data_; }

 protected:
  NeedMoreDataEvent need_more_data_;
};

class BaseEventConsumer {
 public:
  virtual ~BaseEventConsumer() = default;
  // Handles one header event and writes the skip request; false when the event is of no known class.
  virtual bool OnEvent(BaseEvent* event, SkipRequest* request) = 0;
  // A whole buffer, while a payload is routed to this consumer.
  virtual bool OnPayload(int64_t position, const uint8_t* data, uint32_t size, SkipRequest* request,
                         bool chunk_start) = 0;
  // A Process call handled no event; `parsed` is the scan position in the buffer.
  virtual bool OnNoEvent(int64_t /*position*/, const uint8_t* /*data*/, uint32_t /*parsed*/) { return true; }
  virtual void Reset() = 0;
};

class BaseStream : public BaseRelation {
 public:
  virtual int32_t GetStatus() const { return 0; }
  virtual void Clear() {}
  virtual void Flush() {}
};

}  // namespace SPL
