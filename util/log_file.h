// A UTF-16 (little-endian) text log. It is written only when its file already exists: opening never creates it.
#pragma once

#include <cstdint>
#include <string>

#include "util/file.h"

struct utilLogOptions {
  int32_t write_byte_order_mark = 0;  // FF FE at the start of an empty log
  int32_t append = 0;                 // else the file is truncated
};

struct utilLog {
  utilFile* file = nullptr;  // null when the file did not open
  std::u16string name;
  std::u16string line;  // reused for every line
  utilLogOptions options;
};

// Makes the record in *out even when the file does not open (its result is returned and the record has no file);
// -2 for a null out, -10 when memory runs out.
[[nodiscard]] int32_t utilLogOpen(const char16_t* path, utilLogOptions options, utilLog** out);
// Formats one line (util/wide_format.h), appends "\n" and writes it without terminator. -2 for a null log, a log
// without file or a null format; else the write's result.
int32_t utilLogPrintf(utilLog* log, const char16_t* format, ...);
// Closes the file, frees the record and clears *log; -2 for null.
int32_t utilLogClose(utilLog** log);
