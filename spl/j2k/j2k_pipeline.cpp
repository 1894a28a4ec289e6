/*
 * Reads the SIZ marker segment at the head of a JPEG 2000 codestream and uses it to decide whether
 * a buffer holds such streams. Detect walks the start markers the parser finds, takes the first
 * whose SIZ parses, then looks for a second to confirm it. A parse tells data that is too short
 * from data that is wrong, and Detect relies on that to choose where its next call starts
 * scanning.
 */
#include "spl/j2k/j2k_pipeline.h"

#include <algorithm>

#include "spl/core/bitstream_reader.h"

namespace SPL_J2K {

bool J2kHdrSIZ::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (size < 42) return Conclude(SPL::ParseResult::kIncomplete);
  if (!IsCodestreamStart(data)) return false;
  SPL::BitstreamReader bits(false);
  bits.SetData(data + 4, size - 4);
  Lsiz = static_cast<uint16_t>(bits.ReadBits(16));
  Rsiz = static_cast<uint16_t>(bits.ReadBits(16));
  uint32_t* const sizes[] = {&Xsiz, &Ysiz, &XOsiz, &YOsiz, &XTsiz, &YTsiz, &XTOsiz, &YTOsiz};
  for (uint32_t* field : sizes) *field = bits.ReadBits(32);
  Csiz = static_cast<uint16_t>(bits.ReadBits(16));
  // Lsiz is 38 fixed bytes plus three for each component: one component gives the lower limit of
  // 41, and 16384 give the upper limit of 49190.
  if (Lsiz < 41 || Lsiz > 49190 || Rsiz > 4 || Xsiz == 0 || Ysiz == 0 || XTsiz == 0 || YTsiz == 0 || Csiz == 0 ||
      Csiz > 16384) {
    return false;
  }
  // Every component is three bytes after the 38 fixed bytes of the segment.
  if (size < 4 + 38 + 3u * Csiz) return Conclude(SPL::ParseResult::kIncomplete);
  uint8_t largestX = 0;
  uint8_t largestY = 0;
  for (uint32_t c = 0; c < Csiz; ++c) {
    const Component component{static_cast<uint8_t>(bits.ReadBits(8)), static_cast<uint8_t>(bits.ReadBits(8)),
                              static_cast<uint8_t>(bits.ReadBits(8))};
    if (c == 0) {
      if (component.XRsiz == 0 || component.YRsiz == 0) return false;
      Ssiz = component.Ssiz;
      XRsiz = component.XRsiz;
      YRsiz = component.YRsiz;
    }
    if (c < components.size()) components[c] = component;
    largestX = std::max(largestX, component.XRsiz);
    largestY = std::max(largestY, component.YRsiz);
  }
  unsubsampled = largestX == 1 && largestY == 1;
  return Conclude(SPL::ParseResult::kValid);
}

bool J2kStreamDescriptor::Detect(const uint8_t* data, uint32_t size, bool strict) {
  siz.Reset();
  if (data == nullptr) return false;
  J2kParser parser;
  // Capped because a later call may bring a shorter buffer than the one that set resume_.
  const uint32_t from = std::min(resume_, size);
  parser.SetBuffer(data + from, size - from);
  // Each parse is given the bytes after the marker pair, which leaves a margin at the end of the probe.
  const auto left = [&](const uint8_t* at) { return static_cast<uint32_t>(data + size - at) - 4; };
  const uint8_t* at = nullptr;
  for (bool clean = true;;) {  // clean: every candidate so far fails for good
    if ((at = parser.FindNextSync()) == nullptr) return false;
    if (siz.Parse(at, left(at))) break;
    // An incomplete candidate stops resume_ from moving on, since more data may make it valid.
    // Before that, a candidate that fails for good at offset 100 moves it to 101.
    clean = clean && !siz.IsIncomplete();
    if (clean) resume_ = static_cast<uint32_t>(at - data) + 1;
  }
  if ((at = parser.FindNextSync()) == nullptr) {
    if (strict) return false;
    SetDetected(true);
    return true;
  }
  J2kHdrSIZ next;
  if (!next.Parse(at, left(at)) || next.Lsiz != siz.Lsiz) return false;
  SetDetected(true);
  return true;
}

}  // namespace SPL_J2K
