// A cursor over a line of text for reading numbers and literal characters the way a scanf format does, without
// the locale: "%d" skips white space, takes an optional sign and decimal digits; a blank in a format matches any
// amount of white space.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qva {

class TextScan {
 public:
  explicit TextScan(std::string_view text) : text_(text) {}

  // A signed decimal number; none when there are no digits or the value leaves 64 bits.
  std::optional<int64_t> Number() {
    SkipBlanks();
    size_t at = position_;
    const bool negative = at < text_.size() && text_[at] == '-';
    if (at < text_.size() && (text_[at] == '-' || text_[at] == '+')) ++at;
    const size_t digits = at;
    uint64_t value = 0;
    for (; at < text_.size() && text_[at] >= '0' && text_[at] <= '9'; ++at) {
      if (value > (uint64_t{INT64_MAX} - 9) / 10) return std::nullopt;
      value = value * 10 + static_cast<uint64_t>(text_[at] - '0');
    }
    if (at == digits) return std::nullopt;
    position_ = at;
    return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  }

  // The literal character `c`.
  bool Literal(char c) {
    if (position_ >= text_.size() || text_[position_] != c) return false;
    ++position_;
    return true;
  }

  void SkipBlanks() {
    while (position_ < text_.size() && IsBlank(text_[position_])) ++position_;
  }

  static bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

 private:
  std::string_view text_;
  size_t position_ = 0;
};

// h:m:s and a fraction of `fraction_per_second` parts as 100-ns units; none when a part is negative or the time
// leaves the signed 64-bit range of block times.
std::optional<uint64_t> ClockToHundredNs(int64_t hours, int64_t minutes, int64_t seconds, int64_t fraction,
                                         int64_t fraction_per_second);

}  // namespace qva
