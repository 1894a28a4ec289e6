/*
 * Recognises Annex B start codes, at one position (reading p[3] only after three zeros) or by a
 * forward search.
 */
#include "spl/h264/h264_parser.h"

#include "spl/core/start_code.h"

namespace SPL_H264 {

bool H264Parser::IsSyncAt(const uint8_t* p) const {
  return p[0] == 0 && p[1] == 0 && (p[2] == 1 || (p[2] == 0 && p[3] == 1));
}

const uint8_t* H264Parser::ScanForSync(const uint8_t* from, const uint8_t* last) const {
  return SPL::FindAnnexBSync(from, last);
}

}  // namespace SPL_H264
