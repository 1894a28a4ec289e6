#include "tests/support/error_capture.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace qva::test {
namespace {

__attribute__((format(printf, 2, 3))) void CaptureError(void* context, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  static_cast<std::vector<std::string>*>(context)->push_back(text);
}

}  // namespace

void* LookupErrorCapture(void*, const char* name) {
  return std::string_view(name) == "err_printf_ex" ? reinterpret_cast<void*>(&CaptureError) : nullptr;
}

}  // namespace qva::test
