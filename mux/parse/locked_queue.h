// A fixed-capacity first-in first-out queue with its own lock, for the records that travel with an input's bytes:
// the host's time records and the access units that the MVC view splitter routes. A queue of capacity N holds at
// most N - 1 records; there is no allocation after creation.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace qva {

template <class T>
class CLockedQueue {
 public:
  // Throws std::bad_alloc.
  explicit CLockedQueue(uint32_t capacity) : elements_(capacity < 2 ? 2 : capacity) {}
  CLockedQueue(const CLockedQueue&) = delete;
  CLockedQueue& operator=(const CLockedQueue&) = delete;

  // False when the queue is full.
  [[nodiscard]] bool Push(const T& element) {
    std::lock_guard<std::mutex> guard(lock_);
    if (count_ + 1 >= elements_.size()) return false;
    elements_[write_] = element;
    write_ = Next(write_);
    ++count_;
    return true;
  }
  // Drops the front record; nothing when empty.
  void Pop() {
    std::lock_guard<std::mutex> guard(lock_);
    if (count_ == 0) return;
    elements_[read_] = T{};
    read_ = Next(read_);
    --count_;
  }
  [[nodiscard]] uint32_t Count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return count_;
  }
  [[nodiscard]] bool Full() const {
    std::lock_guard<std::mutex> guard(lock_);
    return count_ + 1 >= elements_.size();
  }
  // A copy of record `i` behind the front; false when there is none.
  [[nodiscard]] bool Peek(uint32_t i, T* element) const {
    std::lock_guard<std::mutex> guard(lock_);
    if (i >= count_) return false;
    *element = elements_[Slot(i)];
    return true;
  }
  // Overwrites record `i` behind the front; false when there is none.
  bool Replace(uint32_t i, const T& element) {
    std::lock_guard<std::mutex> guard(lock_);
    if (i >= count_) return false;
    elements_[Slot(i)] = element;
    return true;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    read_ = write_ = count_ = 0;
  }
  [[nodiscard]] uint32_t Capacity() const { return static_cast<uint32_t>(elements_.size()); }

 private:
  uint32_t Next(uint32_t index) const { return index + 1 == elements_.size() ? 0 : index + 1; }
  uint32_t Slot(uint32_t i) const { return static_cast<uint32_t>((size_t{read_} + i) % elements_.size()); }

  mutable std::mutex lock_;
  std::vector<T> elements_;
  uint32_t read_ = 0;
  uint32_t write_ = 0;
  uint32_t count_ = 0;
};

}  // namespace qva
