/*
 * Tells field pictures from frames by a single slice-header bit. AvcFieldCoding takes from the SPS
 * what IsFieldPicture needs to find that bit in a block; a configuration or block that cannot be
 * read counts as not field coded.
 */
#include "mkv/read/field_pictures.h"

#include "spl/core/bitstream_reader.h"
#include "spl/h264/h264_parameter_sets.h"

namespace qva::mkv {

FieldCoding AvcFieldCoding(ByteView avcc) {
  FieldCoding coding;
  // configurationVersion, profile, compatibility, level, lengthSizeMinusOne, numOfSequenceParameterSets, then the
  // first SPS with its 16-bit length.
  if (avcc.size() < 8 || avcc[0] != 1 || (avcc[5] & 0x1F) == 0) return coding;
  size_t length = size_t(avcc[6]) << 8 | avcc[7];
  if (length == 0 || avcc.size() - 8 < length) return coding;
  SPL_H264::H264HdrSeqParSet sps;
  if (!sps.ParseNalUnit(avcc.data() + 8, uint32_t(length)) || sps.seq_scaling_matrix_present_flag) return coding;
  if (sps.frame_mbs_only_flag != 0 || sps.log2_max_frame_num_minus4 > 12) return coding;
  coding.field_coded = sps.mb_adaptive_frame_field_flag == 0;
  // With separately coded planes, a 2-bit colour_plane_id stands before frame_num:
  // log2_max_frame_num_minus4 of 0 gives 4 bits, or 6 with it.
  coding.frame_num_bits = sps.log2_max_frame_num_minus4 + 4 + (sps.separate_colour_plane_flag ? 2 : 0);
  coding.nal_length_size = uint32_t(avcc[4] & 3) + 1;
  return coding;
}

bool IsFieldPicture(ByteView frame, const FieldCoding& coding) {
  // Slice headers carry field_pic_flag only when frame_mbs_only_flag is 0; otherwise the bit read
  // below would belong to another syntax element.
  if (!coding.field_coded) return false;
  size_t at = 0;
  while (frame.size() - at > coding.nal_length_size) {
    size_t length = 0;
    for (uint32_t i = 0; i < coding.nal_length_size; ++i) length = length << 8 | frame[at + i];
    at += coding.nal_length_size;
    // Also keeps at within the frame, so the unsigned subtraction in the loop condition cannot
    // wrap.
    if (length == 0 || length > frame.size() - at) return false;
    uint8_t type = frame[at] & 0x1F;
    if (type == 1 || type == 5) {
      SPL::BitstreamReader bits(true);
      bits.SetData(frame.data() + at + 1, int64_t(length - 1));
      bits.ReadUE();  // first_mb_in_slice
      bits.ReadUE();  // slice_type
      bits.ReadUE();  // pic_parameter_set_id
      bits.SkipBits(coding.frame_num_bits);
      bool field = bits.ReadBit() == 1;
      return field && !bits.error();
    }
    at += length;
  }
  return false;
}

}  // namespace qva::mkv
