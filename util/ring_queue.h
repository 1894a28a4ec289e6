// A queue over a circular array that doubles when full and never shrinks, so that a queue which is filled and
// drained at the same pace stops allocating: records go in at either end and come out at the front.
#pragma once

#include <cstddef>
#include <vector>

namespace qva {

template <class T>
class RingQueue {
 public:
  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }
  // The i-th record from the front (i below size()).
  T& operator[](size_t i) { return slots_[(head_ + i) % slots_.size()]; }
  const T& operator[](size_t i) const { return slots_[(head_ + i) % slots_.size()]; }
  T& front() { return slots_[head_]; }
  const T& front() const { return slots_[head_]; }
  T& back() { return (*this)[count_ - 1]; }

  // Throw std::bad_alloc when the array cannot grow.
  void push_back(const T& record) {
    Reserve();
    slots_[(head_ + count_) % slots_.size()] = record;
    ++count_;
  }
  void push_front(const T& record) {
    Reserve();
    head_ = (head_ + slots_.size() - 1) % slots_.size();
    slots_[head_] = record;
    ++count_;
  }
  // The queue must not be empty.
  void pop_front() { pop_front(1); }
  // Drops the first n records (n no more than size()).
  void pop_front(size_t n) {
    if (n == 0) return;
    head_ = (head_ + n) % slots_.size();
    count_ -= n;
  }
  void clear() { head_ = count_ = 0; }

 private:
  void Reserve() {
    if (count_ < slots_.size()) return;
    std::vector<T> larger(slots_.empty() ? 16 : slots_.size() * 2);
    for (size_t i = 0; i < count_; ++i) larger[i] = (*this)[i];
    slots_.swap(larger);
    head_ = 0;
  }

  std::vector<T> slots_;
  size_t head_ = 0;
  size_t count_ = 0;
};

}  // namespace qva
