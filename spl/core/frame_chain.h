// Detection of framed audio: a run of frame headers, each exactly one frame size after the one before. One template
// serves every audio format; a traits class names the header, how to find and parse it and when two differ.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace SPL {

// Traits of a framed format:
//   using Header = ...;                     // parsed with Parse, copyable
//   static const uint8_t* FindSync(const uint8_t* from, const uint8_t* end);  // next candidate or end
//   static constexpr uint32_t kSyncSize;  // no fewer than the bytes FindSync looks at
//   static bool Parse(Header&, const uint8_t* data, uint32_t size, bool chained);
//   static uint32_t FrameSize(const Header&);
//   static bool Differs(const Header& reference, const Header& next);
//   static constexpr ChainPolicy kPolicy;
struct ChainPolicy {
  bool restartOnChange;  // a differing header starts the count again instead of ending the chain
  bool detectNearEnd;    // a match detects when fewer than two of its frames follow in the data (a chain that
                         // starts after other bytes does so only at the end of the input)
  bool detectAtEnd;      // at the end of the input, a chain that runs into the end of the data, or into trailing
                         // bytes that begin no frame, detects
};

// Frames back to back that make a detection: the first and six matches.
inline constexpr int kChainMatches = 6;

// Size of an ID3v2 tag (ID3v2.4.0 3.1) at the start of the data: 0 when there is none, or UINT32_MAX while the ten
// bytes of its header are not all present.
inline uint32_t Id3v2TagSize(const uint8_t* data, uint32_t size) {
  static constexpr uint8_t kId[] = {'I', 'D', '3'};
  const uint32_t present = size < 3 ? size : 3;
  if (std::memcmp(data, kId, present) != 0) return 0;
  if (size < 10) return UINT32_MAX;
  // A synchsafe size has the top bit of every byte clear.
  if ((data[6] | data[7] | data[8] | data[9]) & 0x80) return 0;
  const uint32_t body = uint32_t{data[6]} << 21 | uint32_t{data[7]} << 14 | uint32_t{data[8]} << 7 | data[9];
  const uint32_t footer = (data[5] & 0x10) ? 10 : 0;
  return 10 + body + footer;
}

// The next position at or after `from` whose byte is `byte`, or `end`.
inline const uint8_t* FindByte(const uint8_t* from, const uint8_t* end, uint8_t byte) {
  if (from >= end) return end;
  const void* found = std::memchr(from, byte, static_cast<size_t>(end - from));
  return found ? static_cast<const uint8_t*>(found) : end;
}

template <class Traits>
class FrameChain {
 public:
  using Header = typename Traits::Header;

  // Looks for a chain in the data. After success `chainStart` is the offset of its first frame, `first` the header
  // that began the chain (or the last that differed from its predecessor) and `last` the deciding frame's header at
  // offset `lastFrame`. `moreData` is false only for the last try at the end of the input.
  bool Find(const uint8_t* data, uint32_t size, bool moreData) {
    if (data == nullptr) return false;
    const uint32_t tag = Id3v2TagSize(data, size);
    if (tag == UINT32_MAX || tag > size) return false;
    begin_ = tag;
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
      const uint64_t next = uint64_t{current} + Traits::FrameSize(reference);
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
          return Found(start, chainFirst, reference, current);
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
        return Found(start, chainFirst, following, static_cast<uint32_t>(next));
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

  Outcome Found(uint32_t start, const Header& chainFirst, const Header& deciding, uint32_t decidingAt) {
    chainStart = start;
    first = chainFirst;
    last = deciding;
    lastFrame = decidingAt;
    return Outcome::kDetected;
  }

  uint32_t begin_ = 0;
  uint32_t resume_ = 0;
};

}  // namespace SPL
