#include "util/log_file.h"

#include <cstdarg>

#include "util/byte_order.h"
#include "util/memory.h"
#include "util/status.h"
#include "util/text.h"
#include "util/wide_format.h"

namespace ff = qva::file_flags;
using qva::status::kBadArgument;
using qva::status::kOk;

int32_t utilLogOpen(const char16_t* path, utilLogOptions options, utilLog** out) {
  if (!out) return kBadArgument;
  *out = nullptr;
  std::unique_ptr<utilLog> log = qva::TryMakeUnique<utilLog>();
  if (!log) return qva::status::kOutOfMemory;
  log->options = options;
  uint32_t flags = options.append ? ff::kWrite : ff::kWrite | ff::kTruncate;
  int32_t result = utilFileOpen(path, flags, &log->file);
  if (result == kOk && options.append) result = utilFileSeek(log->file, 0, 2, nullptr);
  if (result == kOk && options.write_byte_order_mark && log->file->position == 0) {
    static constexpr uint8_t kMark[] = {0xFF, 0xFE};
    result = utilFileWrite(log->file, kMark, sizeof kMark, nullptr);
  }
  if (path) log->name = qva::WideView(path);
  *out = log.release();
  return result;
}

int32_t utilLogPrintf(utilLog* log, const char16_t* format, ...) {
  if (!log || !log->file || !format) return kBadArgument;
  va_list arguments;
  va_start(arguments, format);
  log->line = qva::WideFormatV(format, arguments);
  va_end(arguments);
  log->line += u'\n';
  qva::Bytes bytes(log->line.size() * 2);
  for (size_t i = 0; i < log->line.size(); ++i) qva::StoreLe<uint16_t>(&bytes[2 * i], log->line[i]);
  return utilFileWrite(log->file, bytes.data(), uint32_t(bytes.size()), nullptr);
}

int32_t utilLogClose(utilLog** log) {
  if (!log || !*log) return kBadArgument;
  if ((*log)->file) utilFileClose((*log)->file);
  delete *log;
  *log = nullptr;
  return kOk;
}
