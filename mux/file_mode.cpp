// File mode: the library reads its input files itself and announces them in pieces of 4096 bytes through each
// input's file fifo, so that files travel the road of host streams. The run primes every input until its format
// is set up, then reads whichever input the writer waits for. While the fifo is drained as fast as it is filled,
// the file is read ahead into it in large pieces straight from the system, which the pieces then announce.
#include <algorithm>

#include "container/module_interface.h"
#include "mux/engine.h"

namespace qva::mux {
namespace {

constexpr uint32_t kChunkSize = 4096;
// A read of this size goes from the system straight into the fifo (the C library's buffer is smaller).
constexpr uint32_t kReadAhead = 128 * 1024;

uint32_t SendEnd(MuxStream& input) {
  bufstream_tt* writer = input.file_fifo->writer();
  return writer->message(writer, 0, BSMSG_END_OF_STREAM, nullptr, 0);
}

// Reads the file's next bytes into the fifo: a large piece when every byte announced so far has been taken from
// the fifo, else the next piece of `n`. 1 after reporting a failure.
int32_t ReadIntoFifo(MuxInstance& instance, MuxStream& input, uint32_t n) {
  bufstream_tt* writer = input.file_fifo->writer();
  uint32_t ask = n;
  uint8_t* bytes = nullptr;
  if (input.file_fifo->ring().RewindIfEmpty()) {
    ask = uint32_t(std::min<int64_t>(kReadAhead, input.file_remaining));
    bytes = writer->acquire(writer, ask);
  }
  if (!bytes) {
    ask = n;
    bytes = writer->acquire(writer, ask);
  }
  if (!bytes) {
    instance.host.Error("Unable to get a buffer for %u bytes in stream fifo", n);
    return 1;
  }
  size_t count = std::fread(bytes, 1, ask, input.file.get());
  if (count < ask && std::ferror(input.file.get())) {
    instance.host.Error("Could not read the input file.");
    return 1;
  }
  if (count == 0) {
    // The file is shorter than it was when measured.
    instance.host.Error("Could not read the input file: it ended %lld bytes early.",
                        static_cast<long long>(input.file_remaining));
    return 1;
  }
  if (writer->commit(writer, uint32_t(count)) != count) {
    instance.host.Error("Unable to place %u bytes into stream fifo", unsigned(count));
    return 1;
  }
  input.file_read_ahead = uint32_t(count);
  return 0;
}

int32_t MuxReadFileChunk(MuxInstance& instance, MuxStream& input) {
  if (input.state != InputState::kLive) return 0;
  const auto n = uint32_t(std::min<int64_t>(kChunkSize, input.file_remaining));
  if (n == 0) return SendEnd(input) ? 1 : 0;
  if (input.file_read_ahead == 0 && ReadIntoFifo(instance, input, n)) return 1;
  const uint32_t count = std::min(n, input.file_read_ahead);
  input.file_read_ahead -= count;
  input.file_remaining -= int64_t(count);
  qva_au_info info{};
  info.size = count;
  info.time = -1;
  bufstream_tt* writer = input.file_fifo->writer();
  return writer->message(writer, 0, BSMSG_AU_INFO, &info, sizeof info) ? 1 : 0;
}

// The whole percentage of the input bytes read; 100 when the inputs hold none.
int32_t Percent(const MuxInstance& instance) {
  int64_t total = 0, done = 0;
  for (auto& title : instance.titles) {
    for (auto& input : title->inputs) {
      total += input->file_size;
      done += input->file_size - input->file_remaining;
    }
  }
  return total > 0 ? int32_t(double(done) / double(total) * 100.0) : 100;
}

bool MuxReportProgress(MuxInstance& instance) {
  const int32_t percent = Percent(instance);
  if (percent != instance.last_progress) {
    instance.host.Progress(percent, "Multiplexing %d complete", percent);
    instance.last_progress = percent;
  }
  if (instance.host.Yield()) instance.cancelled = true;
  return instance.cancelled;
}

MuxStream* RequestedInput(MuxInstance& instance) {
  const PendingRequest& request = instance.pending;
  auto& table = request.block_type == int32_t(BlockType::kVideo)   ? instance.video
                : request.block_type == int32_t(BlockType::kAudio) ? instance.audio
                                                                   : instance.subtitle;
  if (request.block_type == 0 || request.index < 0 || size_t(request.index) >= table.size()) return nullptr;
  MuxStream* input = table[size_t(request.index)];
  return input->state == InputState::kLive ? input : nullptr;
}

// Reports progress and asks the host whether to stop; a stop is reported once.
bool Stopped(MuxInstance& instance) {
  if (!MuxReportProgress(instance)) return false;
  instance.host.Error("Multiplexing was stopped by the host.");
  return true;
}

// Grows with every byte read, parsed or written.
int64_t Movement(const MuxInstance& instance) {
  int64_t sum = 0;
  for (auto& title : instance.titles)
    for (auto& input : title->inputs)
      sum += int64_t(input->byte_position) + input->block_counter - input->file_remaining + int64_t(input->aus.size());
  return sum;
}

// Every stream is finished; the inputs that outlast the video are still read to their ends, as a host would feed
// them, so that what the video's end leaves out is counted and a last frame is judged at its file's real end.
int32_t ReadToTheirEnds(MuxInstance& instance) {
  for (auto& title : instance.titles) {
    for (auto& input : title->inputs) {
      while (input->state == InputState::kLive) {
        if (Percent(instance) != instance.last_progress && Stopped(instance)) return 1;
        if (MuxReadFileChunk(instance, *input) || instance.failed) return 1;
      }
    }
  }
  return 0;
}

}  // namespace

int32_t MuxRunFileMode(MuxInstance& instance) {
  if (Stopped(instance)) return 1;
  if (!instance.container_started) {
    for (auto& title : instance.titles) {
      for (auto& input : title->inputs) {
        // Reads until the input is set up; an input that ends first is reported by its end.
        while (!input->ready && input->state == InputState::kLive) {
          if (MuxReadFileChunk(instance, *input) || instance.failed) return 1;
        }
        if (!input->ready && !input->left_out) return 1;
      }
    }
  }
  for (;;) {
    if (Stopped(instance)) return 1;
    const PendingRequest request = instance.pending;
    if (MuxStream* input = RequestedInput(instance)) {
      // Reads the waited-for input while the writer waits for it, returning to the top as the percentage moves.
      const int32_t percent = instance.last_progress;
      while (instance.pending.block_type == request.block_type && instance.pending.index == request.index &&
             input->state == InputState::kLive) {
        if (MuxReadFileChunk(instance, *input) || instance.failed) return 1;
        if (Percent(instance) != percent) break;
      }
      continue;
    }
    const int64_t before = Movement(instance);
    int32_t result = MuxPumpAllLocked(instance);
    if (instance.failed) return 1;
    if (result == 2) return ReadToTheirEnds(instance);
    if (result != 0) return 1;
    if (RequestedInput(instance) == nullptr && Movement(instance) == before) {
      // Nothing was read, parsed or written, and the writer waits for no input that can still deliver.
      instance.host.Error("The multiplexer cannot proceed: the writer waits for data that no input delivers.");
      return 1;
    }
  }
}

}  // namespace qva::mux
