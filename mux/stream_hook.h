// The library's hook in an input stream: the stream's `message` slot leads to the input hook and its `owner` slot
// names the input. The owner word is also the gate of the stream's messages. A message holds it while it runs; the
// instance's end closes it once no message is inside, onto a constant that refuses every message from then on, so
// that a feeding thread racing the end never reaches an input or instance that is freed.
#pragma once

#include "util/bufstream.h"

namespace qva::mux {

struct MuxStream;

class StreamHook {
 public:
  StreamHook() = default;
  StreamHook(const StreamHook&) = delete;
  StreamHook& operator=(const StreamHook&) = delete;
  // An add that failed gives the host its slots back as they were; a kept hook is closed.
  ~StreamHook();

  // Puts the hook into the stream's slots, keeping the host's values.
  void Install(bufstream_tt& stream, MuxStream& input);
  // The input was added: the slots stay the library's for good.
  void Keep() { kept_ = true; }
  // Waits until no message is inside the stream's hook (without a lock: a message in flight may need the instance
  // lock to finish), then leads every later message to the refusal. The slot keeps its address, so a host that
  // copied it is refused as well.
  void Close();

  // The message side: the input, held until Leave; null when the stream is closed (the message is refused).
  [[nodiscard]] static MuxStream* Enter(bufstream_tt& stream);
  static void Leave(bufstream_tt& stream, MuxStream& input);

 private:
  bufstream_tt* stream_ = nullptr;
  decltype(bufstream_tt::message) host_message_ = nullptr;
  void* host_owner_ = nullptr;
  bool kept_ = false;
};

}  // namespace qva::mux
