#include "spl/vc3/vc3_pipeline.h"

#include <algorithm>

#include "spl/core/bitstream_reader.h"

namespace SPL_VC3 {
namespace {

// Frame sizes of the known CIDs (SMPTE ST 2019-1 Table A.1).
uint32_t FrameSizeOf(uint32_t cid) {
  switch (cid) {
    case 1235:
    case 1238: return 917504;
    case 1237: return 606208;
    case 1241:
    case 1243:
    case 1250:
    case 1251: return 458752;
    case 1242:
    case 1252: return 303104;
    case 1253: return 188416;
    default: return 0;
  }
}

}  // namespace

bool VC3Hdr::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (size < kHeaderBytes) return Conclude(SPL::ParseResult::kIncomplete);
  if (!IsHeaderPrefix(data) || data[4] != 0x01) return false;
  SPL::BitstreamReader bits(false);
  bits.SetData(data + 5, kHeaderBytes - 5);
  const auto read = [&](unsigned n) { return bits.ReadBits(n); };
  // Fixed values of the header, with the fields between them.
  if (read(6) != 0) return false;
  byte5Low = static_cast<uint8_t>(read(2));
  if (read(3) != 4) return false;
  byte6Bit4 = static_cast<uint8_t>(read(1));
  if (read(4) != 0) return false;
  if (read(8) != 0xA0) return false;
  for (int i = 8; i < 0x18; ++i) bits.SkipBits(8);
  bytes18 = static_cast<uint16_t>(read(16));
  bytes1A = static_cast<uint16_t>(read(16));
  if (read(8) != 0) return false;
  bytes1D = static_cast<uint16_t>(read(16));
  if (read(16) != 0) return false;
  bitDepthCode = static_cast<uint8_t>(read(3));
  if (read(5) != 0x18) return false;
  if (read(5) != 0x11) return false;
  interlaced = static_cast<uint8_t>(read(1));
  if (read(2) != 0) return false;
  for (int i = 0x23; i < 0x28; ++i) bits.SkipBits(8);
  compressionId = read(32);
  byte2CBit7 = static_cast<uint8_t>(read(1));
  if (read(7) != 0) return false;
  if (read(24) != 0) return false;
  byte30 = static_cast<uint8_t>(read(8));
  // The time code's 64 bits, least significant first within each byte: user bits in the high nibble.
  const uint8_t* tc = data + 0x31;
  for (int i = 0; i < 8; ++i) userBits[i] = tc[i] >> 4;
  frameUnits = tc[0] & 0x0F;
  colourFrame = (tc[1] >> 3) & 1;
  dropFrame = (tc[1] >> 2) & 1;
  frameTens = static_cast<uint8_t>((tc[1] & 3) * 10);
  secondsUnits = tc[2] & 0x0F;
  polarity = (tc[3] >> 3) & 1;
  secondsTens = static_cast<uint8_t>((tc[3] & 7) * 10);
  minutesUnits = tc[4] & 0x0F;
  minutesTens = static_cast<uint8_t>((tc[5] & 7) * 10);
  hoursUnits = tc[6] & 0x0F;
  hoursTens = static_cast<uint8_t>((tc[7] & 3) * 10);
  if (const uint32_t known = FrameSizeOf(compressionId)) frameSizeLess644 = known - kSizeBias;
  return Conclude(SPL::ParseResult::kValid);
}

bool VC3StreamDescriptor::Detect(const uint8_t* data, uint32_t size, bool strict) {
  if (data == nullptr) return false;
  VC3Parser parser;
  const uint32_t from = std::min(resume_, size);
  parser.SetBuffer(data + from, size - from);
  // Each parse is given the bytes after the sync, which leaves a margin at the end of the probe.
  const auto left = [&](const uint8_t* at) { return static_cast<uint32_t>(data + size - at) - 4; };
  const uint8_t* at = parser.FindNextSync();
  // The first prefix stays the first: later calls start there, or where this scan stopped.
  resume_ = at ? static_cast<uint32_t>(at - data) : std::max(from, size > 4 ? size - 4 : 0);
  if (at == nullptr || !header.Parse(at, left(at))) return false;
  if ((at = parser.FindNextSync()) == nullptr) {
    if (strict) return false;
    SetDetected(true);
    return true;
  }
  VC3Hdr next;
  if (!next.Parse(at, left(at)) || next.compressionId != header.compressionId) return false;
  SetDetected(true);
  return true;
}

}  // namespace SPL_VC3
