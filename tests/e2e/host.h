// A host of the public interface for tests: callbacks that record every message and count allocations, and
// helpers that mux files in file mode or feed them in stream mode.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "mux/qva_mux.h"

namespace qva::test {

class Host {
 public:
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The lookup of qvaMuxNewEx; the host context is this object.
  static void* Lookup(void* context, const char* name);

  std::vector<std::string> errors, warnings;
  std::vector<int32_t> progress;
  // Allocation number (from 0) that fails, or -1.
  int64_t fail_at = -1;
  int64_t allocations = 0;
  int64_t live = 0;      // allocated and not yet freed
  int yield_after = -1;  // yield asks to stop from this call on
  int yields = 0;

  qva_mux_tt* New(int32_t choice);
  std::string AllErrors() const;
};

// The engine's warning for what the video's end leaves out of an input.
std::string LeftOutWarning(size_t units, int index, const std::string& kind, double seconds);

struct FileInput {
  std::string path;
  std::string language, name, font;
  uint32_t font_buffer_size = 0;  // 0: the library's default limit
  uint32_t kind = 0;              // QVA_KIND_* flags; 0: subtitle for .srt, .ssa and .ass, else found from the bytes
};

struct MuxResult {
  bool ok = false;
  std::vector<std::string> errors, warnings;
};

// File mode: the inputs into `output` with the container choice; chapters as (start seconds, name).
MuxResult MuxFiles(int32_t choice, const std::string& output, const std::vector<FileInput>& inputs,
                   const std::vector<std::pair<double, std::string>>& chapters = {}, Host* host = nullptr);

// Stream mode into a file through a host output stream, each input fed in pieces of `piece` bytes from its own
// thread (or all from one thread, each input to its end before the next), announced without times.
MuxResult MuxStreams(int32_t choice, const std::string& output, const std::vector<FileInput>& inputs,
                     size_t piece = 16384, bool one_after_another = false);

}  // namespace qva::test
