/*
 * Reads an H.263 picture header front to back and leaves its fields in the object. A value that
 * rules the header out ends the parse with false, while data that stops too early goes through
 * Conclude as kIncomplete. sourceFormat 7 selects the extended type fields, and the other accepted
 * formats take the short branch.
 */
#include "spl/h263/h263_header.h"

#include "spl/core/bitstream_reader.h"

namespace SPL_H263 {

bool H263HdrPicture::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  // The 22-bit picture start code comes before the size test; only the bytes present are compared, and a
  // matching start waits for the rest.
  if ((size > 0 && data[0] != 0) || (size > 1 && data[1] != 0) || (size > 2 && (data[2] & 0xFC) != 0x80)) return false;
  // Five bytes hold the 38 bits up to sourceFormat (22 + 8 + 8), so the tests before the branch
  // cannot run dry.
  if (size < 5) return Conclude(SPL::ParseResult::kIncomplete);
  SPL::BitstreamReader bits(false);
  bits.SetData(data, size);
  const auto read = [&](unsigned n) { return static_cast<uint8_t>(bits.ReadBits(n)); };
  // A mismatch further on may only mean that the bits ran out, so the reader is asked before the
  // data is rejected.
  const auto ranOut = [&] { return bits.error() ? Conclude(SPL::ParseResult::kIncomplete) : false; };
  bits.SkipBits(22);
  TR = read(8);
  const uint8_t marker = read(1), split_bit = read(1);  // PTYPE bits 1 and 2: always 1, then 0
  if (marker != 1 || split_bit != 0) return false;
  splitScreen = read(1);
  documentCamera = read(1);
  freezePictureRelease = read(1);
  sourceFormat = read(3);
  if (sourceFormat == 0 || sourceFormat == 6) return false;
  if (sourceFormat != 7) {
    pictureCodingType = read(1);
    unrestrictedMotionVector = read(1);
    syntaxBasedArithmeticCoding = read(1);
    advancedPrediction = read(1);
    pbFrames = read(1);
    pictureType = pictureCodingType ? kP : kI;
    bits.SkipBits(5);  // PQUANT
  } else {
    UFEP = read(3);
    if (UFEP == 1) {
      opSourceFormat = read(3);
      uint8_t* const options[] = {&customPCF,
                                  &opUnrestrictedMotionVector,
                                  &opSyntaxBasedArithmeticCoding,
                                  &opAdvancedPrediction,
                                  &advancedIntraCoding,
                                  &deblockingFilter,
                                  &sliceStructured,
                                  &referencePictureSelection,
                                  &independentSegmentDecoding,
                                  &alternativeInterVlc,
                                  &modifiedQuantization};
      // The table order is the bit order of the stream; moving an entry would assign flags to the
      // wrong fields.
      for (uint8_t* option : options) *option = read(1);
      if (read(4) != 8) return ranOut();  // bits 15 to 18: 1 0 0 0
    }
    mpPictureCodingType = read(3);
    referencePictureResampling = read(1);
    reducedResolutionUpdate = read(1);
    RTYPE = read(1);
    // Codes 0 to 5 become 1 to 6, so 1 (P) gives kP = 2; codes 6 and 7 give 0.
    pictureType = mpPictureCodingType <= 5 ? mpPictureCodingType + 1u : 0;
    if (read(3) != 1) return ranOut();  // bits 7 to 9: 0 0 1
  }
  if (read(1)) bits.SkipBits(2);  // CPM, PSBI
  // With another UFEP these fields are not in the header, and reading them would consume the data
  // that follows.
  if (sourceFormat == 7 && UFEP == 1) {
    if (opSourceFormat == 6) {
      pixelAspectRatioCode = read(4);
      pictureWidthIndication = static_cast<uint16_t>(bits.ReadBits(9));
      if (read(1) != 1) return ranOut();
      pictureHeightIndication = static_cast<uint16_t>(bits.ReadBits(9));
      if (pixelAspectRatioCode == 15) {
        parWidth = read(8);
        parHeight = read(8);
      }
    }
    if (customPCF) {
      clockConversionCode = read(1);
      clockDivisor = read(7);
    }
  }
  if (bits.error()) return Conclude(SPL::ParseResult::kIncomplete);
  return Conclude(SPL::ParseResult::kValid);
}

}  // namespace SPL_H263
