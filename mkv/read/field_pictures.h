// H.264 field pictures in Matroska blocks (ISO/IEC 14496-10 7.3.3): whether a track codes its pictures as
// separate fields, learnt from the first SPS of its decoder configuration, and whether a block holds a field.
#pragma once

#include <cstdint>

#include "util/byte_order.h"

namespace qva::mkv {

struct FieldCoding {
  bool field_coded = false;     // frame_mbs_only_flag 0 without MBAFF: pictures are single fields
  uint32_t frame_num_bits = 0;  // slice-header bits between pic_parameter_set_id and field_pic_flag
  uint32_t nal_length_size = 4;
};

// From an AVC decoder configuration record (14496-15 5.2.4.1); nothing is field coded when it cannot be read or
// its SPS carries scaling matrices.
FieldCoding AvcFieldCoding(ByteView avcc);

// The field_pic_flag of the first coded slice of a block of length-prefixed NAL units.
bool IsFieldPicture(ByteView frame, const FieldCoding& coding);

}  // namespace qva::mkv
