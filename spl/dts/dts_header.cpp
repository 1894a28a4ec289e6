/*
 * Turns the first bytes of a DTS core frame into header fields and derives rate, size and duration
 * from them. Parse reads the fields in bit order and judges several as soon as they are complete,
 * so wrong data is rejected early while a fitting header that is cut short is reported as
 * incomplete. The getters compute from the stored fields and are meaningful after a successful
 * Parse.
 */
#include "spl/dts/dts_header.h"

#include <array>
#include <cmath>

#include "spl/core/bitstream_reader.h"

namespace SPL_DTS {
namespace {

constexpr uint32_t kSyncBytes = 4;

// ETSI TS 102 114 Table 5-5, Hz by SFREQ; 0 where the code is invalid.
constexpr std::array<uint16_t, 16> kSampleRates = {0,     8000, 16000, 32000, 0,     0,     11025, 22050,
                                                   44100, 0,    0,     12000, 24000, 48000, 0,     0};

// Table 5-7, kbit/s by RATE (1411.2 stored as 1411 and corrected below); codes 29 to 31 have no nominal rate.
constexpr std::array<uint16_t, 29> kRates = {32,   56,   64,   96,   112,  128,  192,  224,  256,  320,
                                             384,  448,  512,  576,  640,  768,  960,  1024, 1152, 1280,
                                             1344, 1408, 1411, 1472, 1536, 1920, 2048, 3072, 3840};

// Table 5-4, channels by AMODE.
constexpr std::array<uint8_t, 16> kChannels = {1, 2, 2, 2, 2, 3, 3, 4, 4, 5, 6, 6, 6, 7, 8, 8};

}  // namespace

// AMODE is read as six bits but the table has sixteen entries: codes 16 to 63 count as one channel
// instead of indexing past the end.
uint32_t DTSHdr::GetChannels() const { return AMODE < kChannels.size() ? kChannels[AMODE] : 1; }

// In 100-ns units, rounded to nearest; 0 while no rate is known. NBLKS 15 gives 16 * 32 = 512
// samples, which at 48000 Hz last 106667 units.
int64_t DTSHdr::GetFrameDuration() const {
  if (sampleRate == 0) return 0;
  return std::llround(static_cast<double>(GetSamples()) * 10'000'000 / sampleRate);
}

// GetSamples is at least 32, so the division is defined for any field values. 2012 bytes per 512
// samples at 48000 Hz make 188625 bytes a second.
uint32_t DTSHdr::GetByteRate() const {
  return static_cast<uint32_t>(uint64_t{GetFrameSize()} * sampleRate / GetSamples());
}

uint32_t DTSHdr::GetSourceBits() const {
  switch (PCMR) {
    case 2:
    case 3: return 20;
    case 5:
    case 6: return 24;
    default: return 16;
  }
}

bool DTSHdr::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  static constexpr uint8_t kSync16[] = {0x7F, 0xFE, 0x80, 0x01};
  static constexpr uint8_t kSync14[] = {0x1F, 0xFF, 0xE8, 0x00, 0x07};
  // Compares only the bytes present, so a short or even empty input that fits so far matches and
  // ends as incomplete rather than invalid.
  const auto prefix = [&](const uint8_t* sync, uint32_t count) {
    for (uint32_t i = 0; i < count && i < size; ++i) {
      if (data[i] != sync[i]) return false;
    }
    return true;
  };
  if (size < kSyncBytes) {
    return Conclude(prefix(kSync16, 4) || prefix(kSync14, 4) ? SPL::ParseResult::kIncomplete
                                                             : SPL::ParseResult::kInvalid);
  }
  if (prefix(kSync14, 4)) {
    if (size < 6) {
      return Conclude(prefix(kSync14, 5) ? SPL::ParseResult::kIncomplete : SPL::ParseResult::kInvalid);
    }
    if (data[4] != 0x07 || (data[5] & 0xFC) != 0xF0) return false;
    // The 14-bit form packs 14 bits into every 16-bit word; its fields are not unpacked here.
    fourteenBit = 1;
    return false;
  }
  if (!prefix(kSync16, 4)) return false;

  SPL::BitstreamReader bits(false);
  bits.SetData(data + kSyncBytes, static_cast<int32_t>(size - kSyncBytes));
  const auto ranOut = [&] {
    return Conclude(bits.error() ? SPL::ParseResult::kIncomplete : SPL::ParseResult::kInvalid);
  };
  FTYPE = bits.ReadBits(1) != 0;
  SHORT = static_cast<uint8_t>(bits.ReadBits(5));
  // The error test comes before the value is judged, because bits past the end of the data say
  // nothing about the stream.
  if (bits.error()) return ranOut();
  if (FTYPE && SHORT != 31) return false;
  CPF = bits.ReadBits(1) != 0;
  NBLKS = static_cast<uint8_t>(bits.ReadBits(7));
  if (bits.error()) return ranOut();
  // Lowest accepted value 5 means 6 blocks, 192 samples a frame; the FSIZE test below likewise
  // demands 96 bytes or more.
  if (NBLKS < 5) return false;
  FSIZE = static_cast<uint16_t>(bits.ReadBits(14));
  if (bits.error()) return ranOut();
  if (FSIZE < 95) return false;
  AMODE = static_cast<uint8_t>(bits.ReadBits(6));
  const uint32_t sfreq = bits.ReadBits(4);
  if (bits.error()) return ranOut();
  sampleRate = kSampleRates[sfreq];
  if (sampleRate == 0) return false;
  const uint32_t rate = bits.ReadBits(5);
  if (rate == 22) {
    bitrate = 1'411'200;
  } else if (rate < kRates.size()) {
    bitrate = kRates[rate] * 1000u;
  } else {
    // Codes 29 to 31 take the rate from the frame itself: 1024 bytes lasting 106667 units give
    // 767998 bit/s. The sampleRate test above keeps the duration from being 0 here.
    bitrate =
        static_cast<uint32_t>(std::lround(static_cast<double>(GetFrameSize()) * 8 * 10'000'000 / GetFrameDuration()));
  }
  const uint32_t fixedBit = bits.ReadBits(1);
  if (bits.error()) return ranOut();
  if (fixedBit) return false;
  DYNF = bits.ReadBits(1) != 0;
  TIMEF = bits.ReadBits(1) != 0;
  AUXF = bits.ReadBits(1) != 0;
  HDCD = bits.ReadBits(1) != 0;
  EXT_AUDIO_ID = static_cast<uint8_t>(bits.ReadBits(3));
  EXT_AUDIO = bits.ReadBits(1) != 0;
  if (!bits.error() && EXT_AUDIO && EXT_AUDIO_ID != 0 && EXT_AUDIO_ID != 2 && EXT_AUDIO_ID != 6) return false;
  ASPF = static_cast<uint8_t>(bits.ReadBits(1));
  LFF = static_cast<uint8_t>(bits.ReadBits(2));
  HFLAG = static_cast<uint8_t>(bits.ReadBits(1));
  if (CPF) bits.SkipBits(16);  // HCRC, not checked
  FILTS = static_cast<uint8_t>(bits.ReadBits(1));
  VERNUM = static_cast<uint8_t>(bits.ReadBits(4));
  CHIST = static_cast<uint8_t>(bits.ReadBits(2));
  PCMR = static_cast<uint8_t>(bits.ReadBits(3));
  // One test covers the whole run of reads since the fixed bit, which counts on the reader's error
  // staying set once raised.
  if (bits.error()) return ranOut();
  return Conclude(SPL::ParseResult::kValid);
}

// Not the complement of equality: an invalid header differs from everything, itself included.
bool DTSHdr::operator!=(const DTSHdr& other) const {
  return !IsValid() || !other.IsValid() || sampleRate != other.sampleRate || FSIZE != other.FSIZE;
}

}  // namespace SPL_DTS
