/*
 * Parses the headers of MPEG-4 Part 2 visual streams bit by bit, from the sequence header down to
 * the fixed part of a picture. Parses that read fields go through Open, which checks length and
 * start code, and end in Close, which turns a reader that ran dry into an incomplete result.
 * Fields are filled along the way, so they can be relied on only after a parse returns true. The
 * visual object can supply the layer's verid, and the layer in turn decides which fields a plane
 * has and how wide they are, so headers have to be parsed in that order.
 */
#include "spl/mpeg4/mpeg4_headers.h"

#include <algorithm>
#include <bit>

#include "spl/core/bitstream_reader.h"

namespace SPL_MPEG4 {
namespace {

// The video_object_type_indication that switches a layer to another syntax: no verid, no VBV
// fields, and ParseFgsTail in place of everything from the shape on.
constexpr uint8_t kFineGranularityScalable = 0x12;

// The limits are inclusive, so equal ones ask for a single code. The size test comes first because
// four bytes are read after it.
bool IsStartCode(const uint8_t* data, uint32_t size, uint8_t first, uint8_t last) {
  return size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] >= first && data[3] <= last;
}

// The common frame of a parse: fewest bytes, the start code, then a reader after the code. kValid means go on.
SPL::ParseResult Open(SPL::BitstreamReader& bits, const uint8_t* data, uint32_t size, uint32_t fewest, uint8_t first,
                      uint8_t last) {
  // Length is judged before content, so a short buffer is incomplete even when its first bytes are
  // already wrong. Callers ask for at least five bytes, which keeps the 32-bit skip below inside
  // the data.
  if (size < fewest) return SPL::ParseResult::kIncomplete;
  if (!IsStartCode(data, size, first, last)) return SPL::ParseResult::kInvalid;
  bits.SetData(data, size);
  bits.SkipBits(32);
  return SPL::ParseResult::kValid;
}

// The end of a parse whose rules all held: the reader tells whether the bytes ran out.
SPL::ParseResult Close(const SPL::BitstreamReader& bits) {
  // No field read is checked by itself; this one test at the end covers them all. That is why
  // rules on values elsewhere first ask whether the reader has failed: a 0 read past the end must
  // not count as broken syntax.
  return bits.error() ? SPL::ParseResult::kIncomplete : SPL::ParseResult::kValid;
}

// A quantiser matrix in zigzag order, which ends early after a value of 0 (6.3.3).
void SkipQuantMatrix(SPL::BitstreamReader& bits) {
  // The terminating 0 is consumed with the list, so the values 8, 17, 0 take 24 bits. A full
  // matrix of 64 values has no terminator.
  for (int i = 0; i < 64 && !bits.error(); ++i) {
    if (bits.ReadBits(8) == 0) break;
  }
}

// define_vop_complexity_estimation_header (6.2.3), stepped over.
void SkipComplexityEstimation(SPL::BitstreamReader& bits) {
  // Methods 0 and 1 share the first two groups of flags, and only method 1 has the version 2
  // group. For other methods nothing after these two bits is stepped over.
  const uint32_t method = bits.ReadBits(2);
  if (method > 1) return;
  // The flags say "disable", so a 0 means that the group's bits follow and have to be skipped.
  if (!bits.ReadBits(1)) bits.SkipBits(6);                 // shape_complexity_estimation_disable
  if (!bits.ReadBits(1)) bits.SkipBits(4);                 // texture_complexity_estimation_set_1_disable
  bits.SkipBits(1);                                        // marker_bit
  if (!bits.ReadBits(1)) bits.SkipBits(4);                 // texture_complexity_estimation_set_2_disable
  if (!bits.ReadBits(1)) bits.SkipBits(6);                 // motion_compensation_complexity_disable
  bits.SkipBits(1);                                        // marker_bit
  if (method == 1 && !bits.ReadBits(1)) bits.SkipBits(2);  // version2_complexity_estimation_disable
}

// Auxiliary components of a grayscale shape by video_object_layer_shape_extension (Table V2-1).
uint32_t AuxComponents(uint8_t extension) {
  // The mask keeps the index inside the 16 entries. An extension of 0, which is also what a
  // grayscale layer of verid 1 gets, counts one component.
  static constexpr uint8_t kCounts[16] = {1, 1, 2, 2, 3, 1, 2, 1, 1, 2, 3, 2, 3, 0, 0, 0};
  return kCounts[extension & 15];
}

}  // namespace

bool MPEG4HdrVisObjSeqStart::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  SPL::BitstreamReader bits(false);
  if (const auto opened = Open(bits, data, size, 5, kVisualObjectSequenceStart, kVisualObjectSequenceStart);
      opened != SPL::ParseResult::kValid)
    return Conclude(opened);
  profile_and_level_indication = static_cast<uint8_t>(bits.ReadBits(8));
  return Conclude(Close(bits));
}

bool MPEG4HdrVisObjStart::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  SPL::BitstreamReader bits(false);
  // Five bytes are only the shortest form. With every optional field present there are 42 bits
  // after the code, so ten bytes are needed, and Close reports any shortfall.
  if (const auto opened = Open(bits, data, size, 5, kVisualObjectStart, kVisualObjectStart);
      opened != SPL::ParseResult::kValid)
    return Conclude(opened);
  is_visual_object_identifier = static_cast<uint8_t>(bits.ReadBits(1));
  if (is_visual_object_identifier) {
    visual_object_verid = static_cast<uint8_t>(bits.ReadBits(4));
    visual_object_priority = static_cast<uint8_t>(bits.ReadBits(3));
  } else {
    // Written out because Reset leaves the verid of an earlier object in place, and a layer
    // without its own verid takes over this value.
    visual_object_verid = 1;
  }
  visual_object_type = static_cast<uint8_t>(bits.ReadBits(4));
  // Only the types for video (1) and still texture (2) carry signal information.
  if (visual_object_type == 1 || visual_object_type == 2) {
    video_signal_type = static_cast<uint8_t>(bits.ReadBits(1));
    if (video_signal_type) {
      video_format = static_cast<uint8_t>(bits.ReadBits(3));
      video_range = static_cast<uint8_t>(bits.ReadBits(1));
      colour_description = static_cast<uint8_t>(bits.ReadBits(1));
      if (colour_description) {
        colour_primaries = static_cast<uint8_t>(bits.ReadBits(8));
        transfer_characteristics = static_cast<uint8_t>(bits.ReadBits(8));
        matrix_coefficients = static_cast<uint8_t>(bits.ReadBits(8));
      }
    }
  }
  return Conclude(Close(bits));
}

bool MPEG4HdrVidObj::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (size < 4) return Conclude(SPL::ParseResult::kIncomplete);
  return Conclude(IsStartCode(data, size, 0x00, 0x1F) ? SPL::ParseResult::kValid : SPL::ParseResult::kInvalid);
}

bool MPEG4HdrUD::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  if (size < 4) return Conclude(SPL::ParseResult::kIncomplete);
  return Conclude(IsStartCode(data, size, kUserDataStart, kUserDataStart) ? SPL::ParseResult::kValid
                                                                          : SPL::ParseResult::kInvalid);
}

bool MPEG4HdrGOV::Parse(const uint8_t* data, uint32_t size) {
  Reset();
  SPL::BitstreamReader bits(false);
  // Seven bytes hold the whole header: the 4-byte code and 20 bits of fields, which fill three
  // bytes with padding.
  if (const auto opened = Open(bits, data, size, 7, kGroupOfVopStart, kGroupOfVopStart);
      opened != SPL::ParseResult::kValid)
    return Conclude(opened);
  time_code_hours = static_cast<uint8_t>(bits.ReadBits(5));
  time_code_minutes = static_cast<uint8_t>(bits.ReadBits(6));
  if (!bits.ReadBits(1) && !bits.error()) return false;
  time_code_seconds = static_cast<uint8_t>(bits.ReadBits(6));
  closed_gov = static_cast<uint8_t>(bits.ReadBits(1));
  broken_link = static_cast<uint8_t>(bits.ReadBits(1));
  return Conclude(Close(bits));
}

// The size is put back here because a layer of another shape never writes it: parsed after a 720 x
// 576 layer, it would otherwise report that size.
void MPEG4HdrVidObjLayer::Reset() {
  BaseHeaderSimple::Reset();
  video_object_layer_width = 320;
  video_object_layer_height = 240;
}

bool MPEG4HdrVidObjLayer::Parse(const uint8_t* data, uint32_t size, const MPEG4HdrVisObjStart* visualObject) {
  Reset();
  SPL::BitstreamReader bits(false);
  if (const auto opened = Open(bits, data, size, 5, 0x20, 0x2F); opened != SPL::ParseResult::kValid)
    return Conclude(opened);
  // A marker that reads 0 breaks the syntax, unless the bytes ran out.
  const auto marker = [&] { return bits.ReadBits(1) != 0 || bits.error(); };
  const auto flag = [&] { return static_cast<uint8_t>(bits.ReadBits(1)); };

  random_accessible_vol = flag();
  video_object_type_indication = static_cast<uint8_t>(bits.ReadBits(8));
  // The verid has to be known before the shape is read, since it decides whether several later
  // fields exist and how wide sprite_enable is.
  ParseLayerIdentity(bits, visualObject);
  aspect_ratio_info = static_cast<uint8_t>(bits.ReadBits(4));
  // The value 15 means an explicit pixel aspect ratio, sent as the two bytes that follow; other
  // values are codes and leave par_width and par_height untouched.
  if (aspect_ratio_info == 15) {
    par_width = static_cast<uint8_t>(bits.ReadBits(8));
    par_height = static_cast<uint8_t>(bits.ReadBits(8));
  }
  vol_control_parameters = flag();
  if (vol_control_parameters) ParseVolControl(bits);

  if (video_object_type_indication == kFineGranularityScalable) return ParseFgsTail(bits);

  video_object_layer_shape = static_cast<uint8_t>(bits.ReadBits(2));
  // Cleared because the extension is read only for grayscale layers whose verid is not 1, and
  // ParseQuantisation uses it for every grayscale layer.
  video_object_layer_shape_extension = 0;
  if (video_object_layer_shape == kGrayscale && video_object_layer_verid != 1) {
    video_object_layer_shape_extension = static_cast<uint8_t>(bits.ReadBits(4));
  }
  if (!marker()) return false;
  vop_time_increment_resolution = static_cast<uint16_t>(bits.ReadBits(16));
  if (!marker()) return false;
  // A resolution of 0 has to be refused before the length is derived: 0 - 1 wraps around in
  // unsigned arithmetic and would give a length of 32 bits.
  if (!bits.error() && vop_time_increment_resolution == 0) return false;
  SetTimeIncrementLength();
  fixed_vop_rate = flag();
  if (fixed_vop_rate) fixed_vop_time_increment = bits.ReadBits(static_cast<int>(timeIncrementLength));

  const bool verid1 = video_object_layer_verid == 1;
  // A binary-only layer has a shape but no texture, so its syntax ends here without size, sprite,
  // quantiser or coding tool fields.
  if (video_object_layer_shape == kBinaryOnly) {
    if (!verid1) {
      scalability = flag();
      if (scalability) {
        ref_layer_id = static_cast<uint8_t>(bits.ReadBits(4));
        shape_hor_sampling_factor_n = static_cast<uint8_t>(bits.ReadBits(5));
        shape_hor_sampling_factor_m = static_cast<uint8_t>(bits.ReadBits(5));
        shape_vert_sampling_factor_n = static_cast<uint8_t>(bits.ReadBits(5));
        shape_vert_sampling_factor_m = static_cast<uint8_t>(bits.ReadBits(5));
      }
    }
    resync_marker_disable = flag();
    return Conclude(Close(bits));
  }

  if (video_object_layer_shape == kRectangular) {
    // Marker bits stand between the numbers so that a run of zeros cannot imitate a start code.
    // Each must be consumed in its place, or the 13-bit sizes shift.
    if (!marker()) return false;
    video_object_layer_width = bits.ReadBits(13);
    if (!marker()) return false;
    video_object_layer_height = bits.ReadBits(13);
    if (!marker()) return false;
    if (!bits.error() && (video_object_layer_width == 0 || video_object_layer_height == 0)) return false;
  }
  interlaced = flag();
  obmc_disable = flag();
  // With verid 1 the field is a single bit, so GMC sprites (2) can occur only in layers of another
  // verid.
  sprite_enable = static_cast<uint8_t>(bits.ReadBits(verid1 ? 1 : 2));
  if (sprite_enable == 1 || sprite_enable == 2) ParseSprite(bits);
  if (!verid1 && video_object_layer_shape != kRectangular) sadct_disable = flag();
  // These steps follow the bitstream order and share one reader. Each must consume exactly its own
  // bits, even for values nobody keeps, or the steps after it read the wrong fields.
  ParseQuantisation(bits);
  ParseCodingTools(bits, verid1);
  scalability = flag();
  if (scalability) ParseScalability(bits);
  return Conclude(Close(bits));
}

// Bits of vop_time_increment: enough for resolution - 1, at least one.
void MPEG4HdrVidObjLayer::SetTimeIncrementLength() {
  // A resolution of 25 counts from 0 to 24 and takes 5 bits; 30000 takes 15. A resolution of 1
  // gives a width of 0, which the maximum raises to 1.
  timeIncrementLength = std::max<uint32_t>(1, std::bit_width(vop_time_increment_resolution - 1u));
}

// The VOL control parameters of video_object_layer() (6.2.3): chroma, delay and the VBV.
void MPEG4HdrVidObjLayer::ParseVolControl(SPL::BitstreamReader& bits) {
  const auto flag = [&] { return static_cast<uint8_t>(bits.ReadBits(1)); };
  chroma_format = static_cast<uint8_t>(bits.ReadBits(2));
  low_delay = flag();
  if (video_object_type_indication != kFineGranularityScalable) {
    vbv_parameters = flag();
    if (vbv_parameters) {
      // Each quantity is split in two by marker bits, which are skipped unchecked. Joined, the
      // halves make a 30-bit rate (15 + 15), an 18-bit buffer size (15 + 3) and a 26-bit occupancy
      // (11 + 15).
      first_half_bit_rate = static_cast<uint16_t>(bits.ReadBits(15));
      bits.SkipBits(1);
      latter_half_bit_rate = static_cast<uint16_t>(bits.ReadBits(15));
      bits.SkipBits(1);
      first_half_vbv_buffer_size = static_cast<uint16_t>(bits.ReadBits(15));
      bits.SkipBits(1);
      latter_half_vbv_buffer_size = static_cast<uint8_t>(bits.ReadBits(3));
      first_half_vbv_occupancy = static_cast<uint16_t>(bits.ReadBits(11));
      bits.SkipBits(1);
      latter_half_vbv_occupancy = static_cast<uint16_t>(bits.ReadBits(15));
      bits.SkipBits(1);
    }
  }
}

// Sample precision, grey-scale composition and the quantiser matrices, which are stepped over.
void MPEG4HdrVidObjLayer::ParseQuantisation(SPL::BitstreamReader& bits) {
  const auto flag = [&] { return static_cast<uint8_t>(bits.ReadBits(1)); };
  not_8_bit = flag();
  // When not_8_bit is 0, neither field is written and no default is filled in, so readers must
  // look at not_8_bit first.
  if (not_8_bit) {
    quant_precision = static_cast<uint8_t>(bits.ReadBits(4));
    bits_per_pixel = static_cast<uint8_t>(bits.ReadBits(4));
  }
  if (video_object_layer_shape == kGrayscale) {
    no_gray_quant_update = flag();
    composition_method = flag();
    linear_composition = flag();
  }
  quant_type = flag();
  // The matrices vary in length, so they have to be walked value by value to find the next flag.
  // Only the fact that they were sent is recorded.
  if (quant_type) {
    load_intra_quant_mat = flag();
    if (load_intra_quant_mat) SkipQuantMatrix(bits);
    load_nonintra_quant_mat = flag();
    if (load_nonintra_quant_mat) SkipQuantMatrix(bits);
    if (video_object_layer_shape == kGrayscale) {
      // Each auxiliary component has two flags, each followed by its own matrix if set: first
      // intra, then non-intra.
      for (uint32_t i = 0; i < AuxComponents(video_object_layer_shape_extension); ++i) {
        if (bits.ReadBits(1)) SkipQuantMatrix(bits);
        if (bits.ReadBits(1)) SkipQuantMatrix(bits);
      }
    }
  }
}

// The coding tools: quarter samples, complexity estimation, resynchronisation, data partitioning and NEWPRED.
void MPEG4HdrVidObjLayer::ParseCodingTools(SPL::BitstreamReader& bits, bool verid1) {
  const auto flag = [&] { return static_cast<uint8_t>(bits.ReadBits(1)); };
  if (!verid1) quarter_sample = flag();
  complexity_estimation_disable = flag();
  if (!complexity_estimation_disable) SkipComplexityEstimation(bits);
  resync_marker_disable = flag();
  data_partitioned = flag();
  if (data_partitioned) reversible_vlc = flag();
  // Cleared before the verid test because the plane parser reads it: a 1 left from an earlier
  // layer would make it look for a vop_id that is not there.
  newpred_enable = 0;
  if (!verid1) {
    newpred_enable = flag();
    if (newpred_enable) {
      requested_upstream_message_type = static_cast<uint8_t>(bits.ReadBits(2));
      newpred_segment_type = flag();
    }
    reduced_resolution_vop_enable = flag();
  }
}

// The layer's type-dependent identity: the FGS layer type, or its verid and priority.
void MPEG4HdrVidObjLayer::ParseLayerIdentity(SPL::BitstreamReader& bits, const MPEG4HdrVisObjStart* visualObject) {
  const auto flag = [&] { return static_cast<uint8_t>(bits.ReadBits(1)); };
  if (video_object_type_indication == kFineGranularityScalable) {
    fgs_layer_type = static_cast<uint8_t>(bits.ReadBits(2));
    bits.SkipBits(3);  // priority
  } else {
    is_object_layer_identifier = flag();
    // A layer without an identifier inherits the object's verid, so under an object of verid 2 it
    // is read with the longer syntax. Without an object the verid is 1, and a layer's own
    // identifier replaces either value just below.
    video_object_layer_verid = visualObject && !is_object_layer_identifier ? visualObject->visual_object_verid : 1;
    if (is_object_layer_identifier) {
      video_object_layer_verid = static_cast<uint8_t>(bits.ReadBits(4));
      video_object_layer_priority = static_cast<uint8_t>(bits.ReadBits(3));
    }
  }
}

// The fine-granularity-scalable layer after its control parameters: time resolution, size and interlacing.
bool MPEG4HdrVidObjLayer::ParseFgsTail(SPL::BitstreamReader& bits) {
  const auto marker = [&] { return bits.ReadBits(1) != 0 || bits.error(); };
  const auto flag = [&] { return static_cast<uint8_t>(bits.ReadBits(1)); };
  if (!marker()) return false;
  vop_time_increment_resolution = static_cast<uint16_t>(bits.ReadBits(16));
  if (!marker()) return false;
  fixed_vop_rate = flag();
  // Tested before the resolution so that a header cut off here is reported as incomplete and not
  // refused for a 0 that was never sent.
  if (bits.error()) return Conclude(Close(bits));
  // A resolution of 0 would divide the frame rate by nothing.
  if (vop_time_increment_resolution == 0) return false;
  // Planes read vop_time_increment with this length, so this path has to set it just as the main
  // one does.
  SetTimeIncrementLength();
  if (!marker()) return false;
  video_object_layer_width = bits.ReadBits(13);
  if (!marker()) return false;
  video_object_layer_height = bits.ReadBits(13);
  if (!marker()) return false;
  interlaced = flag();
  if (!bits.error() && (video_object_layer_width == 0 || video_object_layer_height == 0)) return false;
  // The FGS syntax after interlaced is not read, and its fixed increment is not known.
  fixed_vop_rate = 0;
  return Conclude(Close(bits));
}

// The sprite fields of a layer with static or GMC sprites (sprite_enable 1 or 2).
void MPEG4HdrVidObjLayer::ParseSprite(SPL::BitstreamReader& bits) {
  const auto flag = [&] { return static_cast<uint8_t>(bits.ReadBits(1)); };
  if (sprite_enable == 1) {
    // The order of the pointers is the order in the stream. Each value is 13 bits and a marker, 56
    // bits in all, and is stored raw, without sign extension.
    uint16_t* const sprite[] = {&sprite_width, &sprite_height, &sprite_left_coordinate, &sprite_top_coordinate};
    for (uint16_t* field : sprite) {
      *field = static_cast<uint16_t>(bits.ReadBits(13));
      bits.SkipBits(1);
    }
  }
  no_of_sprite_warping_points = static_cast<uint8_t>(bits.ReadBits(6));
  sprite_warping_accuracy = static_cast<uint8_t>(bits.ReadBits(2));
  sprite_brightness_change = flag();
  if (sprite_enable == 1) low_latency_sprite_enable = flag();
}

// The scalability fields at the end of video_object_layer().
void MPEG4HdrVidObjLayer::ParseScalability(SPL::BitstreamReader& bits) {
  const auto flag = [&] { return static_cast<uint8_t>(bits.ReadBits(1)); };
  hierarchy_type = flag();
  ref_layer_id = static_cast<uint8_t>(bits.ReadBits(4));
  ref_layer_sampling_direc = flag();
  hor_sampling_factor_n = static_cast<uint8_t>(bits.ReadBits(5));
  hor_sampling_factor_m = static_cast<uint8_t>(bits.ReadBits(5));
  vert_sampling_factor_n = static_cast<uint8_t>(bits.ReadBits(5));
  vert_sampling_factor_m = static_cast<uint8_t>(bits.ReadBits(5));
  enhancement_type = flag();
  // Only a binary shape with hierarchy_type 0 carries reference flags and separate sampling
  // factors for the shape.
  if (video_object_layer_shape == kBinary && hierarchy_type == 0) {
    use_ref_shape = flag();
    use_ref_texture = flag();
    shape_hor_sampling_factor_n = static_cast<uint8_t>(bits.ReadBits(5));
    shape_hor_sampling_factor_m = static_cast<uint8_t>(bits.ReadBits(5));
    shape_vert_sampling_factor_n = static_cast<uint8_t>(bits.ReadBits(5));
    shape_vert_sampling_factor_m = static_cast<uint8_t>(bits.ReadBits(5));
  }
}

bool MPEG4HdrVidObjPlane::Parse(const uint8_t* data, uint32_t size, const MPEG4HdrVidObjLayer& layer) {
  Reset();
  // Without a valid layer the field widths are unknown, so the data is not looked at and the
  // result is a plain false, not an incomplete parse.
  if (!layer.IsValid()) return false;
  SPL::BitstreamReader bits(false);
  if (const auto opened = Open(bits, data, size, 5, kVopStart, kVopStart); opened != SPL::ParseResult::kValid)
    return Conclude(opened);
  const auto flag = [&] { return static_cast<uint8_t>(bits.ReadBits(1)); };
  vop_coding_type = static_cast<uint8_t>(bits.ReadBits(2));
  codingType = vop_coding_type;
  // modulo_time_base is unary: the bits 1 1 0 give 2, and the closing 0 is consumed by the loop.
  // The count starts from 0 here because Reset does not clear it, and a reader error also ends the
  // loop.
  moduloTimeBase = 0;
  while (bits.ReadBits(1) == 1 && !bits.error()) ++moduloTimeBase;
  if (bits.error()) return Conclude(Close(bits));
  if (!bits.ReadBits(1) && !bits.error()) return false;
  // The width comes from the layer, for example 5 bits at a resolution of 25. A plane read with
  // the wrong layer loses its place from here on.
  vop_time_increment = layer.timeIncrementLength ? bits.ReadBits(static_cast<int>(layer.timeIncrementLength)) : 0;
  // A 0 here is either a broken marker, which fails for good, or the end of the data, which is
  // reported as incomplete.
  if (!bits.ReadBits(1)) return bits.error() ? Conclude(Close(bits)) : false;
  vop_coded = flag();
  // A plane that is not coded ends here and is valid; the fields further on still hold what an
  // earlier plane left.
  if (!vop_coded) return Conclude(Close(bits));
  if (layer.newpred_enable) {
    // The id is three bits wider than the time increment, up to 15: a length of 5 gives 8 bits,
    // while 13 would give 16 and is held to 15.
    const int length = static_cast<int>(std::min<uint32_t>(layer.timeIncrementLength + 3, 15));
    vop_id = static_cast<uint16_t>(bits.ReadBits(length));
    vop_id_for_prediction_indication = flag();
    if (vop_id_for_prediction_indication) vop_id_for_prediction = static_cast<uint16_t>(bits.ReadBits(length));
    bits.SkipBits(1);
  }
  const uint8_t shape = layer.video_object_layer_shape;
  // Only planes predicted with motion carry the rounding bit: P planes, and S planes when the
  // layer uses GMC sprites. For the others 0xFF marks it as absent.
  const bool rounding = codingType == kP || (codingType == kS && layer.sprite_enable == 2);
  vop_rounding_type = shape != MPEG4HdrVidObjLayer::kBinaryOnly && rounding ? flag() : 0xFF;
  if (layer.reduced_resolution_vop_enable && shape == MPEG4HdrVidObjLayer::kRectangular &&
      (codingType == kI || codingType == kP)) {
    vop_reduced_resolution = flag();
  }
  if (shape != MPEG4HdrVidObjLayer::kRectangular) {
    if (!(layer.sprite_enable == 1 && codingType == kI)) {
      uint16_t* const sizes[] = {&vop_width, &vop_height, &vop_horizontal_mc_spatial_ref, &vop_vertical_mc_spatial_ref};
      for (uint16_t* field : sizes) {
        *field = static_cast<uint16_t>(bits.ReadBits(13));
        bits.SkipBits(1);
      }
    }
    if (shape != MPEG4HdrVidObjLayer::kBinaryOnly && layer.scalability && layer.enhancement_type) {
      background_composition = flag();
    }
    change_conv_ratio_disable = flag();
    vop_constant_alpha = flag();
    if (vop_constant_alpha) vop_constant_alpha_value = static_cast<uint8_t>(bits.ReadBits(8));
  }
  if (shape != MPEG4HdrVidObjLayer::kBinaryOnly) {
    intra_dc_vlc_thr = static_cast<uint8_t>(bits.ReadBits(3));
    if (layer.interlaced) {
      top_field_first = flag();
      alternate_vertical_scan_flag = flag();
    }
  } else {
    // Binary-only planes have no DC coefficients; 0xFF cannot come from the 3-bit field, so it
    // marks the value as absent.
    intra_dc_vlc_thr = 0xFF;
  }
  return Conclude(Close(bits));
}

}  // namespace SPL_MPEG4
