// A file that holds one audio elementary stream of self-delimiting frames (MPEG audio, AC-3), read as a container
// of one title with one audio stream: one block per frame with its start time and duration, positioned by time.
// `Format` knows the frame header: where the first frame starts, how long a frame is and how long it lasts.
//
// The first seek or format query scans the whole file once and keeps every frame's offset and start time, so
// seeks land on real frames, backward seeks read nothing again, and the byte rate covers the whole stream.
// Bytes that are no frame (a damaged header, junk between frames) are passed over to the next chain of frames,
// found byte by byte; the frames lost there keep their time, so the frames after them stay on time. ID3v2 and
// APEv2 tags, before and between frames, are passed by their stated lengths and hold no time. A format may join
// frames that belong to the frame before them (`Format::JoinedLength`) into its block.
#pragma once

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "container/module_interface.h"
#include "container/result_codes.h"
#include "spl/core/audio_tags.h"
#include "util/file.h"
#include "util/status.h"

namespace qva::elementary {

template <typename Format>
class AudioFrameFile {
 public:
  using Header = typename Format::Header;

  explicit AudioFrameFile(utilFile* file) : file_(file) {}
  ~AudioFrameFile() { Close(); }
  AudioFrameFile(const AudioFrameFile&) = delete;
  AudioFrameFile& operator=(const AudioFrameFile&) = delete;

  int32_t Close() {
    int32_t result = file_ ? utilFileClose(file_) : 0;
    file_ = nullptr;
    return result;
  }

  bool active = false;

  // The next frame into `block` (or skipped when null). status::kEndOfData after the last frame and for a frame
  // cut short; status::kFailure when the file has no frame or cannot be read; QVA_ERR_BLOCK_BUFFER_TOO_SMALL
  // leaves the frame unread.
  int32_t ReadFrame(ContainerBlock* block) {
    if (int32_t e = FindFirstFrame(); e != 0) return e;
    Header header;
    position_ = PastTags(position_);
    int32_t result = ReadHeaderAt(position_, header);
    if (result == status::kFailure)
      result = PassGap(position_, running_time_, have_header_ ? &last_header_ : nullptr)
                   ? ReadHeaderAt(position_, header)
                   : status::kEndOfData;
    uint32_t length = result == 0 ? BlockLength(position_, header) : 0;
    if (result == 0 && block && length > block->capacity) return QVA_ERR_BLOCK_BUFFER_TOO_SMALL;
    if (result == 0 && block) {
      uint32_t done = 0;
      if (Seek(position_) != 0 || utilFileRead(file_, block->data, length, &done) != 0)
        result = status::kFailure;
      else if (done < length)
        result = status::kEndOfData;
    } else if (result == 0 && position_ + length > FileSize()) {
      result = status::kEndOfData;
    }
    if (result != 0) {
      // At the end the MPEG audio reader starts over at the first frame; its running time goes on.
      if (Format::kRewindAtEnd && result == status::kEndOfData) position_ = first_offset_.value_or(0);
      return result;
    }
    last_header_ = header;
    have_header_ = true;
    const int64_t duration = Format::Duration(header);
    if (block) {
      block->size = length;
      block->time = running_time_;
      block->duration = duration;
    }
    running_time_ += duration;
    position_ += length;
    ++frame_;
    return 0;
  }

  // Moves to the frame that `*time` falls in (`Format::kSeekRoundsUp`: the first frame at or after it, found by
  // the byte rate for a constant rate, counting no tag among the bytes) and reports that frame's start.
  int32_t SeekToTime(int64_t* time) {
    if (int32_t e = Scan(); e != 0) return e;
    if (offsets_.empty()) return status::kEndOfData;
    size_t frame = 0;
    const int64_t wanted = std::max<int64_t>(*time, 0);
    if (!vbr_ && Format::kSeekRoundsUp) {
      const auto target = static_cast<uint64_t>(double(wanted) / 1e7 * BytesPerSecond());
      frame = std::lower_bound(stream_offsets_.begin(), stream_offsets_.end(), target) - stream_offsets_.begin();
    } else {
      frame = std::upper_bound(times_.begin(), times_.end(), wanted) - times_.begin();
      frame = frame == 0 ? 0 : frame - 1;
    }
    if (frame >= offsets_.size()) return status::kEndOfData;
    position_ = offsets_[frame];
    frame_ = static_cast<uint32_t>(frame);
    running_time_ = times_[frame];
    *time = running_time_;
    return 0;
  }

  // Walks every frame once: offsets, start times, byte total and whether the bit rate changes.
  int32_t Scan() {
    if (scanned_) return 0;
    if (int32_t e = FindFirstFrame(); e != 0) return e;
    uint64_t at = *first_offset_;
    int64_t time = 0;
    std::optional<uint32_t> rate;
    Header header;
    std::optional<Header> before;  // the frame before a gap
    uint64_t tags = 0;             // bytes of the tags passed
    for (;;) {
      const uint64_t past = PastTags(at);
      tags += past - at;
      at = past;
      const int32_t read = ReadHeaderAt(at, header);
      if (read == status::kEndOfData) break;
      if (read != 0) {
        if (!PassGap(at, time, before ? &*before : nullptr)) break;
        continue;
      }
      const uint32_t length = BlockLength(at, header);
      if (at + length > FileSize()) break;  // a frame cut short at the end
      offsets_.push_back(at);
      times_.push_back(time);
      stream_offsets_.push_back(at - *first_offset_ - tags);
      if (rate && *rate != Format::Bitrate(header)) vbr_ = true;
      rate = Format::Bitrate(header);
      if (!have_header_) last_header_ = header, have_header_ = true;
      bytes_ += length;
      time += Format::Duration(header);
      at += length;
      before = header;
    }
    scanned_ = true;
    if (offsets_.empty()) return status::kFailure;
    Restart();
    return 0;
  }

  bool vbr() const { return vbr_; }
  uint64_t frames_counted() const { return offsets_.size(); }
  uint64_t bytes_counted() const { return bytes_; }
  const Header* last_header() const { return have_header_ ? &last_header_ : nullptr; }
  double BytesPerSecond() const { return Format::BytesPerSecond(*this); }

  // Back to the first frame and time 0.
  void Restart() {
    position_ = first_offset_.value_or(0);
    frame_ = 0;
    running_time_ = 0;
  }

  uint64_t FileSize() {
    if (!file_size_) {
      uint64_t end = 0;
      int64_t here = 0;
      static_cast<void>(utilFileTell(file_, &here));
      if (utilFileSeek(file_, 0, 2, &end) != 0) end = 0;
      static_cast<void>(utilFileSeek(file_, here, 0, nullptr));
      file_size_ = end;
    }
    return *file_size_;
  }

  // Up to `count` bytes at `at`; the number read.
  uint32_t ReadAt(uint64_t at, uint8_t* bytes, uint32_t count) {
    uint32_t done = 0;
    if (Seek(at) != 0 || utilFileRead(file_, bytes, count, &done) != 0) return 0;
    return done;
  }

  // The offset past the whole tags that begin at `at` (`at` when none does); a tag that the file cuts short runs
  // to its end.
  uint64_t PastTags(uint64_t at) {
    static constexpr uint32_t kTagHeaderBytes = 32;  // enough for an ID3v2 or APEv2 header
    for (;;) {
      uint8_t bytes[kTagHeaderBytes] = {};
      const uint32_t got = ReadAt(at, bytes, kTagHeaderBytes);
      const uint64_t tag = SPL::TagLength(bytes, got);
      if (tag == 0 || got == 0) return at;
      if (tag == SPL::kTagLengthUnknown || tag > FileSize() - at) return FileSize();
      at += tag;
    }
  }

  // Bytes of the block that the frame `header` at `at` begins: the frame and the frames that join it.
  uint32_t BlockLength(uint64_t at, const Header& header) {
    uint32_t length = Format::Length(header);
    if constexpr (requires { Format::JoinedLength; }) {
      for (uint32_t joined = 0; length != 0; length += joined) {
        uint8_t bytes[Format::kHeaderProbeBytes] = {};
        joined = Format::JoinedLength(bytes, ReadAt(at + length, bytes, Format::kHeaderProbeBytes));
        if (joined == 0) break;
      }
    }
    return length;
  }

  // The header at `at`: 0, status::kEndOfData when the file ends (or a trailing tag begins) there, else
  // status::kFailure (bytes that are no frame header).
  int32_t ReadHeaderAt(uint64_t at, Header& header) {
    uint8_t bytes[Format::kHeaderProbeBytes] = {};
    uint32_t got = ReadAt(at, bytes, Format::kHeaderProbeBytes);
    if (got < Format::kHeaderBytes) return status::kEndOfData;
    if (Format::IsTrailingTag(bytes, got)) return status::kEndOfData;
    return Format::Parse(bytes, got, header) ? 0 : status::kFailure;
  }

 private:
  int32_t Seek(uint64_t at) { return utilFileSeek(file_, static_cast<int64_t>(at), 0, nullptr); }

  // Moves `at`, where bytes that are no frame begin, to the first frame of the chain after them, and adds the
  // time of the frames lost there (measured by `before`, the frame before the gap, when there is one) to `time`.
  // False, with nothing moved, when no chain follows.
  bool PassGap(uint64_t& at, int64_t& time, const Header* before);

  // The time of the frames that `gap` bytes held: whole frames of the length and duration of the frame before
  // them, so that junk shorter than half a frame costs no time.
  static int64_t LostTime(uint64_t gap, const Header& basis) {
    const uint32_t length = Format::Length(basis);
    if (length == 0) return 0;
    return static_cast<int64_t>((gap + length / 2) / length) * Format::Duration(basis);
  }

  // Behind any tags, the first frame that another frame follows; a file in which none is found is not of this
  // format.
  int32_t FindFirstFrame() {
    if (first_offset_) return 0;
    std::optional<uint64_t> found = FindFrameChain(*this, PastTags(0));
    if (!found) return status::kFailure;
    first_offset_ = *found;
    position_ = *found;
    return 0;
  }

  utilFile* file_;
  std::optional<uint64_t> file_size_;
  std::optional<uint64_t> first_offset_;
  uint64_t position_ = 0;
  uint32_t frame_ = 0;
  int64_t running_time_ = 0;
  Header last_header_{};
  bool have_header_ = false;
  bool scanned_ = false;
  bool vbr_ = false;
  uint64_t bytes_ = 0;
  std::vector<uint64_t> offsets_;
  std::vector<int64_t> times_;
  std::vector<uint64_t> stream_offsets_;  // from the first frame, without the tags between
};

// The first offset at or after `from` where a frame header parses and is followed by another, or by the end of
// the file: a lone sync pattern inside other data is passed over.
template <typename Format>
std::optional<uint64_t> FindFrameChain(AudioFrameFile<Format>& file, uint64_t from) {
  constexpr uint32_t kWindow = 65536;
  std::vector<uint8_t> window(kWindow);
  const uint64_t size = file.FileSize();
  for (uint64_t base = from; base < size; base += kWindow - Format::kHeaderProbeBytes) {
    uint32_t got = file.ReadAt(base, window.data(), kWindow);
    for (uint32_t i = 0; i + 2 <= got; ++i) {
      if (!Format::IsSync(&window[i])) continue;
      typename Format::Header header, next;
      if (file.ReadHeaderAt(base + i, header) != 0) continue;
      const uint64_t following = file.PastTags(base + i + file.BlockLength(base + i, header));
      // A frame that the end of the file or a trailing tag follows ends a chain too.
      if (following <= size && file.ReadHeaderAt(following, next) != status::kFailure) return base + i;
    }
    if (got < kWindow) break;
  }
  return std::nullopt;
}

template <typename Format>
bool AudioFrameFile<Format>::PassGap(uint64_t& at, int64_t& time, const Header* before) {
  const std::optional<uint64_t> next = FindFrameChain(*this, at + 1);
  if (!next) return false;
  if (before) time += LostTime(*next - at, *before);
  at = *next;
  return true;
}

}  // namespace qva::elementary
