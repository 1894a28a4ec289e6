// Small H.264 byte streams built bit by bit, for syntax that no encoder here writes (memory management control
// operation 5, separate colour planes). Pictures are one 16 x 16 macroblock: an I picture is one I_PCM macroblock
// and P and B pictures skip theirs, so decoders can decode what the syntax allows.
#pragma once

#include <cstdint>
#include <vector>

#include "util/byte_order.h"

namespace qva::test {

struct BuiltH264Picture {
  char type = 'P';  // 'I' (IDR), 'P' or 'B'
  bool reference = true;
  uint32_t frame_num = 0;
  uint32_t poc_lsb = 0;  // pic_order_cnt_lsb, of 6 bits
  bool mmco5 = false;    // memory_management_control_operation 5 in dec_ref_pic_marking()
  bool bottom = false;   // with BuiltH264Options::fields: the bottom field, else the top one
};

struct BuiltH264Options {
  // 25 frames per second in the VUI (time_scale 50, num_units_in_tick 1).
  bool timing = true;
  // High 4:4:4 Predictive with separate_colour_plane_flag 1: each picture is three slices, colour_plane_id 0 to 2.
  bool separate_colour_planes = false;
  // Field coding (frame_mbs_only_flag 0, no MBAFF): each picture is one field of a 16 x 32 frame, and up to two
  // pictures wait for reordering.
  bool fields = false;
};

// The SPS and PPS of the stream.
Bytes BuiltH264ParameterSets(const BuiltH264Options& options = {});

// SPS and PPS, then the pictures in decode order, each behind an access unit delimiter.
Bytes BuiltH264(const std::vector<BuiltH264Picture>& pictures, const BuiltH264Options& options = {});

// IDR P B P B P P B P B P in decode order; the sixth picture carries memory_management_control_operation 5, so
// that it is shown after the five before it and is the origin of the five after it (H.264 8.2.1).
std::vector<BuiltH264Picture> Mmco5Group();

// For BuiltH264Options::fields: nine frames as field pairs, shown at places 0 3 1 2 4 7 5 6 8 in decode order
// (I P B B P P B B P); the top field of the fifth carries memory_management_control_operation 5, so its bottom
// field has frame_num 0 (H.264 7.4.3) and the fifth frame is the origin of the four after it.
std::vector<BuiltH264Picture> Mmco5FieldGroup();

}  // namespace qva::test
