// Runs the outside tools that make test input and judge output. A tool that is missing or fails, fails the test.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qva::test {

struct CommandResult {
  int exit_code = -1;
  std::string output;  // standard output; add "2>&1" to the command for the rest
};

// Runs a shell command, whatever its exit code.
CommandResult TryShell(const std::string& command);

// Runs a shell command and returns its standard output; throws unless it exits with 0.
std::string Shell(const std::string& command);

// Evaluates a Python expression over `d`, the JSON document that the command prints, and returns it as text.
// Example: JsonQuery("mkvmerge -J " + path, "d['tracks'][0]['properties']['codec_id']").
std::string JsonQuery(const std::string& command, const std::string& expression);

// The non-empty pieces of `text` between separators.
std::vector<std::string> Split(std::string_view text, char separator = '\n');

}  // namespace qva::test
