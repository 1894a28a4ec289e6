// Events: what a parser pipeline reports, pointing into the caller's buffer for the length of one notification.
#pragma once

#include <cstdint>

namespace SPL {

class BaseEvent {
 public:
  virtual ~BaseEvent() = default;

  void Set(int64_t position, const uint8_t* data, uint32_t size, bool chunk_start) {
    position_ = position;
    data_ = data;
    size_ = size;
    chunk_start_ = chunk_start;
  }
  // Stream byte position of the first byte of GetData().
  int64_t GetPosition() const { return position_; }
  const uint8_t* GetData() const { return data_; }
  // For header events: the bytes from the header's start to the end of the buffer.
  uint32_t GetSize() const { return size_; }
  bool IsChunkStart() const { return chunk_start_; }

 private:
  int64_t position_ = 0;
  const uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  bool chunk_start_ = false;
};

// Answered by a parser consumer when the header at the sync point runs beyond the bytes at hand.
class NeedMoreDataEvent : public BaseEvent {};

// An event about one object of type T, which belongs to the sender: a subscriber copies what it keeps.
template <class T>
class BaseEventParser : public BaseEvent {
 public:
  using BaseEvent::Set;
  void Set(T* payload, int64_t position, const uint8_t* data, uint32_t size, bool chunk_start) {
    payload_ = payload;
    Set(position, data, size, chunk_start);
  }
  T* GetPayload() const { return payload_; }
  // Sets the event for a header found at `position` and hands it out.
  BaseEvent* Publish(T* payload, int64_t position, const uint8_t* data, uint32_t size) {
    Set(payload, position, data, size, false);
    return this;
  }

 private:
  T* payload_ = nullptr;
};

}  // namespace SPL
