/*
 * Turns the bytes at a VC-1 start code into the fields of a sequence, entry-point or frame header.
 * Each parse resets its header, lets Open check length and start code and set up the reader, takes
 * the fields strictly in stream order, and ends in Close, which turns an overrun into an
 * incomplete result. The sequence header must be parsed first: its flags decide which bits exist
 * in the other two, so both refuse to go on without a valid one.
 */
#include "spl/vc1/vc1_headers.h"

#include "spl/core/bitstream_reader.h"

namespace SPL_VC1 {
namespace {

// The common frame of a parse: fewest bytes (tested first), the start code, then a reader over the bytes after
// the code with emulation prevention removed. kValid means go on.
SPL::ParseResult Open(SPL::BitstreamReader& bits, const uint8_t* data, uint32_t size, uint32_t fewest, uint8_t code) {
  // Callers pass at least 4 for `fewest`, which keeps the start-code test in bounds and `size - 4`
  // from wrapping. A short input counts as incomplete even if its start code is a different one.
  if (size < fewest) return SPL::ParseResult::kIncomplete;
  if (data[0] != 0 || data[1] != 0 || data[2] != 1 || data[3] != code) return SPL::ParseResult::kInvalid;
  bits.SetData(data + 4, size - 4);
  return SPL::ParseResult::kValid;
}

// Single reads go unchecked; this one test at the end covers them, so fields may already be filled
// when a parse fails.
SPL::ParseResult Close(const SPL::BitstreamReader& bits) {
  return bits.error() ? SPL::ParseResult::kIncomplete : SPL::ParseResult::kValid;
}

// SMPTE 421M Table 7: sample aspect ratios of ASPECT_RATIO 1 to 13; 0 and the reserved 14 count as square.
constexpr uint8_t kAspects[16][2] = {{1, 1},   {1, 1},   {12, 11}, {10, 11}, {16, 11}, {40, 33},  {24, 11}, {20, 11},
                                     {32, 11}, {80, 33}, {18, 11}, {15, 11}, {64, 33}, {160, 99}, {1, 1},   {1, 1}};

}  // namespace

// The rest of a Simple or Main profile sequence header (SMPTE 421M Annex J, STRUCT_C).
bool VC1HdrSequenceLayer::ParseSimpleMain(SPL::BitstreamReader& bits) {
  // These fields take 30 bits. With the 2 bits of PROFILE already read that makes 32, exactly the
  // 4 bytes that follow the start code in the 8-byte minimum.
  const auto read = [&](unsigned n) { return static_cast<uint8_t>(bits.ReadBits(n)); };
  PROFILE_rest = read(2);
  FRMRTQ_POSTPROC = read(3);
  BITRTQ_POSTPROC = read(5);
  LOOPFILTER = read(1);
  reserved1 = read(1);
  MULTIRES = read(1);
  reserved2 = read(1);
  FASTUVMC = read(1);
  EXTENDED_MV = read(1);
  DQUANT = read(2);
  VSTRANSFORM = read(1);
  reserved3 = read(1);
  OVERLAP = read(1);
  SYNCMARKER = read(1);
  RANGERED = read(1);
  MAXBFRAMES = read(3);
  QUANTIZER = read(2);
  FINTERPFLAG = read(1);
  reserved4 = read(1);
  return Conclude(Close(bits));
}

// DISPLAY_EXT's fields: display size, sample aspect ratio, frame rate and colour format (SMPTE 421M 6.1.14).
void VC1HdrSequenceLayer::ParseDisplayExtension(SPL::BitstreamReader& bits) {
  const auto read = [&](unsigned n) { return static_cast<uint8_t>(bits.ReadBits(n)); };
  DISP_HORIZ_SIZE = static_cast<uint16_t>(bits.ReadBits(14));
  DISP_VERT_SIZE = static_cast<uint16_t>(bits.ReadBits(14));
  ASPECT_RATIO_FLAG = read(1);
  if (ASPECT_RATIO_FLAG) {
    ASPECT_RATIO = read(4);
    // The value 15 means that explicit sizes follow. Any other 4-bit value indexes the table
    // within its 16 rows: 2 gives 12:11.
    if (ASPECT_RATIO == 15) {
      ASPECT_HORIZ_SIZE = read(8);
      ASPECT_VERT_SIZE = read(8);
    } else {
      ASPECT_HORIZ_SIZE = kAspects[ASPECT_RATIO][0];
      ASPECT_VERT_SIZE = kAspects[ASPECT_RATIO][1];
    }
  }
  FRAMERATE_FLAG = read(1);
  if (FRAMERATE_FLAG) {
    FRAMERATEIND = read(1);
    if (FRAMERATEIND == 0) {
      FRAMERATENR = read(8);
      FRAMERATEDR = read(4);
    } else {
      FRAMERATEEXP = static_cast<uint16_t>(bits.ReadBits(16));
    }
  }
  COLOR_FORMAT_FLAG = read(1);
  if (COLOR_FORMAT_FLAG) {
    COLOR_PRIM = read(8);
    TRANSFER_CHAR = read(8);
    MATRIX_COEF = read(8);
  }
}

bool VC1HdrSequenceLayer::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  SPL::BitstreamReader bits(true);
  if (const auto opened = Open(bits, data, size, 8, kSequenceStart); opened != SPL::ParseResult::kValid) {
    return Conclude(opened);
  }
  const auto read = [&](unsigned n) { return static_cast<uint8_t>(bits.ReadBits(n)); };
  PROFILE = read(2);
  // Presets fields that only one profile branch or an optional part reads, so a reused object does
  // not keep their old values; the aspect ratio falls back to 1:1.
  PROFILE_rest = LOOPFILTER = reserved1 = MULTIRES = reserved2 = FASTUVMC = EXTENDED_MV = DQUANT = VSTRANSFORM = 0;
  reserved3 = OVERLAP = SYNCMARKER = RANGERED = MAXBFRAMES = QUANTIZER = reserved4 = 0;
  FRMRTQ_POSTPROC = BITRTQ_POSTPROC = FINTERPFLAG = 0;
  DISPLAY_EXT = ASPECT_RATIO_FLAG = FRAMERATE_FLAG = COLOR_FORMAT_FLAG = 0;
  ASPECT_RATIO = ASPECT_HORIZ_SIZE = ASPECT_VERT_SIZE = 1;
  if (PROFILE <= 1) return ParseSimpleMain(bits);
  if (PROFILE == 2) return false;
  LEVEL = read(3);
  COLORDIFF_FORMAT = read(2);
  // Tested before the values are judged, so that fields cut short count as incomplete rather than
  // as wrong.
  if (bits.error()) return Conclude(SPL::ParseResult::kIncomplete);
  if (LEVEL > 4 || COLORDIFF_FORMAT != 1) return false;
  // Without optional parts the header is 48 bits up to and including HRD_PARAM_FLAG: 6 bytes, plus
  // 4 of start code.
  if (size < 10) return Conclude(SPL::ParseResult::kIncomplete);
  FRMRTQ_POSTPROC = read(3);
  BITRTQ_POSTPROC = read(5);
  POSTPROCFLAG = read(1);
  MAX_CODED_WIDTH = static_cast<uint16_t>(bits.ReadBits(12));
  MAX_CODED_HEIGHT = static_cast<uint16_t>(bits.ReadBits(12));
  PULLDOWN = read(1);
  INTERLACE = read(1);
  TFCNTRFLAG = read(1);
  FINTERPFLAG = read(1);
  bits.SkipBits(1);
  PSF = read(1);
  DISPLAY_EXT = read(1);
  if (DISPLAY_EXT) {
    // A coarse bound: the longest extension has 92 bits, so it ends within 22 bytes, start code
    // included.
    if (size < 33) return Conclude(SPL::ParseResult::kIncomplete);
    ParseDisplayExtension(bits);
  }
  HRD_PARAM_FLAG = read(1);
  if (HRD_PARAM_FLAG) {
    HRD_NUM_LEAKY_BUCKETS = read(5);
    BIT_RATE_EXPONENT = read(4);
    BUFFER_SIZE_EXPONENT = read(4);
    // Twelve bytes cover the start code and 61 bits up to the bucket list, and each bucket adds 4:
    // two buckets need 20. A display extension is not counted here; Close catches that shortage.
    // The 5-bit count is at most 31, which fits the arrays.
    if (size < 4u * HRD_NUM_LEAKY_BUCKETS + 12) return Conclude(SPL::ParseResult::kIncomplete);
    for (uint32_t n = 0; n < HRD_NUM_LEAKY_BUCKETS; ++n) {
      HRD_RATE[n] = static_cast<uint16_t>(bits.ReadBits(16));
      HRD_BUFFER[n] = static_cast<uint16_t>(bits.ReadBits(16));
    }
  }
  return Conclude(Close(bits));
}

bool VC1HdrEntryPoint::Parse(const uint8_t* data, uint32_t size, const VC1HdrSequenceLayer& sequence) {
  Reset();
  SPL::BitstreamReader bits(true);
  if (const auto opened = Open(bits, data, size, 6, kEntryPointStart); opened != SPL::ParseResult::kValid) {
    return Conclude(opened);
  }
  // The sequence tells whether and how many HRD_FULL bytes follow; with the wrong one, all later
  // fields would be read from shifted positions.
  if (!sequence.IsValid()) return false;
  const auto read = [&](unsigned n) { return static_cast<uint8_t>(bits.ReadBits(n)); };
  BROKEN_LINK = read(1);
  CLOSED_ENTRY = read(1);
  PANSCAN_FLAG = read(1);
  REFDIST_FLAG = read(1);
  LOOPFILTER = read(1);
  FASTUVMC = read(1);
  EXTENDED_MV = read(1);
  DQUANT = read(2);
  VSTRANSFORM = read(1);
  OVERLAP = read(1);
  QUANTIZER = read(2);
  if (sequence.HRD_PARAM_FLAG) {
    for (uint32_t n = 0; n < sequence.HRD_NUM_LEAKY_BUCKETS && n < VC1HdrSequenceLayer::kMaxBuckets; ++n) {
      HRD_FULL[n] = read(8);
    }
  }
  CODED_SIZE_FLAG = read(1);
  if (CODED_SIZE_FLAG) {
    CODED_WIDTH = static_cast<uint16_t>(bits.ReadBits(12));
    CODED_HEIGHT = static_cast<uint16_t>(bits.ReadBits(12));
  }
  // Depends on this entry point's own EXTENDED_MV, not on the sequence's.
  if (EXTENDED_MV) EXTENDED_DMV = read(1);
  RANGE_MAPY_FLAG = read(1);
  if (RANGE_MAPY_FLAG) RANGE_MAPY = read(3);
  RANGE_MAPUV_FLAG = read(1);
  if (RANGE_MAPUV_FLAG) RANGE_MAPUV = read(3);
  return Conclude(Close(bits));
}

bool VC1HdrPictureLayer::Parse(const uint8_t* data, uint32_t size, const VC1HdrSequenceLayer& sequence) {
  Reset();
  // Stays 0, which is none of the picture types, when the parse stops early.
  pictureType = 0;
  RPTFRM = TFF = RFF = 0;
  SPL::BitstreamReader bits(true);
  if (const auto opened = Open(bits, data, size, 4, kFrameStart); opened != SPL::ParseResult::kValid) {
    return Conclude(opened);
  }
  if (!sequence.IsValid()) return false;
  const auto read = [&](unsigned n) { return static_cast<uint8_t>(bits.ReadBits(n)); };
  if (sequence.PROFILE == 3) {
    frameCodingMode = kProgressive;
    // The second bit exists only if the first is 1: 0 is progressive, 10 gives 2 (frame
    // interlace), 11 gives 3 (field interlace).
    if (sequence.INTERLACE && read(1)) frameCodingMode = kFrameInterlace + read(1);
    if (frameCodingMode == kFieldInterlace) {
      // The 3-bit code describes both fields of the picture; only the first one's type is kept, so
      // code 5 yields kB.
      static constexpr uint8_t kFirstField[8] = {kI, kI, kP, kP, kB, kB, kBI, kBI};
      pictureType = kFirstField[read(3)];
    } else if (!read(1)) {
      pictureType = kP;
    } else if (!read(1)) {
      pictureType = kB;
    } else if (!read(1)) {
      pictureType = kI;
    } else {
      pictureType = read(1) ? kSkipped : kBI;
    }
    // TFCNTR stands in every picture but a skipped one; the field timing that follows needs the reader past it.
    if (sequence.TFCNTRFLAG && pictureType != kSkipped) TFCNTR = read(8);
    if (sequence.PULLDOWN) {
      // The same two bits are either one repeat count or two separate flags; those not read keep
      // the 0 set at the start.
      if (!sequence.INTERLACE || sequence.PSF) {
        RPTFRM = read(2);
      } else {
        TFF = read(1);
        RFF = read(1);
      }
    }
  } else {
    if (sequence.FINTERPFLAG) INTERPFRM = read(1);
    FRMCNT = read(2);
    if (sequence.RANGERED) RANGEREDFRM = read(1);
    if (read(1)) {
      pictureType = kP;
    } else if (sequence.MAXBFRAMES == 0) {
      pictureType = kI;
    } else {
      pictureType = read(1) ? kI : kB;
    }
  }
  return Conclude(Close(bits));
}

}  // namespace SPL_VC1
