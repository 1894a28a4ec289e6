// One parser pipeline: a parser finds sync points, its consumer turns each into an event, and the stream
// publishes it. The caller feeds buffers and drops what GetConsumedBytes allows; nothing is copied.
#pragma once

#include <algorithm>
#include <cstdint>
#include <new>

#include "spl/core/parser_stages.h"
#include "spl/core/stream_state.h"

namespace SPL {

class ParserProcessorBase {
 public:
  virtual ~ParserProcessorBase() = default;
  // Parses one buffer that starts at stream position `position`; always true. The next call must start at
  // position + GetConsumedBytes() + GetPendingSkip().
  virtual bool Process(int64_t position, const uint8_t* data, uint32_t size, bool chunk_start) = 0;
  virtual void Reset() = 0;
  virtual void Flush() = 0;
  virtual int64_t GetConsumedBytes() const = 0;
  virtual int64_t GetReservedBytes() const = 0;
  virtual int64_t GetPendingSkip() const = 0;
  // Forgets the scan but keeps the stream, the pending skip and its end.
  virtual void ResetParser() = 0;
  // A new processor of the same kind in its initial state, or null when memory runs out.
  virtual ParserProcessorBase* CreateNew() const = 0;
  // The stream's publishing face, to which the event consumer subscribes.
  virtual StreamStateHelper* GetStreamState() = 0;
};

template <class Parser, class ParserConsumer, class Stream>
class ParserProcessor : public ParserProcessorBase {
 public:
  ParserProcessor() = default;
  ParserProcessor(const ParserProcessor&) = delete;
  ParserProcessor& operator=(const ParserProcessor&) = delete;
  // The stream lets go of its relations before the members go (stream, consumer, parser, in that order).
  ~ParserProcessor() override { stream_.DetachAll(); }

  bool Process(int64_t position, const uint8_t* data, uint32_t size, bool chunk_start) override;

  void Reset() override {
    ResetParser();
    skip_end_ = 0;
    static_cast<BaseEventConsumer&>(stream_).Reset();
  }

  void ResetParser() override {
    consumed_ = 0;
    reserved_ = 0;
    parser_.Reset();
    consumer_.Reset();
    request_ = SkipRequest{};
  }

  // The consumer first: a frame that ends where the input ends is then taken by the next Process.
  void Flush() override {
    consumer_.Flush();
    stream_.Flush();
  }
  int64_t GetConsumedBytes() const override { return consumed_; }
  int64_t GetReservedBytes() const override { return reserved_; }
  int64_t GetPendingSkip() const override { return pending_skip_; }

  ParserProcessor* CreateNew() const override { return new (std::nothrow) ParserProcessor(); }
  StreamStateHelper* GetStreamState() override { return &stream_; }

  Stream* GetStream() { return &stream_; }
  ParserConsumer* GetParserConsumer() { return &consumer_; }

 private:
  Parser parser_;
  ParserConsumer consumer_;
  Stream stream_;
  int64_t consumed_ = 0;
  int64_t reserved_ = 0;
  int64_t pending_skip_ = 0;
  uint64_t skip_end_ = 0;
  SkipRequest request_;
};

template <class Parser, class ParserConsumer, class Stream>
bool ParserProcessor<Parser, ParserConsumer, Stream>::Process(int64_t position, const uint8_t* data, uint32_t size,
                                                              bool chunk_start) {
  // The caller has passed over the bytes of a skip that ran beyond the last buffer.
  if (pending_skip_ != 0 && static_cast<uint64_t>(position) >= skip_end_) {
    pending_skip_ = 0;
    skip_end_ = 0;
    request_.skip = 0;
  }
  if (request_.payload_left != 0 && request_.payload_sink)
    request_.payload_sink->OnPayload(position, data, size, &request_, chunk_start);

  const uint32_t skipped = std::min(size, request_.skip);
  request_.skip -= skipped;
  pending_skip_ = request_.skip;
  consumed_ = skipped;
  reserved_ = 0;
  if (size == skipped) return true;

  const uint8_t* scan = data + skipped;
  pending_skip_ = 0;
  parser_.SetBuffer(scan, size - skipped);
  bool handled = false;
  for (const uint8_t* sync = parser_.FindNextSync(); sync; sync = parser_.FindNextSync()) {
    consumed_ = sync - data;
    BaseEvent* event = consumer_.Consume(position + consumed_, sync, parser_.GetAvailable());
    if (!event) continue;
    if (dynamic_cast<NeedMoreDataEvent*>(event)) {
      // Consumed stays at the sync point: the caller offers the header again with more bytes.
      if (!handled) {
        stream_.OnNoEvent(position + skipped, scan, parser_.GetPosition());
        pending_skip_ = 0;
      }
      const auto rest = parser_.GetRemaining();
      parser_.SetBuffer(rest.data(), static_cast<uint32_t>(rest.size()));
      return true;
    }
    handled = true;
    if (chunk_start) {
      event->Set(event->GetPosition(), event->GetData(), event->GetSize(), true);
      chunk_start = false;
    }
    stream_.OnEvent(event, &request_);
    if (request_.skip != 0) {
      const uint32_t taken = std::min(parser_.GetAvailable(), request_.skip);
      consumed_ += taken;
      parser_.Skip(static_cast<int32_t>(taken));
      request_.skip -= taken;
      pending_skip_ = request_.skip;
      skip_end_ = static_cast<uint64_t>(position + consumed_ + pending_skip_);
    }
  }
  // The bytes after the last sync point come again with the next buffer: a unit ends only where the next begins.
  if (handled) return true;
  stream_.OnNoEvent(position + skipped, scan, parser_.GetPosition());
  consumed_ = skipped + parser_.GetPosition();
  pending_skip_ = 0;
  return true;
}

}  // namespace SPL
