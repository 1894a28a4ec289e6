// A host lookup that knows one callback, "err_printf_ex": each line it is given is appended to the
// std::vector<std::string> passed as the host context. For tests that create instances with qvaMuxNewEx, or the
// engine's callback set with HostCallbacks::FromLookupEx, and look at what they reported.
#pragma once

#include <string>
#include <vector>

namespace qva::test {

void* LookupErrorCapture(void* context, const char* name);

// The same for "err_printf_ex" and "wrn_printf_ex", with a CapturedLines as the host context.
struct CapturedLines {
  std::vector<std::string> errors, warnings;
};
void* LookupLineCapture(void* context, const char* name);

}  // namespace qva::test
