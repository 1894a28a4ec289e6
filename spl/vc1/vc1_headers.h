// The headers of VC-1 streams in the start-code form of SMPTE 421M Annex E: sequence layer (advanced profile, or
// the STRUCT_C of the simple and main profiles of Annex J), entry-point header and frame header. The bytes after
// each start code are read with the emulation-prevention bytes (00 00 03) of Annex E removed.
#pragma once

#include <cstdint>

#include "spl/core/bitstream_reader.h"
#include "spl/core/header.h"

namespace SPL_VC1 {

inline constexpr uint8_t kFrameStart = 0x0D;
inline constexpr uint8_t kEntryPointStart = 0x0E;
inline constexpr uint8_t kSequenceStart = 0x0F;

class VC1HdrSequenceLayer : public SPL::BaseHeaderSimple {
 public:
  static constexpr uint32_t kMaxBuckets = 32;

  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size);

  // Simple and main profile (STRUCT_C).
  uint8_t PROFILE_rest = 0;
  uint8_t LOOPFILTER = 0;
  uint8_t reserved1 = 0;
  uint8_t MULTIRES = 0;
  uint8_t reserved2 = 0;
  uint8_t FASTUVMC = 0;
  uint8_t EXTENDED_MV = 0;
  uint8_t DQUANT = 0;
  uint8_t VSTRANSFORM = 0;
  uint8_t reserved3 = 0;
  uint8_t OVERLAP = 0;
  uint8_t SYNCMARKER = 0;
  uint8_t RANGERED = 0;
  uint8_t MAXBFRAMES = 0;
  uint8_t QUANTIZER = 0;
  uint8_t reserved4 = 0;
  // Advanced profile.
  uint8_t PROFILE = 0;
  uint8_t LEVEL = 0;
  uint8_t COLORDIFF_FORMAT = 0;
  uint8_t FRMRTQ_POSTPROC = 0;
  uint8_t BITRTQ_POSTPROC = 0;
  uint8_t POSTPROCFLAG = 0;
  uint16_t MAX_CODED_WIDTH = 0;
  uint16_t MAX_CODED_HEIGHT = 0;
  uint8_t PULLDOWN = 0;
  uint8_t INTERLACE = 0;
  uint8_t TFCNTRFLAG = 0;
  uint8_t FINTERPFLAG = 0;
  uint8_t PSF = 0;
  uint8_t DISPLAY_EXT = 0;
  uint16_t DISP_HORIZ_SIZE = 0;
  uint16_t DISP_VERT_SIZE = 0;
  uint8_t ASPECT_RATIO_FLAG = 0;
  uint8_t ASPECT_RATIO = 1;
  uint8_t ASPECT_HORIZ_SIZE = 1;
  uint8_t ASPECT_VERT_SIZE = 1;
  uint8_t FRAMERATE_FLAG = 0;
  uint8_t FRAMERATEIND = 0;
  uint8_t FRAMERATENR = 0;
  uint8_t FRAMERATEDR = 0;
  uint16_t FRAMERATEEXP = 0;
  uint8_t COLOR_FORMAT_FLAG = 0;
  uint8_t COLOR_PRIM = 0;
  uint8_t TRANSFER_CHAR = 0;
  uint8_t MATRIX_COEF = 0;
  uint8_t HRD_PARAM_FLAG = 0;
  uint8_t HRD_NUM_LEAKY_BUCKETS = 0;
  uint8_t BIT_RATE_EXPONENT = 0;
  uint8_t BUFFER_SIZE_EXPONENT = 0;
  uint16_t HRD_RATE[kMaxBuckets] = {};
  uint16_t HRD_BUFFER[kMaxBuckets] = {};

  // SMPTE 421M 6.1.15: the first leaky bucket's rate in bits per second and its buffer in bits. A 16-bit mantissa
  // shifted by up to 21 needs 64 bits.
  [[nodiscard]] uint64_t HrdRateBits() const { return (uint64_t{HRD_RATE[0]} + 1) << (BIT_RATE_EXPONENT + 6); }
  [[nodiscard]] uint64_t HrdBufferBits() const { return (uint64_t{HRD_BUFFER[0]} + 1) << (BUFFER_SIZE_EXPONENT + 4); }

 private:
  [[nodiscard]] bool ParseSimpleMain(SPL::BitstreamReader& bits);
  void ParseDisplayExtension(SPL::BitstreamReader& bits);
};

class VC1HdrEntryPoint : public SPL::BaseHeaderSimple {
 public:
  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size, const VC1HdrSequenceLayer& sequence);

  uint8_t BROKEN_LINK = 0;
  uint8_t CLOSED_ENTRY = 0;
  uint8_t PANSCAN_FLAG = 0;
  uint8_t REFDIST_FLAG = 0;
  uint8_t LOOPFILTER = 0;
  uint8_t FASTUVMC = 0;
  uint8_t EXTENDED_MV = 0;
  uint8_t DQUANT = 0;
  uint8_t VSTRANSFORM = 0;
  uint8_t OVERLAP = 0;
  uint8_t QUANTIZER = 0;
  uint8_t HRD_FULL[VC1HdrSequenceLayer::kMaxBuckets] = {};
  uint8_t CODED_SIZE_FLAG = 0;
  uint16_t CODED_WIDTH = 0;
  uint16_t CODED_HEIGHT = 0;
  uint8_t EXTENDED_DMV = 0;
  uint8_t RANGE_MAPY_FLAG = 0;
  uint8_t RANGE_MAPY = 0;
  uint8_t RANGE_MAPUV_FLAG = 0;
  uint8_t RANGE_MAPUV = 0;
};

class VC1HdrPictureLayer : public SPL::BaseHeaderSimple {
 public:
  static constexpr uint32_t kProgressive = 0, kFrameInterlace = 2, kFieldInterlace = 3;
  static constexpr uint32_t kI = 1, kP = 2, kB = 3, kBI = 4, kSkipped = 5;

  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size, const VC1HdrSequenceLayer& sequence);

  uint8_t INTERPFRM = 0;
  uint8_t FRMCNT = 0;
  uint32_t frameCodingMode = 0;
  uint8_t RANGEREDFRM = 0;
  uint32_t pictureType = 0;
  uint8_t TFCNTR = 0;
  uint8_t RPTFRM = 0;
  uint8_t TFF = 0;
  uint8_t RFF = 0;
};

}  // namespace SPL_VC1
