// The picture layer header of ITU-T H.263 (5.1, with the PLUSPTYPE of version 2). Ready for a detector or a
// pipeline: no input reaches it yet.
#pragma once

#include <cstdint>

#include "spl/core/header.h"
#include "spl/core/stream_detector.h"

namespace SPL_H263 {

class H263HdrPicture : public SPL::BaseHeaderSimple {
 public:
  static constexpr uint32_t kI = 1, kP = 2, kImprovedPB = 3, kB = 4, kEI = 5, kEP = 6;

  [[nodiscard]] bool Parse(const uint8_t* data, uint32_t size);

  uint8_t TR = 0;
  uint8_t splitScreen = 0;
  uint8_t documentCamera = 0;
  uint8_t freezePictureRelease = 0;
  uint8_t sourceFormat = 0;
  // Plain PTYPE, bits 9 to 13.
  uint8_t pictureCodingType = 0;
  uint8_t unrestrictedMotionVector = 0;
  uint8_t syntaxBasedArithmeticCoding = 0;
  uint8_t advancedPrediction = 0;
  uint8_t pbFrames = 0;
  uint8_t UFEP = 0;
  // OPPTYPE.
  uint8_t opSourceFormat = 0;
  uint8_t customPCF = 0;
  uint8_t opUnrestrictedMotionVector = 0;
  uint8_t opSyntaxBasedArithmeticCoding = 0;
  uint8_t opAdvancedPrediction = 0;
  uint8_t advancedIntraCoding = 0;
  uint8_t deblockingFilter = 0;
  uint8_t sliceStructured = 0;
  uint8_t referencePictureSelection = 0;
  uint8_t independentSegmentDecoding = 0;
  uint8_t alternativeInterVlc = 0;
  uint8_t modifiedQuantization = 0;
  // MPPTYPE.
  uint8_t mpPictureCodingType = 0;
  uint8_t referencePictureResampling = 0;
  uint8_t reducedResolutionUpdate = 0;
  uint8_t RTYPE = 0;
  // CPFMT.
  uint8_t pixelAspectRatioCode = 0;
  uint16_t pictureWidthIndication = 0;
  uint16_t pictureHeightIndication = 0;
  // EPAR.
  uint8_t parWidth = 0;
  uint8_t parHeight = 0;
  // CPCFC.
  uint8_t clockConversionCode = 0;
  uint8_t clockDivisor = 0;
  uint32_t pictureType = 0;  // 1 I, 2 P, 3 improved PB, 4 B, 5 EI, 6 EP; 0 any other
};

// Built with the other detectors and never asked to detect.
class H263StreamDescriptor : public SPL::BaseStreamDetector {
 public:
  H263HdrPicture picture;
};

}  // namespace SPL_H263
