/*
 * Reads the header of a DTS-HD extension substream, mainly to learn its size, clock and assets.
 * Parse first reads the index and sizes, checks the CRC over the header, then starts the bit
 * reader afresh, bounded to the header, and walks the static fields and asset descriptors. Most
 * optional parts are read just to find how many bits to step over, so each width and the order of
 * reads must match the stream exactly. Static fields that are absent come from an earlier header
 * passed in by the caller.
 */
#include "spl/dts/dtshd_substream.h"

#include <algorithm>
#include <cmath>

#include "spl/core/bitstream_reader.h"

namespace SPL_DTS {
namespace {

constexpr uint32_t kSyncBytes = 4;
constexpr std::array<uint16_t, 3> kReferenceClocks = {32000, 44100, 48000};
constexpr std::array<uint32_t, 16> kMaxSampleRates = {8000,   16000,  32000, 64000, 128000, 22050, 44100,  88200,
                                                      176400, 352800, 12000, 24000, 48000,  96000, 192000, 384000};

// CRC-16 with polynomial 0x1021 and initial value 0xFFFF, most significant bit first.
uint16_t Crc16(const uint8_t* data, size_t size) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= static_cast<uint16_t>(data[i] << 8);
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

// Skips in steps of at most 32 bits, since counts can be large: 100 bits go as 32, 32, 32 and 4,
// and an info text can take 8192.
void SkipLong(SPL::BitstreamReader& bits, uint64_t count) {
  for (; count > 0; count -= std::min<uint64_t>(count, 32))
    bits.SkipBits(static_cast<int>(std::min<uint64_t>(count, 32)));
}

// Asset descriptor (7.5.2); the fields that framing and set-up need are kept, the rest stepped over.
void ParseAssetDescriptor(SPL::BitstreamReader& bits, const DTSHDSubStreamHeader& header, DTSHDAssetDescriptor& asset) {
  asset.nuAssetDescriptFsize = static_cast<uint16_t>(bits.ReadBits(9) + 1);
  asset.nuAssetIndex = static_cast<uint8_t>(bits.ReadBits(3));
  asset.nuRepresentationType = 4;
  // Without static fields these members keep what Parse copied from the earlier header. The code
  // further down still needs them, above all the channel count and the embedded flags.
  if (header.bStaticFieldsPresent) {
    asset.bAssetTypeDescrPresent = static_cast<uint8_t>(bits.ReadBits(1));
    if (asset.bAssetTypeDescrPresent) asset.nuAssetTypeDescriptor = static_cast<uint8_t>(bits.ReadBits(4));
    asset.bLanguageDescrPresent = static_cast<uint8_t>(bits.ReadBits(1));
    if (asset.bLanguageDescrPresent) asset.LanguageDescriptor = bits.ReadBits(24);
    asset.bInfoTextPresent = static_cast<uint8_t>(bits.ReadBits(1));
    if (asset.bInfoTextPresent) {
      asset.nuInfoTextByteSize = static_cast<uint16_t>(bits.ReadBits(10) + 1);
      SkipLong(bits, uint64_t{asset.nuInfoTextByteSize} * 8);
    }
    asset.nuBitResolution = static_cast<uint8_t>(bits.ReadBits(5) + 1);
    // Four bits cover the sixteen entries exactly, so every code has a rate; code 13 gives 96000.
    asset.nuMaxSampleRate = kMaxSampleRates[bits.ReadBits(4)];
    asset.nuTotalNumChs = static_cast<uint16_t>(bits.ReadBits(8) + 1);
    if (bits.ReadBits(1)) {  // bOne2OneMapChannels2Speakers
      // Each flag is in the stream only when there are enough channels for it. Otherwise no bit
      // may be consumed, or everything after it would shift.
      asset.bEmbeddedStereoFlag = asset.nuTotalNumChs > 2 ? static_cast<uint8_t>(bits.ReadBits(1)) : 0;
      asset.bEmbeddedSixChFlag = asset.nuTotalNumChs > 6 ? static_cast<uint8_t>(bits.ReadBits(1)) : 0;
      uint32_t maskBits = 16;
      if (bits.ReadBits(1)) {  // bSpkrMaskEnabled
        // Code 1 makes the masks 8 bits wide. The width also applies to the remap masks below,
        // which are 16 bits wide when no activity mask is sent.
        maskBits = 4 * (bits.ReadBits(2) + 1);
        asset.nuSpkrActivityMask = static_cast<uint16_t>(bits.ReadBits(static_cast<int>(maskBits)));
      }
      const uint32_t remapSets = bits.ReadBits(3);
      std::array<uint32_t, 8> speakers{};
      // The speaker masks of all sets come before the first set's coefficients, hence two loops
      // with the counts kept in between. Three bits allow 7 sets, within the array's 8.
      for (uint32_t set = 0; set < remapSets; ++set) {
        speakers[set] = NumSpkrTableLookUp(bits.ReadBits(static_cast<int>(maskBits)));
      }
      for (uint32_t set = 0; set < remapSets && !bits.error(); ++set) {
        const uint32_t decoded = bits.ReadBits(5) + 1;
        for (uint32_t speaker = 0; speaker < speakers[set] && !bits.error(); ++speaker) {
          // One bit for each decoded channel, and 5 bits of coefficient for each bit set: a mask
          // with three bits set is followed by 15 bits to skip.
          const uint32_t mask = bits.ReadBits(static_cast<int>(decoded));
          SkipLong(bits, 5ull * static_cast<uint32_t>(__builtin_popcount(mask)));
        }
      }
    } else {
      asset.bEmbeddedStereoFlag = 0;
      asset.bEmbeddedSixChFlag = 0;
      asset.nuRepresentationType = static_cast<uint8_t>(bits.ReadBits(3));
    }
  }
  const bool drc = bits.ReadBits(1);
  if (drc) bits.SkipBits(8);
  if (bits.ReadBits(1)) bits.SkipBits(5);  // bDialNormPresent
  // The second range-control byte follows the dialogue normalisation field, which is why drc is
  // remembered.
  if (drc && asset.bEmbeddedStereoFlag) bits.SkipBits(8);
  // The presence bit itself exists only when the header enables mixing metadata, so the order of
  // the two operands matters.
  if (header.bMixMetadataEnbl && bits.ReadBits(1)) {  // bMixMetadataPresent
    bits.SkipBits(7);
    const uint32_t control = bits.ReadBits(2);
    bits.SkipBits(control < 3 ? 3 : 8);
    const bool perChannel = bits.ReadBits(1);
    for (uint32_t config = 0; config < header.nuNumMixOutConfigs; ++config) {
      // One 6-bit value for each output channel, or one for the whole configuration: two
      // configurations of 6 channels take 72 or 12 bits.
      SkipLong(bits, perChannel ? 6ull * header.nNumMixOutCh[config] : 6);
    }
    // The full mix is followed by the embedded stereo and six-channel downmixes where flagged.
    // Eight channels with both flags mean 8 + 2 + 6 = 16 masks for each configuration.
    std::array<uint32_t, 3> decodedCounts = {asset.nuTotalNumChs, 0, 0};
    size_t countCount = 1;
    if (asset.bEmbeddedStereoFlag) decodedCounts[countCount++] = 2;
    if (asset.bEmbeddedSixChFlag) decodedCounts[countCount++] = 6;
    for (uint32_t config = 0; config < header.nuNumMixOutConfigs && !bits.error(); ++config) {
      for (size_t c = 0; c < countCount && !bits.error(); ++c) {
        for (uint32_t channel = 0; channel < decodedCounts[c] && !bits.error(); ++channel) {
          // The mask is as wide as the configuration has output channels, at most 25 by
          // NumSpkrTableLookUp, so it fits one read.
          const uint32_t mask = bits.ReadBits(static_cast<int>(header.nNumMixOutCh[config]));
          SkipLong(bits, 6ull * static_cast<uint32_t>(__builtin_popcount(mask)));
        }
      }
    }
  }
  asset.nuCodingMode = static_cast<uint8_t>(bits.ReadBits(2));
  // The extension mask is present in coding mode 0 only. What follows it in the descriptor is left
  // unread; Parse steps over it using the descriptor's size.
  asset.nuCoreExtensionMask = asset.nuCodingMode == 0 ? static_cast<uint16_t>(bits.ReadBits(12)) : 0;
}

}  // namespace

// Each mask bit stands for one speaker or a pair. Mask 0x000F gives 1 + 2 + 2 + 1 = 6; bits above
// the sixteenth are ignored.
uint32_t NumSpkrTableLookUp(uint32_t mask) {
  static constexpr std::array<uint8_t, 16> kGroupChannels = {1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2, 2, 1, 2, 1, 2};
  uint32_t count = 0;
  for (size_t bit = 0; bit < kGroupChannels.size(); ++bit) {
    if (mask & (1u << bit)) count += kGroupChannels[bit];
  }
  return count;
}

// The code counts steps of 512 samples, less one: code 1 at 48000 Hz is 1024 samples, or 213333
// units.
int64_t DTSHDSubStreamHeader::GetFrameDuration() const {
  if (referenceClock == 0) return 0;
  return std::llround(512.0 * (nuExSSFrameDurationCode + 1) * 10'000'000 / referenceClock);
}

bool DTSHDSubStreamHeader::Parse(const uint8_t* data, uint32_t size, const DTSHDSubStreamHeader* previous) {
  Reset();
  static constexpr uint8_t kSync[] = {0x64, 0x58, 0x20, 0x25};
  // Going byte by byte lets a mismatch reject a short input at once, while a matching or empty one
  // waits for more.
  for (uint32_t i = 0; i < kSyncBytes; ++i) {
    if (i >= size) return Conclude(SPL::ParseResult::kIncomplete);
    if (data[i] != kSync[i]) return false;
  }
  // Sync, user byte and the 27 bits of index, form flag and narrow sizes fill nine bytes.
  if (size < 9) return Conclude(SPL::ParseResult::kIncomplete);
  SPL::BitstreamReader bits(false);
  bits.SetData(data + kSyncBytes, static_cast<int32_t>(size - kSyncBytes));
  bits.SkipBits(8);  // UserDefinedBits
  nExtSSIndex = static_cast<uint8_t>(bits.ReadBits(2));
  const bool wide = bits.ReadBits(1) != 0;
  const int headerBits = wide ? 12 : 8;
  const int sizeBits = wide ? 20 : 16;
  nuExtSSHeaderSize = bits.ReadBits(headerBits) + 1;
  nuExtSSFsize = bits.ReadBits(sizeBits) + 1;
  // The wide form's sizes end in the tenth byte.
  if (bits.error()) return Conclude(SPL::ParseResult::kIncomplete);
  // The header must hold its fixed fields, the static-fields flag and its CRC, and lie inside the substream.
  const uint32_t fixedBytes = (40 + 3 + headerBits + sizeBits + 1 + 7) / 8 + 2;
  // The minimum is 11 bytes in the narrow form and 12 in the wide one. It also keeps the
  // subtractions from the header size below from wrapping.
  if (nuExtSSHeaderSize < fixedBytes || nuExtSSHeaderSize > nuExtSSFsize) return false;
  // The header alone must be present; the substream's audio data may still be outstanding.
  if (size < nuExtSSHeaderSize) return Conclude(SPL::ParseResult::kIncomplete);
  // The range starts after the sync and user byte and includes the stored CRC, so an intact header
  // leaves a remainder of 0.
  if (Crc16(data + 5, nuExtSSHeaderSize - 5) != 0) return false;
  // Everything below lies inside the header; reading past it means the header is broken.
  bits.SetData(data + kSyncBytes, static_cast<int32_t>(nuExtSSHeaderSize - 2 - kSyncBytes));
  // The reader was started again at the user byte, so the fields already read are passed over: 35
  // bits in the narrow form.
  SkipLong(bits, 8 + 3 + headerBits + sizeBits);
  bStaticFieldsPresent = bits.ReadBits(1) != 0;
  uint32_t activeMasks[8] = {};
  if (bStaticFieldsPresent) {
    const uint32_t clockCode = bits.ReadBits(2);
    // The clock table has three entries; code 3 would index past it.
    if (clockCode == 3) return false;
    referenceClock = kReferenceClocks[clockCode];
    nuExSSFrameDurationCode = static_cast<uint8_t>(bits.ReadBits(3));
    if (bits.ReadBits(1)) SkipLong(bits, 36);  // bTimeStampFlag, nuTimeStamp, nLSB
    nuNumAudioPresnt = static_cast<uint8_t>(bits.ReadBits(3) + 1);
    nuNumAssets = static_cast<uint8_t>(bits.ReadBits(3) + 1);
    // One bit for each substream up to this one's index. The masks of all presentations come
    // first, then an 8-bit asset mask for each bit set: index 1 with both bits set means 16 bits
    // to skip.
    for (uint32_t p = 0; p < nuNumAudioPresnt; ++p) activeMasks[p] = bits.ReadBits(nExtSSIndex + 1);
    for (uint32_t p = 0; p < nuNumAudioPresnt; ++p) {
      for (uint32_t index = 0; index <= nExtSSIndex; ++index) {
        if (activeMasks[p] & (1u << index)) bits.SkipBits(8);  // nuActiveAssetMask
      }
    }
    bMixMetadataEnbl = bits.ReadBits(1) != 0;
    if (bMixMetadataEnbl) {
      bits.SkipBits(2);  // nuMixMetadataAdjLevel
      const uint32_t maskBits = 4 * (bits.ReadBits(2) + 1);
      // At most 4, which is what nNumMixOutCh holds.
      nuNumMixOutConfigs = bits.ReadBits(2) + 1;
      for (uint32_t config = 0; config < nuNumMixOutConfigs; ++config)
        nNumMixOutCh[config] = NumSpkrTableLookUp(bits.ReadBits(static_cast<int>(maskBits)));
    }
  } else {
    // The static fields stay as the last header of this substream index gave them.
    if (previous == nullptr || !previous->IsValid()) return false;
    referenceClock = previous->referenceClock;
    nuExSSFrameDurationCode = previous->nuExSSFrameDurationCode;
    nuNumAudioPresnt = previous->nuNumAudioPresnt;
    nuNumAssets = previous->nuNumAssets;
    bMixMetadataEnbl = previous->bMixMetadataEnbl;
    nuNumMixOutConfigs = previous->nuNumMixOutConfigs;
    nNumMixOutCh = previous->nNumMixOutCh;
    // The descriptors must be copied before the asset loop, which reads their static members.
    // bStaticFieldsPresent stays false, so the caller can tell borrowed values from sent ones.
    assetDescriptors = previous->assetDescriptors;
  }
  SkipLong(bits, uint64_t{nuNumAssets} * sizeBits);  // nuAssetFsize
  for (uint32_t a = 0; a < nuNumAssets && !bits.error(); ++a) {
    const int32_t start = bits.GetBitsLeft();
    ParseAssetDescriptor(bits, *this, assetDescriptors[a]);
    if (a + 1 < nuNumAssets) {
      // The next descriptor starts nuAssetDescriptFsize bytes after this one did.
      const int64_t used = start - bits.GetBitsLeft();
      const int64_t step = int64_t{assetDescriptors[a].nuAssetDescriptFsize} * 8;
      // With a size of 40 bytes and 250 bits used, 70 are skipped. A descriptor that overran its
      // size, or a next one that would start at or beyond the end, makes the header invalid.
      if (used > step || step - used >= bits.GetBitsLeft()) return false;
      SkipLong(bits, static_cast<uint64_t>(step - used));
    }
  }
  // Invalid rather than incomplete: the whole header was in hand, so more data would not help.
  if (bits.error()) return false;
  if (referenceClock == 0) return false;
  return Conclude(SPL::ParseResult::kValid);
}

}  // namespace SPL_DTS
