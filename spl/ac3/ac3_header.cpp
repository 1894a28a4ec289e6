/*
 * Reads an AC-3 or E-AC-3 syncframe header and derives the frame's size, duration, bit rate and
 * channels. Parse settles the byte order, picks the syntax by bsid and hands over to ParseAc3 or
 * ParseEac3, which fill in the coded fields, frameSize and sampleRate; the values that both
 * syntaxes share are computed afterwards. Input that ends too early concludes as kIncomplete, so a
 * caller can tell it from data that is no header.
 */
#include "spl/ac3/ac3_header.h"

#include <algorithm>
#include <array>
#include <bit>

#include "spl/core/bitstream_reader.h"

namespace SPL_AC3 {
namespace {

// A/52 Table 5.18: words per syncframe by frmsizecod for 48, 44.1 and 32 kHz.
constexpr std::array<std::array<uint16_t, 3>, 38> kFrameWords = {{
    {64, 69, 96},       {64, 70, 96},       {80, 87, 120},      {80, 88, 120},      {96, 104, 144},
    {96, 105, 144},     {112, 121, 168},    {112, 122, 168},    {128, 139, 192},    {128, 140, 192},
    {160, 174, 240},    {160, 175, 240},    {192, 208, 288},    {192, 209, 288},    {224, 243, 336},
    {224, 244, 336},    {256, 278, 384},    {256, 279, 384},    {320, 348, 480},    {320, 349, 480},
    {384, 417, 576},    {384, 418, 576},    {448, 487, 672},    {448, 488, 672},    {512, 557, 768},
    {512, 558, 768},    {640, 696, 960},    {640, 697, 960},    {768, 835, 1152},   {768, 836, 1152},
    {896, 975, 1344},   {896, 976, 1344},   {1024, 1114, 1536}, {1024, 1115, 1536}, {1152, 1253, 1728},
    {1152, 1254, 1728}, {1280, 1393, 1920}, {1280, 1394, 1920},
}};

// kbit/s by frmsizecod / 2.
constexpr std::array<uint16_t, 19> kNominalRates = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                                    192, 224, 256, 320, 384, 448, 512, 576, 640};

// A/52 Table 5.8: full-bandwidth channels by acmod.
constexpr std::array<uint8_t, 8> kChannels = {2, 1, 2, 3, 3, 4, 4, 5};

// The same as locations; the two channels of the dual-mono mode 1+1 stand at the left and right.
constexpr std::array<uint16_t, 8> kAcmodLocations = {
    ChannelLocations::kLeft | ChannelLocations::kRight,
    ChannelLocations::kCentre,
    ChannelLocations::kLeft | ChannelLocations::kRight,
    ChannelLocations::kLeft | ChannelLocations::kCentre | ChannelLocations::kRight,
    ChannelLocations::kLeft | ChannelLocations::kRight | ChannelLocations::kCentreSurround,
    ChannelLocations::kLeft | ChannelLocations::kCentre | ChannelLocations::kRight | ChannelLocations::kCentreSurround,
    ChannelLocations::kLeft | ChannelLocations::kRight | ChannelLocations::kLeftSurround |
        ChannelLocations::kRightSurround,
    ChannelLocations::kLeft | ChannelLocations::kCentre | ChannelLocations::kRight | ChannelLocations::kLeftSurround |
        ChannelLocations::kRightSurround,
};

// Indexed by numblkscod.
constexpr std::array<uint8_t, 4> kEac3Blocks = {1, 2, 3, 6};

// Bytes of a byte-swapped frame that are put back in order; enough for the longest E-AC-3 bsi.
constexpr uint32_t kSwapBytes = 128;

}  // namespace

// The mask keeps the index inside the four entries whatever the field holds.
uint32_t AC3Hdr::BlockCount() const { return IsEAC3() ? kEac3Blocks[numblkscod & 3] : 6; }

// Pair locations are counted a second time: 0xA400 (left, right and one pair) has three bits set,
// one of them in kPairs, which makes 4 channels. The LFE bit counts as a channel too.
uint32_t ChannelLocations::Count(uint16_t mask) {
  return static_cast<uint32_t>(std::popcount(mask) + std::popcount(static_cast<uint16_t>(mask & kPairs)));
}

// A custom map replaces acmod and lfeon altogether. Without one, acmod 7 with LFE gives 0xF801,
// which Count turns into 6.
uint16_t AC3Hdr::Locations() const {
  if (chanmape) return chanmap;
  return static_cast<uint16_t>(kAcmodLocations[acmod & 7] | (lfeon ? ChannelLocations::kLfe : 0));
}

// At 44.1 kHz, frmsizecod 28 and 29 give frames of 1670 and 1672 bytes, so bitrate comes out as
// 383578 or 384037, while both codes map to 384000 here. A code beyond the table falls back to
// bitrate.
uint32_t AC3Hdr::NominalBitrate() const {
  if (IsEAC3() || frmsizecod / 2 >= kNominalRates.size()) return bitrate;
  return kNominalRates[frmsizecod / 2] * 1000u;
}

bool AC3Hdr::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (size < 2) {
    return Conclude(size == 0 || data[0] == 0x0B || data[0] == 0x77 ? SPL::ParseResult::kIncomplete
                                                                    : SPL::ParseResult::kInvalid);
  }
  if (!IsAc3Sync(data)) return false;
  bigEndian = data[0] == 0x0B;
  std::array<uint8_t, kSwapBytes> swapped;
  if (!bigEndian) {
    // Only whole words can be swapped, so an odd last byte is left out: 7 bytes give 6. From here
    // on size counts the swapped copy, not the caller's buffer, and the later length checks work
    // on that.
    const uint32_t count = std::min(size, kSwapBytes) & ~1u;
    for (uint32_t i = 0; i < count; i += 2) {
      swapped[i] = data[i + 1];
      swapped[i + 1] = data[i];
    }
    data = swapped.data();
    size = count;
  }
  // bsid sits in byte 5 in both syntaxes.
  if (size < 6) {
    return Conclude(SPL::ParseResult::kIncomplete);
  }
  const uint8_t id = data[5] >> 3;
  // Must be set before BlockCount is called below, which chooses the syntax by it.
  bsid = id;
  numblkscod = 0;
  bsmod = 0;
  // The split matches IsEAC3: up to 10 is AC-3, 11 to 16 is E-AC-3, and higher values are refused.
  if (id <= 10) {
    strmtyp = 0;
    substreamid = 0;
    if (!ParseAc3(data, size)) return false;
  } else if (id <= 16) {
    if (!ParseEac3(data, size)) return false;
  } else {
    return false;
  }
  // Also keeps the divisions by sampleRate below from dividing by zero.
  if (frameSize == 0 || sampleRate == 0) return false;
  const uint32_t samples = BlockCount() * 256;
  // Six blocks are 1536 samples, which at 48 kHz last 320000 units or 32 ms.
  frameDuration = int64_t{samples} * 10'000'000 / sampleRate;
  // 768 bytes at 48 kHz over 1536 samples give 192000 bit/s.
  bitrate = static_cast<uint32_t>(static_cast<double>(frameSize) * sampleRate / samples * 8);
  // Taken from acmod even when a dependent substream carries a custom map; Locations is what
  // honours the map.
  channelCount = static_cast<uint8_t>(kChannels[acmod] + lfeon);
  return Conclude(SPL::ParseResult::kValid);
}

bool AC3Hdr::ParseAc3(const uint8_t* data, uint32_t size) {
  SPL::BitstreamReader bits(false);
  bits.SetData(data + 2, static_cast<int32_t>(size - 2));
  crc1 = static_cast<uint16_t>(bits.ReadBits(16));
  fscod = static_cast<uint8_t>(bits.ReadBits(2));
  frmsizecod = static_cast<uint8_t>(bits.ReadBits(6));
  bits.SkipBits(5);  // bsid
  bsmod = static_cast<uint8_t>(bits.ReadBits(3));
  acmod = static_cast<uint8_t>(bits.ReadBits(3));
  // Present only with a centre channel beside other front channels: acmod 3, 5 and 7.
  if ((acmod & 1) && acmod != 1) cmixlev = static_cast<uint8_t>(bits.ReadBits(2));
  if (acmod & 4) surmixlev = static_cast<uint8_t>(bits.ReadBits(2));
  if (acmod == 2) dsurmod = static_cast<uint8_t>(bits.ReadBits(2));
  lfeon = static_cast<uint8_t>(bits.ReadBits(1));
  dialnorm = static_cast<uint8_t>(bits.ReadBits(5));
  compre = static_cast<uint8_t>(bits.ReadBits(1));
  if (compre) compr = static_cast<uint8_t>(bits.ReadBits(8));
  langcode = static_cast<uint8_t>(bits.ReadBits(1));
  if (langcode) langcod = static_cast<uint8_t>(bits.ReadBits(8));
  // With every optional field present the reads above take 63 bits, which with the syncword fit in
  // 10 bytes. Asking for 10 in each case makes the needed length independent of which fields are
  // there.
  if (bits.error() || size < 10) {
    return Conclude(SPL::ParseResult::kIncomplete);
  }
  // Guards the table lookup below, which has 38 rows of three rates.
  if (fscod == 3 || frmsizecod > 37) return false;
  sampleRate = fscod == 0 ? 48000 : fscod == 1 ? 44100 : 32000;
  // The table holds 16-bit words: frmsizecod 20 at 44.1 kHz is 417 words, so 834 bytes.
  frameSize = static_cast<uint16_t>(2 * kFrameWords[frmsizecod][fscod]);
  return true;
}

bool AC3Hdr::ParseEac3(const uint8_t* data, uint32_t size) {
  SPL::BitstreamReader bits(false);
  bits.SetData(data + 2, static_cast<int32_t>(size - 2));
  strmtyp = static_cast<uint8_t>(bits.ReadBits(2));
  substreamid = static_cast<uint8_t>(bits.ReadBits(3));
  // The field is the size in words less one: 767 gives 1536 bytes, and the largest value, 2047,
  // gives 4096.
  frameSize = static_cast<uint16_t>(2 * (bits.ReadBits(11) + 1));
  fscod = static_cast<uint8_t>(bits.ReadBits(2));
  // With fscod 3 the next two bits select a reduced rate instead of the block count, which is then
  // fixed at six blocks (code 3).
  if (fscod == 3) {
    fscod2 = static_cast<uint8_t>(bits.ReadBits(2));
    numblkscod = 3;
  } else {
    numblkscod = static_cast<uint8_t>(bits.ReadBits(2));
  }
  acmod = static_cast<uint8_t>(bits.ReadBits(3));
  lfeon = static_cast<uint8_t>(bits.ReadBits(1));
  bits.SkipBits(5);  // bsid
  dialnorm = static_cast<uint8_t>(bits.ReadBits(5));
  compre = static_cast<uint8_t>(bits.ReadBits(1));
  if (compre) compr = static_cast<uint8_t>(bits.ReadBits(8));
  if (acmod == 0) {
    dialnorm2 = static_cast<uint8_t>(bits.ReadBits(5));
    compr2e = static_cast<uint8_t>(bits.ReadBits(1));
    if (compr2e) compr2 = static_cast<uint8_t>(bits.ReadBits(8));
  }
  if (strmtyp == 1) {
    chanmape = static_cast<uint8_t>(bits.ReadBits(1));
    if (chanmape) chanmap = static_cast<uint16_t>(bits.ReadBits(16));
  }
  // Nothing in this block is kept, but each optional field must be stepped over by its exact
  // width, because infomdate and bsmod come right after it.
  if (bits.ReadBits(1)) {                             // mixmdate: the mixing metadata is stepped over
    if (acmod > 2) bits.SkipBits(2);                  // dmixmod
    if ((acmod & 1) && acmod > 2) bits.SkipBits(6);   // ltrtcmixlev, lorocmixlev
    if (acmod & 4) bits.SkipBits(6);                  // ltrtsurmixlev, lorosurmixlev
    if (lfeon && bits.ReadBits(1)) bits.SkipBits(5);  // lfemixlevcode
    if (strmtyp == 0) {
      if (bits.ReadBits(1)) bits.SkipBits(6);                // pgmscl
      if (acmod == 0 && bits.ReadBits(1)) bits.SkipBits(6);  // pgmscl2
      if (bits.ReadBits(1)) bits.SkipBits(6);                // extpgmscl
      switch (bits.ReadBits(2)) {                            // mixdef
        case 1: bits.SkipBits(5); break;
        case 2: bits.SkipBits(12); break;
        case 3: {
          const uint32_t length = bits.ReadBits(5);
          // The coded length is two bytes short of the real one: 0 skips 2 bytes, 31 skips 33.
          for (uint32_t i = 0; i < length + 2; ++i) bits.SkipBits(8);
          break;
        }
      }
      if (acmod < 2) {
        if (bits.ReadBits(1)) bits.SkipBits(14);                // paninfo
        if (acmod == 0 && bits.ReadBits(1)) bits.SkipBits(14);  // paninfo2
      }
      if (bits.ReadBits(1)) {  // frmmixcfginfoe
        // A single-block frame has its five bits without a flag; otherwise each block has a flag
        // of its own.
        if (numblkscod == 0) {
          bits.SkipBits(5);
        } else {
          for (uint32_t block = 0; block < kEac3Blocks[numblkscod]; ++block) {
            if (bits.ReadBits(1)) bits.SkipBits(5);
          }
        }
      }
    }
  }
  if (bits.ReadBits(1)) bsmod = static_cast<uint8_t>(bits.ReadBits(3));  // infomdate
  // One check covers all the reads above, and it comes before the rate codes are judged, so a
  // truncated header is not taken for an invalid one.
  if (bits.error()) {
    return Conclude(SPL::ParseResult::kIncomplete);
  }
  if (fscod == 3) {
    if (fscod2 == 3) return false;
    sampleRate = fscod2 == 0 ? 24000 : fscod2 == 1 ? 22050 : 16000;
  } else {
    sampleRate = fscod == 0 ? 48000 : fscod == 1 ? 44100 : 32000;
  }
  return true;
}

// An invalid header equals nothing, not even itself. Channels and syntax are not compared here;
// AC3FrameTraits::SameStream adds the syntax.
bool AC3Hdr::operator==(const AC3Hdr& other) const {
  return IsValid() && other.IsValid() && sampleRate == other.sampleRate && bigEndian == other.bigEndian;
}

}  // namespace SPL_AC3
