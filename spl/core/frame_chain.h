// Detection of framed audio: a run of frame headers, each exactly one frame size after the one before. One template
// serves every audio format; a traits class names the header, how to find and parse it and when two differ.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "spl/core/audio_tags.h"

namespace SPL {

// Traits of a framed format:
//   using Header = ...;                     // parsed with Parse, copyable
//   static const uint8_t* FindSync(const uint8_t* from, const uint8_t* end);  // next candidate or end
//   static constexpr uint32_t kSyncSize;  // no fewer than the bytes FindSync looks at
//   static bool Parse(Header&, const uint8_t* data, uint32_t size, bool chained);
//   static uint32_t FrameSize(const Header&);
//   static bool Differs(const Header& reference, const Header& next);
//   static bool SameStream(const Header& run, const Header& other);  // the fixed fields agree (no frame size)
//   static constexpr ChainPolicy kPolicy;
// ID3v2 and APEv2 tags between frames are stepped over by their stated lengths (spl/core/audio_tags.h).
struct ChainPolicy {
  bool restartOnChange;  // a differing header starts the count again instead of ending the chain
  bool detectNearEnd;    // a match detects when fewer than two of its frames follow in the data (a chain that
                         // starts after other bytes does so only at the end of the input)
  bool detectAtEnd;      // at the end of the input, a chain that runs into the end of the data, or into trailing
                         // bytes that begin no frame, detects
};

// Frames back to back that make a detection: the first and six matches.
inline constexpr int kChainMatches = 6;

// The offset past the whole tags that begin at `at` (`at` itself when none does), or kTagLengthUnknown while one
// of them is not all in the data.
inline uint64_t PastTags(const uint8_t* data, uint64_t size, uint64_t at) {
  while (at < size) {
    const uint64_t tag = TagLength(data + at, size - at);
    if (tag == 0) return at;
    if (tag == kTagLengthUnknown || tag > size - at) return kTagLengthUnknown;
    at += tag;
  }
  return at;
}

// Which frame headers before the deciding run belong to the stream, as offsets in the data: those from `first`
// up to `gap` (frames and tags back to back), none from `gap` up to `run`, where the run starts.
struct LeadingFrames {
  uint32_t first = 0;
  uint32_t gap = 0;
  uint32_t run = 0;

  [[nodiscard]] bool Keeps(uint64_t offset) const { return offset >= run || (offset >= first && offset < gap); }
  // The offset of the stream's first frame.
  [[nodiscard]] uint32_t FirstFrame() const { return first < gap ? first : run; }
  // Leaves out the stream's first frame, of `size` bytes: a frame that holds no audio.
  void DropFirstFrame(uint32_t size) {
    if (first < gap) {
      first += size;
      if (first >= gap) first = gap = run;
    } else {
      first = gap = run = run + size;
    }
  }
};

// The next position at or after `from` whose byte is `byte`, or `end`.
inline const uint8_t* FindByte(const uint8_t* from, const uint8_t* end, uint8_t byte) {
  if (from >= end) return end;
  const void* found = std::memchr(from, byte, static_cast<size_t>(end - from));
  return found ? static_cast<const uint8_t*>(found) : end;
}

// The frames before a run at `start` whose first header is `run`: from `begin` (the data's start, past its tags)
// each header whose fixed fields agree with the run's and whose frame lies wholly before the run, back to back
// with tags between them. Where these stop, bytes that are no frame begin; the sync words in them up to the run are
// chance, as are those in leading bytes that begin with no such frame.
template <class Traits>
LeadingFrames FindLeadingFrames(const uint8_t* data, uint32_t size, uint32_t begin, uint32_t start,
                                const typename Traits::Header& run) {
  LeadingFrames found{start, start, start};
  uint64_t at = begin;
  while (at < start) {
    typename Traits::Header header;
    if (!Traits::Parse(header, data + at, static_cast<uint32_t>(size - at), false) || !Traits::SameStream(run, header))
      break;
    const uint64_t end = at + Traits::FrameSize(header);
    if (end == at || end > start) break;
    if (found.first == start) found.first = static_cast<uint32_t>(at);
    found.gap = static_cast<uint32_t>(end);
    const uint64_t next = PastTags(data, size, end);
    if (next > start) break;  // kTagLengthUnknown too
    at = next;
    found.gap = static_cast<uint32_t>(at);
  }
  if (found.first == start) found.gap = start;
  return found;
}

template <class Traits>
class FrameChain {
 public:
  using Header = typename Traits::Header;

  // Looks for a chain in the data. After success `chainStart` is the offset of its first frame, `first` the header
  // that began the chain (or the last that differed from its predecessor), `last` the deciding frame's header at
  // offset `lastFrame`, and `leading` tells which headers before the chain are frames of the stream. `moreData` is
  // false only for the last try at the end of the input.
  bool Find(const uint8_t* data, uint32_t size, bool moreData) {
    if (data == nullptr) return false;
    const uint64_t tags = PastTags(data, size, 0);
    if (tags == kTagLengthUnknown) return false;
    begin_ = static_cast<uint32_t>(tags);
    // Positions before `resume_` hold no sync word or a candidate that broke with all its bytes present; while
    // more data may come they stay so, and a search over pieces as they arrive looks at each byte about once.
    uint32_t from = moreData && resume_ > begin_ ? resume_ : begin_;
    const uint8_t* end = data + size;
    for (const uint8_t* p = Traits::FindSync(data + from, end); p < end; p = Traits::FindSync(p + 1, end)) {
      const uint32_t at = static_cast<uint32_t>(p - data);
      Header header;
      if (!Traits::Parse(header, p, size - at, false)) {
        if (header.IsIncomplete() && moreData) return Wait(at);
        if (moreData && !header.IsIncomplete()) resume_ = at + 1;
        continue;
      }
      switch (Walk(data, size, at, header, moreData)) {
        case Outcome::kDetected: return true;
        case Outcome::kNeedMore: return Wait(at);
        case Outcome::kBroken:
          if (moreData) resume_ = at + 1;
          break;
      }
    }
    // The search found no sync word where all of its bytes are present; the last few bytes may yet begin one.
    if (moreData && size >= Traits::kSyncSize) resume_ = std::max(resume_, size - Traits::kSyncSize + 1);
    return false;
  }

  // Forgets which candidates broke, for data that no longer starts where it did.
  void Rewind() { resume_ = 0; }

  uint32_t chainStart = 0;
  uint32_t lastFrame = 0;
  Header first;
  Header last;
  LeadingFrames leading;

 private:
  enum class Outcome { kDetected, kBroken, kNeedMore };

  // The candidate at `at` waits for more data; the next search starts there.
  bool Wait(uint32_t at) {
    resume_ = at;
    return false;
  }

  Outcome Walk(const uint8_t* data, uint32_t size, uint32_t start, const Header& header, bool moreData) {
    constexpr ChainPolicy kPolicy = Traits::kPolicy;
    Header reference = header;
    Header chainFirst = header;
    uint32_t current = start;
    int matches = 0;
    for (;;) {
      // Tags between frames are passed by their lengths; one that the data cuts short runs out as the data does.
      const uint64_t next = PastTags(data, size, uint64_t{current} + Traits::FrameSize(reference));
      Header following = reference;  // a frame may refer to its predecessor's configuration
      const bool parsed =
          next < size && Traits::Parse(following, data + next, static_cast<uint32_t>(size - next), true);
      bool ranOut = !parsed && (next >= size || following.IsIncomplete());
      // At the end of the input, bytes after the last frame that begin no frame (an ID3v1 tag, junk) end the chain
      // as the end of the data does.
      if (!parsed && !ranOut && !moreData && kPolicy.detectAtEnd) ranOut = !HeaderAfter(data, size, next, reference);
      if (!parsed) {
        if (!ranOut) return Outcome::kBroken;
        if (moreData) return Outcome::kNeedMore;
        // The input ends inside or right after this frame.
        if (kPolicy.detectAtEnd && (matches > 0 || start == begin_))
          return Found(data, size, start, chainFirst, reference, current);
        return Outcome::kBroken;
      }
      if (Traits::Differs(reference, following)) {
        if (kPolicy.restartOnChange) {
          matches = 0;
          chainFirst = following;
        } else if (moreData) {
          return Outcome::kBroken;
        }
        reference = following;
        current = static_cast<uint32_t>(next);
        continue;
      }
      ++matches;
      const uint64_t after = next + 4;
      const bool nearEnd = after > size || size - after < 2 * uint64_t{Traits::FrameSize(following)};
      // Two headers by chance turn up somewhere in a long probe of another format; where more data may come, only
      // a stream that begins with the data may be too short for the full count.
      const bool shortStream = kPolicy.detectNearEnd && nearEnd && (start == begin_ || !moreData);
      if (matches >= kChainMatches || shortStream) {
        return Found(data, size, start, chainFirst, following, static_cast<uint32_t>(next));
      }
      reference = following;
      current = static_cast<uint32_t>(next);
    }
  }

  // Whether a header parses anywhere after `from` (in the configuration of `reference`, which it may refer to).
  static bool HeaderAfter(const uint8_t* data, uint32_t size, uint64_t from, const Header& reference) {
    const uint8_t* end = data + size;
    for (const uint8_t* p = Traits::FindSync(data + from + 1, end); p < end; p = Traits::FindSync(p + 1, end)) {
      Header header = reference;
      if (Traits::Parse(header, p, static_cast<uint32_t>(end - p), false)) return true;
    }
    return false;
  }

  Outcome Found(const uint8_t* data, uint32_t size, uint32_t start, const Header& chainFirst, const Header& deciding,
                uint32_t decidingAt) {
    chainStart = start;
    first = chainFirst;
    last = deciding;
    lastFrame = decidingAt;
    leading = FindLeadingFrames<Traits>(data, size, begin_, start, chainFirst);
    return Outcome::kDetected;
  }

  uint32_t begin_ = 0;
  uint32_t resume_ = 0;
};

}  // namespace SPL
