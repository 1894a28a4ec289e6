/*
 * Turns printf-style error and warning callbacks into strings that a test can read afterwards. A
 * lookup hands out a callback by name, and the callback formats its arguments through the shared
 * Capture and appends one string to a vector reached through the host context. That context is
 * cast unchecked, so its type has to be the one that belongs to the lookup in use.
 */
#include "tests/support/error_capture.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace qva::test {
namespace {

__attribute__((format(printf, 2, 0))) void Capture(std::vector<std::string>& lines, const char* format, va_list args) {
  // Text beyond 1023 characters is cut; vsnprintf still ends it with a zero.
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  lines.push_back(text);
}

__attribute__((format(printf, 2, 3))) void CaptureError(void* context, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Capture(*static_cast<std::vector<std::string>*>(context), format, args);
  va_end(args);
}

__attribute__((format(printf, 2, 3))) void CaptureLineError(void* context, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Capture(static_cast<CapturedLines*>(context)->errors, format, args);
  va_end(args);
}

__attribute__((format(printf, 2, 3))) void CaptureLineWarning(void* context, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Capture(static_cast<CapturedLines*>(context)->warnings, format, args);
  va_end(args);
}

}  // namespace

void* LookupErrorCapture(void*, const char* name) {
  return std::string_view(name) == "err_printf_ex" ? reinterpret_cast<void*>(&CaptureError) : nullptr;
}

void* LookupLineCapture(void*, const char* name) {
  const std::string_view wanted(name);
  if (wanted == "err_printf_ex") return reinterpret_cast<void*>(&CaptureLineError);
  if (wanted == "wrn_printf_ex") return reinterpret_cast<void*>(&CaptureLineWarning);
  return nullptr;
}

}  // namespace qva::test
