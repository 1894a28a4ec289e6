// A whole mux of one arbitrary input in stream mode, through the public interface: the host writes the input into
// its stream in pieces and announces each piece without a time, and the output goes to a host stream that can
// seek. The first byte picks the container and the piece size; the rest is the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mux/qva_mux.h"

namespace {

constexpr int32_t kContainers[] = {QVA_CONTAINER_MKV, QVA_CONTAINER_AVI2, QVA_CONTAINER_AVI1};
constexpr size_t kPieces[] = {4096, 188, 65536, 1000, 33, 20000};

void* Lookup(const char*) { return nullptr; }

// The input: bytes written by the host and not yet pulled by the library.
struct Input {
  bufstream_tt stream{};
  const uint8_t* data = nullptr;
  size_t written = 0;
  size_t pulled = 0;
};

uint32_t InputTransfer(bufstream_tt* bs, uint8_t* out, uint32_t n) {
  auto* input = static_cast<Input*>(bs->impl);
  const size_t take = std::min<size_t>(n, input->written - input->pulled);
  std::memcpy(out, input->data + input->pulled, take);
  input->pulled += take;
  return static_cast<uint32_t>(take);
}
uint32_t InputMaxAcquire(bufstream_tt*) { return 1 << 20; }

// The output: a file in memory, with seek and tell.
struct Output {
  bufstream_tt stream{};
  std::vector<uint8_t> bytes;
  uint64_t position = 0;
};

constexpr uint64_t kMaxOutput = 64 << 20;  // far beyond what a fuzz input can make

uint32_t OutputTransfer(bufstream_tt* bs, uint8_t* data, uint32_t n) {
  auto* output = static_cast<Output*>(bs->impl);
  if (output->position + n > kMaxOutput) return 0;
  if (output->bytes.size() < output->position + n) output->bytes.resize(output->position + n);
  std::memcpy(output->bytes.data() + output->position, data, n);
  output->position += n;
  return n;
}

uint32_t OutputMessage(bufstream_tt* bs, uint32_t origin, uint32_t id, void* data, uint32_t size) {
  auto* output = static_cast<Output*>(bs->impl);
  int64_t offset = 0;
  if (!data || size != sizeof offset) return 0xFFFFFFFF;
  std::memcpy(&offset, data, sizeof offset);
  if (id == BSMSG_SEEK) {
    const int64_t base = origin == 0 ? 0 : origin == 1 ? int64_t(output->position) : int64_t(output->bytes.size());
    if (origin > 2 || base + offset < 0 || uint64_t(base + offset) > kMaxOutput) return 0xFFFFFFFF;
    output->position = uint64_t(base + offset);
  } else if (id != BSMSG_TELL) {
    return 0;
  }
  const int64_t position = int64_t(output->position);
  std::memcpy(data, &position, sizeof position);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t choice = data[0];
  const size_t piece = kPieces[(choice / std::size(kContainers)) % std::size(kPieces)];

  Output output;
  output.stream.transfer = OutputTransfer;
  output.stream.message = OutputMessage;
  output.stream.impl = &output;
  Input input;
  input.data = data + 1;
  input.stream.transfer = InputTransfer;
  input.stream.max_acquire = InputMaxAcquire;
  input.stream.impl = &input;

  qva_m_settings settings{};
  settings.module_id = kContainers[choice % std::size(kContainers)];
  qva_mux_tt* mux = qvaMuxNew(Lookup, &settings);
  if (!mux) return 0;
  bool ok = qvaMuxInitStream(mux, nullptr, &output.stream) == 0;
  if (ok) {
    qva_stream_settings stream{};
    ok = qvaMuxAddStream(mux, &stream, &input.stream) == 0;
  }
  for (size_t at = 0; ok && at < size - 1; at += piece) {
    qva_au_info unit{};
    unit.size = static_cast<uint32_t>(std::min(piece, size - 1 - at));
    unit.time = -1;
    input.written += unit.size;
    ok = input.stream.message(&input.stream, 0, BSMSG_AU_INFO, &unit, sizeof unit) == 0;
  }
  if (ok) ok = input.stream.message(&input.stream, 0, BSMSG_END_OF_STREAM, nullptr, 0) == 0;
  (void)qvaMuxDone(mux, ok ? 0 : 1);
  qvaMuxFree(mux);
  return 0;
}
