// The access units that the MVC view splitter has queued for routing, in input order. The parser manager's block
// reader trims them as the writer takes their bytes.
#pragma once

#include <cstdint>

#include "mux/parse/locked_queue.h"
#include "spl/core/event_records.h"

namespace qva {

class CAUQueueManager {
 public:
  // Throws std::bad_alloc.
  explicit CAUQueueManager(uint32_t capacity) : queue_(capacity) {}
  virtual ~CAUQueueManager() = default;

  // A copy of queued record `i`, or an all-zero record when there is none.
  [[nodiscard]] SPL::au_struct GetAu(uint32_t i) const {
    SPL::au_struct au = SPL::au_struct::Zeroed();
    (void)queue_.Peek(i, &au);
    return au;
  }
  // False when the queue is full.
  [[nodiscard]] bool PushAu(const SPL::au_struct& au) { return queue_.Push(au); }
  // Replaces record `i`; false when there is none.
  bool TrimFront(const SPL::au_struct& au, uint32_t i) { return queue_.Replace(i, au); }
  [[nodiscard]] uint32_t QueuedAuCount() const { return queue_.Count(); }
  void PopAu() { queue_.Pop(); }

 private:
  CLockedQueue<SPL::au_struct> queue_;
};

}  // namespace qva
