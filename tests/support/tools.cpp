/*
 * Runs shell commands through popen and collects their standard output. TryShell does the work,
 * Shell turns an exit code other than 0 into an exception, and JsonQuery builds on Shell by piping
 * a command into Python.
 */
#include "tests/support/tools.h"

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>

namespace qva::test {
namespace {

// Makes one shell word of any text: it's becomes 'it'\''s', which closes the quotes, adds an
// escaped quote and opens them again.
std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

CommandResult TryShell(const std::string& command) {
  // MKVToolNix converts texts by the locale, which a bare CI machine leaves at ASCII.
  FILE* pipe = popen(("export LC_ALL=C.UTF-8; exec </dev/null; " + command).c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot start: " + command);
  CommandResult result;
  std::array<char, 65536> buffer;
  while (const size_t count = fread(buffer.data(), 1, buffer.size(), pipe)) result.output.append(buffer.data(), count);
  const int status = pclose(pipe);
  // A shell that was ended by a signal has no exit code; the result then keeps -1, which Shell
  // rejects.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

std::string Shell(const std::string& command) {
  CommandResult result = TryShell(command);
  if (result.exit_code != 0) {
    throw std::runtime_error("exit code " + std::to_string(result.exit_code) + " from: " + command + "\n" +
                             result.output.substr(0, 2000));
  }
  // A returned member is not moved implicitly, so without std::move the whole output would be
  // copied.
  return std::move(result.output);
}

std::string JsonQuery(const std::string& command, const std::string& expression) {
  const std::string script = "import json, sys; d = json.load(sys.stdin); print(" + expression + ", end='')";
  return Shell(command + " | /usr/bin/python3 -c " + Quoted(script));
}

std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  for (size_t start = 0; start < text.size();) {
    // Without a further separator, find gives npos and min cuts it to the end of the text.
    // "a\n\nb" yields "a" and "b".
    const size_t end = std::min(text.find(separator, start), text.size());
    if (end > start) pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

}  // namespace qva::test
