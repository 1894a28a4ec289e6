// Scale factor band offsets of ISO/IEC 14496-3 (4.5.4) for a frame length of 1024, by sampling_frequency_index.
// Each offset list ends with the window length, so a list of N + 1 offsets describes N bands.
#pragma once

#include <cstdint>
#include <span>

namespace qva::aac {

// 41 bands. Band b covers the spectral lines from offsets[b] up to, but not including, offsets[b +
// 1]: band 15 runs from 64 to 72 and holds 8 lines. Every offset in these lists is a multiple of
// 4, so a band holds a whole number of codewords of 4 or of 2 values. The spectral walk steps by
// codeword and would read too many if a width broke this rule.
inline constexpr uint16_t kLongOffsets96000[] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,  48,  52,
                                                 56,  64,  72,  80,  88,  96,  108, 120, 132, 144, 156, 172, 188, 212,
                                                 240, 276, 320, 384, 448, 512, 576, 640, 704, 768, 832, 896, 960, 1024};
inline constexpr uint16_t kShortOffsets96000[] = {0, 4, 8, 12, 16, 20, 24, 32, 40, 48, 64, 92, 128};
// Equal to the 96000 pair value for value. In the same way the 44100 pair equals that of 48000,
// the 22050 pair that of 24000, and the 12000 and 11025 pairs that of 16000.
inline constexpr uint16_t kLongOffsets88200[] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,  48,  52,
                                                 56,  64,  72,  80,  88,  96,  108, 120, 132, 144, 156, 172, 188, 212,
                                                 240, 276, 320, 384, 448, 512, 576, 640, 704, 768, 832, 896, 960, 1024};
inline constexpr uint16_t kShortOffsets88200[] = {0, 4, 8, 12, 16, 20, 24, 32, 40, 48, 64, 92, 128};
// 47 bands against 41 at 96000, while the short list is the same as there.
inline constexpr uint16_t kLongOffsets64000[] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,
                                                 48,  52,  56,  64,  72,  80,  88,  100, 112, 124, 140, 156,
                                                 172, 192, 216, 240, 268, 304, 344, 384, 424, 464, 504, 544,
                                                 584, 624, 664, 704, 744, 784, 824, 864, 904, 944, 984, 1024};
inline constexpr uint16_t kShortOffsets64000[] = {0, 4, 8, 12, 16, 20, 24, 32, 40, 48, 64, 92, 128};
inline constexpr uint16_t kLongOffsets48000[] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  48,  56,
                                                 64,  72,  80,  88,  96,  108, 120, 132, 144, 160, 176, 196, 216,
                                                 240, 264, 292, 320, 352, 384, 416, 448, 480, 512, 544, 576, 608,
                                                 640, 672, 704, 736, 768, 800, 832, 864, 896, 928, 1024};
inline constexpr uint16_t kShortOffsets48000[] = {0, 4, 8, 12, 16, 20, 28, 36, 44, 56, 68, 80, 96, 112, 128};
inline constexpr uint16_t kLongOffsets44100[] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  48,  56,
                                                 64,  72,  80,  88,  96,  108, 120, 132, 144, 160, 176, 196, 216,
                                                 240, 264, 292, 320, 352, 384, 416, 448, 480, 512, 544, 576, 608,
                                                 640, 672, 704, 736, 768, 800, 832, 864, 896, 928, 1024};
inline constexpr uint16_t kShortOffsets44100[] = {0, 4, 8, 12, 16, 20, 28, 36, 44, 56, 68, 80, 96, 112, 128};
// The longest list, with 52 offsets for 51 bands. It differs from 48000 only at the top, where 928
// to 1024 is split into three bands of 32. An array indexed by band needs at least 51 entries to
// serve every row.
inline constexpr uint16_t kLongOffsets32000[] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  48,  56,
                                                 64,  72,  80,  88,  96,  108, 120, 132, 144, 160, 176, 196, 216,
                                                 240, 264, 292, 320, 352, 384, 416, 448, 480, 512, 544, 576, 608,
                                                 640, 672, 704, 736, 768, 800, 832, 864, 896, 928, 960, 992, 1024};
inline constexpr uint16_t kShortOffsets32000[] = {0, 4, 8, 12, 16, 20, 28, 36, 44, 56, 68, 80, 96, 112, 128};
// 47 bands. This is the long list of index 6, the highest rate that the SBR probe walks.
inline constexpr uint16_t kLongOffsets24000[] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,
                                                 52,  60,  68,  76,  84,  92,  100, 108, 116, 124, 136, 148,
                                                 160, 172, 188, 204, 220, 240, 260, 284, 308, 336, 364, 396,
                                                 432, 468, 508, 552, 600, 652, 704, 768, 832, 896, 960, 1024};
inline constexpr uint16_t kShortOffsets24000[] = {0, 4, 8, 12, 16, 20, 24, 28, 36, 44, 52, 64, 76, 92, 108, 128};
inline constexpr uint16_t kLongOffsets22050[] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,
                                                 52,  60,  68,  76,  84,  92,  100, 108, 116, 124, 136, 148,
                                                 160, 172, 188, 204, 220, 240, 260, 284, 308, 336, 364, 396,
                                                 432, 468, 508, 552, 600, 652, 704, 768, 832, 896, 960, 1024};
inline constexpr uint16_t kShortOffsets22050[] = {0, 4, 8, 12, 16, 20, 24, 28, 36, 44, 52, 64, 76, 92, 108, 128};
inline constexpr uint16_t kLongOffsets16000[] = {
    0,   8,   16,  24,  32,  40,  48,  56,  64,  72,  80,  88,  100, 112, 124, 136, 148, 160, 172, 184, 196, 212,
    228, 244, 260, 280, 300, 320, 344, 368, 396, 424, 456, 492, 532, 572, 616, 664, 716, 772, 832, 896, 960, 1024};
inline constexpr uint16_t kShortOffsets16000[] = {0, 4, 8, 12, 16, 20, 24, 28, 32, 40, 48, 60, 72, 88, 108, 128};
inline constexpr uint16_t kLongOffsets12000[] = {
    0,   8,   16,  24,  32,  40,  48,  56,  64,  72,  80,  88,  100, 112, 124, 136, 148, 160, 172, 184, 196, 212,
    228, 244, 260, 280, 300, 320, 344, 368, 396, 424, 456, 492, 532, 572, 616, 664, 716, 772, 832, 896, 960, 1024};
inline constexpr uint16_t kShortOffsets12000[] = {0, 4, 8, 12, 16, 20, 24, 28, 32, 40, 48, 60, 72, 88, 108, 128};
inline constexpr uint16_t kLongOffsets11025[] = {
    0,   8,   16,  24,  32,  40,  48,  56,  64,  72,  80,  88,  100, 112, 124, 136, 148, 160, 172, 184, 196, 212,
    228, 244, 260, 280, 300, 320, 344, 368, 396, 424, 456, 492, 532, 572, 616, 664, 716, 772, 832, 896, 960, 1024};
inline constexpr uint16_t kShortOffsets11025[] = {0, 4, 8, 12, 16, 20, 24, 28, 32, 40, 48, 60, 72, 88, 108, 128};
// 40 bands that start 12 lines wide, which is 3 codewords of 4 values or 6 codewords of 2.
inline constexpr uint16_t kLongOffsets8000[] = {0,   12,  24,  36,  48,  60,  72,  84,  96,  108, 120, 132, 144, 156,
                                                172, 188, 204, 220, 236, 252, 268, 288, 308, 328, 348, 372, 396, 420,
                                                448, 476, 508, 544, 580, 620, 664, 712, 764, 820, 880, 944, 1024};
// As many bands as at 24000, but with edges at 60, 72 and 88 in place of 64, 76 and 92.
inline constexpr uint16_t kShortOffsets8000[] = {0, 4, 8, 12, 16, 20, 24, 28, 36, 44, 52, 60, 72, 88, 108, 128};

// The band layout of one sampling rate. The spans refer to the arrays above without copying them,
// and size() - 1 is the number of bands, which the walk takes as the upper limit of max_sfb.
struct BandTable {
  uint32_t sample_rate;
  // Caps the number of per-band prediction flags in the stream: at 24000 Hz a max_sfb of 45 is
  // followed by 41 flags, a max_sfb of 20 by 20.
  uint8_t pred_sfb_max;  // bands with prediction in AAC Main
  std::span<const uint16_t> long_offsets;
  std::span<const uint16_t> short_offsets;
};

// The position of a row is its sampling_frequency_index, so rows must not be reordered or left
// out: index 6 is 24000 and index 11 is 8000. The index field has 4 bits and can state 12 to 15,
// for which there is no row, so a caller has to check the range before the lookup.
inline constexpr BandTable kBandTables[] = {
    {96000, 33, kLongOffsets96000, kShortOffsets96000}, {88200, 33, kLongOffsets88200, kShortOffsets88200},
    {64000, 38, kLongOffsets64000, kShortOffsets64000}, {48000, 40, kLongOffsets48000, kShortOffsets48000},
    {44100, 40, kLongOffsets44100, kShortOffsets44100}, {32000, 40, kLongOffsets32000, kShortOffsets32000},
    {24000, 41, kLongOffsets24000, kShortOffsets24000}, {22050, 41, kLongOffsets22050, kShortOffsets22050},
    {16000, 37, kLongOffsets16000, kShortOffsets16000}, {12000, 37, kLongOffsets12000, kShortOffsets12000},
    {11025, 37, kLongOffsets11025, kShortOffsets11025}, {8000, 34, kLongOffsets8000, kShortOffsets8000},
};

}  // namespace qva::aac
