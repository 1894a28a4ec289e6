// The pipeline stages of a framed format, where each sync point opens one header that gives the frame's size:
// the scanner, the consumer that parses the header, and the stream that publishes it and skips the frame.
// One template per stage serves every such format; a traits class supplies what differs:
//   using Header = ...;
//   struct Context { void Flush() {} };   // what the consumer keeps between frames
//   static constexpr uint32_t kSyncSize;  // bytes the scanner steps over at a sync point
//   static const uint8_t* FindSync(const uint8_t* from, const uint8_t* end);  // first sync word wholly in range
//   static bool Consume(Header&, Context&, int64_t position, const uint8_t* data, uint32_t size);
//   static uint32_t FrameSize(const Header&);  // bytes the stream asks to skip
//   static constexpr bool kTagsBetweenFrames = true;  // optional: ID3v2 and APEv2 tags may sit between frames
#pragma once

#include <cstdint>
#include <cstring>

#include "spl/core/audio_tags.h"
#include "spl/core/events.h"
#include "spl/core/parser.h"
#include "spl/core/parser_stages.h"
#include "spl/core/stream_state.h"

namespace SPL {

// The first p in [from, end) at which `Test` holds with all `kTestBytes` of the sync word before `end`, found by
// a memchr for the sync word's first byte; `end` when there is none.
template <uint8_t kFirst, size_t kTestBytes, bool (*Test)(const uint8_t*)>
const uint8_t* FindSyncWord(const uint8_t* from, const uint8_t* end) {
  if (end - from < static_cast<ptrdiff_t>(kTestBytes)) return end;
  const uint8_t* last = end - kTestBytes;
  for (const uint8_t* p = from; p <= last; ++p) {
    p = static_cast<const uint8_t*>(std::memchr(p, kFirst, static_cast<size_t>(last - p) + 1));
    if (p == nullptr) return end;
    if (Test(p)) return p;
  }
  return end;
}

// The same for sync words with several first bytes: a plain walk.
template <size_t kTestBytes, bool (*Test)(const uint8_t*)>
const uint8_t* FindSyncAny(const uint8_t* from, const uint8_t* end) {
  if (end - from < static_cast<ptrdiff_t>(kTestBytes)) return end;
  for (const uint8_t* p = from; p <= end - kTestBytes; ++p) {
    if (Test(p)) return p;
  }
  return end;
}

template <class Traits>
concept TagsBetweenFrames = requires {
  requires Traits::kTagsBetweenFrames;
};

// A tag met where a scan starts (where a frame ends, or past a tag): the stream steps over its `length` bytes.
class TagEvent : public BaseEvent {
 public:
  uint32_t length = 0;
};

template <class Traits>
class FrameParser : public BaseParserSimple {
 public:
  FrameParser() : BaseParserSimple(Traits::kSyncSize) {}
  bool IsSyncAt(const uint8_t* p) const override { return Traits::FindSync(p, p + Traits::kSyncSize) == p; }

 protected:
  // Also stops at a tag, or at what may yet be one, where the scan starts: the bytes of a tag are read by its
  // length, never searched for sync words.
  const uint8_t* ScanForSync(const uint8_t* from, const uint8_t* last) const override {
    const uint8_t* end = last + Traits::kSyncSize;
    if constexpr (TagsBetweenFrames<Traits>) {
      if (TagLength(from, static_cast<uint64_t>(end - from)) != 0) return from;
    }
    const uint8_t* found = Traits::FindSync(from, end);
    return found <= last ? found : nullptr;
  }
};

template <class Traits>
class FrameParserConsumer : public BaseParserConsumer {
 public:
  using Header = typename Traits::Header;

  BaseEvent* Consume(int64_t position, const uint8_t* sync, uint32_t available) override {
    if constexpr (TagsBetweenFrames<Traits>) {
      const uint64_t tag = TagLength(sync, available);
      if (tag == kTagLengthUnknown) return &need_more_data_;
      if (tag != 0 && tag <= UINT32_MAX) {
        // The frame after the tag follows the frame before it.
        if constexpr (requires { context_.nextFrame; }) context_.nextFrame = position + static_cast<int64_t>(tag);
        tag_.length = static_cast<uint32_t>(tag);
        tag_.Set(position, sync, available, false);
        return &tag_;
      }
    }
    if (Traits::Consume(header_, context_, position, sync, available)) {
      event_.Set(&header_, position, sync, available, false);
      return &event_;
    }
    return header_.IsIncomplete() ? &need_more_data_ : nullptr;
  }
  void Reset() override { context_ = typename Traits::Context{}; }
  // The input has ended: a frame whose end is known only from what follows ends with the data.
  void Flush() override { context_.Flush(); }

  const Header& header() const { return header_; }

 private:
  Header header_;
  typename Traits::Context context_;
  BaseEventParser<Header> event_;
  TagEvent tag_;
};

// Publishes each frame header with state `kState` and skips the frame.
template <class Traits, class State, State kState>
class FrameStream : public BaseStream, public BaseEventConsumer, public StreamState<State> {
 public:
  using Header = typename Traits::Header;

  bool OnEvent(BaseEvent* event, SkipRequest* request) override {
    auto* frame = dynamic_cast<BaseEventParser<Header>*>(event);
    if (frame != nullptr) return OnHeader(frame, request);
    if constexpr (TagsBetweenFrames<Traits>) {
      if (auto* tag = dynamic_cast<TagEvent*>(event)) {
        request->skip = tag->length;
        return true;
      }
    }
    return false;
  }
  bool OnPayload(int64_t, const uint8_t*, uint32_t, SkipRequest*, bool) override { return true; }
  void Reset() override {}

 protected:
  bool OnHeader(BaseEventParser<Header>* event, SkipRequest* request) {
    this->Publish(kState, event);
    request->skip = Traits::FrameSize(*event->GetPayload());
    return true;
  }
};

}  // namespace SPL
