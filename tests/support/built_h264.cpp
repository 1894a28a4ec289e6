#include "tests/support/built_h264.h"

#include "tests/support/bit_writer.h"

namespace qva::test {
namespace {

constexpr uint8_t kProfileMain = 77;
constexpr uint8_t kProfileHigh444 = 244;
constexpr int kFrameNumBits = 4;  // log2_max_frame_num_minus4 0
constexpr int kPocLsbBits = 6;    // log2_max_pic_order_cnt_lsb_minus4 2
constexpr uint32_t kIPcm = 25;    // mb_type of I_PCM in an I slice (Table 7-11)

Bytes Sps(const BuiltH264Options& options) {
  BitWriter w;
  w.Bits(3, 3).Bits(7, 5);
  const uint8_t profile = options.separate_colour_planes ? kProfileHigh444 : kProfileMain;
  w.Bits(profile, 8).Bits(0, 8).Bits(30, 8).Ue(0);  // constraint flags, level 3, seq_parameter_set_id
  if (profile == kProfileHigh444) {
    // chroma_format_idc 3, separate_colour_plane_flag, 8-bit samples, no bypass, no scaling matrices.
    w.Ue(3).Flag(true).Ue(0).Ue(0).Flag(false).Flag(false);
  }
  w.Ue(kFrameNumBits - 4).Ue(0).Ue(kPocLsbBits - 4);  // pic_order_cnt_type 0
  w.Ue(2).Flag(false);                                // max_num_ref_frames, no gaps
  w.Ue(0).Ue(0).Flag(!options.fields);                // one macroblock (a field's, with field coding)
  if (options.fields) w.Flag(false);                  // mb_adaptive_frame_field_flag
  w.Flag(true).Flag(false);                           // direct 8x8, no cropping
  w.Flag(true);                                       // vui_parameters_present_flag
  w.Flag(false).Flag(false).Flag(false).Flag(false);  // no aspect ratio, overscan, signal type, chroma location
  w.Flag(options.timing);
  if (options.timing) w.Bits(1, 32).Bits(50, 32).Flag(true);
  w.Flag(false).Flag(false).Flag(false);  // no HRD, no pic_struct
  // bitstream_restriction: one picture reordered and two in the buffer (two and three with fields).
  const uint32_t reordered = options.fields ? 2 : 1;
  w.Flag(true).Flag(true).Ue(0).Ue(0).Ue(16).Ue(16).Ue(reordered).Ue(reordered + 1);
  return w.NalUnit();
}

Bytes Pps() {
  BitWriter w;
  w.Bits(3, 3).Bits(8, 5).Ue(0).Ue(0).Flag(false).Flag(false).Ue(0);  // CAVLC, one slice group
  w.Ue(0).Ue(0).Flag(false).Bits(0, 2).Se(0).Se(0).Se(0).Flag(false).Flag(false).Flag(false);
  return w.NalUnit();
}

Bytes Slice(const BuiltH264Picture& p, const BuiltH264Options& options, uint32_t colour_plane) {
  const bool idr = p.type == 'I';
  BitWriter w;
  w.Bits(p.reference ? 2 : 0, 3).Bits(idr ? 5 : 1, 5);
  w.Ue(0).Ue(idr ? 7 : p.type == 'P' ? 5 : 6).Ue(0);  // first_mb_in_slice, slice_type, pic_parameter_set_id
  if (options.separate_colour_planes) w.Bits(colour_plane, 2);
  w.Bits(p.frame_num, kFrameNumBits);
  if (options.fields) w.Flag(true).Flag(p.bottom);  // field_pic_flag, bottom_field_flag
  if (idr) w.Ue(0);                                 // idr_pic_id
  w.Bits(p.poc_lsb, kPocLsbBits);
  if (p.type == 'B') w.Flag(true);  // direct_spatial_mv_pred_flag
  if (!idr) w.Flag(false);          // num_ref_idx_active_override_flag
  if (p.type == 'P') w.Flag(false);
  if (p.type == 'B') w.Flag(false).Flag(false);  // no reference list modification
  if (p.reference) {
    if (idr) {
      w.Flag(false).Flag(false);  // no_output_of_prior_pics_flag, long_term_reference_flag
    } else {
      w.Flag(p.mmco5);
      if (p.mmco5) w.Ue(5).Ue(0);
    }
  }
  w.Se(0);  // slice_qp_delta
  if (idr) {
    w.Ue(kIPcm).Align();
    // Luma, then both chroma blocks of 4:2:0 unless each plane is a picture of its own.
    const int samples = options.separate_colour_planes ? 256 : 256 + 2 * 64;
    for (int i = 0; i < samples; ++i) w.Bits(0x60 + (i % 16) * 4 + colour_plane * 16, 8);
  } else {
    w.Ue(1);  // mb_skip_run: the one macroblock
  }
  return w.NalUnit();
}

}  // namespace

Bytes BuiltH264ParameterSets(const BuiltH264Options& options) {
  Bytes sets = Sps(options);
  Append(sets, Pps());
  return sets;
}

Bytes BuiltH264(const std::vector<BuiltH264Picture>& pictures, const BuiltH264Options& options) {
  const Bytes delimiter = {0, 0, 0, 1, 0x09, 0xF0};
  Bytes stream;
  for (size_t i = 0; i < pictures.size(); ++i) {
    Append(stream, delimiter);
    if (i == 0) Append(stream, BuiltH264ParameterSets(options));
    const uint32_t planes = options.separate_colour_planes ? 3 : 1;
    for (uint32_t plane = 0; plane < planes; ++plane) Append(stream, Slice(pictures[i], options, plane));
  }
  return stream;
}

std::vector<BuiltH264Picture> Mmco5Group() {
  // pic_order_cnt_lsb is twice the place in presentation; the count restarts at the sixth picture, whose
  // frame_num the next reference picture takes as 0 (7.4.3).
  return {
      {'I', true, 0, 0},  {'P', true, 1, 4},        {'B', false, 2, 2}, {'P', true, 2, 8},
      {'B', false, 3, 6}, {'P', true, 3, 10, true}, {'P', true, 1, 4},  {'B', false, 2, 2},
      {'P', true, 2, 8},  {'B', false, 3, 6},       {'P', true, 3, 10},
  };
}

std::vector<BuiltH264Picture> Mmco5FieldGroup() {
  struct Frame {
    char type;
    uint32_t frame_num;
    uint32_t place;  // in presentation, counted from the picture that last restarted the order
    bool mmco5;
  };
  static constexpr Frame kFrames[] = {
      {'I', 0, 0, false}, {'P', 1, 3, false}, {'B', 2, 1, false}, {'B', 2, 2, false}, {'P', 2, 4, true},
      {'P', 1, 3, false}, {'B', 2, 1, false}, {'B', 2, 2, false}, {'P', 2, 4, false},
  };
  std::vector<BuiltH264Picture> fields;
  for (const Frame& f : kFrames) {
    const bool reference = f.type != 'B';
    fields.push_back({f.type, reference, f.frame_num, 4 * f.place, f.mmco5, false});
    // The second field of the IDR frame is a P field that predicts from the first. After mmco5 in the first
    // field the second counts frame_num and its order from the first field (H.264 7.4.3, 8.2.1).
    const char second = f.type == 'I' ? 'P' : f.type;
    fields.push_back({second, reference, f.mmco5 ? 0 : f.frame_num, f.mmco5 ? 1 : 4 * f.place + 1, false, true});
  }
  return fields;
}

}  // namespace qva::test
