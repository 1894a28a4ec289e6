// What the start-code streams (H.264, HEVC) do with each header event: publish it, then ask the processor to
// skip only the start code, so that the unit's own bytes are scanned for the next one.
#pragma once

#include "spl/core/events.h"
#include "spl/core/parser_stages.h"
#include "spl/core/stream_state.h"

namespace SPL {

template <class State, class Header>
bool PublishAndSkipStartCode(StreamState<State>& stream, State state, BaseEventParser<Header>* event,
                             SkipRequest* request) {
  stream.Publish(state, event);
  request->skip = event->GetPayload()->start_code_length;
  return true;
}

}  // namespace SPL
