#include "spl/hevc/hevc_picture_order.h"

namespace SPL_HEVC {
namespace {

constexpr uint8_t kBlaWLp = 16;
constexpr uint8_t kCraNut = 21;

bool IsIrap(uint8_t type) { return type >= kBlaWLp && type <= 23; }
// RADL, RASL and sub-layer non-reference pictures do not anchor the count of later pictures (8.3.1).
bool AnchorsOrder(uint8_t type) { return !(type >= 6 && type <= 9) && !(type <= 14 && type % 2 == 0); }

}  // namespace

int64_t HEVCPictureOrder::Update(const THEVCHdrSlice& slice, const THEVCHdrSPS& sps) {
  const uint8_t type = slice.nal_unit_type;
  const int64_t max_lsb = int64_t{1} << (sps.log2_max_pic_order_cnt_lsb_minus4 + 4);
  const int64_t lsb = slice.slice_pic_order_cnt_lsb;
  // NoRaslOutputFlag is 1 for a CRA picture that begins the stream or follows an end of sequence (8.1.3).
  const bool restart = IsIrap(type) && (type != kCraNut || first_picture_);
  restarted_ = restart;
  int64_t msb = 0;
  if (!restart) {
    const int64_t prev_lsb = prev_tid0_order_ & (max_lsb - 1);
    const int64_t prev_msb = prev_tid0_order_ - prev_lsb;
    if (lsb < prev_lsb && prev_lsb - lsb >= max_lsb / 2)
      msb = prev_msb + max_lsb;
    else if (lsb > prev_lsb && lsb - prev_lsb > max_lsb / 2)
      msb = prev_msb - max_lsb;
    else
      msb = prev_msb;
  }
  const int64_t order = msb + lsb;
  if (slice.nuh_temporal_id_plus1 == 1 && AnchorsOrder(type)) prev_tid0_order_ = order;
  first_picture_ = false;
  return order;
}

}  // namespace SPL_HEVC
