// The parser library's lock and its scoped guard.
#pragma once

#include <mutex>

namespace SPL {

class CriticalSection {
 public:
  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

class AutoLock {
 public:
  explicit AutoLock(CriticalSection* section) : section_(section) { section_->Enter(); }
  ~AutoLock() { section_->Leave(); }
  AutoLock(const AutoLock&) = delete;
  AutoLock& operator=(const AutoLock&) = delete;

 private:
  CriticalSection* section_;
};

}  // namespace SPL
