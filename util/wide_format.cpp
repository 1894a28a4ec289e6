#include "util/wide_format.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "util/status.h"
#include "util/text.h"

namespace {

// Receives the formatted units: stores what fits, counts them all.
class Sink {
 public:
  Sink(char16_t* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}
  void Put(char16_t unit) {
    if (count_ < capacity_) buffer_[count_] = unit;
    ++count_;
  }
  void Repeat(char16_t unit, size_t times) {
    for (size_t i = 0; i < times; ++i) Put(unit);
  }
  size_t count() const { return count_; }

 private:
  char16_t* buffer_;
  size_t capacity_;
  size_t count_ = 0;
};

struct Directive {
  bool left = false;
  bool zero = false;
  size_t width = 0;
  int precision = -1;
  int longs = 0;        // 'l' count
  bool narrow = false;  // 'h'
  bool size = false;    // 'z'
};

// Pads `text` (ASCII digits and signs) to the width; zero padding goes behind the sign.
void PutPadded(Sink& sink, const Directive& directive, std::string_view text) {
  size_t pad = directive.width > text.size() ? directive.width - text.size() : 0;
  if (directive.left) {
    for (char c : text) sink.Put(char16_t(c));
    sink.Repeat(u' ', pad);
    return;
  }
  if (directive.zero) {
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
      sink.Put(char16_t(text[0]));
      text.remove_prefix(1);
    }
    sink.Repeat(u'0', pad);
  } else {
    sink.Repeat(u' ', pad);
  }
  for (char c : text) sink.Put(char16_t(c));
}

void PutText(Sink& sink, const Directive& directive, std::u16string_view text) {
  if (directive.precision >= 0) text = text.substr(0, size_t(directive.precision));
  size_t pad = directive.width > text.size() ? directive.width - text.size() : 0;
  if (!directive.left) sink.Repeat(u' ', pad);
  for (char16_t c : text) sink.Put(c);
  if (directive.left) sink.Repeat(u' ', pad);
}

template <class T>
void PutNumber(Sink& sink, const Directive& directive, T value, int base, bool upper) {
  char digits[72];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, base);
  if (upper) std::transform(digits, end, digits, [](char c) { return c >= 'a' && c <= 'f' ? char(c - 32) : c; });
  PutPadded(sink, directive, std::string_view(digits, size_t(end - digits)));
}

int64_t SignedArgument(const Directive& directive, va_list& arguments) {
  if (directive.size) return static_cast<int64_t>(va_arg(arguments, ptrdiff_t));
  if (directive.longs >= 2) return va_arg(arguments, long long);
  if (directive.longs == 1) return va_arg(arguments, long);
  return va_arg(arguments, int);
}

uint64_t UnsignedArgument(const Directive& directive, va_list& arguments) {
  if (directive.size) return va_arg(arguments, size_t);
  if (directive.longs >= 2) return va_arg(arguments, unsigned long long);
  if (directive.longs == 1) return va_arg(arguments, unsigned long);
  return va_arg(arguments, unsigned);
}

const char16_t* ParseSpec(const char16_t* at, Directive& directive) {
  for (;; ++at) {
    if (*at == u'-')
      directive.left = true;
    else if (*at == u'0')
      directive.zero = true;
    else
      break;
  }
  for (; *at >= u'0' && *at <= u'9'; ++at)
    directive.width = std::min<size_t>(directive.width * 10 + (*at - u'0'), 4096);
  if (*at == u'.') {
    directive.precision = 0;
    for (++at; *at >= u'0' && *at <= u'9'; ++at)
      directive.precision = std::min(directive.precision * 10 + (*at - u'0'), 64);
  }
  for (;; ++at) {
    if (*at == u'l')
      ++directive.longs;
    else if (*at == u'h')
      directive.narrow = true;
    else if (*at == u'z')
      directive.size = true;
    else
      return at;
  }
}

void PutConversion(Sink& sink, const Directive& directive, char16_t conversion, va_list& arguments) {
  switch (conversion) {
    case u'd':
    case u'i': PutNumber(sink, directive, SignedArgument(directive, arguments), 10, false); break;
    case u'u': PutNumber(sink, directive, UnsignedArgument(directive, arguments), 10, false); break;
    case u'x': PutNumber(sink, directive, UnsignedArgument(directive, arguments), 16, false); break;
    case u'X': PutNumber(sink, directive, UnsignedArgument(directive, arguments), 16, true); break;
    case u'c': sink.Put(char16_t(va_arg(arguments, int))); break;
    case u'f': {
      char digits[400];
      double value = va_arg(arguments, double);
      auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed,
                                        directive.precision < 0 ? 6 : directive.precision);
      PutPadded(sink, directive, error == std::errc{} ? std::string_view(digits, size_t(end - digits)) : "?");
      break;
    }
    case u's': {
      if (directive.narrow) {
        const char* text = va_arg(arguments, const char*);
        PutText(sink, directive, qva::Widen(text ? qva::NarrowView(text) : "(null)"));
      } else {
        const char16_t* text = va_arg(arguments, const char16_t*);
        PutText(sink, directive, text ? qva::WideView(text) : u"(null)");
      }
      break;
    }
    default:
      sink.Put(u'%');
      sink.Put(conversion);
      break;
  }
}

size_t Format(Sink& sink, const char16_t* format, va_list arguments) {
  va_list copy;
  va_copy(copy, arguments);
  for (const char16_t* at = format; *at; ++at) {
    if (*at != u'%') {
      sink.Put(*at);
      continue;
    }
    if (at[1] == u'%') {
      sink.Put(u'%');
      ++at;
      continue;
    }
    Directive directive;
    at = ParseSpec(at + 1, directive);
    if (*at == 0) break;
    PutConversion(sink, directive, *at, copy);
  }
  va_end(copy);
  return sink.count();
}

}  // namespace

size_t utilWcsFormatLen(const char16_t* format, va_list arguments) {
  if (!format) return 0;
  Sink sink(nullptr, 0);
  return Format(sink, format, arguments);
}

int32_t utilWcsFormatV(char16_t* buffer, size_t n, const char16_t* format, va_list arguments) {
  if (!buffer || !format || n == 0) return qva::status::kBadArgument;
  std::fill_n(buffer, n, char16_t{0});
  Sink sink(buffer, n - 1);
  size_t length = Format(sink, format, arguments);
  return length > n - 1 ? qva::status::kFailure : qva::status::kOk;
}

int32_t utilWcsFormat(char16_t* buffer, size_t n, const char16_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int32_t result = utilWcsFormatV(buffer, n, format, arguments);
  va_end(arguments);
  return result;
}

namespace qva {

std::u16string WideFormatV(const char16_t* format, va_list arguments) {
  std::u16string text(utilWcsFormatLen(format, arguments), u'\0');
  if (!text.empty()) {
    Sink sink(text.data(), text.size());
    Format(sink, format, arguments);
  }
  return text;
}

std::u16string WideFormat(const char16_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::u16string text = WideFormatV(format, arguments);
  va_end(arguments);
  return text;
}

}  // namespace qva
