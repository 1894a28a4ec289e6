/*
 * Takes the run of frames that chain_ finds and copies out its result, then drops a leading
 * seek-table frame.
 */
#include "spl/aes/aes_detector.h"

namespace SPL_AES {

bool AESStreamDescriptor::Detect(const uint8_t* data, uint32_t size, bool moreData) {
  referenceHeader = AESHdr{};
  if (!chain_.Find(data, size, moreData)) return false;
  referenceHeader = chain_.first;
  chainStart = chain_.chainStart;
  leading = chain_.leading;
  // FirstFrame is asked again after the possible drop, so firstAudioFrame can differ from head.
  const uint32_t head = leading.FirstFrame();
  AESHdr first;
  if (first.Parse(data + head, size - head) && IsSeekTableFrame(data + head, size - head, first))
    leading.DropFirstFrame(first.frameSize);
  firstAudioFrame = leading.FirstFrame();
  SetDetected(true);
  return true;
}

}  // namespace SPL_AES
