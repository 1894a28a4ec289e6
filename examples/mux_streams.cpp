// mux_streams: muxes files through the library's stream mode, as an encoder feeds it: each input is a host
// stream written from its own thread, one piece at a time, and the output is a host stream over a file.
//
//   mux_streams -o OUT.mkv INPUT...
//
// The inputs are video and audio elementary streams (H.264, MPEG audio, AAC in ADTS, AC-3, DTS); the pieces
// carry no times, so the library takes the times from the streams.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "mux/qva_mux.h"

namespace {

__attribute__((format(printf, 1, 2))) void Error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::fputs("error: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
}

void* Lookup(const char* name) {
  return std::strcmp(name, "err_printf") == 0 || std::strcmp(name, "wrn_printf") == 0 ? reinterpret_cast<void*>(&Error)
                                                                                      : nullptr;
}

// An input stream: a queue of written bytes. The library pulls announced bytes with `transfer`, possibly from
// another input's thread, so the queue has a lock.
struct Input {
  bufstream_tt stream{};
  std::mutex lock;
  std::deque<uint8_t> bytes;
};

Input& Of(bufstream_tt* bs) { return *static_cast<Input*>(bs->impl); }

uint32_t InputAvailable(bufstream_tt* bs) {
  std::lock_guard guard(Of(bs).lock);
  return uint32_t(Of(bs).bytes.size());
}
uint32_t InputTransfer(bufstream_tt* bs, uint8_t* data, uint32_t n) {
  Input& input = Of(bs);
  std::lock_guard guard(input.lock);
  const auto count = uint32_t(std::min<size_t>(n, input.bytes.size()));
  std::copy_n(input.bytes.begin(), count, data);
  input.bytes.erase(input.bytes.begin(), input.bytes.begin() + count);
  return count;
}
uint32_t InputMaxAcquire(bufstream_tt*) { return 1 << 20; }

// The output stream: writes, seeks and tells on a file.
uint32_t OutputTransfer(bufstream_tt* bs, uint8_t* data, uint32_t n) {
  return uint32_t(std::fwrite(data, 1, n, static_cast<std::FILE*>(bs->impl)));
}
uint32_t OutputMessage(bufstream_tt* bs, uint32_t origin, uint32_t id, void* data, uint32_t size) {
  auto* file = static_cast<std::FILE*>(bs->impl);
  int64_t position = 0;
  if (!data || size != sizeof position) return 0xFFFFFFFF;
  std::memcpy(&position, data, sizeof position);
  if (id == BSMSG_SEEK) {
    static const int kWhence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin > 2 || fseeko(file, position, kWhence[origin]) != 0) return 0xFFFFFFFF;
  } else if (id != BSMSG_TELL) {
    return 0;
  }
  position = ftello(file);
  std::memcpy(data, &position, sizeof position);
  return 0;
}

// Feeds one file in pieces, announcing each after writing it, then its end.
bool Feed(Input& input, const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) {
    Error("cannot open %s", path);
    return false;
  }
  bool ok = true;
  uint8_t piece[16384];
  while (size_t count = std::fread(piece, 1, sizeof piece, file)) {
    {
      std::lock_guard guard(input.lock);
      input.bytes.insert(input.bytes.end(), piece, piece + count);
    }
    qva_au_info unit{};
    unit.size = uint32_t(count);
    unit.time = -1;
    if (input.stream.message(&input.stream, 0, BSMSG_AU_INFO, &unit, sizeof unit) != 0) {
      ok = false;
      break;
    }
  }
  std::fclose(file);
  if (input.stream.message(&input.stream, 0, BSMSG_END_OF_STREAM, nullptr, 0) != 0) ok = false;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::strcmp(argv[1], "-o") != 0) {
    std::fputs("usage: mux_streams -o OUT.mkv INPUT...\n", stderr);
    return 2;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out) return 1;
  bufstream_tt output{};
  output.transfer = OutputTransfer;
  output.message = OutputMessage;
  output.impl = out;

  qva_m_settings settings{};
  settings.module_id = QVA_CONTAINER_MKV;
  qva_mux_tt* mux = qvaMuxNew(Lookup, &settings);
  bool ok = mux && qvaMuxInitStream(mux, nullptr, &output) == 0;

  std::deque<Input> inputs(size_t(argc - 3));
  for (size_t i = 0; ok && i < inputs.size(); ++i) {
    Input& input = inputs[i];
    input.stream.bytes_available = InputAvailable;
    input.stream.transfer = InputTransfer;
    input.stream.max_acquire = InputMaxAcquire;
    input.stream.impl = &input;
    qva_stream_settings stream{};
    ok = qvaMuxAddStream(mux, &stream, &input.stream) == 0;
  }
  if (ok) {
    std::vector<std::thread> feeders;
    std::vector<char> fed(inputs.size(), 0);
    for (size_t i = 0; i < inputs.size(); ++i) feeders.emplace_back([&, i] { fed[i] = Feed(inputs[i], argv[3 + i]); });
    for (auto& feeder : feeders) feeder.join();
    for (char each : fed) ok = ok && each;
  }
  if (mux && qvaMuxDone(mux, ok ? 0 : 1) != 0) ok = false;
  qvaMuxFree(mux);
  std::fclose(out);
  return ok ? 0 : 1;
}
