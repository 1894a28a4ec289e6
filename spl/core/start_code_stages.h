// Stages shared by the start-code video formats (MPEG-1/2 and MPEG-4 video, VC-1, the program stream): a
// scanner that stops at every 00 00 01, and a stream that publishes each header event with its state value and
// passes over one byte, so that the next search starts inside the start code just handled.
#pragma once

#include <cstdint>

#include "spl/core/events.h"
#include "spl/core/parser.h"
#include "spl/core/parser_stages.h"
#include "spl/core/start_code.h"
#include "spl/core/stream_state.h"

namespace SPL {

class StartCodeParser : public BaseParserSimple {
 public:
  StartCodeParser() : BaseParserSimple(4) {}
  bool IsSyncAt(const uint8_t* p) const override { return p[0] == 0 && p[1] == 0 && p[2] == 1; }

 protected:
  const uint8_t* ScanForSync(const uint8_t* from, const uint8_t* last) const override {
    const uint8_t* found = FindStartCodePrefix(from, last + 3);
    return found && found <= last ? found : nullptr;
  }
};

// One header class of a stream and the state value its events carry.
template <class Header, auto kState>
struct HeaderState {
  using Type = Header;
  static constexpr auto kValue = kState;
};

// Publishes events of the listed header classes, tested in the order given.
template <class State, uint32_t kSkip, class... Entries>
class HeaderStream : public BaseStream, public BaseEventConsumer, public StreamState<State> {
 public:
  bool OnEvent(BaseEvent* event, SkipRequest* request) override { return (Handle<Entries>(event, request) || ...); }
  bool OnPayload(int64_t, const uint8_t*, uint32_t, SkipRequest*, bool) override { return true; }
  void Reset() override {}

 private:
  template <class Entry>
  bool Handle(BaseEvent* event, SkipRequest* request) {
    if (dynamic_cast<BaseEventParser<typename Entry::Type>*>(event) == nullptr) return false;
    this->Publish(Entry::kValue, event);
    request->skip = kSkip;
    return true;
  }
};

}  // namespace SPL
