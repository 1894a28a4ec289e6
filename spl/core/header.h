// Header objects: each parse ends valid (the bytes hold this syntax), incomplete (more bytes are needed at the
// same place) or invalid (not this syntax here). A new parse clears only the two flags, so elements absent
// from a header keep earlier values.
#pragma once

#include "spl/core/bitstream_reader.h"

namespace SPL {

enum class ParseResult { kValid, kIncomplete, kInvalid };

class BaseHeader {
 public:
  virtual ~BaseHeader() = default;
  virtual void Reset() = 0;
  virtual bool IsValid() const = 0;
  virtual bool IsIncomplete() const = 0;
};

class BaseHeaderSimple : public BaseHeader {
 public:
  void Reset() override {
    valid_ = false;
    incomplete_ = false;
  }
  bool IsValid() const override { return valid_; }
  bool IsIncomplete() const override { return incomplete_; }

 protected:
  // Records the outcome in the flags; true only for a valid header.
  bool Conclude(ParseResult result) {
    valid_ = result == ParseResult::kValid;
    incomplete_ = result == ParseResult::kIncomplete;
    return valid_;
  }

 private:
  bool valid_ = false;
  bool incomplete_ = false;
};

// A check failed or the reader stopped: a reader that ran dry waits for more bytes, anything else is not this
// header.
inline ParseResult FailureOf(const BitstreamReader& reader) {
  return reader.exhausted() ? ParseResult::kIncomplete : ParseResult::kInvalid;
}

// The end of a parse: valid unless the reader stopped.
inline ParseResult EndOf(const BitstreamReader& reader) {
  return reader.error() ? FailureOf(reader) : ParseResult::kValid;
}

}  // namespace SPL
