#include "spl/aes/aes_detector.h"

namespace SPL_AES {

bool AESStreamDescriptor::Detect(const uint8_t* data, uint32_t size, bool moreData) {
  referenceHeader = AESHdr{};
  if (!chain_.Find(data, size, moreData)) return false;
  referenceHeader = chain_.first;
  chainStart = chain_.chainStart;
  firstAudioFrame = chainStart;
  AESHdr head;
  if (head.Parse(data + chainStart, size - chainStart) && XingTagOffset(data + chainStart, size - chainStart, head)) {
    firstAudioFrame += head.frameSize;
  }
  SetDetected(true);
  return true;
}

}  // namespace SPL_AES
