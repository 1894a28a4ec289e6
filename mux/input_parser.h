// What the engine needs of an input's parser: a byte store that pulls announced units from the input stream,
// detects the format, runs the format's parser (whose records reach the input's subscriber) and hands access
// units back in order. The parser manager stands behind it; tests may put a stand-in in its place.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "mux/qva_mux.h"

namespace SPL {
class BaseNotify;
}

namespace qva::mux {

// Whether a probe for the format may be put off until more bytes could tell more, or must run now (the ring can
// take no more, or the input has ended).
enum class ProbeWhen : uint8_t { kWhenItMayTellMore, kNow };

class InputParser {
 public:
  struct Config {
    uint32_t ring_size = 0;
    uint32_t ring_reserve = 128;
    SPL::BaseNotify* subscriber = nullptr;
    qva_stream_settings settings{};  // the input's settings as the parser sees them (type may be replaced)
    // Video: the frame duration the host gave (format record, frame-rate code or video information), 100-ns
    // units, 0 when none; the parser times its units with it.
    int64_t video_frame_duration = 0;
    // Video: the host's frame rate where it overrides the stream's timing for the track, 27 MHz ticks, else 0;
    // the parser times its units with it whatever the stream says.
    double video_fixed_frame_ticks = 0;
    uint32_t au_queue_capacity = 500;
  };
  // Null when memory runs out.
  static std::unique_ptr<InputParser> Create(const Config& config);

  virtual ~InputParser() = default;
  [[nodiscard]] virtual uint32_t FreeSize() const = 0;
  // Bytes the ring can hold at most (before growing).
  [[nodiscard]] virtual uint32_t Capacity() const = 0;
  // True when the ring grew by `extra` bytes without passing `limit`.
  [[nodiscard]] virtual bool Grow(uint32_t extra, uint32_t limit) = 0;
  // True when the held bytes moved into a smaller ring of `capacity` bytes.
  [[nodiscard]] virtual bool ShrinkTo(uint32_t capacity) = 0;
  // Pulls exactly info.size bytes from `input`; answers the bytes moved.
  [[nodiscard]] virtual uint32_t Push(const qva_au_info& info, bufstream_tt* input) = 0;
  virtual void DetectAndOpen(uint32_t kind_hint, ProbeWhen when) = 0;
  virtual void Parse() = 0;
  // Types 260 and above: one announced unit is one access unit.
  virtual void SubmitOpaque(const qva_au_info& info) = 0;
  // The input has ended: the rest is parsed and the last access unit completed.
  virtual void EndOfStream() = 0;
  // True on failure; the bytes stay held.
  [[nodiscard]] virtual bool CopyAt(uint8_t* dst, uint32_t n, int64_t position) = 0;
  // The n held bytes at `position` in place, when they lie in one piece (else empty, and CopyAt reads them); they
  // stay held until ReleaseBlock.
  [[nodiscard]] virtual std::span<const uint8_t> View(uint32_t n, int64_t position) const = 0;
  // Releases the access unit of n bytes at `position` and the bytes before it that belong to no unit; true on
  // failure.
  [[nodiscard]] virtual bool ReleaseBlock(uint32_t n, int64_t position) = 0;
  virtual uint32_t Release(uint32_t n) = 0;
  // The input ended without a format being found.
  [[nodiscard]] virtual bool EndedUndetected() const = 0;
  // The input ended inside its last unit, which was left out.
  [[nodiscard]] virtual bool LastUnitCutShort() const { return false; }
  // The input is H.264 with MVC views, whose units go to per-view stores and never reach the writer.
  [[nodiscard]] virtual bool CarriesMvcViews() const = 0;
};

using InputParserFactory = std::unique_ptr<InputParser> (*)(const InputParser::Config&);

}  // namespace qva::mux
