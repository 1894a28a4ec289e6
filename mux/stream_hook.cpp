#include "mux/stream_hook.h"

#include <atomic>
#include <cstdint>

#include "mux/engine.h"

namespace qva::mux {
namespace {

// The owner word of a closed stream: a constant without state, so that late messages from any number of threads
// read nothing that was freed.
constexpr struct ClosedInput {
} kClosedInput{};

void* const kClosed = const_cast<ClosedInput*>(&kClosedInput);  // never written through

// While a message runs, the owner word holds the input's address with its lowest bit set (an input is aligned).
constexpr uintptr_t kInside = 1;

std::atomic_ref<void*> OwnerWord(bufstream_tt& stream) { return std::atomic_ref<void*>(stream.owner); }

bool IsInside(void* owner) { return (reinterpret_cast<uintptr_t>(owner) & kInside) != 0; }

// An address inside the input, which is larger than a byte.
void* Marked(void* owner) { return static_cast<char*>(owner) + kInside; }

}  // namespace

void StreamHook::Install(bufstream_tt& stream, MuxStream& input) {
  static_assert(alignof(MuxStream) > kInside);
  stream_ = &stream;
  host_message_ = stream.message;
  host_owner_ = stream.owner;
  input.input = &stream;
  stream.message = MuxOnInputMessage;
  stream.owner = &input;
}

void StreamHook::Close() {
  if (!stream_ || !kept_) return;
  std::atomic_ref<void*> owner = OwnerWord(*stream_);
  for (;;) {
    void* now = owner.load(std::memory_order_acquire);
    if (now == kClosed) return;
    if (IsInside(now)) {
      owner.wait(now, std::memory_order_acquire);
      continue;
    }
    if (owner.compare_exchange_weak(now, kClosed, std::memory_order_acq_rel)) break;
  }
  owner.notify_all();  // messages waiting for their turn find the stream closed
}

StreamHook::~StreamHook() {
  if (!stream_) return;
  if (kept_) {
    Close();
    return;
  }
  stream_->message = host_message_;
  stream_->owner = host_owner_;
}

MuxStream* StreamHook::Enter(bufstream_tt& stream) {
  std::atomic_ref<void*> owner = OwnerWord(stream);
  for (;;) {
    void* now = owner.load(std::memory_order_acquire);
    if (now == kClosed) return nullptr;
    // The messages of one stream come one at a time: a second thread waits for the first to leave.
    if (IsInside(now)) {
      owner.wait(now, std::memory_order_acquire);
      continue;
    }
    if (owner.compare_exchange_weak(now, Marked(now), std::memory_order_acq_rel)) return static_cast<MuxStream*>(now);
  }
}

void StreamHook::Leave(bufstream_tt& stream, MuxStream& input) {
  std::atomic_ref<void*> owner = OwnerWord(stream);
  owner.store(&input, std::memory_order_release);
  owner.notify_all();
}

}  // namespace qva::mux
