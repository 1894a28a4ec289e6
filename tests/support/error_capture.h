// A host lookup that knows one callback, "err_printf_ex": each line it is given is appended to the
// std::vector<std::string> passed as the host context. For tests that create instances with qvaMuxNewEx, or the
// engine's callback set with HostCallbacks::FromLookupEx, and look at what they reported.
#pragma once

namespace qva::test {

void* LookupErrorCapture(void* context, const char* name);

}  // namespace qva::test
